#!/usr/bin/env python3
"""Checks that the documentation tells the truth about the tree.

  check_docs.py <source dir> <ctest command> <build dir>
  check_docs.py --self-test

- Every command and project path the README names in backticks exists: a
  `./scripts/x.sh` or `scripts/x.sh` is an executable file, a `docs/...`
  or `ARCHITECTURE.md` is a file or folder of the repository.
- Every folder that makes a library (px_add_library in its CMakeLists.txt)
  has a README.md of its own.
- Every ctest label of the build appears in docs/testing.md.
"""
import os
import re
import subprocess
import sys

# Paths the README may name: anything under these top-level names, or a
# top-level file with one of these endings.
TOP_LEVEL_PREFIXES = ("scripts/", "docs/", "tests/", "bench/", "fuzz/", "resources/", "build/")
TOP_LEVEL_SUFFIXES = (".md", ".sh", ".txt")


def named_paths(readme_text):
    """The repository paths and commands a README names in backticks."""
    names = set()
    for span in re.findall(r"`([^`\n]+)`", readme_text):
        for word in span.split():
            word = word.lstrip("(").rstrip(",.;:)")
            if word.startswith("./"):
                word = word[2:]
            if word.startswith("build/") or word.startswith("~"):
                continue  # made by the build or the user's own
            if word.startswith(TOP_LEVEL_PREFIXES) or (
                    "/" not in word and word.endswith(TOP_LEVEL_SUFFIXES) and word[:1].isupper()):
                names.add(word)
    # Indented command lines (four spaces) in the README's own command blocks.
    for line in readme_text.splitlines():
        if line.startswith("    ./"):
            names.add(line.split()[0][2:])
    return names


def missing_paths(root, readme_text):
    problems = []
    for name in sorted(named_paths(readme_text)):
        path = os.path.join(root, name.rstrip("/"))
        if not os.path.exists(path):
            problems.append("README names %s, which does not exist" % name)
        elif name.startswith("scripts/") and name.endswith(".sh") and not os.access(path, os.X_OK):
            problems.append("README names %s, which is not executable" % name)
    return problems


def library_folders(root):
    folders = []
    for dirpath, dirnames, filenames in os.walk(root):
        rel = os.path.relpath(dirpath, root)
        top = rel.split(os.sep)[0]
        if rel != "." and top.startswith((".", "build", "third_party")) or top in ("tests", "bench", "fuzz"):
            dirnames[:] = []
            continue
        if "CMakeLists.txt" in filenames:
            with open(os.path.join(dirpath, "CMakeLists.txt"), encoding="utf-8") as f:
                if re.search(r"^\s*px_add_library\(", f.read(), re.M):
                    folders.append(rel)
    return sorted(folders)


def folders_without_readme(root):
    return ["%s has no README.md" % f for f in library_folders(root)
            if not os.path.isfile(os.path.join(root, f, "README.md"))]


def build_labels(ctest, build_dir):
    out = subprocess.run([ctest, "--print-labels"], cwd=build_dir, check=True,
                         capture_output=True, text=True).stdout
    labels = []
    seen_header = False
    for line in out.splitlines():
        if line.strip() == "All Labels:":
            seen_header = True
        elif seen_header and line.strip():
            labels.append(line.strip())
    return labels


def labels_not_documented(labels, testing_text):
    problems = []
    for label in labels:
        if not re.search(r"(?<![\w-])%s(?![\w-])" % re.escape(label), testing_text):
            problems.append("label %s is not in docs/testing.md" % label)
    return problems


def self_test():
    readme = ("Run `./scripts/test.sh` or\n\n    ./scripts/run.sh\n\n"
              "read `ARCHITECTURE.md`, `docs/testing.md` and `face/README.md`; `build/bin/pictavo`.")
    names = named_paths(readme)
    assert names == {"scripts/test.sh", "scripts/run.sh", "ARCHITECTURE.md", "docs/testing.md"}, names
    assert labels_not_documented(["core", "face-clean"], "- `core`: …\n- `face-clean-real`: …") == [
        "label face-clean is not in docs/testing.md"]
    assert labels_not_documented(["core"], "core-speed") == ["label core is not in docs/testing.md"]
    print("self-test passed")
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    root, ctest, build_dir = argv[1:4]
    with open(os.path.join(root, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    testing_path = os.path.join(root, "docs", "testing.md")
    problems = missing_paths(root, readme) + folders_without_readme(root)
    if os.path.isfile(testing_path):
        with open(testing_path, encoding="utf-8") as f:
            problems += labels_not_documented(build_labels(ctest, build_dir), f.read())
    else:
        problems.append("docs/testing.md is missing")
    for p in problems:
        print("FAIL:", p)
    if not problems:
        print("README, folder READMEs and docs/testing.md agree with the tree")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

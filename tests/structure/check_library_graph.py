#!/usr/bin/env python3
"""Checks the floors of the project's libraries on the build's own graph.

Configures the project afresh in a scratch folder (tests and benchmarks
off) with `cmake --graphviz`, then reads the link graph CMake wrote and the
table of libraries, floors and sources that the project writes beside it
(px-libraries.txt). It fails on

  - a project library that stands on no floor,
  - a link from a library to one on a higher floor,
  - a link to a package that the library's floor does not allow,
  - a cycle between project libraries,
  - an include of a header that belongs to a library the includer does not
    link, directly or through others.

    check_library_graph.py <source dir> <scratch dir> [cmake]
    check_library_graph.py --self-test
"""

import os
import re
import shutil
import subprocess
import sys

NODE = re.compile(r'^\s*"(node\d+)"\s*\[\s*label\s*=\s*"([^"]*)"\s*,\s*shape\s*=\s*(\w+)')
EDGE = re.compile(r'^\s*"(node\d+)"\s*->\s*"(node\d+)"')
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def parse_graph(text):
    """Returns ({label: shape}, [(from label, to label)]) of a graphviz file."""
    names, shapes, edges = {}, {}, []
    for line in text.splitlines():
        m = NODE.match(line)
        if m and not m.group(1).startswith("legend"):
            names[m.group(1)] = m.group(2)
            shapes[m.group(2)] = m.group(3)
            continue
        m = EDGE.match(line)
        if m and m.group(1) in names and m.group(2) in names:
            edges.append((names[m.group(1)], names[m.group(2)]))
    return shapes, edges


def parse_table(text):
    """Returns (floors [(name, allowed)], {library: floor}, {library: [sources]},
    {every library target of the project})."""
    floors, libraries, sources, targets = [], {}, {}, set()
    for line in text.splitlines():
        parts = line.split()
        if not parts or parts[0].startswith("#"):
            continue
        if parts[0] == "floor":
            floors.append((parts[2], parts[3:]))
        elif parts[0] == "library":
            libraries[parts[1]] = parts[2]
            sources.setdefault(parts[1], [])
        elif parts[0] == "source":
            sources.setdefault(parts[1], []).append(" ".join(parts[2:]))
        elif parts[0] == "target":
            targets.add(parts[1])
    return floors, libraries, sources, targets


def is_helper(name):
    # Compile options, and the object libraries that hold a library's
    # compiled-in resources.
    return name == "px_options" or re.search(r"_resources_\d+$", name) is not None


def closure(start, links):
    seen, todo = set(), [start]
    while todo:
        for n in links.get(todo.pop(), ()):
            if n not in seen:
                seen.add(n)
                todo.append(n)
    return seen


def find_cycle(links):
    """One cycle of the graph as a list of names, or None."""
    state, stack = {}, []

    def visit(n):
        state[n] = 1
        stack.append(n)
        for m in sorted(links.get(n, ())):
            if state.get(m) == 1:
                return stack[stack.index(m):] + [m]
            if m not in state:
                found = visit(m)
                if found:
                    return found
        stack.pop()
        state[n] = 2
        return None

    for n in sorted(links):
        if n not in state:
            found = visit(n)
            if found:
                return found
    return None


def check(graph_text, table_text, root, read=None):
    """The list of faults found."""
    faults = []
    _, edges = parse_graph(graph_text)
    floors, libraries, sources, targets = parse_table(table_text)
    order = {name: i for i, (name, _) in enumerate(floors)}
    allowed = dict(floors)

    for name in sorted(targets):
        if not is_helper(name) and name not in libraries:
            faults.append(f"library {name} stands on no floor (make it with px_add_library)")

    links = {lib: set() for lib in libraries}
    for a, b in edges:
        if a not in libraries or is_helper(b):
            continue
        if b in libraries:
            links[a].add(b)
            if order[libraries[b]] > order[libraries[a]]:
                faults.append(f"{a} (floor {libraries[a]}) links {b}, which stands higher (floor {libraries[b]})")
        else:
            ok = allowed[libraries[a]]
            if ok != ["*"] and b not in ok:
                faults.append(f"{a} (floor {libraries[a]}) links {b}, which its floor does not allow")

    cycle = find_cycle(links)
    if cycle:
        faults.append("cycle between libraries: " + " -> ".join(cycle))

    # Which library each header belongs to.
    owner = {}
    for lib, files in sources.items():
        for f in files:
            owner[os.path.normpath(f)] = lib
    if read is None:
        def read(path):
            with open(path, encoding="utf-8", errors="replace") as fh:
                return fh.read()
    for lib, files in sorted(sources.items()):
        reach = closure(lib, links) | {lib}
        for f in files:
            for n, line in enumerate(read(f).splitlines(), 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                for candidate in (os.path.join(root, m.group(1)), os.path.join(os.path.dirname(f), m.group(1))):
                    other = owner.get(os.path.normpath(candidate))
                    if other:
                        if other not in reach:
                            rel = os.path.relpath(f, root)
                            faults.append(f"{rel}:{n} includes {m.group(1)} of {other}, which {lib} does not link")
                        break
    return faults


def self_test():
    """The checker itself, on small made-up graphs."""
    table = ("floor 0 ground Threads::Threads\nfloor 1 engines Threads::Threads\nfloor 2 document *\n"
             "library base ground\nlibrary engine engines\nlibrary doc document\n"
             "source base /r/base/B.h\nsource engine /r/engine/E.cpp\nsource doc /r/doc/D.cpp\n"
             "target base\ntarget engine\ntarget doc\ntarget px_options\n")

    def graph(*edges, extra=()):
        names = sorted({n for e in edges for n in e} | {"base", "engine", "doc"} | set(extra))
        ids = {n: f"node{i}" for i, n in enumerate(names)}
        lines = [f'    "{ids[n]}" [ label = "{n}", shape = {"egg" if n == "exe" else "octagon"} ];' for n in names]
        lines += [f'    "{ids[a]}" -> "{ids[b]}"' for a, b in edges]
        return "digraph g {\n" + "\n".join(lines) + "\n}\n"

    files = {"/r/base/B.h": "", "/r/engine/E.cpp": '#include "base/B.h"\n', "/r/doc/D.cpp": '#include "engine/E.h"\n'}
    read = files.get
    cases = [
        ("a sound graph", graph(("engine", "base"), ("doc", "engine"), ("engine", "Threads::Threads"),
                                ("base", "Threads::Threads")), None),
        ("an executable may link anything", graph(("engine", "base"), ("exe", "doc")), None),
        ("a lower floor linking a higher one", graph(("engine", "base"), ("engine", "doc")), "stands higher"),
        ("a package the floor does not allow", graph(("engine", "base"), ("engine", "Qt6::Core")), "does not allow"),
        ("the ground floor links no package but threads", graph(("engine", "base"), ("base", "Qt6::Core")), "does not allow"),
        ("an include without the link", graph(("doc", "engine")), "does not link"),
    ]
    failed = 0
    for title, g, expected in cases:
        faults = check(g, table, "/r", read)
        ok = (not faults) if expected is None else any(expected in f for f in faults)
        print(("ok   " if ok else "FAIL ") + title + ("" if ok else f": {faults}"))
        failed += not ok
    # A library made without a floor.
    faults = check(graph(("engine", "base")), table + "target stray\n", "/r", read)
    ok = any("stands on no floor" in f for f in faults)
    print(("ok   " if ok else "FAIL ") + "a library made without a floor" + ("" if ok else f": {faults}"))
    failed += not ok
    # A floor that allows no package at all.
    bare_table = table.replace("floor 0 ground Threads::Threads", "floor 0 ground -")
    faults = check(graph(("engine", "base"), ("base", "Threads::Threads")), bare_table, "/r", read)
    ok = any("does not allow" in f for f in faults)
    print(("ok   " if ok else "FAIL ") + "a floor that allows nothing links no package" + ("" if ok else f": {faults}"))
    failed += not ok
    # A cycle between libraries that all have floors.
    cyc_table = table + "library doc2 document\ntarget doc2\n"
    faults = check(graph(("engine", "base"), ("doc", "engine"), ("doc", "doc2"), ("doc2", "doc"), extra=("doc2",)),
                   cyc_table, "/r", read)
    ok = any("cycle" in f for f in faults)
    print(("ok   " if ok else "FAIL ") + "a cycle between two libraries of one floor" + ("" if ok else f": {faults}"))
    failed += not ok
    print(f"{len(cases) + 3 - failed} passed, {failed} failed")
    return 1 if failed else 0


def main(argv):
    if len(argv) == 2 and argv[1] == "--self-test":
        return self_test()
    if len(argv) not in (3, 4):
        print(__doc__)
        return 2
    source, scratch = os.path.abspath(argv[1]), os.path.abspath(argv[2])
    cmake = argv[3] if len(argv) == 4 else "cmake"
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    with open(os.path.join(scratch, "CMakeGraphVizOptions.cmake"), "w") as fh:
        fh.write("set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)\nset(GRAPHVIZ_GENERATE_DEPENDERS FALSE)\n")
    graph_file = os.path.join(scratch, "libraries.dot")
    run = subprocess.run([cmake, "-S", source, "-B", scratch, "-DPX_BUILD_TESTS=OFF", "-DPX_BUILD_BENCH=OFF",
                          f"--graphviz={graph_file}"], capture_output=True, text=True)
    if run.returncode != 0:
        print(run.stdout + run.stderr)
        print("FAIL: the project does not configure")
        return 1
    with open(graph_file) as fh:
        graph_text = fh.read()
    with open(os.path.join(scratch, "px-libraries.txt")) as fh:
        table_text = fh.read()
    faults = check(graph_text, table_text, source)
    floors, libraries, _, _ = parse_table(table_text)
    for name, _ in floors:
        print(f"floor {name}: " + ", ".join(sorted(l for l, f in libraries.items() if f == name)))
    for f in faults:
        print("FAIL: " + f)
    if not faults:
        print(f"{len(libraries)} libraries on {len(floors)} floors: no cycle, no upward link, every include linked")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env bash
# Builds the address + undefined-behaviour sanitizer configuration in
# build-asan/ and runs, under it, the labels listed in tests/asan-labels.txt
# (the code that reads untrusted bytes or does its own pointer arithmetic),
# or the labels it is given. Any report fails its test.
#   BUILD_DIR   build folder (default: build-asan)
#   BUILD_TYPE  RelWithDebInfo (default) or Debug
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${BUILD_DIR:-$root/build-asan}"
labels=("$@")
if [ ${#labels[@]} -eq 0 ]; then
  mapfile -t labels < <(grep -v '^[[:space:]]*\(#\|$\)' "$root/tests/asan-labels.txt")
fi
if [ ${#labels[@]} -eq 0 ]; then
  echo "test-asan: no labels to run" >&2
  exit 0
fi

BUILD_DIR="$build_dir" SANITIZE=address BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  "$root/scripts/build.sh"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
regex="$(IFS='|'; echo "^(${labels[*]})\$")"
echo "== ctest under the address sanitizer: ${labels[*]}"
cd "$build_dir"
ctest -L "$regex" --output-on-failure --parallel "$(nproc)" --no-tests=error

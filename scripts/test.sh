#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test. The images the
# tests need are CTest fixtures, made by scripts/fixtures/ on the first run.
# Extra arguments go to ctest (for example: -L core). Without them, a short
# run of every fuzz target follows (scripts/fuzz.sh, in build-fuzz/):
# FUZZ_SECONDS per target, 30 by default, 0 to leave it out.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${BUILD_DIR:-$root/build}"
export BUILD_DIR="$build_dir"

"$root/scripts/setup.sh"
"$root/scripts/build.sh"

export QT_QPA_PLATFORM=offscreen
cd "$build_dir"
ctest --output-on-failure --parallel "$(nproc)" --no-tests=error "$@"

if [ $# -eq 0 ]; then
  "$root/scripts/test-asan.sh"
fi

if [ $# -eq 0 ] && [ "${FUZZ_SECONDS:-30}" != 0 ]; then
  "$root/scripts/fuzz.sh" "${FUZZ_SECONDS:-30}"
fi

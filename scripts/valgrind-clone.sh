#!/usr/bin/env bash
# Runs the seamless clone's edge and large-component tests under valgrind's
# memcheck: the patches that hang over every edge of the image (whose work
# blocks reach beyond it) must read no uninitialised byte, and their output
# repeats byte for byte. Usage: scripts/valgrind-clone.sh [build folder]
# (default build/). Needs Debian's valgrind.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
binary="$build/tests/bin/face_skin_clone_tests"
if ! command -v valgrind >/dev/null 2>&1; then
  echo "valgrind-clone: valgrind is not installed (sudo apt-get install -y valgrind)" >&2
  exit 2
fi
if [ ! -x "$binary" ]; then
  echo "valgrind-clone: $binary not found; build the target face_skin_clone_tests first" >&2
  exit 2
fi
exec valgrind --tool=memcheck --error-exitcode=1 --track-origins=yes --leak-check=full \
  --errors-for-leak-kinds=definite,indirect "$binary" \
  --gtest_filter='ASMCClone.PatchesOverEveryEdgeRepeatByteForByte:ASMCClone.LargeDiscAndLongRun:ASMCClone.EmptyMaskCopiesAndInPlaceEqualsApart:ASMCBlocks.*'

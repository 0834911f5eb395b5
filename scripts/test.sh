#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test.
# Extra arguments go to ctest (for example: -L core).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${BUILD_DIR:-$root/build}"
export BUILD_DIR="$build_dir"

"$root/scripts/setup.sh"
"$root/scripts/build.sh"

# Test fixtures made by scripts (images with EXIF, small models, ...).
fixtures="$build_dir/tests/generated"
mkdir -p "$fixtures"
for f in "$root"/scripts/fixtures/*; do
  [ -x "$f" ] || continue
  "$f" "$fixtures"
done

export QT_QPA_PLATFORM=offscreen
cd "$build_dir"
ctest --output-on-failure --parallel "$(nproc)" --no-tests=error "$@"

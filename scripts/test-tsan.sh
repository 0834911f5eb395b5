#!/usr/bin/env bash
# Builds the thread-sanitizer configuration in build-tsan/ and runs, under
# it, the labels whose code runs on several threads: core, adjust, denoise,
# editor and face-salon-engine (name other labels to run those instead).
# The first race report fails its test; tests/tsan.supp says how what
# happens inside Qt and OpenCV is handled.
#   BUILD_DIR   build folder (default: build-tsan)
#   BUILD_TYPE  RelWithDebInfo (default) or Debug
#   JOBS        compile and test jobs (default: 6)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${BUILD_DIR:-$root/build-tsan}"
jobs="${JOBS:-6}"
labels=("$@")
if [ ${#labels[@]} -eq 0 ]; then
  labels=(core adjust denoise editor face-salon-engine)
fi

"$root/scripts/setup.sh"
BUILD_DIR="$build_dir" SANITIZE=thread BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  "$root/scripts/build.sh" -- -j"$jobs"

export QT_QPA_PLATFORM=offscreen
cd "$build_dir"
failed=()
for label in "${labels[@]}"; do
  echo "== ctest -L $label"
  ctest -L "$label" --output-on-failure --parallel "$jobs" --no-tests=error || failed+=("$label")
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "Failed under the thread sanitizer: ${failed[*]}" >&2
  exit 1
fi

#!/usr/bin/env bash
# Starts the application under a virtual X server and takes a picture of the
# whole screen once the start page shows (ImageMagick's import).
#   scripts/screenshot-start.sh [output.png]
# BUILD_DIR selects the build (default: build); the application must be built.
# PICTAVO_EXE starts another copy instead (an installed one).
# The settings file goes to a temporary home, never the user's own.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${BUILD_DIR:-$root/build}"
out="${1:-$root/build-screenshots/start-page.png}"
exe="${PICTAVO_EXE:-$build_dir/bin/pictavo}"
[ -x "$exe" ] || { echo "screenshot-start: $exe not built" >&2; exit 1; }
mkdir -p "$(dirname "$out")"
out="$(cd "$(dirname "$out")" && pwd)/$(basename "$out")"

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

mkdir -m 700 "$home/runtime"
HOME="$home" XDG_RUNTIME_DIR="$home/runtime" XDG_DATA_HOME="$home/share" XDG_CONFIG_HOME="$home/config" \
LANG="${LANG_FOR_SCREENSHOT:-en_US.UTF-8}" QT_QPA_PLATFORM=xcb \
xvfb-run -a -s "-screen 0 1366x768x24" bash -c '
  "$0" &
  pid=$!
  sleep "${SCREENSHOT_DELAY:-3}"
  import -window root "$1"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
' "$exe" "$out"
echo "screenshot-start: $out"

#!/usr/bin/env bash
# Starts the main window under a virtual X server, imports a generated
# folder of photos into the browser and takes a picture of the whole screen
# once the thumbnails and the information pane show (ImageMagick's import).
#   scripts/screenshot-browser.sh [output.png]
# BUILD_DIR selects the build (default: build); px_browser_screenshot must be
# built. The settings file goes to a temporary home, never the user's own.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${BUILD_DIR:-$root/build}"
out="${1:-$root/build-screenshots/browser.png}"
exe="$build_dir/bin/px_browser_screenshot"
[ -x "$exe" ] || { echo "screenshot-browser: $exe not built" >&2; exit 1; }
mkdir -p "$(dirname "$out")"
out="$(cd "$(dirname "$out")" && pwd)/$(basename "$out")"

# The photos: the browser fixtures (drawn by ImageMagick, tagged by exiv2).
"$root/scripts/fixtures/browser-images.sh" "$build_dir/tests/generated"
photos="$build_dir/tests/generated/browser/shots"

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

mkdir -m 700 "$home/runtime"
HOME="$home" XDG_RUNTIME_DIR="$home/runtime" XDG_DATA_HOME="$home/share" XDG_CONFIG_HOME="$home/config" \
LANG="${LANG_FOR_SCREENSHOT:-en_US.UTF-8}" QT_QPA_PLATFORM=xcb \
xvfb-run -a -s "-screen 0 1366x768x24" bash -c '
  "$0" "$2" &
  pid=$!
  sleep "${SCREENSHOT_DELAY:-4}"
  import -window root "$1"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
' "$exe" "$out" "$photos"
echo "screenshot-browser: $out"

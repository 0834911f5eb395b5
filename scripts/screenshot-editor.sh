#!/usr/bin/env bash
# Walks one 1200 x 800 photo through the editor under a virtual X server and
# takes pictures of the screen: the editor, Before / After and Rotate Right.
# Then Save As writes the turned photo as a PNG (checked with identify to be
# 800 x 1200), and a Save As onto a file on a full device must show
# "Cannot write <file>: <reason>".
#   scripts/screenshot-editor.sh [output folder]
# BUILD_DIR selects the build (default: build); px_editor_screenshot must be
# built. The settings file goes to a temporary home, never the user's own.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${BUILD_DIR:-$root/build}"
out="${1:-$root/build-screenshots/editor}"
exe="$build_dir/bin/px_editor_screenshot"
[ -x "$exe" ] || { echo "screenshot-editor: $exe not built" >&2; exit 1; }
mkdir -p "$out"
out="$(cd "$out" && pwd)"
rm -f "$out"/saved.png "$out"/crop.png "$out"/editor.png "$out"/before-after.png "$out"/rotated.png "$out"/write-error.png

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

# The test photo: the coffee cup of the test data, enlarged to 1200 x 800.
photo="$home/coffee-1200x800.jpg"
convert "$root/tests/data/coffee.png" -resize 1200x800! -quality 92 "$photo"
# A name that cannot be written: it leads to a device that is always full.
ln -s /dev/full "$out/full.png" 2>/dev/null || ln -sf /dev/full "$out/full.png"

log="$home/run.log"
HOME="$home" XDG_DATA_HOME="$home/share" XDG_CONFIG_HOME="$home/config" \
LANG="${LANG_FOR_SCREENSHOT:-en_US.UTF-8}" QT_QPA_PLATFORM=xcb \
xvfb-run -a -s "-screen 0 1366x768x24" "$exe" "$photo" "$out" "$out/full.png" | tee "$log"
rm -f "$out/full.png"

status=0
size="$(identify -format '%wx%h %m' "$out/saved.png" 2>/dev/null || true)"
if [ "$size" = "800x1200 PNG" ]; then
  echo "screenshot-editor: saved.png is $size"
else
  echo "screenshot-editor: saved.png is '$size', expected 800x1200 PNG" >&2
  status=1
fi
message="$(sed -n 's/^message: //p' "$log")"
case "$message" in
  "Cannot write $out/full.png: "?*) echo "screenshot-editor: write error shown: $message" ;;
  *) echo "screenshot-editor: expected \"Cannot write $out/full.png: <reason>\", got \"$message\"" >&2; status=1 ;;
esac
for shot in editor before-after rotated write-error; do
  [ -s "$out/$shot.png" ] || { echo "screenshot-editor: $shot.png missing" >&2; status=1; }
done
exit $status

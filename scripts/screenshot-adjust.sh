#!/usr/bin/env bash
# Opens one 1200 x 800 photo in the editor under a virtual X server, drags
# the Adjust panel's Exposure handle to the right with the mouse, takes
# pictures of the screen (adjust-open.png before the drag, adjust.png after
# it, adjust-sections.png with the lower sections) and saves the result
# through Save As as adjusted.png, which must be brighter than the photo
# (ImageMagick's mean).
#   scripts/screenshot-adjust.sh [output folder]
# BUILD_DIR selects the build (default: build); px_adjust_screenshot must be
# built. The settings file goes to a temporary home, never the user's own.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${BUILD_DIR:-$root/build}"
out="${1:-$root/build-screenshots/adjust}"
exe="$build_dir/bin/px_adjust_screenshot"
[ -x "$exe" ] || { echo "screenshot-adjust: $exe not built" >&2; exit 1; }
mkdir -p "$out"
out="$(cd "$out" && pwd)"
rm -f "$out"/adjusted.png "$out"/adjust.png "$out"/adjust-open.png "$out"/adjust-sections.png

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

# The test photo: the coffee cup of the test data, enlarged to 1200 x 800.
photo="$home/coffee-1200x800.jpg"
convert "$root/tests/data/coffee.png" -resize 1200x800! -quality 92 "$photo"

HOME="$home" XDG_DATA_HOME="$home/share" XDG_CONFIG_HOME="$home/config" \
LANG="${LANG_FOR_SCREENSHOT:-en_US.UTF-8}" QT_QPA_PLATFORM=xcb \
xvfb-run -a -s "-screen 0 1366x768x24" "$exe" "$photo" "$out"

status=0
for shot in adjust-open adjust; do
  [ -s "$out/$shot.png" ] || { echo "screenshot-adjust: $shot.png missing" >&2; status=1; }
done
if [ ! -s "$out/adjusted.png" ]; then
  echo "screenshot-adjust: adjusted.png was not saved" >&2
  exit 1
fi
mean_in="$(convert "$photo" -colorspace gray -format '%[fx:mean]' info:)"
mean_out="$(convert "$out/adjusted.png" -colorspace gray -format '%[fx:mean]' info:)"
size="$(identify -format '%wx%h %m' "$out/adjusted.png")"
echo "screenshot-adjust: adjusted.png is $size, mean $mean_out against the photo's $mean_in"
if awk -v a="$mean_out" -v b="$mean_in" 'BEGIN { exit !(a > b + 0.01) }'; then
  echo "screenshot-adjust: the saved photo is brighter"
else
  echo "screenshot-adjust: the saved photo is not brighter than the input" >&2
  status=1
fi
[ "$size" = "1200x800 PNG" ] || { echo "screenshot-adjust: expected 1200x800 PNG" >&2; status=1; }
exit $status

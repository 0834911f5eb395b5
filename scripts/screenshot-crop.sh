#!/usr/bin/env bash
# Opens a generated 4000 x 3000 photo in the editor under a virtual X server,
# chooses Crop and the 16:9 proportion with the mouse, takes pictures of the
# screen (crop-open.png, crop-list.png with the list open, crop.png with the
# frame at 16:9, cropped.png after leaving Crop) and saves the result through
# Save As as cropped-photo.png, which identify must find 4000 x 2250 (give or
# take a pixel).
#   scripts/screenshot-crop.sh [output folder]
# BUILD_DIR selects the build (default: build); px_crop_screenshot must be
# built. The settings file goes to a temporary home, never the user's own.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${BUILD_DIR:-$root/build}"
out="${1:-$root/build-screenshots/crop}"
exe="$build_dir/bin/px_crop_screenshot"
[ -x "$exe" ] || { echo "screenshot-crop: $exe not built" >&2; exit 1; }
mkdir -p "$out"
out="$(cd "$out" && pwd)"
rm -f "$out"/crop-open.png "$out"/crop-list.png "$out"/crop.png "$out"/cropped.png "$out"/cropped-photo.png

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

# The test photo: a 4000 x 3000 colour gradient with a grid, so the cut shows.
photo="$home/gradient-4000x3000.jpg"
convert -size 3000x4000 gradient:'#1d4e89-#f2a541' -rotate 90 \
  -fill none -stroke '#ffffff80' -strokewidth 6 \
  -draw "path 'M 0,750 L 4000,750 M 0,1500 L 4000,1500 M 0,2250 L 4000,2250 M 1000,0 L 1000,3000 M 2000,0 L 2000,3000 M 3000,0 L 3000,3000'" \
  -quality 92 "$photo"
size_in="$(identify -format '%wx%h' "$photo")"
[ "$size_in" = "4000x3000" ] || { echo "screenshot-crop: the photo is $size_in, not 4000x3000" >&2; exit 1; }

HOME="$home" XDG_DATA_HOME="$home/share" XDG_CONFIG_HOME="$home/config" \
LANG="${LANG_FOR_SCREENSHOT:-en_US.UTF-8}" QT_QPA_PLATFORM=xcb \
xvfb-run -a -s "-screen 0 1366x768x24" "$exe" "$photo" "$out"

status=0
for shot in crop-open crop-list crop cropped; do
  [ -s "$out/$shot.png" ] || { echo "screenshot-crop: $shot.png missing" >&2; status=1; }
done
if [ ! -s "$out/cropped-photo.png" ]; then
  echo "screenshot-crop: cropped-photo.png was not saved" >&2
  exit 1
fi
read -r width height < <(identify -format '%w %h\n' "$out/cropped-photo.png")
echo "screenshot-crop: cropped-photo.png is ${width}x${height}"
if [ "$width" -ge 3999 ] && [ "$width" -le 4001 ] && [ "$height" -ge 2249 ] && [ "$height" -le 2251 ]; then
  echo "screenshot-crop: the saved photo is cut to 16:9"
else
  echo "screenshot-crop: expected 4000x2250 (give or take a pixel)" >&2
  status=1
fi
exit $status

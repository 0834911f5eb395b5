#!/usr/bin/env bash
# Opens astronaut.png of the test data in the editor under a virtual X
# server, picks Face Mosaic, ticks Mosaic for the face found when the photo
# opened, takes a picture of the screen with the face rectangle and the
# mosaic (face-mosaic.png) and saves the result as mosaic.png. The face box
# of the saved photo must differ strongly from the input while a corner
# well away from it stays unchanged (ImageMagick's compare).
#   scripts/screenshot-facemosaic.sh [output folder]
# BUILD_DIR selects the build (default: build); px_facemosaic_screenshot
# must be built. The settings file goes to a temporary home, never the
# user's own.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${BUILD_DIR:-$root/build}"
out="${1:-$root/build-screenshots/facemosaic}"
exe="$build_dir/bin/px_facemosaic_screenshot"
[ -x "$exe" ] || { echo "screenshot-facemosaic: $exe not built" >&2; exit 1; }
# 77: the skip code for a machine without a virtual X server or ImageMagick.
for tool in xvfb-run convert compare identify; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool missing"; exit 77; }
done
mkdir -p "$out"
out="$(cd "$out" && pwd)"
rm -f "$out"/face-mosaic.png "$out"/mosaic.png

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
photo="$home/astronaut.png"
convert "$root/tests/data/astronaut.png" -strip "$photo"

log="$home/run.log"
HOME="$home" XDG_DATA_HOME="$home/share" XDG_CONFIG_HOME="$home/config" \
LANG="${LANG_FOR_SCREENSHOT:-en_US.UTF-8}" QT_QPA_PLATFORM=xcb \
xvfb-run -a -s "-screen 0 1366x900x24" "$exe" "$photo" "$out" | tee "$log"

[ -s "$out/face-mosaic.png" ] || { echo "screenshot-facemosaic: face-mosaic.png missing" >&2; exit 1; }
[ -s "$out/mosaic.png" ] || { echo "screenshot-facemosaic: mosaic.png was not saved" >&2; exit 1; }
read -r x y w h < <(sed -n 's/^face: \([0-9]*\) \([0-9]*\) \([0-9]*\) \([0-9]*\).*/\1 \2 \3 \4/p' "$log" | head -1)
[ -n "${h:-}" ] || { echo "screenshot-facemosaic: no face reported" >&2; exit 1; }
# The inner half of the face box, and the top-left 60 x 60 corner.
ix=$((x + w / 4)); iy=$((y + h / 4)); iw=$((w / 2)); ih=$((h / 2))
crop() { convert "$1" -crop "$2" +repage "$3"; }
crop "$photo" "${iw}x${ih}+${ix}+${iy}" "$home/in-face.png"
crop "$out/mosaic.png" "${iw}x${ih}+${ix}+${iy}" "$home/out-face.png"
crop "$photo" "60x60+0+0" "$home/in-corner.png"
crop "$out/mosaic.png" "60x60+0+0" "$home/out-corner.png"
# compare prints the number of differing pixels and exits 1 when there are any.
differ() { compare -metric AE -fuzz 1% "$1" "$2" null: 2>&1 || true; }
face_diff="$(differ "$home/in-face.png" "$home/out-face.png")"
corner_diff="$(differ "$home/in-corner.png" "$home/out-corner.png")"
echo "screenshot-facemosaic: face box $x $y $w; $face_diff of $((iw * ih)) inner face pixels differ, $corner_diff of 3600 corner pixels"
status=0
[ "$corner_diff" = "0" ] || { echo "screenshot-facemosaic: pixels away from the face changed" >&2; status=1; }
[ "$face_diff" -gt $((iw * ih / 2)) ] || { echo "screenshot-facemosaic: the face box hardly changed" >&2; status=1; }
size="$(identify -format '%wx%h %m' "$out/mosaic.png")"
[ "$size" = "512x512 PNG" ] || { echo "screenshot-facemosaic: expected 512x512 PNG, got $size" >&2; status=1; }
exit $status

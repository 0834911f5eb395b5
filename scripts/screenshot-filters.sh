#!/usr/bin/env bash
# Opens one 1200 x 800 photo in the editor under a virtual X server, chooses
# the Filters tool, takes a picture of the screen with the 23 previews
# (filters.png; the program checks that they are 23 distinct ones), clicks
# "Pencil Sketch" (filters-pencil.png) and saves the result as pencil.png,
# then clicks "Original" and saves original.png, which must equal the photo
# pixel for pixel while pencil.png must not (ImageMagick's compare).
#   scripts/screenshot-filters.sh [output folder]
# BUILD_DIR selects the build (default: build); px_filters_screenshot must be
# built. The settings file goes to a temporary home, never the user's own.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${BUILD_DIR:-$root/build}"
out="${1:-$root/build-screenshots/filters}"
exe="$build_dir/bin/px_filters_screenshot"
[ -x "$exe" ] || { echo "screenshot-filters: $exe not built" >&2; exit 1; }
# 77: the skip code the test of this script gives ctest on a machine without
# a virtual X server or ImageMagick; it shows as skipped, never as passed.
for tool in xvfb-run convert compare identify; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool missing"; exit 77; }
done
mkdir -p "$out"
out="$(cd "$out" && pwd)"
rm -f "$out"/filters.png "$out"/filters-pencil.png "$out"/pencil.png "$out"/original.png

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

# The test photo: the coffee cup of the test data, enlarged to 1200 x 800,
# as a PNG so that a saved copy can equal it exactly.
photo="$home/coffee-1200x800.png"
convert "$root/tests/data/coffee.png" -resize 1200x800! "$photo"

# A screen tall enough for the whole list beside the photo.
HOME="$home" XDG_DATA_HOME="$home/share" XDG_CONFIG_HOME="$home/config" \
LANG="${LANG_FOR_SCREENSHOT:-en_US.UTF-8}" QT_QPA_PLATFORM=xcb \
xvfb-run -a -s "-screen 0 1600x1960x24" "$exe" "$photo" "$out"

status=0
for shot in filters filters-pencil; do
  [ -s "$out/$shot.png" ] || { echo "screenshot-filters: $shot.png missing" >&2; status=1; }
done
for saved in pencil original; do
  [ -s "$out/$saved.png" ] || { echo "screenshot-filters: $saved.png was not saved" >&2; exit 1; }
done
# compare prints the number of differing pixels and exits 1 when there are any.
differ() { compare -metric AE "$1" "$2" null: 2>&1 || true; }
original_diff="$(differ "$photo" "$out/original.png")"
pencil_diff="$(differ "$photo" "$out/pencil.png")"
echo "screenshot-filters: original.png differs from the photo in $original_diff pixels, pencil.png in $pencil_diff"
[ "$original_diff" = "0" ] || { echo "screenshot-filters: Original did not give the photo back" >&2; status=1; }
[ "$pencil_diff" != "0" ] || { echo "screenshot-filters: Pencil Sketch changed nothing" >&2; status=1; }
size="$(identify -format '%wx%h %m' "$out/pencil.png")"
[ "$size" = "1200x800 PNG" ] || { echo "screenshot-filters: expected 1200x800 PNG, got $size" >&2; status=1; }
exit $status

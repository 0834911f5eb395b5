#!/usr/bin/env bash
# Opens astronaut.png of the test data in the editor under a virtual X
# server, shows before and after side by side, picks Face Clean, drags Skin
# Soften to 100 with the mouse, takes pictures of the screen
# (face-clean-open.png, face-clean.png) and of both views (before-view.png,
# after-view.png) and saves the result as softened.png. Then checks it with
# OpenCV (px_faceclean_check): the saved cheeks (radius-9 discs at (198, 121)
# and (251, 121) in the reference face box x 173, y 63, side 103) have at
# least 10 % less Laplacian variance than the input's, every pixel more than
# one face width from the face boxes equals the input after the pipeline's
# YUYV round trip, and the after view's face differs from the before view's.
#   scripts/screenshot-face-clean.sh [output folder]
# BUILD_DIR selects the build (default: build); px_faceclean_screenshot and
# px_faceclean_check must be built. The settings file goes to a temporary
# home, never the user's own.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${BUILD_DIR:-$root/build}"
out="${1:-$root/build-screenshots/face-clean}"
exe="$build_dir/bin/px_faceclean_screenshot"
check="$build_dir/bin/px_faceclean_check"
for program in "$exe" "$check"; do
  [ -x "$program" ] || { echo "screenshot-face-clean: $program not built" >&2; exit 1; }
done
# 77: the skip code for a machine without a virtual X server or ImageMagick.
for tool in xvfb-run convert; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool missing"; exit 77; }
done
mkdir -p "$out"
out="$(cd "$out" && pwd)"
rm -f "$out"/face-clean-open.png "$out"/face-clean.png "$out"/before-view.png "$out"/after-view.png \
  "$out"/softened.png

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
photo="$home/astronaut.png"
convert "$root/tests/data/astronaut.png" -strip "$photo"

log="$home/run.log"
HOME="$home" XDG_DATA_HOME="$home/share" XDG_CONFIG_HOME="$home/config" \
LANG="${LANG_FOR_SCREENSHOT:-en_US.UTF-8}" QT_QPA_PLATFORM=xcb \
xvfb-run -a -s "-screen 0 1366x900x24" "$exe" "$photo" "$out" | tee "$log"

for picture in face-clean-open.png face-clean.png before-view.png after-view.png; do
  [ -s "$out/$picture" ] || { echo "screenshot-face-clean: $picture missing" >&2; exit 1; }
done
[ -s "$out/softened.png" ] || { echo "screenshot-face-clean: softened.png was not saved" >&2; exit 1; }
# The faces found at opening, and where the first lies in each view's
# picture.
mapfile -t boxes < <(sed -n 's/^face: \([0-9]*\) \([0-9]*\) \([0-9]*\) [0-9]*.*/\1,\2,\3/p' "$log")
[ "${#boxes[@]}" -gt 0 ] || { echo "screenshot-face-clean: no face reported" >&2; exit 1; }
view_face() {
  sed -n "s/^view face: $1 \(-*[0-9]*\) \(-*[0-9]*\) \([0-9]*\) \([0-9]*\)\$/\1,\2,\3,\4/p" "$log" | head -1
}
before_face="$(view_face before-view.png)"
after_face="$(view_face after-view.png)"
[ -n "$before_face" ] && [ -n "$after_face" ] || { echo "screenshot-face-clean: no face in the views" >&2; exit 1; }
"$check" "$photo" "$out/softened.png" "$out/before-view.png" "$out/after-view.png" "$before_face" "$after_face" \
  173,63,103 "${boxes[@]}"

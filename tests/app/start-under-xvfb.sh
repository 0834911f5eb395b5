#!/usr/bin/env bash
# Starts the application under a virtual X server and checks the picture of
# its start page: the dark window background fills most of the window and
# the teal Import button is there. Needs xvfb-run and ImageMagick.
#   start-under-xvfb.sh <build dir> <output.png>
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build_dir="$1"
out="$2"
# 77 is the skip code ctest is told about: a machine without a virtual X
# server reports this test as skipped, never as passed.
command -v xvfb-run >/dev/null || { echo "SKIP: xvfb-run missing"; exit 77; }
BUILD_DIR="$build_dir" "$root/scripts/screenshot-start.sh" "$out" >/dev/null

# Pixel counts of the window colour and of the button's teal.
count() { # <colour> <fuzz>
  convert "$out" -alpha off -fuzz "$2" -fill white -opaque "$1" -fill black +opaque white \
    -format '%[fx:round(mean*w*h)]' info:
}
total=$(($(identify -format '%w*%h' "$out")))
dark="$(count '#222222' 1%)"
teal="$(count '#22a898' 12%)"
echo "pixels: total $total, window colour $dark, teal $teal"
# The window (1171 x 644 of a 1366 x 768 screen) is mostly the dark page.
[ "$dark" -gt $((total / 2)) ] || { echo "FAIL: the dark start page does not fill the window"; exit 1; }
[ "$teal" -gt 1500 ] || { echo "FAIL: no Import button"; exit 1; }
echo "start page shown"

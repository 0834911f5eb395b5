#!/usr/bin/env bash
# Runs the batch noise reduction through the window under a virtual X
# server: five photos imported (one of them damaged), all selected, Batch
# Noise Reduction at Luminance and Chrominance 50 into a new folder. Then
# checks with ImageMagick that the four sound photos were written at their
# own sizes and that the final message counted 4 and 1, and keeps a picture
# of the screen while the progress shows (batch-progress.png).
#   scripts/screenshot-batch.sh [output folder]
# BUILD_DIR selects the build (default: build); px_batch_screenshot must be
# built. The settings file goes to a temporary home, never the user's own.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${BUILD_DIR:-$root/build}"
out="${1:-$root/build-screenshots/batch}"
exe="$build_dir/bin/px_batch_screenshot"
[ -x "$exe" ] || { echo "screenshot-batch: $exe not built" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "SKIP: xvfb-run missing"; exit 0; }
mkdir -p "$out"
out="$(cd "$out" && pwd)"
rm -rf "$out/denoised" "$out/batch-progress.png" "$out/run.log"

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

# The photos: the test data's coffee cup and astronaut, enlarged to a few
# megapixels (so that the progress is on screen long enough to be seen) with
# Gaussian noise, and a JPEG cut short after its first 400 bytes.
photos="$home/photos"
mkdir -p "$photos"
convert "$root/tests/data/coffee.png" -resize 3200x2400! -seed 1 -attenuate 0.6 +noise Gaussian \
  -quality 92 "$photos/coffee.jpg"
convert "$root/tests/data/astronaut.png" -resize 2400x2400! -seed 2 -attenuate 0.6 +noise Gaussian \
  -quality 92 "$photos/astronaut.jpg"
convert "$root/tests/data/coffee.png" -resize 2999x1999! -seed 3 -attenuate 0.6 +noise Gaussian \
  PNG24:"$photos/coffee-wide.png"
convert "$root/tests/data/astronaut.png" -resize 1777x1333! -seed 4 -attenuate 0.6 +noise Gaussian \
  -quality 92 "$photos/astronaut.small.jpg"
head -c 400 "$photos/coffee.jpg" > "$photos/broken.jpg"
mkdir -p "$out/denoised"

mkdir -m 700 "$home/runtime"
HOME="$home" XDG_RUNTIME_DIR="$home/runtime" XDG_DATA_HOME="$home/share" XDG_CONFIG_HOME="$home/config" \
LANG="${LANG_FOR_SCREENSHOT:-en_US.UTF-8}" QT_QPA_PLATFORM=xcb \
xvfb-run -a -s "-screen 0 1366x768x24" "$exe" "$photos" "$out/denoised" "$out/batch-progress.png" \
  | tee "$out/run.log"

status=0
fail() { echo "screenshot-batch: $*" >&2; status=1; }
[ -s "$out/batch-progress.png" ] || fail "no picture of the progress"
grep -q '^message: Process finished. 4 successed, 1 failed.$' "$out/run.log" \
  || fail "the final message did not count 4 and 1"
count=$(find "$out/denoised" -maxdepth 1 -type f | wc -l)
[ "$count" -eq 4 ] || fail "$count files in the output folder, not 4"
[ -z "$(find "$out/denoised" -maxdepth 1 -name '.*' -print -quit)" ] || fail "a hidden part file was left"
for input in coffee.jpg astronaut.jpg coffee-wide.png astronaut.small.jpg; do
  output="$out/denoised/$input"
  if [ ! -f "$output" ]; then
    fail "$input was not written"
    continue
  fi
  want="$(identify -format '%wx%h' "$photos/$input")"
  got="$(identify -format '%wx%h' "$output")"
  # The noise went down: the difference of a photo from its own blur.
  noise_in="$(convert "$photos/$input" -colorspace gray \( +clone -blur 0x2 \) -compose difference -composite \
    -format '%[fx:mean]' info:)"
  noise_out="$(convert "$output" -colorspace gray \( +clone -blur 0x2 \) -compose difference -composite \
    -format '%[fx:mean]' info:)"
  echo "screenshot-batch: $input $want -> $got, fine-grain mean $noise_in -> $noise_out"
  [ "$want" = "$got" ] || fail "$input came out $got, not $want"
  awk -v a="$noise_out" -v b="$noise_in" 'BEGIN { exit !(a < b) }' || fail "$input is not less noisy"
done
[ ! -e "$out/denoised/broken.jpg" ] || fail "the damaged photo was written"
[ $status -eq 0 ] && echo "screenshot-batch: 4 written, 1 failed; picture in $out/batch-progress.png"
exit $status

#!/usr/bin/env bash
# Each Face Clean slider at 100 on grace_hopper.jpg and astronaut.png under a
# virtual X server, one run per feature and portrait, through the main
# window as a user drags it (px_faceclean_screenshot): for each, the screen
# (face-clean.png) and both views (before-view.png, after-view.png) in
# OUTPUT/<portrait>-<slider>/, and one sheet per portrait (OUTPUT/<portrait>.png)
# with the before view and the four after views side by side.
#   scripts/screenshot-face-clean-features.sh [output folder]
# BUILD_DIR selects the build (default: build). The settings file goes to a
# temporary home, never the user's own.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${BUILD_DIR:-$root/build}"
out="${1:-$root/build-screenshots/face-clean-features}"
exe="$build_dir/bin/px_faceclean_screenshot"
[ -x "$exe" ] || { echo "screenshot-face-clean-features: $exe not built" >&2; exit 1; }
for tool in xvfb-run convert; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool missing"; exit 77; }
done
mkdir -p "$out"
out="$(cd "$out" && pwd)"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
sliders=(skinSoftenWidget skinBrightnessWidget skinShineWidget depouchWidget)
for photo in grace_hopper.jpg astronaut.png; do
  name="${photo%.*}"
  convert "$root/tests/data/$photo" -strip "$home/$photo"
  views=()
  for slider in "${sliders[@]}"; do
    dir="$out/$name-$slider"
    mkdir -p "$dir"
    HOME="$home" XDG_DATA_HOME="$home/share" XDG_CONFIG_HOME="$home/config" \
      xvfb-run -a -s "-screen 0 1600x1000x24" "$exe" "$home/$photo" "$dir" "$slider" > "$dir/run.log" 2>&1 ||
      { echo "screenshot-face-clean-features: $photo $slider failed (see $dir/run.log)" >&2; exit 1; }
    views+=("$dir/after-view.png")
  done
  convert "$out/$name-${sliders[0]}/before-view.png" "${views[@]}" +append "$out/$name.png"
  echo "sheet: $out/$name.png (before, ${sliders[*]})"
done

#!/usr/bin/env bash
# The batch noise-reduction benchmark: 20 twelve-megapixel JPEGs with known
# noise, denoised at Luminance and Chrominance 50 by the application's batch
# and, as the reference, by RawTherapee's command line (rawtherapee-cli, the
# noise reduction of its Detail tab at luminance and chrominance 50), in one
# run of batch_denoise_bench: photos per minute, peak resident memory and
# PSNR against the clean originals for both, and the ratios.
#   bench/panels/batch-bench.sh [data folder]
# BUILD_DIR selects the build (default: build). When rawtherapee-cli is
# missing, this script (and only this one) installs Debian's rawtherapee
# package; the set-up of the project never does.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build_dir="${BUILD_DIR:-$root/build}"
data="${1:-$build_dir/bench/data/batch}"
exe="$build_dir/bench/bin/batch_denoise_bench"
[ -x "$exe" ] || { echo "batch-bench: $exe not built" >&2; exit 1; }

if ! command -v rawtherapee-cli >/dev/null; then
  echo "batch-bench: installing Debian's rawtherapee package for the reference" >&2
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends rawtherapee >/dev/null
fi

# The photos, made once: the test data's two photos cropped to 4:3 and
# enlarged to 4000 x 3000 (12 megapixels) in ten variants each (mirrored,
# turned, re-toned), kept clean as PNG; the inputs are the same pictures
# with ImageMagick's Gaussian noise of a fixed seed, as JPEG at quality 95.
mkdir -p "$data/clean" "$data/noisy"
stamp="$data/.stamp"
if [ ! -f "$stamp" ] || [ "$0" -nt "$stamp" ]; then
  rm -f "$data"/clean/* "$data"/noisy/*
  variants=("" "-flop" "-flip" "-rotate 180" "-modulate 110,90" "-modulate 90,115" "-gamma 1.2"
            "-gamma 0.85" "-flop -modulate 105,80" "-flip -gamma 1.1")
  n=0
  for source in astronaut:512x384+0+64 coffee:600x400+0+0; do
    name="${source%%:*}"
    crop="${source#*:}"
    for v in "${variants[@]}"; do
      n=$((n + 1))
      id="$(printf '%02d' "$n")"
      # shellcheck disable=SC2086
      convert "$root/tests/data/$name.png" -crop "$crop" +repage -filter Lanczos -resize 4000x3000! $v \
        -depth 8 PNG24:"$data/clean/photo$id.png"
      convert "$data/clean/photo$id.png" -seed "$n" -attenuate 0.5 +noise Gaussian -quality 95 \
        "$data/noisy/photo$id.jpg"
    done
  done
  touch "$stamp"
fi

# RawTherapee's noise reduction on a neutral base: no sharpening, no tone
# changes, only the pyramid denoise at luminance and chrominance 50 (chroma
# set by hand), written as JPEG at quality 95 like the batch's.
profile="$data/denoise-50.pp3"
cat > "$profile" <<'PP3'
[Version]
AppVersion=5.9
Version=346

[Directional Pyramid Denoising]
Enabled=true
Enhance=false
Median=false
Luma=50
Ldetail=0
Chroma=50
Method=Lab
LMethod=SLI
CMethod=MAN
C2Method=AUTO
SMethod=shal
MedMethod=soft
RGBMethod=soft
MethodMed=none
Redchro=0
Bluechro=0
Gamma=1.7
Passes=1
PP3
neutral=""
for p in /usr/share/rawtherapee/profiles/Neutral.pp3 /usr/share/rawtherapee/profiles/*/Neutral.pp3; do
  if [ -f "$p" ]; then neutral="$p"; break; fi
done

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
PX_BATCH_BENCH_DATA="$data" PX_RAWTHERAPEE="$(command -v rawtherapee-cli)" \
PX_RAWTHERAPEE_PROFILES="${neutral:+$neutral:}$profile" \
"$exe" --benchmark_counters_tabular=true

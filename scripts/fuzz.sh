#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ in a clang build folder of their own
# (build-fuzz/, PX_FUZZ=ON: address and undefined-behaviour sanitizers, no
# tests or benchmarks), makes their seeds from the test fixtures, replays the
# saved reproducers of fuzz/regressions/, and fuzzes each target for a
# bounded time, all targets at once (one CPU each).
#   scripts/fuzz.sh [seconds] [target...]
# seconds: per target (default 30). Targets: image_reader thumbnail_reader
# exif_reader settings_reader noise_config (default: all).
#   FUZZ_BUILD_DIR   build folder (default: build-fuzz)
#   FUZZ_KEEP_GOING  1: a finding does not end a target's run (libFuzzer's
#                    fork mode, one worker each), for long runs; every input
#                    that crashed, leaked, hung or ran out of memory is kept
# The corpora grow in <build>/fuzz/corpus/<target> from run to run; a
# finding is written to <build>/fuzz/artifacts/<target>/. Exits non-zero on
# any crash, leak, timeout or out-of-memory, of a replay or of a run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
all_targets=(image_reader thumbnail_reader exif_reader settings_reader noise_config)

seconds="${1:-30}"
if [ $# -gt 0 ]; then shift; fi
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: scripts/fuzz.sh [seconds] [target...]   (targets: ${all_targets[*]})" >&2
  exit 2
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then targets=("${all_targets[@]}"); fi
for t in "${targets[@]}"; do
  if [[ " ${all_targets[*]} " != *" $t "* ]]; then
    echo "fuzz: unknown target $t (targets: ${all_targets[*]})" >&2
    exit 2
  fi
done

# --- Build ------------------------------------------------------------------
# A folder of its own, configured with clang only: objects of another
# compiler or of another configuration never mix with these.
if [ -f "$build/CMakeCache.txt" ]; then
  if ! grep -q '^PX_FUZZ:BOOL=ON$' "$build/CMakeCache.txt" \
     || ! grep -Eq '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang\+\+[-0-9]*$' "$build/CMakeCache.txt"; then
    echo "fuzz: $build is not a clang fuzz build folder; remove it or set FUZZ_BUILD_DIR" >&2
    exit 2
  fi
else
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPX_FUZZ=ON -DPX_BUILD_TESTS=OFF -DPX_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target fuzzers --parallel "$(nproc)" >"$build/fuzz-build.log" 2>&1 || {
  tail -40 "$build/fuzz-build.log" >&2
  echo "fuzz: the build failed (log: $build/fuzz-build.log)" >&2
  exit 1
}
bin="$build/fuzz/bin"
work="$build/fuzz"

# --- Seeds ------------------------------------------------------------------
# The test fixtures, made into the fuzz build's own generated folder.
generated="$build/tests/generated"
"$root/scripts/fixtures/input-images.sh" "$generated"
"$root/scripts/fixtures/browser-images.sh" "$generated"
in="$generated/input"
br="$generated/browser"
seeds="$work/seeds"
rm -rf "$seeds"
mkdir -p "$seeds"/{image_reader,thumbnail_reader,exif_reader,settings_reader,noise_config}

# The readers' still images, small enough to mutate quickly; the photos of
# tests/data as reduced copies.
images=("$in"/*.jpg "$in"/*.png "$in"/*.tif "$in"/*.heic "$in"/*.dng "$in"/not-raw.nef
        "$br"/*.jpg "$br"/*.png "$br"/*.bmp "$br"/*.webp "$br"/*.gif "$br"/photo.jfif "$br"/shots/IMG_2001.jpg)
# Layouts the fixtures lack: text chunks before a PNG's image data, a DNG
# preview stored as a bitmap.
variants="$seeds/variants"
mkdir -p "$variants"
/usr/bin/python3 "$root/fuzz/make_image_seeds.py" "$in" "$variants"
images+=("$variants"/*)
for f in "$root"/tests/data/*.png; do
  convert "$f" -resize 96x96 "$seeds/$(basename "${f%.png}")-small.png"
  images+=("$seeds/$(basename "${f%.png}")-small.png")
done
suffix_of() { local s="${1##*.}"; s="${s,,}"; [ "$s" = jfif ] && s=jpg; echo "$s"; }
thumb_index() { # the thumbnail target's first byte: jpg png heic dng nef tif
  case "$1" in png) echo 1 ;; heic) echo 2 ;; dng) echo 3 ;; nef) echo 4 ;; tif) echo 5 ;; *) echo 0 ;; esac
}
n=0
for f in "${images[@]}"; do
  [ -s "$f" ] || continue
  n=$((n + 1))
  s="$(suffix_of "$f")"
  name="$(printf '%03d' "$n")-$(basename "$f")"
  # With the suffix line (the reader's format hint) and, for some, without.
  if [ "$(basename "$f")" != large.jpg ]; then
    { printf '%s\n' "$s"; cat "$f"; } > "$seeds/image_reader/$name"
    if [ $((n % 3)) -eq 0 ]; then cp "$f" "$seeds/image_reader/$name.bare"; fi
  fi
  { printf "\\$(printf %03o "$(thumb_index "$s")")"; cat "$f"; } > "$seeds/thumbnail_reader/$name"
  case "$s" in jpg|png|tif|heic|dng|nef) cp "$f" "$seeds/exif_reader/$name" ;; esac
done
# A RAW file under the other RAW suffixes, and a HEIC under its own.
{ printf 'cr2\n'; cat "$in/landscape.dng"; } > "$seeds/image_reader/dng-as-cr2"
{ printf 'heif\n'; cat "$in/alpha.heic"; } > "$seeds/image_reader/heic-as-heif"
rm -rf "$seeds"/*-small.png "$variants"

# Settings files as the application writes them, and some that it never would.
printf '[app]\nlastOpenDir=/tmp\nlastSaveDir=/\nlastBatchDir=/no/such/folder\nshowGuide=2\nlanguage=42\n' \
  > "$seeds/settings_reader/written.ini"
printf '[app]\nlanguage=not a number\nshowGuide=@Invalid()\n' > "$seeds/settings_reader/garbage.ini"
printf '[General]\nx=1\n\n[app]\nlastOpenDir="/tmp/with \\"quotes\\" and \\x4e2d"\nlanguage=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n' \
  > "$seeds/settings_reader/quoted.ini"
printf '[app]\nlastSaveDir=@ByteArray(/tmp)\nlastBatchDir=a, b, c\nshowGuide=1\n[app%%20x]\nk=v\n' \
  > "$seeds/settings_reader/lists.ini"
printf '\xef\xbb\xbf[app]\r\nlanguage = 7 ; comment\r\nshowGuide=0\r\n' > "$seeds/settings_reader/crlf.ini"

# Noise configurations that the engine estimates itself.
"$bin/fuzz_make_noise_seeds" "$seeds/noise_config" >/dev/null

# --- Per target -------------------------------------------------------------
max_len_of() {
  case "$1" in image_reader|thumbnail_reader|exif_reader) echo 131072 ;; settings_reader) echo 8192 ;;
               noise_config) echo 4096 ;; esac
}
dict_of() {
  case "$1" in image_reader|thumbnail_reader|exif_reader) echo "$root/fuzz/dict/images.dict" ;;
               settings_reader) echo "$root/fuzz/dict/settings.dict" ;; *) echo "" ;; esac
}

export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
if command -v llvm-symbolizer >/dev/null 2>&1; then
  export ASAN_SYMBOLIZER_PATH="$(command -v llvm-symbolizer)"
fi

failed=0
passes=0
failures=0
logs="$work/logs"
mkdir -p "$logs"

# Saved reproducers first: each file runs once and must pass.
for t in "${targets[@]}"; do
  dir="$root/fuzz/regressions/$t"
  [ -d "$dir" ] || continue
  for f in "$dir"/*; do
    [ -f "$f" ] || continue
    if [ "$(basename "$f")" = README.md ]; then continue; fi
    tmp="$work/tmp/$t-replay"
    rm -rf "$tmp" && mkdir -p "$tmp"
    log="$logs/replay-$t-$(basename "$f").log"
    if TMPDIR="$tmp" "$bin/fuzz_$t" -timeout=10 -rss_limit_mb=2048 "$f" >"$log" 2>&1; then
      echo "fuzz: $t: reproducer $(basename "$f") passes"
      passes=$((passes + 1))
    else
      echo "fuzz: $t: reproducer $(basename "$f") FAILS: $(grep -m1 -E 'ERROR:|runtime error:|^==[0-9]+==.*(leak|out-of-memory)|ALARM|qFatal|: [a-z ]+$' "$log" || echo "see $log")"
      failed=1
      failures=$((failures + 1))
    fi
  done
done

# One CPU per target, from the last one down: the decoders' and the engine's
# own threads stay on it, so that a run takes one core per target.
allowed=()
IFS=, read -ra ranges <<<"$(awk '/^Cpus_allowed_list:/ {print $2}' /proc/self/status)"
for r in "${ranges[@]}"; do
  for ((c = ${r%-*}; c <= ${r#*-}; c++)); do allowed+=("$c"); done
done
pids=()
i=0
for t in "${targets[@]}"; do
  cpu="${allowed[$(( (${#allowed[@]} - 1 - i % ${#allowed[@]}) ))]}"
  i=$((i + 1))
  corpus="$work/corpus/$t"
  artifacts="$work/artifacts/$t"
  tmp="$work/tmp/$t"
  mkdir -p "$corpus" "$artifacts"
  rm -rf "$tmp" && mkdir -p "$tmp"
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$(max_len_of "$t")"
        -print_final_stats=1 -artifact_prefix="$artifacts/")
  dict="$(dict_of "$t")"
  if [ -n "$dict" ]; then args+=(-dict="$dict"); fi
  dirs=("$corpus" "$seeds/$t")
  if [ -d "$root/fuzz/seeds/$t" ]; then dirs+=("$root/fuzz/seeds/$t"); fi
  if [ "${FUZZ_KEEP_GOING:-0}" = 1 ]; then
    args+=(-fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1)
  fi
  touch "$tmp/.start"
  TMPDIR="$tmp" taskset -c "$cpu" "$bin/fuzz_$t" "${args[@]}" "${dirs[@]}" >"$logs/$t.log" 2>&1 &
  pids+=($!)
done
trap 'kill "${pids[@]}" 2>/dev/null || true' INT TERM

for i in "${!targets[@]}"; do
  t="${targets[$i]}"
  log="$logs/$t.log"
  rc=0
  wait "${pids[$i]}" || rc=$?
  runs="$(grep -m1 -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' || true)"
  [ -n "$runs" ] || runs="$(grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#' || true)"
  files="$(find "$work/corpus/$t" -type f | wc -l)"
  found="$(find "$work/artifacts/$t" -type f -newer "$work/tmp/$t/.start" | wc -l)"
  if [ $rc -eq 0 ] && [ "$found" -gt 0 ]; then
    failed=1
    failures=$((failures + 1))
    echo "fuzz: $t: ${runs:-?} executions in ${seconds}s, corpus $files files: $found FINDINGS in $work/artifacts/$t"
  elif [ $rc -eq 0 ]; then
    echo "fuzz: $t: ${runs:-0} executions in ${seconds}s, corpus $files files: no finding"
    passes=$((passes + 1))
  else
    failed=1
    failures=$((failures + 1))
    what="$(grep -m1 -E '^==[0-9]+== ?ERROR|runtime error:|ALARM: working on the last Unit|out-of-memory|qFatal|^(settings|noise configuration): ' "$log" || true)"
    artifact="$(grep -m1 -o "Test unit written to .*" "$log" | sed 's/Test unit written to //' || true)"
    echo "fuzz: $t: FINDING after ${runs:-?} executions (exit $rc): ${what:-see $log}"
    if [ -n "$artifact" ]; then echo "fuzz: $t: input saved as $artifact"; fi
    echo "fuzz: $t: log $log"
  fi
done
# Each target's run and each reproducer counts as one.
echo "fuzz: $passes passed, $failures failed"
exit $failed

#!/usr/bin/env bash
# Installs the built application into a fresh prefix as `cmake --install`
# does for a user, then checks what a Linux desktop and the program itself
# need there: the link in bin/, the helper beside the executable, libraries
# found from the prefix alone, a valid desktop entry, the icon in every
# hicolor size, and the installed program starting under a virtual X server.
#   install_and_start.sh <source dir> <build dir> <scratch dir>
set -euo pipefail
src="$1"
build="$2"
scratch="$3"
rm -rf "$scratch"
mkdir -p "$scratch"
prefix="$scratch/prefix"
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$scratch/install.log"

exe="$prefix/lib/pictavo/bin/pictavo"
[ -x "$exe" ] || fail "no executable at $exe"
[ -L "$prefix/bin/pictavo" ] || fail "no link $prefix/bin/pictavo"
[ "$(readlink -f "$prefix/bin/pictavo")" = "$(readlink -f "$exe")" ] || fail "bin/pictavo does not lead to the executable"
[ -x "$prefix/lib/pictavo/bin/pictavo-exif" ] || fail "the EXIF helper is not beside the executable"

# Libraries come from the system or the prefix, never from the build tree.
for bin in "$exe" "$prefix/lib/pictavo/bin/pictavo-exif"; do
  runpath="$(readelf -d "$bin" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p;s/.*(RPATH).*\[\(.*\)\]/\1/p')"
  case "$runpath" in
    *"$build"*|*"$src"*) fail "$(basename "$bin") still looks for libraries in $runpath" ;;
  esac
  if ldd "$bin" | grep -q "not found"; then
    ldd "$bin" | grep "not found"
    fail "$(basename "$bin") misses libraries once installed"
  fi
done
# onnxruntime is loaded when the first network runs, through the program's
# run path: the prefix's copy must be what that path leads to.
ldd "$exe" | grep -q libonnxruntime && fail "onnxruntime is linked: the program would load it at start-up"
exe_runpath="$(readelf -d "$exe" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')"
ort=""
IFS=: read -ra dirs <<<"$exe_runpath"
for dir in "${dirs[@]}"; do
  candidate="${dir//\$ORIGIN/$(dirname "$exe")}/libonnxruntime.so.1"
  if [ -f "$candidate" ]; then ort="$candidate"; break; fi
done
[ -n "$ort" ] && [ "$(readlink -f "$ort")" = "$(readlink -f "$prefix/lib/pictavo/lib/libonnxruntime.so.1")" ] ||
  fail "onnxruntime is not taken from the prefix (${ort:-not on the run path $exe_runpath})"

# The helper answers from its installed place (the application runs it so).
set +e
"$prefix/lib/pictavo/bin/pictavo-exif" "$src/tests/data/grace_hopper.jpg" >"$scratch/exif.json"
status=$?
set -e
[ "$status" -eq 0 ] || fail "the installed EXIF helper exited $status"

desktop="$prefix/share/applications/pictavo.desktop"
[ -f "$desktop" ] || fail "no desktop entry"
desktop-file-validate "$desktop" || fail "the desktop entry does not validate"
grep -qx 'Exec=pictavo' "$desktop" || fail "the desktop entry does not start pictavo"
grep -qx 'Icon=pictavo' "$desktop" || fail "the desktop entry names another icon"

for size in 16 22 24 32 48 64 128 256 512; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/pictavo.png"
  [ -f "$png" ] || fail "no ${size} px icon"
  [ "$(identify -format '%wx%h' "$png")" = "${size}x${size}" ] || fail "the ${size} px icon has another size"
done
[ -f "$prefix/share/icons/hicolor/scalable/apps/pictavo.svg" ] || fail "no scalable icon"

# The installed program, started through the link in bin/, shows its start
# page.
command -v xvfb-run >/dev/null || { echo "SKIP: xvfb-run missing"; exit 77; }
PICTAVO_EXE="$prefix/bin/pictavo" "$src/tests/app/start-under-xvfb.sh" "$build" "$scratch/start.png"
echo "installed and started from $prefix"

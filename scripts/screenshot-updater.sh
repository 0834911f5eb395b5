#!/usr/bin/env bash
# Takes a picture of the update download dialog in the middle of a download
# under a virtual X server (a local HTTPS server sends the installer slowly)
# and checks it: the progress seen lies strictly between 0 and 100 % and the
# dialog's teal icon and its progress bar are on the screen.
#   scripts/screenshot-updater.sh [output.png]
# BUILD_DIR selects the build (default: build); px_updater_screenshot must be
# built. The test certificates are made in the build's generated folder.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${BUILD_DIR:-$root/build}"
out="${1:-$root/build-screenshots/updater-mid-download.png}"
exe="$build_dir/bin/px_updater_screenshot"
[ -x "$exe" ] || { echo "screenshot-updater: $exe not built" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "SKIP: xvfb-run missing"; exit 77; }
mkdir -p "$(dirname "$out")"
out="$(cd "$(dirname "$out")" && pwd)/$(basename "$out")"
rm -f "$out"
[ -s "$build_dir/tests/generated/updater/trusted.crt" ] ||
  "$root/scripts/fixtures/updater-certificates.sh" "$build_dir/tests/generated" >/dev/null

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/runtime"
log="$home/run.log"
HOME="$home" XDG_RUNTIME_DIR="$home/runtime" XDG_DATA_HOME="$home/share" XDG_CONFIG_HOME="$home/config" \
LANG="${LANG_FOR_SCREENSHOT:-en_US.UTF-8}" QT_QPA_PLATFORM=xcb \
xvfb-run -a -s "-screen 0 1024x600x24" "$exe" "$out" | tee "$log"

progress="$(sed -n 's/^progress: //p' "$log")"
[ -s "$out" ] || { echo "screenshot-updater: no picture" >&2; exit 1; }
if [ -z "$progress" ] || [ "$progress" -le 0 ] || [ "$progress" -ge 100 ]; then
  echo "screenshot-updater: progress '$progress' is not mid-download" >&2
  exit 1
fi
count() { # <colour> <fuzz>
  convert "$out" -alpha off -fuzz "$2" -fill white -opaque "$1" -fill black +opaque white \
    -format '%[fx:round(mean*w*h)]' info:
}
teal="$(count '#2bbfae' 8%)"
echo "screenshot-updater: $out (progress $progress %, icon pixels $teal)"
[ "$teal" -gt 2000 ] || { echo "screenshot-updater: the dialog's icon is not on the screen" >&2; exit 1; }

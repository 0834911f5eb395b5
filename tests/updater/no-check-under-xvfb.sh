#!/usr/bin/env bash
# Starts the application under a virtual X server from a folder whose
# Settings.ini names an update document on a listening 127.0.0.1 server,
# and checks that nothing connects to that server within 5 seconds: the
# application never starts an update check by itself.
#   no-check-under-xvfb.sh <build dir>
set -euo pipefail
build_dir="$1"
exe="$build_dir/bin/pictavo"
[ -x "$exe" ] || { echo "FAIL: $exe not built"; exit 1; }
command -v xvfb-run >/dev/null || { echo "SKIP: xvfb-run missing"; exit 77; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"

# The listener: prints its port, then, after the time given, the number of
# connections it accepted.
python3 - "$work/port" "$work/connections" 8 <<'PY' &
import select, socket, sys, time
port_file, count_file, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(16)
open(port_file + ".tmp", "w").write(str(s.getsockname()[1]))
import os; os.rename(port_file + ".tmp", port_file)
count, end = 0, time.time() + seconds
while time.time() < end:
    ready, _, _ = select.select([s], [], [], 0.1)
    if ready:
        c, _ = s.accept(); c.close(); count += 1
open(count_file, "w").write(str(count))
PY
listener=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
port="$(cat "$work/port")"
printf '[checkupdate]\nurl=https://127.0.0.1:%s/update.json\n' "$port" > "$work/Settings.ini"

cd "$work"
HOME="$work" XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/share" XDG_CONFIG_HOME="$work/config" \
LANG=en_US.UTF-8 QT_QPA_PLATFORM=xcb \
xvfb-run -a -s "-screen 0 1366x768x24" bash -c '
  "$0" &
  pid=$!
  sleep 5
  if ! kill -0 "$pid" 2>/dev/null; then echo "application not running"; exit 1; fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
' "$exe" || { echo "FAIL: the application did not keep running for 5 s"; exit 1; }
wait "$listener"
connections="$(cat "$work/connections")"
echo "connections to the update server: $connections"
[ "$connections" = 0 ] || { echo "FAIL: the application connected to the update server"; exit 1; }
echo "no update check started"

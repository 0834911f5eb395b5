#!/usr/bin/env bash
# Runs scripts/setup.sh on a machine that has everything, with every package
# manager and downloader replaced by a stand-in that records its call and
# fails: the script must name nothing as missing and call none of them.
#   setup_installs_nothing.sh <source dir>
set -uo pipefail
root="$1"
stubs="$(mktemp -d)"
trap 'rm -rf "$stubs"' EXIT
for tool in apt-get apt aptitude sudo npm curl wget; do
  cat > "$stubs/$tool" <<STUB
#!/bin/sh
echo "$tool \$*" >> "$stubs/calls.log"
exit 1
STUB
  chmod +x "$stubs/$tool"
done
out="$(PATH="$stubs:$PATH" "$root/scripts/setup.sh" 2>&1)"
rc=$?
echo "$out"
if [ -s "$stubs/calls.log" ]; then
  echo "FAIL: the set-up called:"
  cat "$stubs/calls.log"
  exit 1
fi
[ $rc -eq 0 ] || { echo "FAIL: the set-up exited with $rc"; exit 1; }
grep -q "nothing is missing" <<<"$out" || { echo "FAIL: the set-up did not say that nothing is missing"; exit 1; }
echo "set-up of a ready machine: nothing installed, nothing fetched"

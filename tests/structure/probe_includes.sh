#!/usr/bin/env bash
# Builds one-line probe sources against a library's usage requirements and
# checks which compile: a library's own header must, and an include that its
# floor refuses (Qt, OpenCV) must fail because the header is not found.
#   probe_includes.sh <cmake> <build dir> <target>=ok|fail:<header> ...
set -uo pipefail
cmake="$1"
build="$2"
shift 2
failed=0
passed=0
for probe in "$@"; do
  target="${probe%%=*}"
  expect="${probe#*=}"
  out="$("$cmake" --build "$build" --target "$target" 2>&1)"
  rc=$?
  if [ "$expect" = ok ]; then
    if [ $rc -eq 0 ]; then
      echo "ok   $target compiles"
      passed=$((passed + 1))
    else
      echo "FAIL $target should compile:"
      echo "$out" | tail -20
      failed=$((failed + 1))
    fi
  else
    header="${expect#fail:}"
    if [ $rc -ne 0 ] && grep -q "${header}: No such file or directory" <<<"$out"; then
      echo "ok   $target cannot include <$header>"
      passed=$((passed + 1))
    else
      echo "FAIL $target should not find <$header> (exit $rc):"
      echo "$out" | tail -20
      failed=$((failed + 1))
    fi
  fi
done
echo "$passed passed, $failed failed"
[ $failed -eq 0 ]

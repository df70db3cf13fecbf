#!/usr/bin/env bash
# The unit tests of the core, built for Windows, run under Wine: each must pass as on Linux.
#   unit_test.sh SOURCE_DIR WINDOWS_BUILD_DIR
set -uo pipefail
root=$1
out=$2
list=$out/windows_unit_tests.txt
if [ ! -f "$list" ] || [ ! -f "$out/dimmelborg.exe" ]; then
  echo "SKIPPED: no Windows build (mingw-w64 or Wine missing?): $out" >&2
  exit 77
fi
failures=0
count=0
while read -r name; do
  [ -n "$name" ] || continue
  count=$((count + 1))
  if "$root/tools/windows-run" "$out/wineprefix" "$out/$name.exe" --gtest_brief=1 \
      >"$out/$name.log" 2>&1; then
    echo "ok: $name ($(grep -c '^\[  PASSED' "$out/$name.log" >/dev/null && grep '^\[  PASSED' "$out/$name.log"))"
  else
    echo "FAIL: $name" >&2
    cat "$out/$name.log" >&2
    failures=$((failures + 1))
  fi
done <"$list"
echo "$count test programs, $failures failed"
[ "$count" -gt 0 ] && [ $failures -eq 0 ]

#!/usr/bin/env bash
# The number conversion built for Windows and run under Wine against the native
# build: the same 64-bit roundings, doubles and singles, and the same readings of the texts, over
# a million generated cases (tests/console/number_bits.cpp), compared byte for byte.
#   number_test.sh SOURCE_DIR NATIVE_NUMBER_BITS WINDOWS_BUILD_DIR
set -uo pipefail
root=$1
native=$2
out=$3
program=$out/number_bits.exe
if [ ! -f "$program" ]; then
  echo "SKIPPED: no Windows build of the number conversion (mingw-w64 or Wine missing?): $program" >&2
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seed=20260116
count=${NUMBER_CASES:-1000000}

"$native" $seed "$count" >"$work/native" || { echo "FAIL: the native build failed ($?)" >&2; exit 1; }
# The printout's own line ends are the C library's text mode there; the bits are what counts.
"$root/tools/windows-run" "$out/wineprefix" "$program" $seed "$count" >"$work/windows.crlf" ||
  { echo "FAIL: the Windows build failed ($?)" >&2; exit 1; }
tr -d '\r' <"$work/windows.crlf" >"$work/windows"
lines=$(wc -l <"$work/native")
if [ "$lines" -ne "$count" ]; then
  echo "FAIL: the native build printed $lines lines for $count cases" >&2
  exit 1
fi
if ! difference=$(cmp "$work/native" "$work/windows"); then
  echo "FAIL: the Windows build converts differently: $difference" >&2
  line=$(sed -n 's/.* line \([0-9]*\).*/\1/p' <<<"$difference")
  if [ -n "$line" ]; then
    echo "  native:  $(sed -n "${line}p" "$work/native")" >&2
    echo "  Windows: $(sed -n "${line}p" "$work/windows")" >&2
  fi
  echo "  ($(diff "$work/native" "$work/windows" | grep -c '^<') of $count lines differ)" >&2
  exit 1
fi
echo "ok: $count cases, $(grep -c '^n' "$work/native") numbers and $(grep -c '^t' "$work/native") texts, the same bits"

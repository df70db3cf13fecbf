#!/usr/bin/env bash
# The number conversion built for Windows and run under Wine against the native
# build: the same 64-bit roundings, doubles and singles, and the same readings of the texts, over
# a million generated cases (tests/console/number_bits.cpp), compared byte for byte.
#   number_test.sh SOURCE_DIR NATIVE_NUMBER_BITS WINDOWS_BUILD_DIR
set -uo pipefail
. "$(dirname "$0")/../support/number_comparison.sh"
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
compare_number_bits Windows "$work/native" "$work/windows" "$count"

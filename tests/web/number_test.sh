#!/usr/bin/env bash
# The number conversion built for node, where long double has 113 bits, against the native
# build: the same 64-bit roundings, doubles and singles, and the same readings of the texts, over
# a million generated cases (tests/console/number_bits.cpp), compared byte for byte.
#   number_test.sh NATIVE_NUMBER_BITS WEB_BUILD_DIR
set -uo pipefail
. "$(dirname "$0")/../support/number_comparison.sh"
native=$1
program=$2/node/number_bits.js
if [ ! -f "$program" ]; then
  echo "SKIPPED: no node build of the number conversion (emscripten missing?): $program" >&2
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seed=20260116
count=${NUMBER_CASES:-1000000}

"$native" $seed "$count" >"$work/native" || { echo "FAIL: the native build failed ($?)" >&2; exit 1; }
node --no-experimental-fetch "$program" $seed "$count" >"$work/node" ||
  { echo "FAIL: the node build failed ($?)" >&2; exit 1; }
compare_number_bits node "$work/native" "$work/node" "$count"

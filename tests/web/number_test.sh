#!/usr/bin/env bash
# The number conversion built for node, where long double has 113 bits, against the native
# build: the same 64-bit roundings, doubles and singles, and the same readings of the texts, over
# a million generated cases (tests/console/number_bits.cpp), compared byte for byte.
#   number_test.sh NATIVE_NUMBER_BITS WEB_BUILD_DIR
set -uo pipefail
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
lines=$(wc -l <"$work/native")
if [ "$lines" -ne "$count" ]; then
  echo "FAIL: the native build printed $lines lines for $count cases" >&2
  exit 1
fi
if ! difference=$(cmp "$work/native" "$work/node"); then
  echo "FAIL: the node build converts differently: $difference" >&2
  line=$(sed -n 's/.* line \([0-9]*\).*/\1/p' <<<"$difference")
  if [ -n "$line" ]; then
    echo "  native: $(sed -n "${line}p" "$work/native")" >&2
    echo "  node:   $(sed -n "${line}p" "$work/node")" >&2
  fi
  echo "  ($(diff "$work/native" "$work/node" | grep -c '^<') of $count lines differ)" >&2
  exit 1
fi
echo "ok: $count cases, $(grep -c '^n' "$work/native") numbers and $(grep -c '^t' "$work/native") texts, the same bits"

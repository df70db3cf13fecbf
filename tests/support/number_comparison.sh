# The number conversion's printout of another build against the native build's, for the web and
# Windows number tests (sourced):
#   compare_number_bits NAME NATIVE_PRINTOUT OTHER_PRINTOUT CASES
# Prints what differs, or how much was the same; returns 1 on a difference.
compare_number_bits() {
  local name=$1 native=$2 other=$3 count=$4 lines difference line
  lines=$(wc -l <"$native")
  if [ "$lines" -ne "$count" ]; then
    echo "FAIL: the native build printed $lines lines for $count cases" >&2
    return 1
  fi
  if ! difference=$(cmp "$native" "$other"); then
    echo "FAIL: the $name build converts differently: $difference" >&2
    line=$(sed -n 's/.* line \([0-9]*\).*/\1/p' <<<"$difference")
    if [ -n "$line" ]; then
      printf '  %-8s %s\n' "native:" "$(sed -n "${line}p" "$native")" "$name:" "$(sed -n "${line}p" "$other")" >&2
    fi
    echo "  ($(diff "$native" "$other" | grep -c '^<') of $count lines differ)" >&2
    return 1
  fi
  echo "ok: $count cases, $(grep -c '^n' "$native") numbers and $(grep -c '^t' "$native") texts, the same bits"
}

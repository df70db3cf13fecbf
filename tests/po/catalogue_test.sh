#!/usr/bin/env bash
# Every catalogue of po/ is whole: each message the sources mark with tr() is translated, none
# is fuzzy or left empty, and msgfmt's checks (the format, the header) pass.
#   catalogue_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

for tool in xgettext msgfmt msgcmp; do
  command -v "$tool" >/dev/null || { echo "SKIP: no $tool (the gettext package)" >&2; exit 77; }
done
"$source_dir/tools/extract-messages" "$work/messages.pot" || { echo "FAIL: xgettext" >&2; exit 1; }
count=$(grep -c '^msgid ' "$work/messages.pot")
[ "$count" -ge 50 ] && pass "$count messages marked in the sources" ||
  fail "only $count messages found in the sources: the extraction misses tr()"

shopt -s nullglob
catalogues=("$source_dir"/po/*.po)
[ ${#catalogues[@]} -gt 0 ] || fail "no catalogue in po/"
for po in "${catalogues[@]}"; do
  name=po/$(basename "$po")
  if LC_ALL=C msgfmt --check --statistics -o /dev/null "$po" 2>"$work/stats"; then
    stats=$(cat "$work/stats")
    if [[ $stats =~ ^[0-9]+\ translated\ messages?\.$ ]]; then
      pass "$name: $stats"
    else
      fail "$name: not whole: $stats"
    fi
  else
    fail "$name: msgfmt --check: $(cat "$work/stats")"
  fi
  # Each message of the sources has its translation (neither missing nor fuzzy).
  if LC_ALL=C msgcmp "$po" "$work/messages.pot" 2>"$work/cmp"; then
    pass "$name: every message of the sources is translated"
  else
    fail "$name: messages of the sources without a translation (make pot, then translate):" \
      "$(grep -A1 'this message' "$work/cmp" | head -n 20)"
  fi
done

if [ $failures -ne 0 ]; then
  echo "$failures failed" >&2
  exit 1
fi

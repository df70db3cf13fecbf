#!/usr/bin/env bash
# The window and the terminal come from the desktop module, loaded only when one is asked for:
#  - a headless run loads neither the module nor SDL nor the speech client (the dynamic
#    loader's own account of what it loaded);
#  - the program copied without its module still plays headless, with the same trace, and
#    asked for a window or the terminal says which file is missing and ends with 1 before
#    anything is shown;
#  - a module from another build, a truncated one and a foreign one are refused in the same way,
#    before any of their code runs;
#  - the module exports its entry and nothing of the program's parts.
# Usage: desktop_module_test.sh path/to/dimmelborg
set -uo pipefail

bin=${1:?usage: desktop_module_test.sh path/to/dimmelborg}
module=$(dirname "$bin")/dimmelborg-desktop.so
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
[ -f "$module" ] || { echo "FAIL: no module beside the program: $module" >&2; exit 1; }

winning='1\r2\r2\r3\r2\r1\r3\r2\r {Wait 10}x'

# ---- Headless: nothing of the desktop loaded.
LD_DEBUG=files LD_DEBUG_OUTPUT=$work/loader "$bin" --headless --keys "$winning" \
  --trace "$work/trace.jsonl" >/dev/null 2>"$work/err" || fail "headless run: $(head -c 300 "$work/err")"
loaded=$(cat "$work"/loader.* 2>/dev/null | sed -n 's/.*file=\([^ ]*\).*\[0\];  generating link map/\1/p' | sort -u)
[ -n "$loaded" ] || fail "the dynamic loader's account is empty"
if grep -E 'SDL|speechd|dimmelborg-desktop|pulse|asound|X11' <<<"$loaded" >/dev/null; then
  fail "a headless run loaded: $(grep -E 'SDL|speechd|dimmelborg-desktop|pulse|asound|X11' <<<"$loaded" | tr '\n' ' ')"
else
  pass "a headless run loads $(wc -l <<<"$loaded") libraries, none of the desktop's"
fi

# ---- The same program without its module.
mkdir "$work/alone"
cp "$bin" "$work/alone/dimmelborg"
"$work/alone/dimmelborg" --headless --keys "$winning" --trace "$work/alone.jsonl" >/dev/null 2>&1
cmp -s "$work/trace.jsonl" "$work/alone.jsonl" &&
  pass "without the module, the headless run leaves the same trace" ||
  fail "without the module, the headless trace differs"

# Asked for what needs the module: exit 1, one line naming the module, no trace written.
refused() {
  local what=$1 expect=$2 status
  shift 2
  DISPLAY=:0 "$@" --trace "$work/refused.jsonl" </dev/null >"$work/refused.out" 2>"$work/refused.err"
  status=$?
  if [ "$status" -eq 1 ] && grep -q "dimmelborg: the window and the terminal cannot be opened: .*$expect" \
       "$work/refused.err" && [ "$(wc -l <"$work/refused.err")" -eq 1 ] && [ ! -s "$work/refused.jsonl" ]; then
    pass "$what: exit 1, $(cat "$work/refused.err")"
  else
    fail "$what: exit $status, stderr: $(head -c 300 "$work/refused.err")"
  fi
  rm -f "$work/refused.jsonl"
}
refused "window without the module" "dimmelborg-desktop.so is not installed" "$work/alone/dimmelborg"
refused "terminal without the module" "dimmelborg-desktop.so is not installed" \
  "$work/alone/dimmelborg" --text=lines

# ---- A module from another build: its stamp changed, nothing else.
python3 - "$module" "$work/alone/dimmelborg-desktop.so" <<'PY'
import re, sys
data = open(sys.argv[1], 'rb').read()
stamp = re.search(rb'\d+\.\d+\.\d+ (GNU|Clang) [0-9.]+ [A-Za-z]*\0', data)
assert stamp, "no build stamp in the module"
old = stamp.group(0)
open(sys.argv[2], 'wb').write(data.replace(old, b'0' * (len(old) - 1) + b'\0', 1))
PY
refused "module from another build" "is not the module of this program (its SHA-256 digest differs)" \
  "$work/alone/dimmelborg"

# ---- A truncated module, and a foreign one whose constructor would leave a file: refused before
# anything of them runs (the truncated one once crashed the loader), also when the foreign one
# has been padded to the right size.
head -c "$(($(stat -c %s "$module") / 2))" "$module" >"$work/alone/dimmelborg-desktop.so"
refused "a truncated module" "is not the module of this program (it is smaller)" "$work/alone/dimmelborg"
{ cat "$module"; printf 'x'; } >"$work/alone/dimmelborg-desktop.so"
refused "a module with a byte more" "is not the module of this program (it is larger)" \
  "$work/alone/dimmelborg"
cat >"$work/foreign.c" <<EOF
#include <stdio.h>
__attribute__((constructor)) static void ran(void) { fclose(fopen("$work/foreign-ran", "w")); }
const void *dim_desktop_module;
EOF
if ${CC:-cc} -shared -fPIC -o "$work/foreign.so" "$work/foreign.c"; then
  cp "$work/foreign.so" "$work/alone/dimmelborg-desktop.so"
  refused "a foreign module" "is not the module of this program (it is smaller)" "$work/alone/dimmelborg"
  truncate -s "$(stat -c %s "$module")" "$work/alone/dimmelborg-desktop.so"
  refused "a foreign module of the right size" \
    "is not the module of this program (its SHA-256 digest differs)" "$work/alone/dimmelborg"
  # The file would be there had the program loaded it: loaded as it is, it runs its constructor.
  [ ! -e "$work/foreign-ran" ] && pass "no code of a refused module ran" ||
    fail "a refused module's constructor ran"
  python3 -c 'import ctypes, sys; ctypes.CDLL(sys.argv[1])' "$work/alone/dimmelborg-desktop.so"
  [ -e "$work/foreign-ran" ] || fail "the foreign module's constructor leaves no file when loaded"
else
  fail "cannot build the foreign module with ${CC:-cc}"
fi
rm -f "$work/alone/dimmelborg-desktop.so"

# ---- What the module exports.
exports=$(nm -D --defined-only "$module" | awk '{print $3}' | sort | tr '\n' ' ')
[ "$exports" = "XOpenDisplay dim_desktop_module " ] && pass "the module exports only: $exports" ||
  fail "the module exports: $exports"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }

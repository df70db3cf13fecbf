#!/usr/bin/env bash
# Speech of the text machine through a real speech-dispatcher, started here with an output
# module that writes what it is asked to say into a file; and without a speech service, a clear
# message while the game goes on.
set -uo pipefail
binary=${1:?usage: text_speech_test.sh DIMMELBORG}
root=$(cd "$(dirname "$0")/../.." && pwd)

command -v speech-dispatcher >/dev/null 2>&1 || bash "$root/tools/install-deps" test >&2 || true
modules=/usr/lib/speech-dispatcher-modules
if ! command -v speech-dispatcher >/dev/null 2>&1 || [ ! -x "$modules/sd_generic" ]; then
  echo "SKIPPED: speech-dispatcher and its generic module are not installed and could not be" >&2
  exit 77
fi

work=$(mktemp -d)
cleanup() {
  [ -s "$work/pid" ] && kill "$(cat "$work/pid")" 2>/dev/null
  if [ -n "${KEEP_WORK:-}" ]; then echo "work files kept in $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

mkdir -p "$work/conf/modules" "$work/log"
cat > "$work/conf/speechd.conf" <<CONF
AddModule "recorder" "sd_generic" "recorder.conf"
DefaultModule recorder
LanguageDefaultModule "sv" "recorder"
AudioOutputMethod "alsa"
AudioALSADevice "null"
CONF
# Each message: its language, a bar, its text, on a line of its own.
cat > "$work/conf/modules/recorder.conf" <<CONF
GenericExecuteSynth "printf '%s|%s\\\\n' \\\$LANGUAGE \\'\\\$DATA\\' >> $work/said.txt"
GenericLanguage "sv" "sv" "utf-8"
GenericLanguage "en" "en" "utf-8"
AddVoice "sv" "male1" "sv"
AddVoice "en" "male1" "en"
DefaultVoice "sv"
CONF
speech-dispatcher -s -t 0 -C "$work/conf" -S "$work/sock" -m "$modules" -L "$work/log" \
  -P "$work/pid" > "$work/speechd.out" 2>&1 &
for ((i = 0; i < 50; i++)); do [ -S "$work/sock" ] && break; sleep 0.1; done
[ -S "$work/sock" ] || { cat "$work/speechd.out" >&2; fail "speech-dispatcher did not start"; exit 1; }

# The menu, the farewell (3), a blank for its pause.
printf '3\n ' | SPEECHD_ADDRESS="unix_socket:$work/sock" timeout 30 "$binary" --text=lines --speak \
  --mute > "$work/transcript.txt" 2> "$work/err.txt"
status=$?
for ((i = 0; i < 50; i++)); do grep -q 'fuck you' "$work/said.txt" 2>/dev/null && break; sleep 0.1; done
[ "$status" = 0 ] && pass "spoken run ends with status 0" || fail "status $status: $(cat "$work/err.txt")"
grep -qx 'sv|1.STARTA SPELET' "$work/said.txt" && pass "a row of the menu said, in Swedish" ||
  fail "menu row not said"
grep -qx 'sv|3' "$work/said.txt" && pass "the entry said back" || fail "entry not said"
grep -qx 'sv|(fuck you)' "$work/said.txt" && pass "the last screen said" || fail "last screen not said"
# The farewell's pause waits for any key: the mark of the wait said after its row.
grep -A1 -x 'sv|tryck på space' "$work/said.txt" | grep -qx 'sv|tryck en tangent' &&
  pass "a wait for any key said" || fail "the wait for a key not said: $(cat "$work/said.txt")"
if grep -q '\x1b' "$work/said.txt"; then fail "escape codes said"; fi

# No speech service: a message, and the game goes on.
printf '3\n ' | SPEECHD_ADDRESS="unix_socket:$work/no-such-socket" timeout 30 "$binary" --text=lines \
  --speak --mute > "$work/transcript2.txt" 2> "$work/err2.txt"
status=$?
grep -q 'no speech service' "$work/err2.txt" && pass "no service: a clear message" ||
  fail "no message: $(cat "$work/err2.txt")"
[ "$status" = 0 ] && grep -q '(fuck you)' "$work/transcript2.txt" && pass "no service: the game goes on" ||
  fail "no service: status $status"

[ "$failures" -gt 0 ] && { echo "$failures failure(s)" >&2; exit 1; }
echo "all speech checks passed"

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
  [ -s "$work/pid" ] && kill "$(cat "$work/pid")" 2>/dev/null && kill -CONT "$(cat "$work/pid")" 2>/dev/null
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

# said_soon TEXT: until the service has said it (a line of its own).
said_soon() {
  for ((i = 0; i < 100; i++)); do grep -qx "sv|$1" "$work/said.txt" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}

# The menu, the farewell (3), a blank for its pause once its wait has been said: a key typed
# ahead would end the wait, and the new screen stop the speech, before the service says it.
mkfifo "$work/keys"
SPEECHD_ADDRESS="unix_socket:$work/sock" timeout 30 "$binary" --text=lines --speak --mute \
  < "$work/keys" > "$work/transcript.txt" 2> "$work/err.txt" &
game=$!
exec 3> "$work/keys"
printf '3\n' >&3
said_soon 'tryck en tangent'
printf ' ' >&3
exec 3>&-
wait "$game"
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

# A service that hangs (stopped: it takes the connection and never answers) holds nothing back.
# house NAME [OPTIONS]: the menu, the house (1) once the menu is written, a SIGTERM once the
# house is; the status in NAME.status, the trace in NAME.jsonl (without "t": real time).
# STOP_AT: stop the service once the service has said that line.
house() {
  local name=$1 game i
  shift
  rm -f "$work/$name.keys"
  mkfifo "$work/$name.keys"
  SPEECHD_ADDRESS="unix_socket:$work/sock" "$binary" --text=lines --mute --trace "$work/$name.trace" \
    "$@" < "$work/$name.keys" > "$work/$name.txt" 2> "$work/$name.err" &
  game=$!
  exec 3> "$work/$name.keys"
  for ((i = 0; i < 200; i++)); do grep -q '^3.AVSLUTA SPELET' "$work/$name.txt" && break; sleep 0.1; done
  if [ -n "${STOP_AT:-}" ]; then said_soon "$STOP_AT" || fail "$name: '$STOP_AT' not said"; kill -STOP "$(cat "$work/pid")"; fi
  printf '1\n' >&3
  for ((i = 0; i < 200; i++)); do grep -q 'entrén som huset har' "$work/$name.txt" && break; sleep 0.1; done
  kill -TERM "$game"
  for ((i = 0; i < 200; i++)); do kill -0 "$game" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$game" 2>/dev/null; then
    echo hang > "$work/$name.status"
    kill -KILL "$game"
    wait "$game" 2>/dev/null
  else
    wait "$game"
    echo $? > "$work/$name.status"
  fi
  exec 3>&-
  kill -CONT "$(cat "$work/pid")"
  # The player's events run beside the program's, on the wall clock: each kind kept in order.
  { grep -v -E '"ev":"(tone|speaker)"' "$work/$name.trace"; grep -E '"ev":"(tone|speaker)"' "$work/$name.trace"; } |
    sed 's/^{"t":[0-9]*,/{/' > "$work/$name.jsonl"
}
house silent
STOP_AT='3.AVSLUTA SPELET' house stopped_midway --speak
[ "$(cat "$work/stopped_midway.status")" = 0 ] && grep -q 'entrén som huset har' "$work/stopped_midway.txt" &&
  pass "a service stopped midway: the game goes on, SIGTERM ends it" ||
  fail "a service stopped midway: status $(cat "$work/stopped_midway.status")"
kill -STOP "$(cat "$work/pid")"
house stopped_before --speak
[ "$(cat "$work/stopped_before.status")" = 0 ] && grep -q 'entrén som huset har' "$work/stopped_before.txt" &&
  pass "a service stopped from the start: the game goes on, SIGTERM ends it" ||
  fail "a service stopped from the start: status $(cat "$work/stopped_before.status")"
for name in stopped_midway stopped_before; do
  if grep -q '"ev":"end"' "$work/$name.jsonl" && cmp -s "$work/silent.jsonl" "$work/$name.jsonl"; then
    pass "$name: the trace is the run's without speech"
  else
    fail "$name: the trace differs from the run's without speech"
    diff "$work/silent.jsonl" "$work/$name.jsonl" | cut -c1-150 >&2
  fi
done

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

#!/usr/bin/env bash
# The program's own messages in the user's language: Swedish where the locale says Swedish (as
# gettext reads LANGUAGE, LC_ALL, LC_MESSAGES and LANG), in the locale's character set, and
# English otherwise; the game's run stays the same in every language.
#   messages_test.sh PROGRAM
# The Swedish locales are compiled into the test's own folder (LOCPATH), so that nothing of the
# system needs changing; without the locale sources the test is skipped.
set -uo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
unset LANGUAGE LC_ALL LC_MESSAGES LC_CTYPE LANG

if [ ! -e /usr/share/i18n/locales/sv_SE ] || ! command -v localedef >/dev/null; then
  echo "SKIP: no Swedish locale source (the locales package; tools/install-deps test)" >&2
  exit 77
fi
mkdir -p "$work/locales"
for charset in UTF-8 ISO-8859-1; do
  localedef -i sv_SE -f "$charset" "$work/locales/sv_SE.$charset" 2>"$work/localedef.err" ||
    { cat "$work/localedef.err" >&2; echo "SKIP: cannot compile sv_SE.$charset" >&2; exit 77; }
done
export LOCPATH=$work/locales

# Runs the program in the environment given before `--`; its status, standard output and
# standard error go to $work/status, out and err.
run() {
  local env=()
  while [ "$1" != -- ]; do env+=("$1"); shift; done
  shift
  env "${env[@]}" "$program" "$@" >"$work/out" 2>"$work/err"
  echo $? >"$work/status"
}
status() { cat "$work/status"; }

# ---- --help and a bad option, in each way a user comes to Swedish, and to English.
swedish_envs=("LANG=sv_SE.UTF-8" "LC_ALL=sv_SE.UTF-8" "LANG=C.UTF-8 LC_MESSAGES=sv_SE.UTF-8"
              "LANGUAGE=sv LANG=sv_SE.UTF-8" "LANGUAGE=sv LANG=C.UTF-8" "LANGUAGE=sv:en LANG=C.UTF-8")
english_envs=("LANG=C" "LANG=C.UTF-8" "LANGUAGE=sv LANG=C" "LANGUAGE=en LANG=sv_SE.UTF-8" "LANG=sv_SE.UTF-8 LC_ALL=C")
for e in "${swedish_envs[@]}"; do
  read -ra env <<<"$e"
  run "${env[@]}" -- --help
  if [ "$(status)" = 0 ] && head -n 1 "$work/out" | grep -qx 'Användning: dimmelborg \[FLAGGOR\]' &&
     grep -q '^Fönstrets tangenter' "$work/out" && grep -q '^Slutstatus:' "$work/out"; then
    pass "$e: --help is Swedish"
  else
    fail "$e: --help is not Swedish: $(head -n 2 "$work/out")"
  fi
  run "${env[@]}" -- --scale two
  [ "$(status)" = 2 ] &&
    [ "$(cat "$work/err")" = "dimmelborg: --scale: 'two' är inte ett tal (ett heltal från 1 till 16); se dimmelborg --help" ] &&
    pass "$e: a bad value is told in Swedish" ||
    fail "$e: a bad value (status $(status)): $(cat "$work/err")"
done
for e in "${english_envs[@]}"; do
  read -ra env <<<"$e"
  run "${env[@]}" -- --help
  head -n 1 "$work/out" | grep -qx 'Usage: dimmelborg \[OPTIONS\]' &&
    tail -n 1 "$work/out" | grep -q '^Copyright (c) .* MIT licence' &&
    pass "$e: --help is English" || fail "$e: --help is not English: $(head -n 1 "$work/out")"
  run "${env[@]}" -- --bogus
  [ "$(status)" = 2 ] &&
    [ "$(cat "$work/err")" = "dimmelborg: --bogus: no such option; see dimmelborg --help" ] &&
    pass "$e: a bad option is told in English" || fail "$e: a bad option: $(cat "$work/err")"
done

# Laid out for 80 columns in Swedish too, counted in characters.
run LANG=sv_SE.UTF-8 -- --help
python3 - "$work/out" <<'PY' && pass "the Swedish --help fits 80 columns" || fail "the Swedish --help is wider than 80 columns"
import sys
wide = [l for l in open(sys.argv[1], encoding="utf-8").read().splitlines() if len(l) > 80]
for l in wide:
    print(f"{len(l)}: {l}", file=sys.stderr)
sys.exit(1 if wide else 0)
PY

# ---- In the locale's character set: Latin-1 bytes in a Latin-1 locale, UTF-8 in a UTF-8 one.
run LANG=sv_SE.ISO-8859-1 -- --help
if head -n 1 "$work/out" | iconv -f ISO-8859-1 -t UTF-8 | grep -qx 'Användning: dimmelborg \[FLAGGOR\]' &&
   ! iconv -f UTF-8 -t UTF-8 "$work/out" >/dev/null 2>&1; then
  pass "in a Latin-1 locale the help is written in Latin-1"
else
  fail "in a Latin-1 locale: $(head -n 1 "$work/out" | od -c | head -n 2)"
fi

# ---- Messages of the run and of the machines: a settings file's error, a key script's, the
# key script that ran out, and the window's line when there is no display (from the desktop
# module, which finds the same catalogue).
printf 'volume = loud\n' >"$work/bad.conf"
run LANG=sv_SE.UTF-8 -- --config "$work/bad.conf" --headless
[ "$(status)" = 2 ] && [ "$(cat "$work/err")" = "dimmelborg: $work/bad.conf:1: volume: 'loud' är inte ett tal (ett heltal från 0 till 100)" ] &&
  pass "a settings file's error is Swedish" || fail "a settings file's error: $(cat "$work/err")"
run LANG=sv_SE.UTF-8 -- --headless --keys '{Nokey}'
[ "$(status)" = 2 ] && grep -qx "dimmelborg: --keys: tangentskript: okänd tangent \"{Nokey}\"; se dimmelborg --help" "$work/err" &&
  pass "a key script's error is Swedish" || fail "a key script's error: $(cat "$work/err")"
run LANG=sv_SE.UTF-8 -- --headless --keys '2\r'
[ "$(status)" = 3 ] && tail -n 1 "$work/err" | grep -qx 'dimmelborg: tangentskriptet tog slut medan programmet väntar på en tangent' &&
  pass "the key script that ran out is told in Swedish" || fail "the script that ran out: $(cat "$work/err")"
run LANG=sv_SE.UTF-8 DISPLAY= WAYLAND_DISPLAY= SDL_VIDEODRIVER=x11 -- --mute
if grep -q 'Illegal function call' "$work/out" "$work/err" &&
   grep -q '^dimmelborg: fönstret kan inte öppnas: det finns ingen skärm; med dimmelborg --text spelar du i den här terminalen$' "$work/err"; then
  pass "no display: the run-time's report as it is, the program's line in Swedish"
else
  fail "no display: $(cat "$work/out" "$work/err")"
fi

# ---- The game and its recordings are the same in every language: a run with an entry that
# is a decimal number (written into the trace) and a wait of half a second in the script.
keys='2.5\r{Wait 0.5}2\r {Ctrl+Break}x'
for e in "LANG=C" "LC_ALL=sv_SE.UTF-8" "LANGUAGE=sv LANG=sv_SE.ISO-8859-1"; do
  read -ra env <<<"$e"
  name=${e//[^A-Za-z0-9]/_}
  run "${env[@]}" -- --headless --keys "$keys" --trace "$work/$name.trace" --printer "$work/$name.printer"
  echo "$(status)" >>"$work/$name.trace"
  cat "$work/out" "$work/err" >>"$work/$name.trace"
  if [ "$e" = LANG=C ]; then
    grep -q '"result":2.5' "$work/$name.trace" || fail "the English run has no entry 2.5: $(head -c 300 "$work/$name.trace")"
    reference=$work/$name.trace
  elif cmp -s "$reference" "$work/$name.trace"; then
    pass "$e: the run is the same as in English"
  else
    fail "$e: the run differs from the English one: $(diff "$reference" "$work/$name.trace" | head -n 5)"
  fi
done

if [ $failures -ne 0 ]; then
  echo "$failures failed" >&2
  exit 1
fi
echo "the messages in Swedish and English: all passed"

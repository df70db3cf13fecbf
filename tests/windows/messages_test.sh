#!/usr/bin/env bash
# The Windows program's own messages in the user's language under Wine: Swedish or English for
# the same environment as the native program, and the same bytes (UTF-8 into a file or a pipe);
# the user's Windows language where the environment names none; the characters themselves in a
# console, whatever its code page; the game's run the same in every language.
#   messages_test.sh SOURCE_DIR NATIVE_BINARY WINDOWS_BUILD_DIR
# The Swedish locale is compiled into the test's own folder (LOCPATH), for the native program's
# gettext and for Wine, which takes the user's Windows language from it.
set -uo pipefail
root=$1
native=$2
out=$3
program=$out/dimmelborg.exe
prefix=$out/wineprefix
. "$root/tests/windows/wine_lib.sh"
need_windows_program "$program"
if ! command -v tmux >/dev/null || ! command -v localedef >/dev/null; then
  bash "$root/tools/install-deps" test >&2 || true
fi
if [ ! -e /usr/share/i18n/locales/sv_SE ] || ! command -v localedef >/dev/null; then
  echo "SKIPPED: no Swedish locale source (the locales package; tools/install-deps test)" >&2
  exit 77
fi
work=$(mktemp -d)
socket=dimmelborg-messages-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
unset LANGUAGE LC_ALL LC_MESSAGES LC_CTYPE LANG
mkdir -p "$work/locales"
localedef -i sv_SE -f UTF-8 "$work/locales/sv_SE.UTF-8" 2>"$work/localedef.err" ||
  { cat "$work/localedef.err" >&2; echo "SKIPPED: cannot compile sv_SE.UTF-8" >&2; exit 77; }
export LOCPATH=$work/locales
cd "$work" || exit 1  # the files the runs name are relative, the same on both

# Runs one side (native or windows) in the environment given before `--`; its status, standard
# output and error go to $work/SIDE.status, SIDE.out, SIDE.err.
run() {
  local side=$1 env=()
  shift
  while [ "$1" != -- ]; do env+=("$1"); shift; done
  shift
  if [ "$side" = native ]; then
    env "${env[@]}" "$native" "$@" >"$work/$side.out" 2>"$work/$side.err" </dev/null
  else
    env "${env[@]}" "$root/tools/windows-run" "$prefix" "$program" "$@" >"$work/$side.out" \
      2>"$work/$side.err" </dev/null
  fi
  echo $? >"$work/$side.status"
  [ "$side" = native ] && [ "$*" = --help ] && places_as_on_windows "$work/native.out"
}
# The help names the settings file and the screenshots' folder as each system finds them: the
# XDG rules on Linux, the user's folders on Windows. Everything else is the same bytes.
places_as_on_windows() {
  python3 - "$1" <<'PY'
import sys
path = sys.argv[1]
text = open(path, encoding="utf-8").read()
for linux, windows in [
    ("$XDG_PICTURES_DIR/dimmelborg\n" + " " * 20 + "(or ~/Pictures/dimmelborg)", "Pictures\\dimmelborg"),
    ("$XDG_PICTURES_DIR/dimmelborg\n" + " " * 20 + "(eller ~/Pictures/dimmelborg)", "Bilder\\dimmelborg"),
    ("$XDG_CONFIG_HOME/dimmelborg/dimmelborg.conf", "%APPDATA%\\dimmelborg\\dimmelborg.conf")]:
    text = text.replace(linux, windows)
open(path, "w", encoding="utf-8").write(text)
PY
}
# Both sides; true when their status and bytes are the same.
both() {
  run native "$@"
  run windows "$@"
  local f
  for f in status out err; do cmp -s "$work/native.$f" "$work/windows.$f" || return 1; done
}
differs() { for f in status out err; do diff "$work/native.$f" "$work/windows.$f" | head -n 4; done; }
swedish_help() { head -n 1 "$work/windows.out" | grep -qx 'Användning: dimmelborg \[FLAGGOR\]'; }
english_help() { head -n 1 "$work/windows.out" | grep -qx 'Usage: dimmelborg \[OPTIONS\]'; }

# ---- --help and a bad value, in each way a user comes to Swedish, and to English.
swedish_envs=("LANG=sv_SE.UTF-8" "LC_ALL=sv_SE.UTF-8" "LANG=C.UTF-8 LC_MESSAGES=sv_SE.UTF-8"
              "LANGUAGE=sv LANG=C.UTF-8" "LANGUAGE=sv:en LANG=C.UTF-8")
english_envs=("LANG=C" "LANGUAGE=sv LANG=C" "LANGUAGE=en LANG=sv_SE.UTF-8"
              "LANG=sv_SE.UTF-8 LC_ALL=C")
for language in swedish english; do
  declare -n envs=${language}_envs
  for e in "${envs[@]}"; do
    read -ra env <<<"$e"
    if both "${env[@]}" -- --help && ${language}_help; then
      pass "$e: --help is $language, as the native program's"
    else
      fail "$e: --help ($language wanted): $(head -n 1 "$work/windows.out"); $(differs)"
    fi
    if both "${env[@]}" -- --scale two && [ "$(cat "$work/windows.status")" = 2 ]; then
      pass "$e: a bad value is told as by the native program: $(cat "$work/windows.err")"
    else
      fail "$e: a bad value: $(differs)"
    fi
  done
done

# ---- The settings file's error, a key script's, and the key script that ran out, in Swedish.
printf 'volume = loud\n' >bad.conf
if both LANG=sv_SE.UTF-8 -- --config bad.conf --headless &&
  grep -q "volume: 'loud' är inte ett tal" "$work/windows.err"; then
  pass "a settings file's error is Swedish"
else
  fail "a settings file's error: $(differs)"
fi
if both LANG=sv_SE.UTF-8 -- --headless --keys '{Nokey}' && grep -q 'okänd tangent' "$work/windows.err"; then
  pass "a key script's error is Swedish"
else
  fail "a key script's error: $(differs)"
fi
if both LANG=sv_SE.UTF-8 -- --headless --keys '2\r' &&
  tail -n 1 "$work/windows.err" | grep -qx 'dimmelborg: tangentskriptet tog slut medan programmet väntar på en tangent'; then
  pass "the key script that ran out is told in Swedish"
else
  fail "the key script that ran out: $(differs)"
fi

# The Windows program's own note, which the native one has no cause for: --speak without speech.
SDL_AUDIODRIVER=dummy run windows LANG=sv_SE.UTF-8 -- --speak --mute --keys '3\r '
if [ "$(cat "$work/windows.status")" = 0 ] && [ "$(cat "$work/windows.err")" = "dimmelborg: ingen taltjänst (den här versionen av programmet har inget tal); spelet fortsätter utan tal" ]; then
  pass "--speak without speech is told in Swedish"
else
  fail "--speak: status $(cat "$work/windows.status"), $(cat "$work/windows.err")"
fi

# ---- The game and its recordings are the same in every language, and as the native run's.
keys='2.5\r{Wait 0.5}2\r {Ctrl+Break}x'
for e in "LANG=C" "LC_ALL=sv_SE.UTF-8"; do
  read -ra env <<<"$e"
  both "${env[@]}" -- --headless --keys "$keys" --trace run.trace
  same=$?
  cat "$work/windows.status" "$work/windows.out" "$work/windows.err" run.trace >"run.$e"
  [ $same = 0 ] || fail "$e: the run differs from the native one: $(differs)"
done
if ! grep -q '"result":2.5' run.LANG=C; then
  fail "the English run has no entry 2.5: $(head -c 300 run.LANG=C)"
elif cmp -s run.LANG=C run.LC_ALL=sv_SE.UTF-8; then
  pass "the run in Swedish is the same as in English"
else
  fail "the run in Swedish differs: $(diff run.LANG=C run.LC_ALL=sv_SE.UTF-8 | head -n 5)"
fi

# ---- No language in the environment: the user's Windows language. Wine takes it from its own
# LANG; the program is started by cmd without that variable.
windows_program="Z:${program//\//\\}"
by_windows_language() {
  local wine_lang=$1
  shift
  env LANG="$wine_lang" "$@" "$root/tools/windows-run" "$prefix" cmd /c \
    "set LANG=&&$windows_program --scale two" >"$work/windows.out" 2>"$work/windows.err" </dev/null
  echo $? >"$work/windows.status"
}
run native LANG=sv_SE.UTF-8 -- --scale two
swedish=$(cat "$work/native.err")
english="dimmelborg: --scale: 'two' is not a number (a whole number from 1 to 16); see dimmelborg --help"
# Wine's LANG | what the program's environment keeps | the language wanted
for case in "sv_SE.UTF-8||swedish" "sv_SE.UTF-8|LANGUAGE=en|english" "C.UTF-8||english" \
            "en_US.UTF-8|LANGUAGE=sv|swedish"; do
  IFS='|' read -r wine_lang extra want <<<"$case"
  by_windows_language "$wine_lang" $extra
  if [ "$(cat "$work/windows.status")" = 2 ] && [ "$(cat "$work/windows.err")" = "${!want}" ]; then
    pass "Windows in $wine_lang${extra:+, $extra}: $want"
  else
    fail "Windows in $wine_lang${extra:+, $extra}: status $(cat "$work/windows.status"), $(cat "$work/windows.err")"
  fi
done

# Windows's own words for an error, which a message may carry, are UTF-8 in Swedish too.
if LANG=sv_SE.UTF-8 "$root/tools/windows-run" "$prefix" "$out/os_system_error_windows_test.exe" \
    --gtest_brief=1 >system_error.log 2>&1; then
  pass "Windows's words for its errors in Swedish are UTF-8"
else
  fail "Windows's words for its errors in Swedish: $(grep -a -A4 Failure system_error.log | head -n 8)"
fi

# ---- A console shows the characters, whatever its code page (an OEM one in Wine): the program
# runs in Wine's console, on a terminal that tmux keeps.
if ! command -v tmux >/dev/null; then
  fail "no tmux for the console's check (tools/install-deps test)"
else
  printf '#!/bin/sh\n"$@" --help\n"$@" --scale two\necho "status=$?"\nsleep 60\n' >console.sh
  LC_ALL=C.UTF-8 tmux -u -L "$socket" new-session -d -x 100 -y 200 \
    env -u LC_ALL LANG=sv_SE.UTF-8 LOCPATH="$LOCPATH" sh console.sh "$root/tools/windows-run" "$prefix" "$program"
  for _ in $(seq 120); do
    tmux -L "$socket" capture-pane -p -S -300 >console.txt
    grep -q '^status=' console.txt && break
    sleep 0.5
  done
  run native LANG=sv_SE.UTF-8 -- --help
  if grep -qxF "$(head -n 1 "$work/native.out")" console.txt &&
    grep -qxF "$(grep 'Alt+Ins' "$work/native.out")" console.txt &&
    grep -qxF "dimmelborg: --scale: 'two' är inte ett tal (ett heltal från 1 till 16); se dimmelborg --help" console.txt &&
    grep -qx 'status=2' console.txt; then
    pass "in a console the Swedish messages are shown as written"
  else
    fail "in a console: $(grep -v '^$' console.txt | head -n 4)"
  fi
fi

if [ $failures -ne 0 ]; then
  echo "$failures failed" >&2
  exit 1
fi
echo "the Windows program's messages in Swedish and English: all passed"

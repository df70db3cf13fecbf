#!/usr/bin/env bash
# The text machine's screen form in a real terminal: tmux types the keys (send-keys) and reads
# the screen with its colours (capture-pane -e). The menu, an edited entry, the house, the pause
# and break keys, a death, the winning run with its key picture, a narrow terminal, and the
# terminal given back after a break and after SIGTERM.
set -uo pipefail
binary=${1:?usage: text_terminal_test.sh DIMMELBORG}
root=$(cd "$(dirname "$0")/../.." && pwd)

command -v tmux >/dev/null 2>&1 || bash "$root/tools/install-deps" test >&2 || true
if ! command -v tmux >/dev/null 2>&1; then
  echo "SKIPPED: tmux is not installed and could not be installed here" >&2
  exit 77
fi

work=$(mktemp -d)
sock="dimtext$$"
export LC_ALL=C.UTF-8
. "$root/tests/e2e/tmux_lib.sh"
cleanup() {
  T kill-server 2>/dev/null
  if [ -n "${KEEP_WORK:-}" ]; then echo "work files kept in $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

# start NAME WIDTH HEIGHT ARGS...: the game in a pane of its own. The pane's shell records the
# terminal settings before and after, and the exit status, then stays a while for capture.
# GAME_ENV: variables for the game (TERM, the locale); FORM: the --text option.
start() {
  local name=$1 w=$2 h=$3
  shift 3
  mkdir -p "$work/$name"
  local cmd="cd $work/$name; stty -g > stty.before; env ${GAME_ENV:-} $binary ${FORM:---text=screen} --mute $*; "
  cmd+="echo \$? > status; stty -g > stty.after; sleep 120"
  T new-session -d -s "$name" -x "$w" -y "$h" "$cmd"
}
colours() { T capture-pane -p -e -t "$1"; }
restored() {  # the terminal is as it was, the alternate screen left, the cursor shown
  [ -s "$work/$1/stty.after" ] && cmp -s "$work/$1/stty.before" "$work/$1/stty.after" &&
    [ "$(T display -p -t "$1" '#{alternate_on}#{cursor_flag}')" = "01" ]
}
# The number of the screen picture that shows the key: the key wait after " tryck space".
key_picture() {
  python3 - "$1" <<'PY'
import json, sys
waits = [e for e in map(json.loads, open(sys.argv[1])) if e["ev"] == "wait" and e["for"] != "music"]
for i in range(1, len(waits)):
    if " tryck space" in waits[i - 1]["screen"] and not any(waits[i]["screen"]):
        print(i + 1)
        break
PY
}
game_pid() {  # the game, as the child of the pane's shell
  ps -o pid= --ppid "$(T display -p -t "$1" '#{pane_pid}')" | head -1 | tr -d ' '
}

# ---- The menu in blue, the cursor after "? ", an edited entry, the info screen -------------------
start menu 80 25 --trace trace.jsonl
if wait_for menu '^\? *$'; then  # the prompt, the last of the menu
  colours menu | grep -q $'\e\[34m1\.STARTA' && pass "menu in blue" || fail "menu not blue"
  [ "$(T display -p -t menu '#{cursor_x},#{cursor_y},#{cursor_flag}')" = "2,10,1" ] &&
    pass "cursor after the prompt" || fail "cursor: $(T display -p -t menu '#{cursor_x},#{cursor_y},#{cursor_flag}')"
  # 12, two to the left, Del takes the 1, a 2 over the 2: the entry is 2, the info screen.
  T send-keys -t menu 1 2 Left Left Delete 2
  wait_for menu '^\? 2 *$' 5 && [ "$(T display -p -t menu '#{cursor_x}')" = 3 ] &&
    pass "edited entry on the screen" || fail "edited entry"
  T send-keys -t menu Enter
  wait_for menu 'Info om spelet' && pass "entry 2 gives the info screen" || fail "info screen"
  # The pause key: Ctrl+S stops the program, Ctrl+Q (any key) goes on and is not typed.
  T send-keys -t menu ' '
  wait_for menu '^3\.AVSLUTA SPELET'
  T send-keys -t menu C-s
  sleep 0.5
  T send-keys -t menu C-q
  sleep 0.5
  T send-keys -t menu 1
  # (The blank that ended the info screen's pause is the entry's first character.)
  wait_for menu '^\?  1 *$' 5 && pass "Ctrl+S pauses, Ctrl+Q goes on untyped" || fail "pause key"
  T send-keys -t menu BSpace
  # The break: Ctrl+C, then any key; the terminal comes back as it was, exit status 0.
  T send-keys -t menu C-c
  wait_for menu 'Hit any key to return to system' 5 && pass "Ctrl+C breaks" || fail "no break"
  T send-keys -t menu x
  [ "$(wait_status menu)" = 0 ] && pass "break ends with status 0" || fail "break status"
  restored menu && pass "terminal restored after the break" || fail "terminal not restored after the break"
  screen menu | grep -q '^\*Break\*' && pass "the report stays readable" || fail "no *Break* after the end"
  # The last key's prompt is over with its wait: it is not written again below the command.
  ! screen menu | grep -q 'Hit any key' && pass "the prompt of the last key not shown again" ||
    fail "the last key's prompt written again after the wait: $(screen menu | grep -n 'Hit any key')"
  grep -q '"for":"paused"' "$work/menu/trace.jsonl" && pass "the program waited paused" ||
    fail "no paused wait in the trace"
fi

# ---- The house, and a death in the dark ----------------------------------------------------------
start death 80 25 --trace trace.jsonl
# Every byte the game sends the terminal, for the bell: --mute rings none.
T pipe-pane -t death "cat > $work/death/output"
if wait_for death '^3\.AVSLUTA SPELET'; then
  T send-keys -t death 1 Enter
  wait_for death 'entrén som huset har' && pass "the house" || fail "no house"
  T send-keys -t death 3 Enter
  wait_for death 'källaren' || fail "no cellar"
  T send-keys -t death 1 Enter
  wait_for death 'en kall hand drar in dig' 10 && pass "into the dark" || fail "no darkness"
  sleep 4  # the pause of 3 s and the bell, then a blank screen that waits for a key
  grep -q '"ev":"bell"' "$work/death/trace.jsonl" && pass "the bell" || fail "no bell"
  if grep -q 'AVSLUTA' "$work/death/output" && ! grep -q $'\a' "$work/death/output"; then
    pass "--mute: no terminal bell"
  else
    fail "--mute: the terminal's bell rang (or the output was not seen)"
  fi
  T send-keys -t death ' '
  [ "$(wait_status death)" = 0 ] && pass "death ends with status 0" || fail "death status"
  tail -1 "$work/death/trace.jsonl" | grep -q '"ev":"end","code":0' || fail "death: no normal end"
  restored death && pass "terminal restored after a death" || fail "terminal not restored after a death"
fi

# ---- SIGTERM: the end of the program, the terminal given back ------------------------------------
start term 80 25
if wait_for term '^3\.AVSLUTA SPELET'; then
  kill -TERM "$(game_pid term)"
  [ "$(wait_status term)" = 0 ] && pass "SIGTERM ends with status 0" || fail "SIGTERM status"
  restored term && pass "terminal restored after SIGTERM" || fail "terminal not restored after SIGTERM"
fi

# ---- Every other signal that ends the process: it ends as the signal ends it, the terminal back --
for sig in QUIT USR1 ALRM; do
  start "sig$sig" 80 25
  if wait_for "sig$sig" '^3\.AVSLUTA SPELET'; then
    kill -"$sig" "$(game_pid "sig$sig")"
    status=$(wait_status "sig$sig")
    [ "$status" = $((128 + $(kill -l "$sig"))) ] && pass "SIG$sig ends the run" ||
      fail "SIG$sig: status $status"
    restored "sig$sig" && pass "terminal restored after SIG$sig" ||
      fail "terminal not restored after SIG$sig"
  fi
done

# ---- A stop of the job: the terminal lent to the shell, taken again and redrawn on fg -----------
mkdir -p "$work/job"
T new-session -d -s job -x 80 -y 25 "cd $work/job; PS1='shell\$ ' bash --norc -i"
T send-keys -t job "stty -g > stty.before; $binary --text=screen --mute" Enter
if wait_for job '^3\.AVSLUTA SPELET'; then
  tty=$(T display -p -t job '#{pane_tty}')
  kill -TSTP "$(game_pid job)"
  if wait_for job 'shell\$ *$' 5; then
    T send-keys -t job "stty -g > stty.stopped" Enter
    for ((i = 0; i < 50; i++)); do [ -s "$work/job/stty.stopped" ] && break; sleep 0.1; done
    cmp -s "$work/job/stty.before" "$work/job/stty.stopped" &&
      [ "$(T display -p -t job '#{alternate_on}#{cursor_flag}')" = "01" ] &&
      pass "stopped: the terminal is the shell's" || fail "stopped: the terminal not given back"
    T send-keys -t job clear Enter
    T send-keys -t job fg Enter
    wait_for job '^3\.AVSLUTA SPELET' 5 && [ "$(T display -p -t job '#{alternate_on}')" = 1 ] &&
      pass "fg: the screen drawn anew" || fail "fg: the screen not drawn again"
    stty -F "$tty" -a | grep -q -- '-icanon' && pass "fg: the terminal raw again" ||
      fail "fg: the terminal left cooked"
    T send-keys -t job 3 Enter
    wait_for job 'tryck på space' 5 && pass "fg: the game takes its keys" || fail "fg: no keys"
    T send-keys -t job ' '
    # (A job that was stopped is not followed by the rest of its command line.)
    wait_for job 'shell\$ *$' 5 && T send-keys -t job 'echo $? > status' Enter
    [ "$(wait_status job)" = 0 ] && pass "fg: the game ends with status 0" || fail "fg: status"
  else
    fail "SIGTSTP: no shell prompt"
  fi
fi

# ---- A narrow terminal: a message until it is large enough ---------------------------------------
start narrow 60 25
if wait_for narrow 'needs a terminal of 80 columns and 24 rows;'; then
  pass "narrow terminal: a message"
  T resize-window -t narrow -x 80 -y 25
  wait_for narrow '^3\.AVSLUTA SPELET' 10 && pass "the screen once it is large enough" || fail "no screen after the resize"
  T send-keys -t narrow 3 Enter
  wait_for narrow 'tryck på space' 5 || fail "narrow: no farewell"
  T send-keys -t narrow ' '
  [ "$(wait_status narrow)" = 0 ] || fail "narrow: farewell status"
else
  fail "narrow terminal"
fi

# ---- 80x24: the usual size plays while the function-key line is hidden --------------------------
start short 80 24
if wait_for short '^3\.AVSLUTA SPELET'; then
  pass "80x24: the menu"
  T send-keys -t short C-t  # the function-key line shown: row 25 is needed
  wait_for short '80 columns and 25 rows while its function-key line' 5 &&
    pass "80x24: the function-key line asks for row 25" || fail "80x24: no message for row 25"
  T send-keys -t short C-t
  wait_for short '^3\.AVSLUTA SPELET' 5 && pass "80x24: the menu again once it is hidden" ||
    fail "80x24: no menu after hiding the function-key line"
  T send-keys -t short 3 Enter
  wait_for short 'tryck på space' 5 || fail "80x24: no farewell"
  T send-keys -t short ' '
  [ "$(wait_status short)" = 0 ] && pass "80x24: farewell, status 0" || fail "80x24: farewell status"
else
  fail "80x24 refused"
fi

# ---- The winning run: the key picture in braille, in blue; its pixels exact in --screens ---------
start win 80 25 --screens shots --trace trace.jsonl
if wait_for win '^3\.AVSLUTA SPELET'; then
  for answer in 1 2 2 3 2 1 3 2; do
    T send-keys -t win "$answer" Enter
    sleep 0.3
  done
  wait_for win 'tryck space' 5 || fail "no key fridge"
  T send-keys -t win ' '
  if wait_for win '[\x{2801}-\x{28ff}]' 5; then
    colours win | grep -qP '\e\[34m[\x{2800}-\x{28ff}]' && pass "the key in blue braille" ||
      fail "key not blue"
    rows=$(screen win | grep -cP '[\x{2801}-\x{28ff}]')
    [ "$rows" -ge 5 ] && pass "the key spans $rows rows" || fail "key: $rows rows"
  else
    fail "no key picture"
  fi
  wait_for win 'GRATTIS' 10 && pass "the congratulation" || fail "no congratulation"
  colours win | grep -qP '\e\[31m(\e\[40m)?GRATTIS' && pass "congratulation in red" || fail "congratulation not red"
  sleep 9  # the scale through seven octaves
  T send-keys -t win x
  [ "$(wait_status win 15)" = 0 ] && pass "won, status 0" || fail "winning status"
  # The picture of the key wait that showed the key is the headless run's, pixel for pixel.
  "$binary" --headless --keys '1\r2\r2\r3\r2\r1\r3\r2\r {Wait 10}x' --screens "$work/headless" \
    --trace "$work/headless.jsonl" 2>/dev/null
  a=$(key_picture "$work/win/trace.jsonl") b=$(key_picture "$work/headless.jsonl")
  if [ -n "$a" ] && [ -n "$b" ] &&
    cmp -s "$work/win/shots/$(printf %04d "$a").png" "$work/headless/$(printf %04d "$b").png"; then
    pass "the key's pixels are exact in --screens"
  else
    fail "key picture differs from the headless one ($a, $b)"
  fi
  restored win && pass "terminal restored after the victory" || fail "terminal not restored after the victory"
fi

# ---- TERM, the locale, NO_COLOR and the monitor ---------------------------------------------------
# raw NAME: every byte the game sends its terminal, from the start.
raw() { T pipe-pane -t "$1" "cat > $work/$1/output"; }
non_ascii() { LC_ALL=C grep -c -P '[\x80-\xff]' "$work/$1/output"; }

# The C locale on a Linux console: ASCII alone (letters without their accents, the key's picture
# in plain characters), no alternate screen (the console has none), colours as it has them.
GAME_ENV="LANG=C LC_ALL=C TERM=linux" start ascii 80 25 --trace trace.jsonl
raw ascii
if wait_for ascii '^3\.AVSLUTA SPELET'; then
  screen ascii | grep -q '^    Valkommen till Dimmelborg' && pass "C locale: the letters without accents" ||
    fail "C locale: no 'Valkommen'"
  for answer in 1 2 2 3 2 1 3 2; do
    T send-keys -t ascii "$answer" Enter
    sleep 0.3
  done
  wait_for ascii 'tryck space' 5 || fail "C locale: no key fridge"
  T send-keys -t ascii ' '
  if wait_for ascii '^ *[.:#]{3,}' 5; then
    rows=$(screen ascii | grep -cE '[.:#]{3,}')
    [ "$rows" -ge 5 ] && pass "C locale: the key drawn in ASCII on $rows rows" || fail "C locale: key on $rows rows"
  else
    fail "C locale: no key picture"
  fi
  wait_for ascii 'GRATTIS' 10 || fail "C locale: no congratulation"
  colours ascii | grep -qP '\e\[31m(\e\[40m)?GRATTIS' && pass "Linux console: the congratulation in red" ||
    fail "Linux console: congratulation not red"
  sleep 9
  T send-keys -t ascii x
  [ "$(wait_status ascii 15)" = 0 ] || fail "C locale: winning status"
  n=$(non_ascii ascii)
  [ "$n" = 0 ] && pass "C locale: no byte beyond ASCII sent" || fail "C locale: $n lines with bytes beyond ASCII"
  if grep -q $'\e\[?1049h' "$work/ascii/output"; then fail "Linux console: sent the alternate screen it lacks"; else
    pass "Linux console: terminfo's strings, no alternate screen"; fi
  restored ascii && pass "Linux console: terminal restored" || fail "Linux console: terminal not restored"
fi

# A Latin-1 locale: its own bytes for å ä ö. Compiled into the test's own folder where the
# locale's source is at hand, so that nothing of the system's locales is needed.
latin_env=none
mkdir -p "$work/locales"
if [ -e /usr/share/i18n/locales/sv_SE ] && command -v localedef >/dev/null &&
  localedef -i sv_SE -f ISO-8859-1 "$work/locales/sv_SE.ISO-8859-1" 2>"$work/localedef.err"; then
  latin_env="LOCPATH=$work/locales"
elif locale -a 2>/dev/null | grep -qix 'sv_SE.iso88591'; then
  latin_env=
fi
if [ "$latin_env" = none ]; then
  echo "skipped: no Latin-1 locale (sv_SE.ISO-8859-1) can be compiled or is installed here"
else
  GAME_ENV="$latin_env LANG=sv_SE.ISO-8859-1 LC_ALL=sv_SE.ISO-8859-1" start latin 80 25
  raw latin
  if wait_for latin '^3\.AVSLUTA SPELET'; then
    LC_ALL=C grep -q $'V\xe4lkommen' "$work/latin/output" && pass "Latin-1 locale: Latin-1 bytes" ||
      fail "Latin-1 locale: no Latin-1 ä"
  else
    fail "Latin-1 locale: no menu"
  fi
fi

# NO_COLOR: no colours at all; the monochrome monitors: every colour in one bright ink.
GAME_ENV="NO_COLOR=1" start nocolour 80 25
GAME_ENV="NO_COLOR=" start greenmon 80 25 --monitor green
if wait_for nocolour '^3\.AVSLUTA SPELET' && wait_for greenmon '^3\.AVSLUTA SPELET'; then
  colours nocolour | grep -q $'\e\[3[0-9]m\|\e\[9[0-7]m' && fail "NO_COLOR: colours sent" ||
    pass "NO_COLOR: no colours"
  others=$(colours greenmon | grep -oP '\e\[(3[0-7]|9[013-7])m' | sort -u | tr -d '\033')
  colours greenmon | grep -q $'\e\[92m' && [ -z "$others" ] &&
    pass "--monitor green: all of it bright green" || fail "--monitor green: other inks: $others"
fi

# A terminal that cannot place its cursor: the screen form refused, plain --text writes lines.
GAME_ENV="TERM=dumb" start dumb 80 25
GAME_ENV="TERM=dumb" FORM=--text start dumblines 80 25
raw dumblines
[ "$(wait_status dumb)" = 1 ] && screen dumb | grep -q 'cannot place its cursor' &&
  pass "TERM=dumb: the screen form refused, said" || fail "TERM=dumb: $(screen dumb | head -2)"
if wait_for dumblines '^3\.AVSLUTA SPELET' 10 && wait_for dumblines '^\?' 5 &&
  ! grep -q $'\e' "$work/dumblines/output"; then
  pass "TERM=dumb: --text plays lines"
else
  fail "TERM=dumb: --text does not play lines"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "all terminal checks passed"

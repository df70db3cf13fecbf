#!/usr/bin/env bash
# The winning run in a real window under Xvfb: every key typed into the window with xdotool as
# the program comes to wait for it, the sound recorded by SDL's disk audio driver. The window
# shows the title, the menu and the congratulation as the headless run draws them, the
# recordings hold the trace's tones at their pitches and exactly at their ticks, the trace keeps
# the headless run's ticks, and the program ends with status 0.
# Usage: window_game_test.sh path/to/dimmelborg. Exit 77 (skipped) only where Xvfb cannot start.
set -uo pipefail

bin=${1:?usage: window_game_test.sh path/to/dimmelborg}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$(dirname "$0")/window_lib.sh"
# A failure after which the rest of the run cannot be checked.
give_up() {
  fail "$*"
  [ -f "$work/win.err" ] && echo "program's stderr: $(head -c 500 "$work/win.err")" >&2
  [ -f "$work/win.jsonl" ] && echo "last trace lines: $(tail -n 3 "$work/win.jsonl" | cut -c1-200)" >&2
  exit 1
}

need_tools Xvfb xdotool import convert compare python3

# A headless screen as the 1280x960 window shows it: whole-number scale first, then smooth.
# OUT.png, and OUT-moved.png one text row lower (a picture that is close but wrong).
window_picture() {
  convert "$1" -filter point -resize '1280x800!' -filter triangle -resize '1280x960!' "$2.png" &&
    convert "$2.png" -roll +0+38 "$2-moved.png"
}

# True when SHOT shows the picture made by window_picture as NAME: close to it, and much
# further from it one row lower. Sets $distance.
shows() {
  local shot=$1 name=$2 moved
  distance=$(difference "$shot" "$work/$name.png")
  moved=$(difference "$shot" "$work/$name-moved.png")
  awk -v s="$distance" -v m="$moved" 'BEGIN { exit !(s != "" && s < 0.02 && m > 4 * s && m > 0.02) }'
}

# Screenshots of the window until one shows the picture NAME (the last change is drawn within a
# frame, but a loaded machine may take longer); false after SECONDS.
shot_until() {
  local name=$1 seconds=$2 end=$((SECONDS + $2))
  while :; do
    import -window "$id" "$work/shot-$name.png" 2>/dev/null && shows "$work/shot-$name.png" "$name" && return 0
    [ $SECONDS -lt $end ] || return 1
    sleep 0.1
  done
}

# ---- The headless runs: the screens to expect, and the title and the credit as pictures (the
# title music is no key wait: a break into it stops there, and the break's own lines, under the
# title text, are painted over).
winning='1\r2\r2\r3\r2\r1\r3\r2\r {Wait 10}x'
"$bin" --headless --keys "$winning" --trace "$work/headless.jsonl" --screens "$work/headless_screens" \
  >"$work/headless.out" 2>"$work/headless.err"
status=$?
[ $status -eq 0 ] || give_up "the headless winning run: exit $status: $(head -c 300 "$work/headless.err")"
mapfile -t headless_screens < <(ls "$work/headless_screens"/*.png)
for at in 0.5:title:8 1.5:credit:16; do
  IFS=: read -r wait name rows <<<"$at"
  "$bin" --headless --keys "{Wait $wait}{Ctrl+Break}x" --screens "$work/$name" >/dev/null 2>&1 ||
    give_up "the headless break into the $name failed"
  convert "$work/$name/0001.png" -fill black -draw "rectangle 0,$rows 639,199" "$work/$name-headless.png"
  window_picture "$work/$name-headless.png" "$work/$name"
done
window_picture "${headless_screens[0]}" "$work/menu"
# The congratulation: the last wait for a key, the third pause.
congratulation=$(grep -E '"for":"(entry|pause|paused|key)"' "$work/headless.jsonl" |
  grep -n '"for":"pause"' | sed -n '3s/:.*//p')
[ -n "$congratulation" ] || give_up "the headless run has no third pause"
window_picture "${headless_screens[$((congratulation - 1))]}" "$work/congratulation"

# ---- Xvfb
start_xvfb 121 150

# ---- The window run, without a key script.
trace=$work/win.jsonl
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw" \
  "$bin" --scale 2 --trace "$trace" --screens "$work/win_screens" >"$work/win.out" 2>"$work/win.err" &
app_pid=$!

# The title, while the first jingle plays.
wait_for_count "$trace" '"for":"music"' 1 60 || give_up "the window run never began its title music"
id=$(xdotool search --name '^Dimmelborg$' 2>/dev/null | head -n 1)
[ -n "$id" ] || give_up "the title music plays, but there is no window titled Dimmelborg"
# The window may take a moment to show its first frame: shoot until it shows the title or the
# credit, for as long as the jingles play (until the menu's prompt).
seen=
until_menu=$((SECONDS + 60))
while [ -z "$seen" ] && [ "$(count "$trace" '"for":"entry"')" -eq 0 ] && [ $SECONDS -lt $until_menu ]; do
  if import -window "$id" "$work/shot-title.png" 2>/dev/null; then
    if shows "$work/shot-title.png" title; then seen=title
    elif shows "$work/shot-title.png" credit; then seen=credit
    fi
  fi
  [ -n "$seen" ] || sleep 0.05
done
if [ "$seen" = title ]; then
  pass "the window shows the title during the jingle (difference $distance)"
elif [ "$seen" = credit ]; then
  # The credit came before the shot could be taken: the title is checked by the trace's text
  # alone (below).
  echo "note: the title's screenshot came late and shows the credit (difference $distance)"
else
  fail "the window shows neither the title nor the credit during the jingle (difference to the title $(difference "$work/shot-title.png" "$work/title.png"))"
fi
# The menu.
wait_for_count "$trace" '"for":"entry"' 1 60 || give_up "the window run never reached the menu prompt"
if shot_until menu 10; then
  pass "the window shows the menu (difference $distance)"
else
  fail "the window does not show the menu (difference $distance)"
fi
# The sound device closes about a second after the title music ends; the disk driver's file
# then holds the title's sound (the next opening starts the file again).
closed=
for _ in $(seq 100); do
  [ "$(count "$trace" '"ev":"speaker"')" -ge 1 ] && [ "$(audio_threads)" -eq 0 ] && { closed=1; break; }
  sleep 0.05
done
if [ -n "$closed" ]; then
  pass "the sound device closes after the title music"
  cp "$work/sound.raw" "$work/title.raw"
  # At the prompt every thread sleeps: no context switch in any of them.
  switches() { cat /proc/"$app_pid"/task/*/status 2>/dev/null | awk '/ctxt_switches/ { n += $2 } END { print n + 0 }'; }
  sleep 0.2
  before=$(switches)
  sleep "${PROMPT_SECONDS:-3}"
  woke=$(($(switches) - before))
  if [ "$woke" -eq 0 ]; then
    pass "at the menu prompt no thread wakes in ${PROMPT_SECONDS:-3} s"
  else
    fail "at the menu prompt the threads woke $woke times in ${PROMPT_SECONDS:-3} s: $(grep -H ctxt /proc/"$app_pid"/task/*/status | tr '\n' ' ' | head -c 600)"
  fi
else
  fail "the sound device is still open at the menu prompt ($(audio_threads) audio threads)"
  : >"$work/title.raw"
fi

# The seven answers to the way out, each key when its wait begins: every prompt waits once for
# its digit and once for the Enter.
xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
keys=(1 Return 2 Return 2 Return 3 Return 2 Return 1 Return 3 Return 2 Return)
for i in "${!keys[@]}"; do
  wait_for_count "$trace" '"for":"entry"' $((i + 1)) 30 ||
    give_up "no wait for the key ${keys[$i]} (key $((i + 1))); entries so far: $(count "$trace" '"ev":"entry"')"
  xdotool key "${keys[$i]}"
done
# " tryck space", then the key, then the congratulation over the scale.
wait_for_count "$trace" '"for":"pause"' 1 30 || give_up "no pause after taking the key"
xdotool key space
wait_for_count "$trace" '"for":"pause"' 3 60 || give_up "no wait for the last key"
# The scale has played out when the player stops for the second time (the first is the jingle's).
wait_for_count "$trace" '"ev":"speaker"' 2 60 || give_up "the scale did not end"
if shot_until congratulation 10; then
  pass "the window shows the congratulation (difference $distance)"
else
  fail "the window does not show the congratulation (difference $distance)"
fi
xdotool key x
wait_exit 30
status=$?
if [ $status -eq 0 ] && tail -n 1 "$trace" | grep -q '"ev":"end","code":0}'; then
  pass "the last key ends the program: exit 0, the trace's end with code 0"
else
  fail "after the last key: exit $status, last trace line $(tail -n 1 "$trace" | head -c 200), stderr: $(head -c 300 "$work/win.err")"
fi

# ---- The whole run against the headless one: the title and the credit over the jingles, the
# same entries, and at every wait for a key the same screen, as text and as picture. (The
# waits for music in the victory depend on how fast the program runs, so only the first two
# are compared.)
music_screens() { grep '"for":"music"' "$1" | head -n 2 | sed 's/^.*"screen"://'; }
if [ "$(music_screens "$trace")" = "$(music_screens "$work/headless.jsonl")" ] && [ -n "$(music_screens "$trace")" ]; then
  pass "the title and the credit over the two jingles, as in the headless run"
else
  fail "the title music's screens differ: $(music_screens "$trace" | head -c 300)"
fi

entries() { grep '"ev":"entry"' "$1" | sed 's/^{"t":[0-9]*,//'; }
key_waits() { grep -E '"for":"(entry|pause|paused|key)"' "$1" | sed 's/^{"t":[0-9]*,//'; }
if [ "$(entries "$trace")" = "$(entries "$work/headless.jsonl")" ] && [ "$(key_waits "$trace")" = "$(key_waits "$work/headless.jsonl")" ]; then
  pass "the same $(entries "$trace" | wc -l) entries and $(key_waits "$trace" | wc -l) key waits as the headless run"
else
  fail "entries or key waits differ from the headless run: $(diff <(key_waits "$trace") <(key_waits "$work/headless.jsonl") | head -c 400)"
fi
mapfile -t window_screens < <(ls "$work/win_screens"/*.png 2>/dev/null)
same=0
for i in "${!headless_screens[@]}"; do
  [ -n "${window_screens[$i]:-}" ] &&
    [ "$(compare -metric AE "${window_screens[$i]}" "${headless_screens[$i]}" null: 2>&1)" = 0 ] && same=$((same + 1))
done
if [ ${#window_screens[@]} -eq ${#headless_screens[@]} ] && [ $same -eq ${#headless_screens[@]} ]; then
  pass "all $same screen pictures are the headless run's"
else
  fail "screen pictures: ${#window_screens[@]} recorded, ${#headless_screens[@]} headless, $same the same"
fi

# ---- The sound: the disk driver's recordings against the window run's trace, and the window
# run's ticks against the headless run's.
tones() { grep '"ev":"tone"' "$1" | sed 's/^{"t":[0-9]*,//'; }
if [ "$(tones "$trace")" = "$(tones "$work/headless.jsonl")" ] && [ "$(tones "$trace" | wc -l)" -eq 110 ]; then
  pass "the 110 tone entries of the headless run (the jingle twice, the scale)"
else
  fail "the tone entries differ from the headless run's: $(diff <(tones "$trace") <(tones "$work/headless.jsonl") | head -c 400)"
fi
# From the start to the menu's first entry wait, every tone at the headless run's tick and the
# program's waits with it (counted from the first tone: the window takes its time to open); the
# scale's tones at the headless ticks counted from its first tone.
scale() {
  grep '"ev":"tone"' "$1" | tail -n +13 |
    awk -F'"t":' 'NR == 1 { split($2, a, ","); t0 = a[1] } { split($2, a, ","); sub(/^[0-9]+/, "", $2); print a[1] - t0 $2 }'
}
timing=$(same_title_timing "$trace" "$work/headless.jsonl") && timing= || timing=${timing:-differs}
if [ -z "$timing" ] && [ "$(title_events "$trace" | wc -l)" -eq 12 ]; then
  pass "to the menu's entry wait, $(title_events "$trace" | wc -l) events at the headless run's ticks (the wait at $(title_events "$trace" | tail -n 1 | cut -d, -f1))"
else
  fail "the title's ticks differ from the headless run's: $timing"
fi
if [ "$(scale "$trace")" = "$(scale "$work/headless.jsonl")" ] && [ "$(scale "$trace" | wc -l)" -eq 98 ]; then
  pass "the scale's 98 tone entries at the headless run's ticks"
else
  fail "the scale's ticks differ from the headless run's: $(diff <(scale "$trace") <(scale "$work/headless.jsonl") | head -c 600)"
fi
if python3 "$here/recorded_tones.py" "$trace" "$work/title.raw" "$work/sound.raw" >"$work/sound.log" 2>&1; then
  pass "$(head -n 1 "$work/sound.log"): each at its pitch, length and tick"
  grep '^episode [0-9]*:' "$work/sound.log"
else
  fail "the recorded sound: $(grep -v '^ok' "$work/sound.log" 2>/dev/null | head -n 12)"
fi

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "window game test passed"

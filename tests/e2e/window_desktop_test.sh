#!/usr/bin/env bash
# The window as a desktop program, under Xvfb: its class is the desktop entry's StartupWMClass and
# it has the icon in six sizes; the window keys (sent with xdotool) save a screenshot, cycle the
# monitor (every one shows the text readably), change the volume and mute the sound (heard in the
# recording of SDL's disk audio driver), and never reach the game, not even the Alt of their
# chord, which a lone Alt does; with no sound device Alt+Del says so and the sound library's
# messages stay off standard error; the window's size (never less than the minimum) and full
# screen are remembered in XDG_STATE_HOME and come back at the next start unless the command
# line says otherwise; headless, nothing is written.
# Usage: window_desktop_test.sh path/to/dimmelborg. Exit 77 (skipped) only where Xvfb cannot start.
set -uo pipefail

bin=${1:?usage: window_desktop_test.sh path/to/dimmelborg}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$here/window_lib.sh"

need_tools Xvfb xdotool xprop xwininfo import convert compare identify python3
[ -e /usr/share/fonts/X11/misc/fonts.dir ] || bash "$root/tools/install-deps" test >&2 || true

# Waits until the window's title matches PATTERN; false after SECONDS. Sets $title.
wait_for_title() {
  local pattern=$1 seconds=$2 end=$((SECONDS + $2))
  while [ $SECONDS -lt $end ]; do
    title=$(xdotool getwindowname "$id" 2>/dev/null)
    [[ $title =~ $pattern ]] && return 0
    sleep 0.05
  done
  return 1
}

# Starts the program in a window (its trace in $work/NAME.jsonl) and waits for the menu's prompt;
# sets $id to its window.
start_at_menu() {
  local name=$1
  shift
  "$bin" "$@" --trace "$work/$name.jsonl" >"$work/$name.out" 2>"$work/$name.err" &
  app_pid=$!
  if ! wait_for_count "$work/$name.jsonl" '"for":"entry"' 1 60; then
    fail "$name: the window run never reached the menu prompt: $(head -c 300 "$work/$name.err")"
    return 1
  fi
  id=
  for _ in $(seq 100); do
    id=$(xdotool search --pid "$app_pid" 2>/dev/null | head -n 1)
    [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || { fail "$name: no window"; return 1; }
  xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
  sleep 0.2
}

# Ends the program as closing the window does, and checks that it ended with status 0.
end_run() {
  kill -TERM "$app_pid"
  wait_exit 20
  local status=$?
  [ $status -eq 0 ] || fail "$1: exit $status after SIGTERM: $(head -c 300 "$work/$1.err")"
}

geometry() {
  eval "$(xdotool getwindowgeometry --shell "$id")"
  echo "${WIDTH}x${HEIGHT}"
}

# ---- Headless: no remembered window is written (and none read).
"$bin" --headless --keys '3\r ' >/dev/null 2>&1
[ ! -e "$XDG_STATE_HOME/dimmelborg" ] && pass "headless: nothing written to XDG_STATE_HOME" ||
  fail "headless wrote $(find "$XDG_STATE_HOME" -type f)"

# The menu as the headless run draws it, and as the screenshot must show it; the info screen too.
"$bin" --headless --screens "$work/headless" >/dev/null 2>&1
menu=$work/headless/0001.png
convert "$menu" -filter point -resize '1280x960!' "$work/menu-1280.png"
"$bin" --headless --keys '2\r' --screens "$work/headless-info" >/dev/null 2>&1
info=$(ls "$work/headless-info"/*.png | tail -n 1)
convert "$info" -filter point -resize '1280x960!' "$work/info-1280.png"

# ALSA with no sound card and no server (an empty configuration): no device, and none of the
# library's own lines on standard error, only the program's one line. The lines form here.
: >"$work/alsa.conf"
no_sound=(env SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH="$work/alsa.conf")
printf '3\n \n' | "${no_sound[@]}" "$bin" --text=lines >"$work/lines.out" 2>"$work/lines.err"
if grep -q 'cannot open the sound device' "$work/lines.err" && ! grep -q '^ALSA lib' "$work/lines.err"; then
  pass "the lines form without a sound device: the program's line alone on standard error"
else
  fail "the lines form without a sound device wrote: $(head -c 400 "$work/lines.err")"
fi

start_xvfb 151 180

# ---- The class, the icon, the window keys.
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw" start_at_menu keys --scale 1 \
  --screens "$work/window_screens" || exit 1
trace=$work/keys.jsonl

class=$(xprop -id "$id" WM_CLASS 2>/dev/null | sed -n 's/^WM_CLASS(STRING) = "\([^"]*\)", "\([^"]*\)"$/\2/p')
wanted=$(sed -n 's/^StartupWMClass=//p' "$root/dist/dimmelborg.desktop")
[ -n "$class" ] && [ "$class" = "$wanted" ] && pass "WM_CLASS is the desktop entry's StartupWMClass ($class)" ||
  fail "WM_CLASS '$(xprop -id "$id" WM_CLASS 2>&1)' is not StartupWMClass '$wanted'"
icon_sizes=$(xprop -id "$id" _NET_WM_ICON 2>&1 | sed -n 's/^.*Icon (\([0-9]*\) x \([0-9]*\)).*$/\1x\2/p' | tr '\n' ' ')
[ "$icon_sizes" = "16x16 24x24 32x32 48x48 64x64 128x128 " ] && pass "the window's icon in six sizes: $icon_sizes" ||
  fail "_NET_WM_ICON holds: '$icon_sizes'"
hints=$(xprop -id "$id" WM_NORMAL_HINTS 2>&1)
grep -q 'program specified minimum size: 640 by 480' <<<"$hints" && pass "the window's minimum size is 640x480" ||
  fail "WM_NORMAL_HINTS: $(tr '\n' ' ' <<<"$hints")"

# A screenshot: the menu at 1280x960, in XDG_PICTURES_DIR/dimmelborg, named by date and time.
xdotool key alt+Insert
shots=$XDG_PICTURES_DIR/dimmelborg
wait_for_title "screenshot saved: $shots/" 5 && pass "the title says where: $title" ||
  fail "the title says '$title'"
shot=$(ls "$shots"/dimmelborg-*.png 2>/dev/null | head -n 1)
if [ -z "$shot" ]; then
  fail "Alt+Ins saved no screenshot in $shots"
else
  [[ $(basename "$shot") =~ ^dimmelborg-[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{6}\.png$ ]] ||
    fail "screenshot name $(basename "$shot")"
  size=$(identify -format '%wx%h' "$shot")
  d=$(difference "$shot" "$work/menu-1280.png")
  if [ "$size" = 1280x960 ] && awk -v d="$d" 'BEGIN { exit !(d != "" && d < 0.01) }'; then
    pass "Alt+Ins: $(basename "$shot"), 1280x960, the menu (difference $d)"
  else
    fail "screenshot $size, difference to the menu $d"
  fi
  wait_for_title '^Dimmelborg$' 10 && pass "the title is Dimmelborg again after a few seconds" ||
    fail "the title stays '$title'"
fi

# The monitor: green in the window and in its screenshot; the screens keep the exact colours.
xdotool key alt+Home
wait_for_title 'green' 5 && pass "Alt+Home: the title says $title" || fail "Alt+Home: the title says '$title'"
sleep 0.3
import -window "$id" "$work/green-window.png" 2>/dev/null
read -r r g b < <(convert "$work/green-window.png" -format '%[fx:mean.r] %[fx:mean.g] %[fx:mean.b]' info:)
awk -v r="$r" -v g="$g" -v b="$b" 'BEGIN { exit !(g > 0.0005 && g > 2.5 * r && (r - b) < 0.0002 && (b - r) < 0.0002) }' &&
  pass "the window shows the menu in green (mean r $r g $g b $b)" ||
  fail "the window is not green: mean r $r g $g b $b"
sleep 4  # the title's message goes, so that the next one is seen coming
xdotool key alt+Insert
wait_for_title "screenshot saved" 5 || fail "no second screenshot: the title says '$title'"
green=$(ls -t "$shots"/*.png | head -n 1)
colours=$(convert "$green" -unique-colors txt:- |
  sed -n 's/^[0-9]*,[0-9]*: *(\([0-9]*\),\([0-9]*\),\([0-9]*\)).*/\1 \2 \3/p')
if [ "$(echo "$colours" | wc -l)" -ge 2 ] &&
   echo "$colours" | awk '{ if ($1 != $3 || $2 < $1) bad = 1 } END { exit bad }'; then
  pass "the screenshot is green too: $(echo "$colours" | tr '\n' ';')"
else
  fail "the green screenshot has colours $(echo "$colours" | tr '\n' ';')"
fi
# Every monochrome monitor shows the menu's text (dark blue) at least as bright as white at half.
text_brightness() {
  import -window "$id" "$work/monitor.png" 2>/dev/null
  convert "$work/monitor.png" -grayscale Rec601Luma -format '%[fx:maxima]' info:
}
readable=
for kind in green amber white colour; do
  [ "$kind" = green ] || { xdotool key alt+Home; wait_for_title "$kind" 5 || fail "Alt+Home: the title says '$title', not $kind"; }
  [ "$kind" = colour ] && break
  sleep 0.3
  b=$(text_brightness)
  readable+="$kind $b; "
  awk -v b="$b" 'BEGIN { exit !(b != "" && b >= 0.5) }' || fail "the $kind monitor shows the text at brightness '$b' (white: 1)"
done
pass "Alt+Home cycles green, amber, white, colour; the text's brightness: $readable"

# The volume, heard in the disk driver's recording. The sound device is open only while
# something sounds (and a second after), and the disk driver starts its file afresh each time
# it opens: the file is copied after each bell, before the next can start it afresh. The bell
# (Up in an entry) at 50, at 70 after Alt+Up twice; muted with Alt+Del (the device closes:
# nothing more is recorded); back with Alt+Del (the bell at 70 again); silent at 0 after
# Alt+Down eight times.
# Rings the bell and copies the recording to $work/NAME.raw once the bell has played: when the
# recording holds a sound that has ended, for a bell to be heard (`heard`); after a second, for
# one that is not.
bell() {
  local n end
  n=$(grep -c '"ev":"bell"' "$trace")
  xdotool key Up
  wait_for_count "$trace" '"ev":"bell"' $((n + 1)) 5 || fail "no bell for Up"
  sleep 0.5
  end=$((SECONDS + 3))
  while [ "${2:-}" = heard ] && [ $SECONDS -lt $end ]; do
    cp "$work/sound.raw" "$work/$1.raw" 2>/dev/null && [ -n "$(peaks "$1" ended)" ] && return
    sleep 0.1
  done
  sleep 0.5
  cp "$work/sound.raw" "$work/$1.raw" 2>/dev/null || : >"$work/$1.raw"
}
# Peaks of the sounding stretches of a recording, one a line (with `ended`: nothing unless the
# last one is followed by silence).
peaks() {
  python3 - "$work/$1.raw" "${2:-}" <<'EOF'
import struct, sys
data = open(sys.argv[1], "rb").read()
x = struct.unpack("<%dh" % (len(data) // 2), data[: len(data) // 2 * 2])
peaks, quiet = [], 10 ** 9
for v in x:
    if abs(v) > 300:
        if quiet > 2000:
            peaks.append(0)
        peaks[-1] = max(peaks[-1], abs(v))
        quiet = 0
    else:
        quiet += 1
if peaks and (sys.argv[2] != "ended" or quiet > 2000):
    print("\n".join(map(str, peaks)))
EOF
}
last_peak() { peaks "$1" | tail -n 1; }
bell at50 heard
xdotool key alt+Up alt+Up
wait_for_title 'volume 70' 5 && pass "Alt+Up twice: $title" || fail "Alt+Up twice: the title says '$title'"
bell at70 heard
xdotool key alt+Delete
wait_for_title 'sound off' 5 && pass "Alt+Del: $title" || fail "Alt+Del: the title says '$title'"
bell muted
xdotool key alt+Delete
wait_for_title 'volume 70' 5 && pass "Alt+Del again: $title" || fail "Alt+Del again: the title says '$title'"
bell again70 heard
for _ in $(seq 8); do xdotool key alt+Down; done
wait_for_title 'volume 0' 5 && pass "Alt+Down eight times: $title" || fail "Alt+Down: the title says '$title'"
bell at0
b50=$(last_peak at50) b70=$(last_peak at70) again=$(last_peak again70)
echo "bell peaks: at 50 $b50, at 70 $b70, at 70 after sound on again $again;" \
  "sounds recorded: $(peaks at70 | wc -l) before the muted bell, $(peaks muted | wc -l) after it;" \
  "$(peaks again70 | wc -l) before the bell at 0, $(peaks at0 | wc -l) after it"
awk -v a="${b50:-0}" -v b="${b70:-0}" 'BEGIN { r = b / (a + 0.001); exit !(a > 1000 && r > 1.3 && r < 1.5) }' &&
  pass "Alt+Up: the bell at 70 is 1.4 times as loud as at 50 ($b50, $b70)" ||
  fail "the bell's peaks at 50 and 70: '$b50', '$b70'"
[ "$(peaks at70 | wc -l)" -eq "$(peaks muted | wc -l)" ] && pass "muted: the bell was not heard" ||
  fail "muted, the recording went on: $(peaks muted | tr '\n' ' ')"
awk -v a="${again:-0}" -v b="${b70:-0}" 'BEGIN { exit !(b > 0 && a > 0.95 * b && a < 1.05 * b) }' &&
  pass "sound on again: the bell at 70 ($again)" || fail "sound on again: the bell's peak '$again'"
n0=$(peaks at0 | wc -l)
{ [ "$n0" -eq 0 ] || [ "$n0" -eq "$(peaks again70 | wc -l)" ]; } && pass "at volume 0 the bell is silent" ||
  fail "at volume 0: $(peaks at0 | tr '\n' ' ')"
# None of the window keys reached the game: the entry is still empty, only Up beeped.
xdotool type 3
xdotool key Return
wait_for_count "$trace" '"ev":"entry"' 1 10
grep -q '"ev":"entry","text":"3"' "$trace" && pass "the window keys never reached the entry" ||
  fail "the entry was $(grep '"ev":"entry"' "$trace" | head -c 200)"
wait_for_count "$trace" '"for":"pause"' 1 10 && xdotool key space
wait_exit 20 || fail "the farewell did not end the run"

# ---- No sound device, and the window's keys at a wait for any key: the info screen.
SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH="$work/alsa.conf" start_at_menu info --scale 1 || exit 1
trace=$work/info.jsonl
for _ in $(seq 100); do grep -q 'cannot open the sound device' "$work/info.err" && break; sleep 0.1; done
xdotool key alt+Delete
wait_for_title 'no sound device' 5 && pass "without a sound device Alt+Del says: $title" ||
  fail "without a sound device Alt+Del: the title says '$title'"
grep -q '^ALSA lib' "$work/info.err" && fail "the sound library wrote: $(grep -m 3 '^ALSA lib' "$work/info.err")" ||
  pass "the window without a sound device: none of the sound library's lines on standard error"
sleep 4  # the title's message goes, so that the next one is seen coming
xdotool type 2
xdotool key Return
if wait_for_count "$trace" '"for":"pause"' 1 10; then
  waits=$(count "$trace" '"ev":"wait"')
  rm -f "$shots"/*.png
  xdotool key alt+Insert
  wait_for_title "screenshot saved" 5 || fail "Alt+Ins at the info screen: the title says '$title'"
  sleep 0.5
  shot=$(ls "$shots"/*.png 2>/dev/null | head -n 1)
  # Its smooth scaling leaves a small difference: it is the info screen, not the menu.
  d=$([ -n "$shot" ] && difference "$shot" "$work/info-1280.png")
  d_menu=$([ -n "$shot" ] && difference "$shot" "$work/menu-1280.png")
  if [ "$(count "$trace" '"ev":"wait"')" -eq "$waits" ] &&
    awk -v d="$d" -v m="$d_menu" 'BEGIN { exit !(d != "" && m != "" && d < 0.02 && m > 4 * d) }'; then
    pass "Alt+Ins at the info screen: the screenshot shows it (difference $d, to the menu $d_menu), its wait goes on"
  else
    fail "Alt+Ins at the info screen: difference $d, to the menu $d_menu; the trace after the wait: $(grep -A2 '"for":"pause"' "$trace" | cut -c1-80 | tr '\n' ' ')"
  fi
  # A lone Alt is a key like any other: it ends the wait, and the menu comes back.
  xdotool key Alt_L
  wait_for_count "$trace" '"for":"entry"' 2 10 && pass "a lone Alt ends the info screen's wait" ||
    fail "a lone Alt did not end the wait: $(tail -n 1 "$trace" | cut -c1-100)"
else
  fail "2 and Enter did not bring the info screen"
fi
end_run info

# ---- The remembered window.
state=$XDG_STATE_HOME/dimmelborg/window.conf
SDL_AUDIODRIVER=dummy start_at_menu size1 --scale 1 || exit 1
xdotool windowsize "$id" 1000 750
for _ in $(seq 50); do [ "$(geometry)" = 1000x750 ] && break; sleep 0.1; done
sleep 0.3
end_run size1
if grep -q '^width = 1000$' "$state" 2>/dev/null && grep -q '^height = 750$' "$state" &&
   grep -q '^fullscreen = no$' "$state"; then
  pass "the window's size is remembered: $(tr '\n' ' ' <"$state")"
else
  fail "remembered: $(cat "$state" 2>&1)"
fi
SDL_AUDIODRIVER=dummy start_at_menu size2 || exit 1
[ "$(geometry)" = 1000x750 ] && pass "the next start comes back at 1000x750" ||
  fail "the next start is $(geometry)"
# Full screen (Xvfb has no window manager to make it fill the screen, so what is checked is what
# the program remembers and is told).
xdotool key alt+Return
sleep 0.5
end_run size2
grep -q '^fullscreen = yes$' "$state" && grep -q '^width = 1000$' "$state" &&
  pass "full screen is remembered, and the window's size beside it" || fail "remembered: $(cat "$state")"
SDL_AUDIODRIVER=dummy start_at_menu size3 || exit 1
end_run size3
grep -q '^fullscreen = yes$' "$state" && pass "the next start is in full screen again" ||
  fail "the start after full screen left $(cat "$state")"
SDL_AUDIODRIVER=dummy start_at_menu size4 --no-fullscreen || exit 1
[ "$(geometry)" = 1000x750 ] && pass "--no-fullscreen: a window of the remembered size" ||
  fail "--no-fullscreen gives $(geometry)"
end_run size4
grep -q '^fullscreen = no$' "$state" && pass "--no-fullscreen wins over the remembered full screen" ||
  fail "after --no-fullscreen: $(cat "$state")"
SDL_AUDIODRIVER=dummy start_at_menu size5 --scale 1 || exit 1
[ "$(geometry)" = 640x480 ] && pass "--scale 1 wins over the remembered size" ||
  fail "--scale 1 gives $(geometry)"
end_run size5
# A remembered window the display cannot open is left out with a note, and written anew.
printf 'width = 20000\nheight = 750\nfullscreen = no\n' >"$state"
SDL_AUDIODRIVER=dummy start_at_menu size6 || exit 1
grep -q "^dimmelborg: $state: the remembered window, 20000x750, is larger than a window can be" \
  "$work/size6.err" && pass "a remembered 20000x750 window: the default size, with a note" ||
  fail "a remembered 20000x750 window: $(head -c 300 "$work/size6.err")"
end_run size6
grep -q '^width = 20000$' "$state" && fail "the remembered window stays $(tr '\n' ' ' <"$state")" ||
  pass "the remembered window is written anew: $(tr '\n' ' ' <"$state")"
# Shrunk below its minimum (here no window manager holds it there), the window is remembered at
# the minimum, and comes back at it.
SDL_AUDIODRIVER=dummy start_at_menu small --scale 1 || exit 1
xdotool windowsize "$id" 40 30
for _ in $(seq 50); do [ "$(geometry)" = 40x30 ] && break; sleep 0.1; done
sleep 0.3
end_run small
grep -q '^width = 640$' "$state" && grep -q '^height = 480$' "$state" &&
  pass "a window shrunk to 40x30 is remembered at 640x480" || fail "shrunk to 40x30, remembered: $(tr '\n' ' ' <"$state")"
printf 'width = 40\nheight = 30\nfullscreen = no\n' >"$state"
SDL_AUDIODRIVER=dummy start_at_menu small2 || exit 1
[ "$(geometry)" = 640x480 ] && pass "a remembered 40x30 window opens at 640x480" ||
  fail "a remembered 40x30 window opens at $(geometry)"
end_run small2

# ---- The Compose table compiled once into the user's cache, and dead keys composing with it.
# libX11 keeps no such cache for root: run as root, the program runs as the user nobody.
as_user=()
user_dir=$work/user
mkdir -p "$user_dir"
if [ "$(id -u)" = 0 ] && id nobody >/dev/null 2>&1 && command -v setpriv >/dev/null; then
  as_user=(setpriv --reuid=nobody --regid=nogroup --init-groups)
  chmod 711 "$work"
  chown nobody "$user_dir"
fi
compose_run() {
  local name=$1
  "${as_user[@]}" env HOME="$user_dir" XDG_CACHE_HOME= XDG_CONFIG_HOME="$user_dir/config" \
    XDG_STATE_HOME="$user_dir/state" SDL_AUDIODRIVER=dummy \
    "$bin" --scale 1 --trace "$user_dir/$name.jsonl" >"$user_dir/$name.out" 2>"$user_dir/$name.err" &
  app_pid=$!
  wait_for_count "$user_dir/$name.jsonl" '"for":"entry"' 1 60 || { fail "$name: no menu prompt: $(head -c 300 "$user_dir/$name.err")"; return 1; }
  id=
  for _ in $(seq 100); do
    id=$(xdotool search --pid "$app_pid" 2>/dev/null | head -n 1)
    [ -n "$id" ] && break
    sleep 0.1
  done
  xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
  sleep 0.2
}
if compose_run compose1; then
  end_run compose1
  cached=$(ls "$user_dir/.cache/dimmelborg/compose" 2>/dev/null | head -n 1)
  [ -n "$cached" ] && pass "the Compose table is kept compiled in the user's cache ($cached)" ||
    fail "nothing in $user_dir/.cache/dimmelborg/compose"
fi
if compose_run compose2; then
  xdotool key dead_acute e
  xdotool key Return
  wait_for_count "$user_dir/compose2.jsonl" '"ev":"entry"' 1 10
  grep -q '"ev":"entry","text":"é"' "$user_dir/compose2.jsonl" && pass "with the cached table, a dead acute and e type é" ||
    fail "a dead acute and e typed: $(grep '"ev":"entry"' "$user_dir/compose2.jsonl" | head -c 200)"
  end_run compose2
fi

# ---- A bad settings file, started as from the desktop's menu (standard error read by nobody):
# the message on standard error, and in a box on the display until the box is closed; exit 2.
# SDL's box draws with the X server's fonts: a server started before they were installed lacks
# them.
if [ -e /usr/share/fonts/X11/misc/fonts.dir ]; then
  mkdir -p "$XDG_CONFIG_HOME/dimmelborg"
  printf 'scale = 2\nvolume = loud\n' >"$XDG_CONFIG_HOME/dimmelborg/dimmelborg.conf"
  "$bin" </dev/null >"$work/bad.out" 2>"$work/bad.err" &
  app_pid=$!
  box=
  for _ in $(seq 100); do
    box=$(xwininfo -root -tree 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) "Dimmelborg".*/\1/p' | head -n 1)
    [ -n "$box" ] && break
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  wanted="dimmelborg: $XDG_CONFIG_HOME/dimmelborg/dimmelborg.conf:2: volume: 'loud' is not a number (a whole number from 0 to 100)"
  if [ -n "$box" ] && [ "$(cat "$work/bad.err")" = "$wanted" ]; then
    import -window "$box" "$work/box.png" 2>/dev/null
    pass "a bad settings file: the message on standard error and in a box ($(identify -format '%wx%h' "$work/box.png" 2>/dev/null))"
    xdotool windowfocus "$box" 2>/dev/null
    xdotool key Return
  else
    fail "a bad settings file: box '$box', standard error: $(head -c 300 "$work/bad.err")"
  fi
  wait_exit 20
  status=$?
  [ $status -eq 2 ] && pass "the box closed, the program ends with status 2" || fail "after the box: exit $status"
  rm -f "$XDG_CONFIG_HOME/dimmelborg/dimmelborg.conf"
else
  fail "the X server's fonts are missing (tools/install-deps test installs xfonts-base)"
fi

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "desktop window test passed"

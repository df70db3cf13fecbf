# What the window tests share: a work directory cleaned up at the end (kept with KEEP_WORK=1),
# their tools, a private Xvfb display and sound server, pass and fail lines. Sourced after the
# caller has set `root`; the caller keeps the program's pid in `app_pid`.

work=$(mktemp -d)
# The program under test keeps its settings, its remembered window, its screenshots and its cache
# here, never in the files of whoever runs the tests.
export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state XDG_PICTURES_DIR=$work/pictures \
  XDG_CACHE_HOME=$work/cache
xvfb_pid=
app_pid=
pulse_pid=

cleanup() {
  [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
  # A stopped sound server is let go on first, so that it can end.
  [ -n "$pulse_pid" ] && kill -CONT "$pulse_pid" 2>/dev/null && kill "$pulse_pid" 2>/dev/null &&
    wait "$pulse_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  if [ -n "${KEEP_WORK:-}" ]; then echo "work files kept in $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

# Makes sure the tools are there (installing what is missing); skips (77) without Xvfb.
need_tools() {
  local t
  for t in "$@"; do
    command -v "$t" >/dev/null 2>&1 || { bash "$root/tools/install-deps" test >&2 || true; break; }
  done
  for t in "$@"; do
    if ! command -v "$t" >/dev/null 2>&1; then
      if [ "$t" = Xvfb ]; then
        echo "SKIPPED: Xvfb is not installed and could not be installed here" >&2
        exit 77
      fi
      echo "FAIL: $t is missing (tools/install-deps should have installed it)" >&2
      exit 1
    fi
  done
}

# Starts Xvfb on the first free display from FIRST to LAST and exports DISPLAY; skips (77)
# when none starts.
start_xvfb() {
  local first=$1 last=$2 n display=
  for n in $(seq "$first" "$last"); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
      DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1 && { display=":$n"; break; }
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    [ -n "$display" ] && break
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=
  done
  if [ -z "$display" ]; then
    echo "SKIPPED: Xvfb cannot start here: $(tail -n 3 "$work/xvfb.log" | tr '\n' ' ')" >&2
    exit 77
  fi
  export DISPLAY=$display
  # The display and D-Bus libraries that SDL loads keep allocations past the end of the
  # process; with a sanitized build the leak check would fail every window run on them.
  export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
}

# Starts a PulseAudio server private to the test, stopped by cleanup: its own runtime directory,
# home and socket, a null sink "dim" at the program's rate and channels (nothing to resample)
# whose monitor parec records, no other module. Exports what its clients need to reach it, and
# HOME (keeping the clients' own settings out of the test) unless given keep-home. Skips (77)
# where it cannot start.
start_pulse_server() {
  local _
  mkdir -p "$work/pulse/home" "$work/pulse/run"
  chmod 700 "$work/pulse/run"
  cat >"$work/pulse/dim.pa" <<PA
load-module module-null-sink sink_name=dim rate=48000 channels=1 format=s16le
load-module module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1
set-default-sink dim
PA
  export XDG_RUNTIME_DIR=$work/pulse/run PULSE_SERVER=unix:$work/pulse/native
  [ "${1:-}" = keep-home ] || export HOME=$work/pulse/home
  # As root pulseaudio warns but runs as a user daemon when --system is not given.
  HOME=$work/pulse/home pulseaudio -n -F "$work/pulse/dim.pa" --daemonize=no --exit-idle-time=-1 \
    --disallow-exit --use-pid-file=no --system=false --log-target=stderr >"$work/pulse.log" 2>&1 &
  pulse_pid=$!
  for _ in $(seq 100); do
    pactl list short sinks 2>/dev/null | grep -q '^[0-9]*[[:space:]]dim[[:space:]]' && return 0
    kill -0 "$pulse_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "SKIPPED: the PulseAudio server cannot start here:" \
    "$(grep -v '^W:' "$work/pulse.log" | tail -n 3 | tr '\n' ' ')" >&2
  exit 77
}

# Waits up to SECONDS for the program ($app_pid) to end; its exit status, or 124 if it did not.
wait_exit() {
  local end=$((SECONDS + $1))
  while [ $SECONDS -lt $end ]; do
    if ! kill -0 "$app_pid" 2>/dev/null; then
      wait "$app_pid"
      local status=$?
      app_pid=
      return $status
    fi
    sleep 0.1
  done
  return 124
}

# The title of a trace: its events up to the menu's first entry wait, the screens left out, each
# tick counted from the first tone (the window takes its time to open, and the player's ticks
# run from the first tone on).
title_events() {
  awk '{ print } /"for":"entry"/ { exit }' "$1" | sed 's/,"screen":.*}$/}/' |
    awk -F'"t":' '{ split($2, a, ","); t[NR] = a[1]; sub(/^[0-9]+/, "", $2); rest[NR] = $2 }
      /"ev":"tone"/ && t0 == "" { t0 = t[NR] }
      END { for (i = 1; i <= NR; i++) print t[i] - t0 rest[i] }'
}
# Whether the title of the trace LIVE keeps the headless trace HEADLESS's timing: the same tones
# at the same ticks, and the same waits of the program, each stamped at its headless tick or up
# to 3 ticks (5 ms) late. On a busy machine the program's thread, woken one tick before the
# music runs short, can be in time with the next entry and still begin its next wait after
# that tick, and after the tone it started. Prints the differences when not.
same_title_timing() {
  local tones
  tones=$(diff <(title_events "$1" | grep '"ev":"tone"') <(title_events "$2" | grep '"ev":"tone"'))
  [ -z "$tones" ] || { echo "the tones: ${tones:0:300}"; return 1; }
  grep -q '"ev":"tone"' "$1" || { echo "no tones"; return 1; }
  paste -d '\n' <(title_events "$1" | grep -v '"ev":"tone"') <(title_events "$2" | grep -v '"ev":"tone"') |
    awk -F, '
    NR % 2 { live = $0; live_t = $1; sub(/^[-0-9]+/, "", live); next }
    { headless = $0; headless_t = $1; sub(/^[-0-9]+/, "", headless)
      if (live != headless || live_t < headless_t || live_t > headless_t + 3) {
        printf "wait %d: %s%s, headless %s%s; ", NR / 2, live_t, live, headless_t, headless
        bad = 1
      } }
    END { exit bad || NR % 2 }'
}

# Root-mean-square difference of two pictures, 0 to 1, compared at 320x240 so that the smooth
# scaling of the remainder does not count.
difference() {
  convert "$1" -resize '320x240!' "$work/a.png" && convert "$2" -resize '320x240!' "$work/b.png" &&
    compare -metric RMSE "$work/a.png" "$work/b.png" null: 2>&1 | sed -n 's/.*(\([0-9.e+-]*\)).*/\1/p'
}

# Waits until FILE has a line matching PATTERN, while the program ($app_pid, when set) runs and
# a last look once it has ended; false after SECONDS.
wait_for_line() {
  local end=$((SECONDS + $3))
  while [ $SECONDS -lt $end ]; do
    grep -q -- "$2" "$1" 2>/dev/null && return 0
    if [ -n "${app_pid:-}" ] && ! kill -0 "$app_pid" 2>/dev/null; then
      grep -q -- "$2" "$1" 2>/dev/null
      return
    fi
    sleep 0.1
  done
  return 1
}

# Gives the window ID the keyboard (the window manager's way, else X's own) and the moment
# that takes.
focus_window() {
  xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus "$1" 2>/dev/null
  sleep 0.3
}

# The number of lines of FILE that match PATTERN.
count() {
  local n
  n=$(grep -c -- "$2" "$1" 2>/dev/null)
  echo "${n:-0}"
}

# Waits until FILE has at least N lines matching PATTERN while the program runs; false after
# SECONDS.
wait_for_count() {
  local file=$1 pattern=$2 n=$3 seconds=$4
  local end=$((SECONDS + seconds))
  while [ $SECONDS -lt $end ]; do
    [ "$(count "$file" "$pattern")" -ge "$n" ] && return 0
    kill -0 "$app_pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

# The number of the program's threads that run a sound device (SDL names them SDLAudioP<n>).
audio_threads() {
  local n=0 comm
  for comm in /proc/"$app_pid"/task/*/comm; do
    [[ $(cat "$comm" 2>/dev/null) == SDLAudio* ]] && n=$((n + 1))
  done
  echo $n
}

# The python3 that has Debian's python3-xlib (which a python3 of one's own earlier on PATH may
# not see), for tests/e2e/close_window.py: in `xpython`; installs it where it is missing.
need_xlib_python() {
  xpython=python3
  python3 -c "import Xlib" 2>/dev/null || xpython=/usr/bin/python3
  $xpython -c "import Xlib" 2>/dev/null || { bash "$root/tools/install-deps" test >&2 || true; }
  $xpython -c "import Xlib" 2>/dev/null || { echo "FAIL: python3-xlib is missing" >&2; exit 1; }
}

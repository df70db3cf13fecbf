# What the tests that play in tmux share (sourced, once $work and $sock are set): T, tmux on the
# test's own server, and waits on a pane. A pane NAME runs in $work/NAME, whose shell writes the
# game's exit status into $work/NAME/status. A wait lasts ${3:-$pane_wait} or ${2:-$pane_wait}
# seconds (pane_wait: 20 unless the test sets it).
pane_wait=${pane_wait:-20}
T() { tmux -u -L "$sock" "$@"; }
screen() { T capture-pane -p -t "$1"; }
# wait_for NAME REGEX [SECONDS]: until the screen shows it; else shows the screen and is false.
wait_for() {
  local i
  for ((i = 0; i < ${3:-$pane_wait} * 10; i++)); do
    screen "$1" | grep -qP -- "$2" && return 0
    sleep 0.1
  done
  echo "--- $1 did not show /$2/; it shows:" >&2
  screen "$1" >&2
  return 1
}
# wait_status NAME [SECONDS]: prints the exit status, or "timeout".
wait_status() {
  local i
  for ((i = 0; i < ${2:-$pane_wait} * 10; i++)); do
    [ -s "$work/$1/status" ] && { cat "$work/$1/status"; return 0; }
    sleep 0.1
  done
  echo timeout
}

# The key scripts that another build of the program is compared on with the native one, byte for
# byte: name | key script | further options (FILE stands for a printer file of the run's own).
# Sourced by the node and the Windows comparisons.
# shellcheck disable=SC2034
scripts=(
  "win|1\\r2\\r2\\r3\\r2\\r1\\r3\\r2\\r {Wait 10}x|"
  "break-title|{Wait 0.5}{Ctrl+Break}x|"
  "pause-shift|{Wait 0.5}{Ctrl+NumLock}{Shift}{Ctrl}a3\\r |"
  "pause-break|{Wait 0.5}{Pause}{Ctrl+Break}{Wait 0.5}{Ctrl+Break}x|"
  "printer|{Ctrl+PrintScreen}2\\r {Ctrl+PrintScreen}3\\r |--printer=FILE"
  "printer-full|{Ctrl+PrintScreen}2\\rx|--printer=/dev/full"
  "rejections|abc\\r1e39\\r3\\r |"
  "edited|19{Left}{Del}{Home}{Ins}2{End}{Backspace}{Esc}3{Left}{Right}{Tab}\\r{Wait 1}2\\r\\r |"
  "death|1\\r3\\r1\\r{Wait 6}x|"
  "fridge|1\\r2\\r2\\r1\\r 2\\r1\\r 4\\r|"
  "ran-out|1\\r|"
  "bad-key|{Nope}|"
)

# What the Windows tests share (sourced).

# Skips the test (77) where the Windows build did not make PROGRAM (no mingw-w64 or Wine here).
need_windows_program() {
  if [ ! -f "$1" ]; then
    echo "SKIPPED: no Windows build of the program (mingw-w64 or Wine missing?): $1" >&2
    exit 77
  fi
}

# A Wine prefix of the test's own, at $prefix: the Wine server's desktop process keeps the
# display it was started with, so the server of a test that opens windows runs only while that
# test's Xvfb does. Stops a server left from before and starts one on this display; the test's
# EXIT trap calls stop_server. Needs window_lib.sh's fail.
start_own_prefix() {
  prefix=$1
  stop_server
  "$root/tools/windows-run" "$prefix" cmd /c exit >/dev/null 2>&1 ||
    { fail "Wine cannot start in $prefix"; exit 1; }
}
stop_server() {
  [ -d "$prefix" ] && WINEPREFIX=$(cd "$prefix" && pwd) /usr/lib/wine/wineserver -k 2>/dev/null
}

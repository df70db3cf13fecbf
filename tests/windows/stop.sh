#!/usr/bin/env bash
# Ends the wineserver the Windows tests kept warm (build.sh started it).
#   stop.sh OUT_DIR
for prefix in "$1"/wineprefix "$1"/wineprefix-window "$1"/wineprefix-desk; do
  [ -d "$prefix" ] && WINEPREFIX=$(cd "$prefix" && pwd) /usr/lib/wine/wineserver -k 2>/dev/null
done
exit 0

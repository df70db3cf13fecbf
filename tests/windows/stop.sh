#!/usr/bin/env bash
# Ends the wineserver the Windows tests kept warm (build.sh started it).
#   stop.sh OUT_DIR
prefix=$1/wineprefix
[ -d "$prefix" ] || exit 0
WINEPREFIX=$(cd "$prefix" && pwd) /usr/lib/wine/wineserver -k 2>/dev/null
exit 0

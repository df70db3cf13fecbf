#!/usr/bin/env bash
# The installer under Wine, silently and without administrator rights: it puts the program,
# its texts, the uninstaller, a Start-menu entry and the uninstall entry in place for the user;
# the installed program plays the winning script as the native one does; the uninstaller
# leaves none of it behind. The zip holds the program and its texts in one folder.
#   installer_test.sh SOURCE_DIR NATIVE_BINARY WINDOWS_BUILD_DIR
set -uo pipefail
root=$1
native=$2
out=$(cd "$3" 2>/dev/null && pwd || echo "$3")
setup=$(ls "$out"/dimmelborg-*-windows-x64-setup.exe 2>/dev/null | head -n 1)
zip=$(ls "$out"/dimmelborg-*-windows-x64.zip 2>/dev/null | head -n 1)
if [ -z "$setup" ] || [ -z "$zip" ]; then
  echo "SKIPPED: no Windows installer or zip built (mingw-w64, NSIS or Wine missing?): $out" >&2
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

# A prefix of this test's own: what the installer leaves is seen in it alone.
prefix=$work/wineprefix
export WINEPREFIX=$prefix
# Its server ends with the last program, so that waiting for the server to end is waiting for
# the prefix's start-up and the installer's processes.
export WINE_KEEP=0
wine() { "$root/tools/windows-run" "$prefix" "$@"; }
wine cmd /c exit
user=$(wine cmd /c 'echo %USERNAME%' | tr -d '\r')
local_data=$prefix/drive_c/users/$user/AppData/Local
install_dir=$local_data/Programs/Dimmelborg
start_menu=$prefix/drive_c/users/$user/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs
reg_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\dimmelborg'
# Every file and folder of drive C:, and the user's registry. Not the user's Temp folder: the
# uninstaller runs from a copy of itself there, which Windows removes at the next start. Nor
# the keys that Wine keeps for its running session alone, gone with its server.
snapshot() {
  (cd "$prefix/drive_c" && find . -path './users/*/Temp' -prune -o -print | sort)
  wine reg query 'HKCU\Software' /s 2>/dev/null | tr -d '\r' | grep -v '^$' |
    awk '/^HKEY_/ { session = index($0, "HKEY_CURRENT_USER\\Software\\Wine\\Temporary System Parameters") == 1 }
         !session'
}
wait_prefix() { /usr/lib/wine/wineserver -w; }
wait_prefix  # the new prefix's own start-up is done
snapshot >"$work/before"

# ---- The zip: one folder with the program and its texts, the program runs from there.
(cd "$work" && unzip -q "$zip")
folder=$work/$(basename "$zip" .zip)
if [ -f "$folder/dimmelborg.exe" ] && [ -f "$folder/README.txt" ] && [ -f "$folder/LICENSE.txt" ] &&
  [ "$(unzip -Z1 "$zip" | grep -vc '/$')" -eq 3 ]; then
  pass "the zip: $(basename "$folder")/ with dimmelborg.exe, README.txt and LICENSE.txt"
else
  fail "the zip holds: $(unzip -Z1 "$zip" | tr '\n' ' ')"
fi
wine "$folder/dimmelborg.exe" --version >"$work/zip.version" 2>&1 &&
  grep -q '^dimmelborg [0-9]' "$work/zip.version" && pass "the zip's program runs: $(tr -d '\r' <"$work/zip.version")" ||
  fail "the zip's program: $(head -c 200 "$work/zip.version")"

# What Explorer shows of the program: its icon in every size, its version, and the manifest
# (no administrator rights, sharp pixels, UTF-8 names).
resources=$(x86_64-w64-mingw32-windres -i "$folder/dimmelborg.exe" -O rc 2>/dev/null)
version=$(sed -n 's/.*VALUE "ProductVersion", "\(.*\)".*/\1/p' <<<"$resources")
if [ "$(grep -c 'RT_ICON \*/' <<<"$resources")" -eq 7 ] && grep -q 'RT_GROUP_ICON' <<<"$resources" &&
  [ "$version" = "$(basename "$zip" | sed 's/^dimmelborg-\(.*\)-windows-x64.zip$/\1/')" ] &&
  grep -q 'RT_MANIFEST' <<<"$resources"; then
  pass "the program's icon (7 sizes), version $version and manifest"
else
  fail "the program's resources: icons $(grep -c 'RT_ICON \*/' <<<"$resources"), version '$version'"
fi

# ---- Install, silently.
wine "$setup" /S
status=$?
wait_prefix  # the installer's own processes are done
[ $status -eq 0 ] || fail "the installer: exit $status"
missing=
for f in dimmelborg.exe README.txt LICENSE.txt uninstall.exe; do
  [ -f "$install_dir/$f" ] || missing+=" $f"
done
[ -f "$start_menu/Dimmelborg.lnk" ] || missing+=" the Start-menu entry"
wine reg query "$reg_key" /v UninstallString >/dev/null 2>&1 || missing+=" the uninstall entry"
if [ -z "$missing" ]; then
  pass "installed for the user: the program, its texts, the uninstaller, the Start-menu entry, the uninstall entry"
else
  fail "after the install, missing:$missing"
fi

# ---- The installed program plays the winning script as the native one.
winning='1\r2\r2\r3\r2\r1\r3\r2\r {Wait 10}x'
"$native" --headless --keys "$winning" --trace "$work/native.jsonl" >"$work/native.out" 2>&1
wine "$install_dir/dimmelborg.exe" --headless --keys "$winning" --trace "$work/installed.jsonl" \
  >"$work/installed.out" 2>&1
status=$?
if [ $status -eq 0 ] && cmp -s "$work/native.jsonl" "$work/installed.jsonl" &&
  grep -q 'där finns alla spel som jag har gjort!' "$work/installed.jsonl"; then
  pass "the installed program wins the game, its trace the native one's"
else
  fail "the installed program: exit $status, the traces $(cmp "$work/native.jsonl" "$work/installed.jsonl" 2>&1)"
fi

# ---- Uninstall: nothing of it is left. The uninstaller copies itself away, starts the copy
# and ends; the copy does the work and can remove the uninstaller. A server that ended with the
# last program could end in that hand-over and take the copy with it, so this one stays up, and
# the uninstall is done when the prefix is as it was before the install, or after a minute.
wait_prefix
WINE_KEEP=120 wine "$install_dir/uninstall.exe" /S
for _ in $(seq 60); do
  snapshot >"$work/after"
  cmp -s "$work/before" "$work/after" && break
  sleep 1
done
if diff "$work/before" "$work/after" >"$work/left"; then
  pass "the uninstaller leaves nothing: files, folders and the user's registry as before"
else
  fail "after the uninstall, left or changed: $(grep '^[<>]' "$work/left" | head -n 10 | tr '\n' ' ')"
fi
WINEPREFIX=$prefix /usr/lib/wine/wineserver -k 2>/dev/null || true

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "installer test passed"

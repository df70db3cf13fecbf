#!/usr/bin/env bash
# Builds what the Windows tests run: the program cross-built with mingw-w64 (OUT/dimmelborg.exe),
# the unit tests of the core (OUT/*_test.exe), the zip and the installer; and starts the
# wineserver of OUT/wineprefix, which stays warm for the tests after it (stop.sh ends it).
# Skips (77) where the compilers or Wine cannot be installed.
#   build.sh SOURCE_DIR OUT_DIR
set -euo pipefail
root=$1
out=$2

need=(x86_64-w64-mingw32-g++-posix /usr/lib/wine/wine64 makensis zip)
have_all() {
  for tool in "${need[@]}"; do command -v "$tool" >/dev/null 2>&1 || return 1; done
}
have_all || bash "$root/tools/install-deps" windows >&2 || true
for tool in "${need[@]}"; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed and could not be installed here" >&2
    exit 77
  fi
done

# The libraries are the same for every build of the tree: one cache beside the others.
libs=$root/build/windows-libs
WINDOWS_LIBS_JOBS=${WINDOWS_BUILD_JOBS:-2} "$root/tools/windows-libs" "$libs"
mkdir -p "$out"
# Warm from here on: the build's own tools already run under it.
WINE_KEEP=900 "$root/tools/windows-run" "$out/wineprefix" cmd /c exit
cmake -S "$root" -B "$out" -DCMAKE_BUILD_TYPE=Release -DDIM_TESTS=ON \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/windows-x64.cmake" -DDIM_WINDOWS_PREFIX="$libs/prefix" \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=$root/tools/windows-run;$out/wineprefix" >/dev/null
cmake --build "$out" -j "${WINDOWS_BUILD_JOBS:-2}" --target dimmelborg windows_unit_tests \
  windows_packages >/dev/null
ls -l "$out"/dimmelborg.exe "$out"/dimmelborg-*.zip "$out"/dimmelborg-*-setup.exe

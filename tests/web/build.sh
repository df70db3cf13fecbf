#!/usr/bin/env bash
# Builds what the web tests run, with Debian's emscripten: the page (OUT/web/), the headless
# program and the number conversion's printout for node (OUT/node/). Skips (77) where
# emscripten or node cannot be installed.
#   build.sh SOURCE_DIR OUT_DIR
set -euo pipefail
root=$1
out=$2

if ! command -v emcc >/dev/null 2>&1 || ! command -v node >/dev/null 2>&1; then
  bash "$root/tools/install-deps" web build >&2 || true
fi
for tool in emcc em-config node; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed and could not be installed here" >&2
    exit 77
  fi
done

export NODE_PATH=/usr/share/nodejs  # emscripten's JS optimizer wants acorn
cmake -S "$root" -B "$out" -DCMAKE_BUILD_TYPE=Release -DDIM_TESTS=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$(em-config EMSCRIPTEN_ROOT)/cmake/Modules/Platform/Emscripten.cmake" \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=$(command -v node);--no-experimental-fetch" \
  -DDIM_WEB_DIR="$out/web" >/dev/null
cmake --build "$out" -j "${WEB_BUILD_JOBS:-2}" --target web_page dimmelborg_node number_bits_node

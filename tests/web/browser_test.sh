#!/usr/bin/env bash
# The page in Debian's headless Chromium (browser_test.mjs). Skips (77) where Chromium, node or
# puppeteer-core cannot be installed, or the page was not built.
#   browser_test.sh NATIVE_BINARY WEB_BUILD_DIR WINDOW_SHADES
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
native=$1
web=$2/web
if [ ! -f "$web/index.html" ]; then
  echo "SKIPPED: the page was not built (emscripten missing?): $web" >&2
  exit 77
fi
if ! command -v chromium >/dev/null 2>&1 || [ ! -d "$here/node_modules/puppeteer-core" ]; then
  bash "$root/tools/install-deps" test >&2 || true
fi
if ! command -v chromium >/dev/null 2>&1; then
  echo "SKIPPED: Chromium is not installed and could not be installed here" >&2
  exit 77
fi
if [ ! -d "$here/node_modules/puppeteer-core" ]; then
  echo "SKIPPED: puppeteer-core could not be installed from npm (tests/web)" >&2
  exit 77
fi
CHROMIUM=$(command -v chromium) exec node "$here/browser_test.mjs" "$native" "$web" "$3"

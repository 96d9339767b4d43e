#!/usr/bin/env bash
# Builds ORVELLE for the browser (WebAssembly, with Debian's emscripten) and
# serves it on this machine only: open the address it prints.
#   bash scripts/web.sh               build into build-web/ and serve on port 8016
#   bash scripts/web.sh --build-only  build, do not serve
# ORVELLE_WEB_PORT and ORVELLE_WEB_BUILD_DIR choose the port and the folder.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${ORVELLE_WEB_PACKAGES[@]}"

build=${ORVELLE_WEB_BUILD_DIR:-build-web}
port=${ORVELLE_WEB_PORT:-8016}
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/emscripten.cmake" \
    -DCMAKE_BUILD_TYPE=Release ${ORVELLE_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "$(orvelle_jobs)" --target orvelle
page=$build/app
[ "${1:-}" = "--build-only" ] && { echo "built $page/orvelle.html"; exit 0; }

# 127.0.0.1 is a secure context for the browser (the clipboard and the
# service worker, which keeps the page for a start offline, work there)
# and reachable from this machine only.
echo "ORVELLE: http://127.0.0.1:$port/orvelle.html  (Ctrl+C stops the server)"
exec python3 -m http.server --bind 127.0.0.1 --directory "$page" "$port"

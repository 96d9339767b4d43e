#!/usr/bin/env bash
# build_web.sh SOURCE_DIR BUILD_DIR: the page for the browser tests, built
# with Emscripten into BUILD_DIR (orvelle.html, .js, .wasm in BUILD_DIR/app,
# with the manifest, its icons and the service worker).
# Skips (exit code 77) where emcc is missing.
set -euo pipefail
source_dir=$1
build_dir=$2

served=(orvelle.html orvelle.js orvelle.wasm orvelle.webmanifest orvelle-sw.js orvelle-192.png
    orvelle-512.png)
for file in "${served[@]}"; do rm -f "$build_dir/app/$file"; done
if ! command -v emcc >/dev/null; then
    echo "emcc not found (Debian package emscripten): skipped"
    exit 77
fi
started=$SECONDS
cmake -S "$source_dir" -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/emscripten.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DORVELLE_WERROR=ON >/dev/null
cmake --build "$build_dir" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-4}" --target orvelle
echo "web build took $((SECONDS - started)) s"
for file in "${served[@]}"; do
    echo "$file: $(stat -c %s "$build_dir/app/$file") bytes"
done

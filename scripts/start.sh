#!/usr/bin/env bash
# Builds ORVELLE and starts it on the desktop. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${ORVELLE_BUILD_PACKAGES[@]}"

build=${ORVELLE_BUILD_DIR:-build-release}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVELLE_TESTS=OFF -DORVELLE_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(orvelle_jobs)" --target orvelle
exec "$build/app/orvelle" "$@"

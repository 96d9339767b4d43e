#!/usr/bin/env bash
# Builds ORVELLE and runs every test: unit tests, whole-program tests on the
# headless backend, the desktop under Xvfb and the Windows build under Wine.
# Safe to run again; extra arguments go to ctest (e.g. -L program).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${ORVELLE_BUILD_PACKAGES[@]}" "${ORVELLE_TEST_PACKAGES[@]}"

build=${ORVELLE_BUILD_DIR:-build}
cmake -S . -B "$build" -DORVELLE_WERROR=ON ${ORVELLE_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "$(orvelle_jobs)"
ctest --test-dir "$build" --output-on-failure -j "$(orvelle_jobs)" "$@"

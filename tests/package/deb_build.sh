#!/usr/bin/env bash
# deb_build.sh SOURCE_DIR BUILD_DIR [cmake args...]: the Debian package as a
# release is made: a Release build of the program alone, then `cpack -G DEB`.
# Leaves BUILD_DIR/orvelle_<version>_<architecture>.deb for the other
# package tests.
set -euo pipefail
source_dir=$1
build_dir=$2
shift 2
for command in cpack dpkg-shlibdeps dpkg-deb; do
    command -v "$command" >/dev/null ||
        { echo "SKIPPED: '$command' not found (Debian: apt-get install dpkg-dev cmake)"; exit 77; }
done

# Nothing stale for the tests that use it, should this build fail.
rm -f "$build_dir"/orvelle_*.deb
started=$SECONDS
cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DORVELLE_TESTS=OFF \
    -DORVELLE_BENCH=OFF "$@" >/dev/null
cmake --build "$build_dir" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-4}"
(cd "$build_dir" && cpack -G DEB >/dev/null)
echo "release build and package took $((SECONDS - started)) s"

shopt -s nullglob
packages=("$build_dir"/orvelle_*.deb)
[ ${#packages[@]} -eq 1 ] || { echo "expected one orvelle_*.deb, found: ${packages[*]}"; exit 1; }
echo "$(basename "${packages[0]}"): $(stat -c %s "${packages[0]}") bytes"
dpkg-deb --field "${packages[0]}" Package Version Architecture Section Priority Depends

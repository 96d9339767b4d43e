#!/usr/bin/env bash
# Builds ORVELLE and starts it on the desktop. Safe to run again.
#
# The build is quiet: its whole output goes to build.log in the build folder,
# named (with its errors) should the build fail, while the terminal shows one
# line of progress. Then one line says that ORVELLE runs and where its
# settings are, and the program takes the terminal over: Ctrl+C there ends
# it as Quit does, with its settings saved.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${ORVELLE_BUILD_PACKAGES[@]}"

build=${ORVELLE_BUILD_DIR:-build-release}
mkdir -p "$build"
log=$(cd "$build" && pwd)/build.log
jobs=$(orvelle_jobs)
line="orvelle: building ORVELLE in $build on $jobs cores"

# Keeps every line of the build in the log; on a terminal, rewrites the
# progress line with the share done that the build's own "[ NN%]" marks say.
progress() {
    local text
    : >"$log"
    [ -t 2 ] && printf '%s ...' "$line" >&2 || echo "$line ..." >&2
    while IFS= read -r text; do
        printf '%s\n' "$text" >>"$log"
        if [ -t 2 ] && [[ $text =~ ^\[\ *([0-9]+)%\] ]]; then
            printf '\r%s ... %s%%' "$line" "${BASH_REMATCH[1]}" >&2
        fi
    done
}
status=0
(cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVELLE_TESTS=OFF -DORVELLE_BENCH=OFF &&
    cmake --build "$build" -j "$jobs" --target orvelle) 2>&1 | progress || status=$?
if [ "$status" -ne 0 ]; then
    [ -t 2 ] && printf '\r%s ... failed\n' "$line" >&2
    grep -E -m 10 'error:|CMake Error' "$log" >&2 || true
    echo "orvelle: the build failed; its whole output is in $log" >&2
    exit "$status"
fi
[ -t 2 ] && printf '\r%s ... done\n' "$line" >&2

# The settings file, as the program finds it: in $XDG_CONFIG_HOME when that
# is an absolute path, else in ~/.config.
config=${XDG_CONFIG_HOME:-}
[ "${config#/}" != "$config" ] || config=$HOME/.config
if [ $# -eq 0 ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
    echo "orvelle: ORVELLE is running; its settings are in $config/orvelle.ini," \
        "kept when you quit it or press Ctrl+C here" >&2
fi
exec "$build/app/orvelle" "$@"

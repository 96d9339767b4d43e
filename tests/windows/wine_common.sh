# Sourced by the Windows tests: finding the tools, a private Wine prefix and
# a private X display, and cleaning both up on every way out.
# A test that cannot run here exits with 77, which CTest reports as skipped.

WINDOWS_SKIP=77
# Never the display of whoever runs the tests: a test that needs one starts
# its own (start_xvfb).
unset DISPLAY
WINE64=${ORVELLE_WINE64:-}
WINESERVER=${ORVELLE_WINESERVER:-}
TEST_TMP=""
XVFB_PID=""

skip() {
    echo "SKIPPED: $*"
    exit "$WINDOWS_SKIP"
}

# need_commands <command>...: skips the test when one of them is missing.
need_commands() {
    local command
    for command in "$@"; do
        command -v "$command" >/dev/null 2>&1 ||
            skip "'$command' not found (Debian: apt-get install wine64 wine xvfb x11-utils xdotool imagemagick g++-mingw-w64-x86-64)"
    done
}

# Debian keeps the 64-bit loader out of PATH; its wrapper `wine` also
# looks for a 32-bit Wine, which these tests do not need.
find_wine() {
    [ -n "$WINE64" ] || WINE64=$(command -v wine64 || true)
    [ -n "$WINE64" ] || { [ -x /usr/lib/wine/wine64 ] && WINE64=/usr/lib/wine/wine64; }
    [ -n "$WINESERVER" ] || WINESERVER=$(command -v wineserver || true)
    [ -n "$WINESERVER" ] || { [ -x /usr/lib/wine/wineserver ] && WINESERVER=/usr/lib/wine/wineserver; }
    [ -n "$WINE64" ] && [ -n "$WINESERVER" ] ||
        skip "Wine (wine64, wineserver) not found (Debian: apt-get install wine64 wine)"
}

# The server keeps its socket in /tmp/wine-*/server-<device>-<inode>, named
# after the prefix, and leaves it behind.
remove_server_dir() {
    local device inode dir
    device=$(stat -c %D "$WINEPREFIX") || return 0
    inode=$(printf %x "$(stat -c %i "$WINEPREFIX")") || return 0
    for dir in /tmp/wine-*/"server-$device-$inode"; do
        [ -d "$dir" ] || continue
        rm -rf "$dir"
        rmdir "$(dirname "$dir")" 2>/dev/null || true
    done
}

cleanup() {
    local status=$?
    if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
        "$WINESERVER" -k >/dev/null 2>&1 || true
        "$WINESERVER" -w >/dev/null 2>&1 || true
        remove_server_dir
    fi
    if [ -n "$XVFB_PID" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
    fi
    [ -n "$TEST_TMP" ] && rm -rf "$TEST_TMP"
    exit "$status"
}

# A temporary folder for this test, removed on exit, with a fresh Wine prefix
# in it: no Mono or Gecko installers, no debug chatter.
make_prefix() {
    TEST_TMP=$(mktemp -d "${TMPDIR:-/tmp}/orvelle-wine.XXXXXX")
    trap cleanup EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    export WINEPREFIX=$TEST_TMP/prefix
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    export WINEARCH=win64
    local started=$SECONDS
    "$WINE64" wineboot --init >"$TEST_TMP/wineboot.log" 2>&1 ||
        { cat "$TEST_TMP/wineboot.log"; echo "wineboot failed"; return 1; }
    "$WINESERVER" -w
    echo "Wine prefix ready in $((SECONDS - started)) s"
}

# A private X display (no TCP) for the rest of the test; DISPLAY is set.
start_xvfb() {
    local size=${1:-1024x768x24}
    local number=$TEST_TMP/display-number
    Xvfb -displayfd 3 -nolisten tcp -screen 0 "$size" 3>"$number" 2>"$TEST_TMP/xvfb.log" &
    XVFB_PID=$!
    local tries
    for tries in $(seq 100); do
        [ -s "$number" ] && break
        kill -0 "$XVFB_PID" 2>/dev/null || { cat "$TEST_TMP/xvfb.log"; return 1; }
        sleep 0.1
    done
    [ -s "$number" ] || { echo "Xvfb did not start"; return 1; }
    export DISPLAY=:$(head -n1 "$number")
    # Xvfb tells its number before it takes connections.
    for tries in $(seq 100); do
        xdpyinfo >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "Xvfb on $DISPLAY takes no connection"
    return 1
}

# failure_dir: sets FAILURE_DIR to where a failing test leaves what it saw
# (a screenshot, the window's pixels): ORVELLE_TEST_OUT, which CTest sets to
# the test's own build folder, else a temporary folder of its own. Never the
# folder the test was started from, which may be the source tree.
failure_dir() {
    [ -n "${FAILURE_DIR:-}" ] && return 0
    FAILURE_DIR=${ORVELLE_TEST_OUT:-$(mktemp -d "${TMPDIR:-/tmp}/orvelle-failure.XXXXXX")}
    echo "what the test saw is in $FAILURE_DIR"
}

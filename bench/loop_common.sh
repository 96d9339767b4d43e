# Sourced by the loop scripts in bench/: what each needs before its loop.
#
# loop_begin NAME PROGRAM TOOL...: stops with a message naming NAME when
# PROGRAM is not there or a TOOL is not installed; then makes a private
# folder, $work, removed on every way out after every pid in the array
# `pids` is killed, and keeps the settings there (XDG_CONFIG_HOME), on X11
# at scale 1 whatever the caller's session is.
loop_begin() {
    local name=$1 program=$2 tool
    shift 2
    [ -x "$program" ] || { echo "$name: no program at $program (build the orvelle target)" >&2; exit 1; }
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "$name: $tool is not installed" >&2; exit 1; }
    done
    work=$(mktemp -d)
    pids=()
    trap loop_end EXIT
    trap 'exit 1' INT TERM
    export XDG_CONFIG_HOME="$work/config" NO_AT_BRIDGE=1
    unset WAYLAND_DISPLAY GDK_BACKEND GDK_SCALE
    mkdir -p "$XDG_CONFIG_HOME"
}

loop_end() {
    local pid
    for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}

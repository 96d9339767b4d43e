#!/usr/bin/env bash
# What ORVELLE costs on the desktop: the real binary on a private X server
# (Xvfb), measured from /proc for a while at each window size, shown and
# hidden. Reports CPU use (% of one core, utime + stime), voluntary context
# switches per second (wake-ups), and peak resident memory (VmHWM).
#
# Usage: bench/desktop_bench.sh [path/to/orvelle] [seconds per measurement]
#   ORVELLE_BENCH_WM=1  run under openbox; hidden then means minimized
#                       (without a window manager: unmapped)
# The X server's own work is not counted: only the program's process.
set -euo pipefail

binary=${1:-build/platform/gtk/orvelle}
seconds=${2:-20}
[ -x "$binary" ] || { echo "desktop_bench: no program at $binary (build the orvelle target)" >&2; exit 1; }
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "desktop_bench: $tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# A private display large enough for a 1920 x 1080 window.
exec 3> "$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 2560x1440x24 >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"
export XDG_CONFIG_HOME="$work/config" NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY GDK_BACKEND GDK_SCALE
mkdir -p "$XDG_CONFIG_HOME"

hide=windowunmap
if [ "${ORVELLE_BENCH_WM:-0}" = 1 ]; then
    openbox >/dev/null 2>&1 &
    pids+=($!)
    sleep 1
    hide=windowminimize
fi

ticks_per_second=$(getconf CLK_TCK)

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
switches() { awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$1/status"; }
peak_kb() { awk '/^VmHWM/ {print $2}' "/proc/$1/status"; }

# measure <pid> <label>: one line of figures over $seconds.
measure() {
    local pid=$1 label=$2 t0 t1 s0 s1
    t0=$(cpu_ticks "$pid"); s0=$(switches "$pid")
    sleep "$seconds"
    t1=$(cpu_ticks "$pid"); s1=$(switches "$pid")
    awk -v l="$label" -v dt=$((t1 - t0)) -v ds=$((s1 - s0)) -v hz="$ticks_per_second" \
        -v s="$seconds" -v kb="$(peak_kb "$pid")" \
        'BEGIN { printf "%-22s %7.2f %% cpu  %7.1f wake-ups/s  %6.1f MB peak\n", l, 100 * dt / hz / s, ds / s, kb / 1024 }'
}

run_size() {
    local width=$1 height=$2 pid window
    printf '[Prefs]\nColorID=1\nTop=0\nLeft=0\nSizeY=%d\nSizeX=%d\n' "$height" "$width" \
        > "$XDG_CONFIG_HOME/orvelle.ini"
    "$binary" &
    pid=$!
    pids+=("$pid")
    window=$(xdotool search --sync --onlyvisible --name '^ORVELLE$' | head -n1)
    sleep 2 # start-up is not what is measured
    measure "$pid" "${width}x${height} shown"
    xdotool "$hide" "$window"
    sleep 1
    measure "$pid" "${width}x${height} hidden"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
}

echo "ORVELLE on Xvfb, ${seconds} s per line ($(basename "$binary"), hidden = $hide)"
run_size 400 400
run_size 1920 1080

#!/usr/bin/env bash
# The X server killed under ORVELLE again and again, at moments nobody
# chooses: while it draws, with its popup menu or its information box open.
# Each run must end within 10 s with exit status 1, one line on stderr and a
# whole settings file (all five keys). Not part of the test run (the desktop
# tests kill the server at fixed moments); this looks for the rare moment.
#
# Usage: bench/display_loss_loop.sh [path/to/orvelle] [runs]
set -euo pipefail

binary=${1:-build/app/orvelle}
runs=${2:-40}
# shellcheck source=bench/loop_common.sh
. "$(dirname "$0")/loop_common.sh"
loop_begin display_loss_loop "$binary" Xvfb xdotool

good=0 hung=0 bad=0
for run in $(seq "$runs"); do
    exec 3> "$work/display"
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 >/dev/null 2>&1 &
    server=$!
    exec 3>&-
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
    export DISPLAY=":$(head -n1 "$work/display")"
    rm -f "$XDG_CONFIG_HOME/orvelle.ini"
    "$binary" 2>"$work/stderr" &
    program=$!
    pids=("$server" "$program")
    sleep "0.$((RANDOM % 9 + 3))"
    case $((run % 3)) in
        1) xdotool mousemove 200 200 key i 2>/dev/null || true ;;
        2) xdotool mousemove 200 200 click 3 2>/dev/null || true ;;
    esac
    sleep "0.0$((RANDOM % 10))"
    kill -9 "$server"
    wait "$server" 2>/dev/null || true
    # What the server removes when it ends well: left behind, its socket
    # keeps another server (weston's XWayland) from taking the number.
    rm -f "/tmp/.X11-unix/X${DISPLAY#:}" "/tmp/.X${DISPLAY#:}-lock"
    for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$program" 2>/dev/null; then
        hung=$((hung + 1))
        echo "run $run: still running 10 s after the display went"
        kill -9 "$program"
    fi
    status=0
    wait "$program" 2>/dev/null || status=$?
    lines=$(wc -l <"$work/stderr")
    keys=$(grep -c -E '^(ColorID|Top|Left|SizeX|SizeY)=' "$XDG_CONFIG_HOME/orvelle.ini" 2>/dev/null || true)
    keys=${keys:-0}
    if [ "$status" -eq 1 ] && [ "$lines" -eq 1 ] && [ "$keys" -eq 5 ]; then
        good=$((good + 1))
    elif [ "$status" -ne 137 ]; then
        bad=$((bad + 1))
        echo "run $run: exit status $status, $lines lines on stderr, $keys keys saved"
        cat "$work/stderr"
    fi
done
pids=()
echo "display lost $runs times: $good ended as they should, $hung hung, $bad otherwise"
[ "$good" -eq "$runs" ]

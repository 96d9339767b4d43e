#!/usr/bin/env bash
# ORVELLE ended by two signals in a row, as a logout (SIGTERM, then SIGHUP
# at once), a closed terminal (SIGHUP twice) or Ctrl+C pressed twice ends
# it, with gaps between the two from none to well past the save (about
# 10 ms). Each run must end with exit status 0, nothing on stderr, all five
# keys saved and no temporary file left. Not part of the test run (the
# desktop tests send the second signal again and again until the end);
# this gives the table by gap.
#
# Usage: bench/end_signal_loop.sh [path/to/orvelle] [runs per gap and pair]
set -euo pipefail

binary=${1:-build/app/orvelle}
runs=${2:-10}
# shellcheck source=bench/loop_common.sh
. "$(dirname "$0")/loop_common.sh"
loop_begin end_signal_loop "$binary" Xvfb xdotool

exec 3> "$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 -noreset >/dev/null 2>&1 &
server=$!
pids=("$server")
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"

failed=0
printf '%-9s %-7s %-6s %-7s %-12s %s\n' signals gap whole "killed" "fewest keys" "runs leaving a temporary"
for pair in TERM+HUP INT+INT HUP+HUP; do
    first=${pair%+*} second=${pair#*+}
    for gap in 0 0.001 0.002 0.005 0.010 0.020 0.050; do
        good=0 killed=0 fewest=5 litter=0
        for _ in $(seq "$runs"); do
            rm -rf "$XDG_CONFIG_HOME" && mkdir -p "$XDG_CONFIG_HOME"
            "$binary" 2>"$work/stderr" &
            program=$!
            pids=("$server" "$program")
            xdotool search --sync --onlyvisible --name '^ORVELLE$' >/dev/null
            sleep 0.3
            if [ "$gap" = 0 ]; then
                kill -"$first" "$program"; kill -"$second" "$program"
            else
                kill -"$first" "$program"; sleep "$gap"; kill -"$second" "$program" 2>/dev/null || true
            fi
            status=0
            wait "$program" 2>/dev/null || status=$?
            keys=$(grep -c -E '^(ColorID|Top|Left|SizeX|SizeY)=' "$XDG_CONFIG_HOME/orvelle.ini" 2>/dev/null || true)
            keys=${keys:-0}
            leftovers=$(find "$XDG_CONFIG_HOME" -name '*.tmp' | wc -l)
            [ "$status" -gt 128 ] && killed=$((killed + 1))
            [ "$keys" -lt "$fewest" ] && fewest=$keys
            [ "$leftovers" -eq 0 ] || litter=$((litter + 1))
            if [ "$status" -eq 0 ] && [ "$keys" -eq 5 ] && [ "$leftovers" -eq 0 ] && [ ! -s "$work/stderr" ]; then
                good=$((good + 1))
            fi
        done
        printf '%-9s %-7s %-6s %-7s %-12s %s\n' "$pair" "${gap}s" "$good/$runs" "$killed" "$fewest" "$litter"
        [ "$good" -eq "$runs" ] || failed=1
    done
done
exit "$failed"

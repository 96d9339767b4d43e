#!/usr/bin/env bash
# From Quit to the end of the process after a Copy, with a clipboard manager
# running: the time the program spends handing the frame over, and whether
# the frame can still be pasted once it has gone. On a private X server
# (Xvfb) under openbox, with a home folder of its own.
#
#   bench/quit_store.sh [path/to/orvelle] [manager] [rounds]
#     manager  xfce4-clipman (default), parcellite, or none
#     rounds   how many times (default 3)
# One line a round: the seconds from Alt+q to the end, and whether the image
# pasted afterwards (xclip, image/png) is the one copied, byte for byte.
# Exit codes: 0 done, 1 a round went wrong, 77 a tool is missing.
set -euo pipefail
binary=${1:-build/app/orvelle}
manager=${2:-xfce4-clipman}
rounds=${3:-3}
tools=(Xvfb openbox xdotool xclip xdpyinfo)
[ "$manager" = none ] || tools+=("$manager")
for tool in "${tools[@]}"; do
    command -v "$tool" >/dev/null || { echo "quit_store: $tool not found" >&2; exit 77; }
done
[ -x "$binary" ] || { echo "quit_store: no program at $binary" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/orvelle-quit-store.XXXXXX")
children=()
cleanup() {
    for child in "${children[@]}"; do kill "$child" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work XDG_CONFIG_HOME=$work/config
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
children+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
openbox >/dev/null 2>&1 &
children+=($!)
if [ "$manager" != none ]; then
    "$manager" >/dev/null 2>&1 &
    children+=($!)
fi
sleep 2 # the window manager and the clipboard manager settle

status=0
for round in $(seq "$rounds"); do
    "$binary" >"$work/log" 2>&1 &
    program=$!
    for _ in $(seq 100); do
        xdotool search --name '^ORVELLE$' >/dev/null 2>&1 && break
        sleep 0.1
    done
    sleep 0.5
    xdotool mousemove 200 200 key c
    copied=
    for _ in $(seq 50); do
        xclip -selection clipboard -t image/png -o >"$work/copied.png" 2>/dev/null &&
            [ -s "$work/copied.png" ] && copied=yes && break
        sleep 0.1
    done
    [ -n "$copied" ] || { echo "round $round: Copy put no image on the clipboard"; status=1; }
    start=$(date +%s%N)
    xdotool key alt+q
    wait "$program" || { echo "round $round: the program ended with status $?"; status=1; }
    end=$(date +%s%N)
    pasted="no image"
    for _ in $(seq 30); do
        if xclip -selection clipboard -t image/png -o >"$work/pasted.png" 2>/dev/null &&
            [ -s "$work/pasted.png" ]; then
            cmp -s "$work/copied.png" "$work/pasted.png" && pasted="the frame copied" ||
                pasted="another image"
            break
        fi
        sleep 0.1
    done
    printf 'round %d, %s: Quit to exit %d ms; pasted afterwards: %s\n' "$round" "$manager" \
        $(((end - start) / 1000000)) "$pasted"
    # The next round starts from an empty clipboard's owner change.
    sleep 0.5
done
exit "$status"

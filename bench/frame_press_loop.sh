#!/usr/bin/env bash
# ORVELLE started again and again under openbox, stored at 100,100 and
# 300 x 300, with a press on its bottom-right frame soon after it shows and
# a drag of (50, 30) there, then SIGTERM. Each run must end resized by
# openbox and saved where it is shown. A configure handled while openbox
# was still taking the window over used to make the program believe the
# window was at 0,0 (in about 1 run of 5): the resize never started and
# the save said Left=0 Top=0. Not part of the test run (desktop_wm_takeover
# shows the same deterministically); this counts it under a real openbox.
#
# Usage: bench/frame_press_loop.sh [path/to/orvelle] [runs] [seconds after show]
set -euo pipefail

binary=${1:-build/app/orvelle}
runs=${2:-40}
delay=${3:-0.3}
# shellcheck source=bench/loop_common.sh
. "$(dirname "$0")/loop_common.sh"
loop_begin frame_press_loop "$binary" Xvfb xdotool xwininfo openbox xprop
export HOME="$work" GTK_THEME=Adwaita

exec 3> "$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 -noreset >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"
echo '<?xml version="1.0"?><openbox_config xmlns="http://openbox.org/3.4/rc"><focus><focusNew>yes</focusNew></focus></openbox_config>' >"$work/rc.xml"
openbox --config-file "$work/rc.xml" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
done

# place WINDOW: "x,y widthxheight" as the X server has it.
place() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
        /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x "," y " " w "x" h }'
}

lost=0 unresized=0
for run in $(seq "$runs"); do
    printf '[Prefs]\nColorID=1\nTop=100\nLeft=100\nSizeX=300\nSizeY=300\n' >"$XDG_CONFIG_HOME/orvelle.ini"
    "$binary" 2>"$work/stderr" &
    program=$!
    window=$(xdotool search --sync --onlyvisible --name '^ORVELLE$' | head -n1)
    sleep "$delay"
    xdotool mousemove 398 398 mousedown 1
    for step in 1 2 3 4 5; do
        xdotool mousemove $((398 + 10 * step)) $((398 + 6 * step))
        sleep 0.05
    done
    xdotool mouseup 1
    sleep 0.3
    shown=$(place "$window")
    kill -TERM "$program"
    wait "$program" || true
    saved=$(awk -F= '/^Left/ { l = $2 } /^Top/ { t = $2 } /^SizeX/ { w = $2 } /^SizeY/ { h = $2 }
        END { print l "," t " " w "x" h }' "$XDG_CONFIG_HOME/orvelle.ini")
    [ "$shown" = "100,100 350x330" ] || unresized=$((unresized + 1))
    if [ "$saved" != "$shown" ]; then
        lost=$((lost + 1))
        echo "run $run: shown at $shown, saved as $saved"
    fi
done
echo "pressed on the frame $runs times: $unresized not resized, $lost saved elsewhere than shown"
[ "$lost" -eq 0 ] && [ "$unresized" -eq 0 ]

#!/usr/bin/env bash
# What ORVELLE costs on the desktop, side by side in one run with a previous
# build and with `xclock -update 1` as a fixed yardstick: the real programs,
# one at a time, on a private X server (Xvfb) under openbox, measured from
# /proc.
#
#   bench/desktop_bench.sh [options] [path/to/orvelle]
#     --baseline PATH  a previous build of orvelle, measured in the same rounds
#     --wine PATH      orvelle.exe too, under Wine, at 400x400 (shown only)
#     --rounds N       rounds (default 4): every candidate once a round
#     --seconds S      length of one measurement (default 10)
#     --warmup S       seconds between the window showing and the first
#                      measurement (default 5, and never less)
#     --unseen LIST    the ways orvelle's window is out of sight, each a row
#                      of its own (default "covered minimised workspace"):
#                        covered    an xlogo window over it
#                        minimised  iconified by openbox
#                        workspace  openbox shows another workspace
#                      ("": shown only)
#     --unseen-seconds S  length of one unseen measurement (default: as
#                      --seconds; 60 to see a wake-up a minute)
#     --raw FILE       keep every measurement there too, one line each
#     --scales LIST    the screen scales (GDK_SCALE) to run orvelle at, e.g.
#                      "1 2" (default 1): each of its units once per scale,
#                      at the same client size in the program's pixels (so
#                      S x S times the device pixels), the screen S times
#                      2560x1440 for the largest
#     --smoke          one short round at 400x400, to show the script works
#                      (its figures mean nothing; a test runs it)
#     --profile TOOL   instead of the rounds: the program under test alone
#                      at --size (default 1920x1080), warmed up, shown (or
#                      out of sight with --hidden), then for
#                      --seconds under TOOL, with what a frame costs:
#                        perf       CPU-clock samples of every thread, with
#                                   call graphs, summed by part of the frame
#                        callgrind  instructions by function, under valgrind
#                        strace     system calls of every thread, per frame
#     --size WxH       the client size for --profile
#     --hidden         --profile the program out of sight (the first way of
#                      --unseen)
#   The program defaults to build/platform/gtk/orvelle or build/app/orvelle.
#   Exit codes: 0 done, 1 a measurement failed, 2 bad arguments,
#   77 a tool is missing (the message names its Debian package).
#
# Each round runs every candidate in turn, starting one further along the
# list each round, so that a busy moment of the machine does not always fall
# on the same one. One unit of a round, for orvelle at one client size:
#   start it with SizeX/SizeY of the client size plus the 3-pixel frame on
#   each side (checked against the window X shows), wait until it is viewable,
#   warm up, measure "shown"; then for each way of --unseen: put it out of
#   sight, wait until X reports it so and the program's wake-ups have
#   settled, measure that row, bring it back in sight; quit.
# xclock is started, warmed up and measured the same way, shown only.
#
# Figures, over each measurement:
#   program     CPU time of all the program's threads (schedstat, ns), % of
#               one core; under Wine, of every process Wine runs for it (its
#               server and services too)
#   X server    Xvfb's CPU time, % of one core: the drawing the program asks
#               of it (nothing else uses this server meanwhile)
#   wake-ups/s  context switches, voluntary and involuntary, of all the
#               program's threads (/proc/PID/task/*/status)
#   us/tick     program + X per timer tick: orvelle ticks 10 times a second,
#               xclock once
# The table gives min/median over the rounds. A thread that ends during a
# measurement takes its counts with it; the table says when that happened.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

die() { echo "desktop_bench: $*" >&2; exit 1; }
usage() { awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0" >&2; exit 2; }

binary="" baseline="" wine_exe="" raw_out=""
rounds=4 seconds=10 warmup=5 smoke=0 profile="" size=1920x1080 state=shown
scales=1 unseen="covered minimised workspace" unseen_seconds=
while [ $# -gt 0 ]; do
    case $1 in
        --baseline) baseline=${2:?}; shift 2 ;;
        --wine) wine_exe=${2:?}; shift 2 ;;
        --rounds) rounds=${2:?}; shift 2 ;;
        --seconds) seconds=${2:?}; shift 2 ;;
        --warmup) warmup=${2:?}; shift 2 ;;
        --unseen) unseen=${2?}; shift 2 ;;
        --unseen-seconds) unseen_seconds=${2:?}; shift 2 ;;
        --raw) raw_out=${2:?}; shift 2 ;;
        --scales) scales=${2:?}; shift 2 ;;
        --smoke) smoke=1; shift ;;
        --profile) profile=${2:?}; shift 2 ;;
        --size) size=${2:?}; shift 2 ;;
        --hidden) state=hidden; shift ;;
        -h | --help) usage ;;
        -*) echo "desktop_bench: unknown option $1" >&2; usage ;;
        *) [ -z "$binary" ] || usage; binary=$1; shift ;;
    esac
done
largest_scale=1
for scale in $scales; do
    [[ $scale =~ ^[1-4]$ ]] || { echo "desktop_bench: --scales takes whole scales 1 to 4, not $scale" >&2; exit 2; }
    [ "$scale" -gt "$largest_scale" ] && largest_scale=$scale
done
screen="$((2560 * largest_scale))x$((1440 * largest_scale))"
for number in "$rounds" "$seconds" "$warmup" ${unseen_seconds:+"$unseen_seconds"}; do
    [[ $number =~ ^[1-9][0-9]*$ ]] || { echo "desktop_bench: not a whole number of at least 1: $number" >&2; exit 2; }
done
for way in $unseen; do
    case $way in covered | minimised | workspace) ;; *) echo "desktop_bench: --unseen takes covered, minimised and workspace, not $way" >&2; exit 2 ;; esac
done
[ -n "$unseen" ] || [ "$state" = shown ] || { echo "desktop_bench: --hidden needs a way in --unseen" >&2; exit 2; }
case $profile in "" | perf | callgrind | strace) ;; *) echo "desktop_bench: --profile perf, callgrind or strace, not $profile" >&2; exit 2 ;; esac
[[ $size =~ ^[1-9][0-9]*x[1-9][0-9]*$ ]] || { echo "desktop_bench: --size WIDTHxHEIGHT, not $size" >&2; exit 2; }
if [ "$smoke" = 1 ]; then
    rounds=1 seconds=1 warmup=1 unseen_seconds=1
elif [ "$warmup" -lt 5 ]; then
    echo "desktop_bench: a warm-up of at least 5 s (start-up is not what is measured)" >&2
    exit 2
fi
if [ -z "$binary" ]; then
    for candidate in "$root/build/platform/gtk/orvelle" "$root/build/app/orvelle"; do
        [ -x "$candidate" ] && { binary=$candidate; break; }
    done
    [ -n "$binary" ] || die "no orvelle built in $root/build (build the orvelle target, or give its path)"
fi
for program in "$binary" ${baseline:+"$baseline"}; do
    [ -x "$program" ] && [ -f "$program" ] || die "no program at $program"
done
[ -z "$wine_exe" ] || [ -f "$wine_exe" ] || die "no orvelle.exe at $wine_exe"

[ -n "$unseen_seconds" ] || unseen_seconds=$seconds
tools=(Xvfb xdotool xwininfo xprop openbox xclock python3)
[[ " $unseen " = *" covered "* ]] && tools+=(xlogo)
case $profile in
    perf) tools+=(perf) ;;
    callgrind) tools+=(valgrind callgrind_control callgrind_annotate) ;;
    strace) tools+=(strace) ;;
esac
for tool in "${tools[@]}"; do
    command -v "$tool" >/dev/null && continue
    case $tool in
        Xvfb) package=xvfb ;;
        xwininfo | xprop) package=x11-utils ;;
        xclock | xlogo) package=x11-apps ;;
        perf) package=linux-perf ;;
        callgrind_*) package=valgrind ;;
        *) package=$tool ;;
    esac
    echo "desktop_bench: $tool is not installed (Debian package $package)" >&2
    exit 77
done
wine64="" wineserver=""
if [ -n "$wine_exe" ]; then
    wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
    wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
    [ -x "$wine64" ] && [ -x "$wineserver" ] ||
        { echo "desktop_bench: Wine is not installed (Debian: wine64 wine)" >&2; exit 77; }
fi
[ -r "/proc/$$/task/$$/schedstat" ] ||
    die "this kernel gives no /proc/PID/task/TID/schedstat"

# ---- The private display, and cleaning up on every way out ----

work=$(mktemp -d "${TMPDIR:-/tmp}/desktop_bench.XXXXXX")
children=() # every process started here and not yet waited for
# end_child PID: ends a child and waits for it; its id is then forgotten, so
# that the clean-up can never reach a process that came to have it since.
end_child() {
    local pid=$1 kept=() other
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    for other in "${children[@]}"; do
        [ "$other" = "$pid" ] || kept+=("$other")
    done
    children=("${kept[@]}")
}
cleanup() {
    local status=$? pid
    trap - EXIT INT TERM
    if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
        "$wineserver" -k >/dev/null 2>&1 || true
    fi
    for pid in "${children[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${children[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 "${screen}x24" 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
children+=("$xvfb")
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || die "Xvfb did not start: $(cat "$work/xvfb.log")"
    sleep 0.1
done
[ -s "$work/display" ] || die "Xvfb gave no display number within 10 s"
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY
for _ in $(seq 100); do
    xwininfo -root >/dev/null 2>&1 && break
    sleep 0.1
done
xwininfo -root >/dev/null 2>&1 || die "the display $DISPLAY does not answer"
export XDG_RUNTIME_DIR="$work/runtime" NO_AT_BRIDGE=1 GDK_BACKEND=x11
unset WAYLAND_DISPLAY GDK_SCALE GDK_DPI_SCALE
mkdir -m 700 "$XDG_RUNTIME_DIR"

# A window manager, so that a window can be minimised, or left on another
# workspace, as on a desktop.
openbox --sm-disable >"$work/openbox.log" 2>&1 &
children+=($!)
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' ||
    die "openbox did not start: $(cat "$work/openbox.log")"
xdotool set_num_desktops 2

# ---- Counting ----

# snapshot FILE PID...: "TID NS SWITCHES" for every thread of the processes.
snapshot() {
    local file=$1 pid task ns rest switches
    shift
    : >"$file"
    for pid in "$@"; do
        for task in /proc/"$pid"/task/*; do
            { read -r ns rest <"$task/schedstat" &&
                switches=$(awk '/^(non)?voluntary_ctxt_switches/ { s += $2 } END { print s + 0 }' \
                    "$task/status"); } 2>/dev/null || continue
            echo "${task##*/} $ns $switches" >>"$file"
        done
    done
}

# delta BEFORE AFTER: "NS SWITCHES LOST" between two snapshots; a thread new
# in AFTER counts whole, LOST threads ended in between.
delta() {
    awk 'NR == FNR { ns[$1] = $2; sw[$1] = $3; next }
         { dn += $2 - ($1 in ns ? ns[$1] : 0); ds += $3 - ($1 in sw ? sw[$1] : 0); seen[$1] = 1 }
         END { lost = 0; for (t in ns) if (!(t in seen)) lost++; printf "%d %d %d\n", dn, ds, lost }' \
        "$1" "$2"
}

now_ns() { date +%s%N; }

# The processes that make up the candidate being measured.
program_pids() {
    if [ "$current_kind" != wine ]; then
        echo "$current_pid"
        return
    fi
    # Everything Wine started for it: the descendants of its subreaper.
    cat /proc/[0-9]*/stat 2>/dev/null | awk -v root="$current_pid" '
        { pid = $1; sub(/^.*\) /, ""); parent[pid] = $2 }
        END {
            for (pid in parent) {
                for (p = parent[pid]; p != "" && p != 0 && p != root; p = parent[p]) {}
                if (p == root) print pid
            }
        }'
}

snapshot_program() {
    local pids
    mapfile -t pids < <(program_pids)
    snapshot "$1" "${pids[@]}"
}

# measure ROUND UNIT SCENE SECONDS: one line of figures into $work/raw.
measure() {
    local round=$1 unit=$2 scene=$3 length=$4 t0 t1 program x peak=0
    snapshot_program "$work/p0"
    snapshot "$work/x0" "$xvfb"
    t0=$(now_ns)
    sleep "$length"
    snapshot_program "$work/p1"
    snapshot "$work/x1" "$xvfb"
    t1=$(now_ns)
    kill -0 "$current_pid" 2>/dev/null || die "$unit ended while it was measured ($scene)"
    program=$(delta "$work/p0" "$work/p1")
    x=$(delta "$work/x0" "$work/x1")
    if [ "$current_kind" != wine ]; then
        peak=$(awk '/^VmHWM/ { print $2 }' "/proc/$current_pid/status")
    fi
    # shellcheck disable=SC2086
    set -- $program $x
    # Out of sight, none is what is hoped for.
    [ "$2" -gt 0 ] || [ "$scene" != shown ] ||
        die "$unit woke up no times in $length s ($scene): is it the right process?"
    printf '%s\t%s\t%s\t%d\t%d\t%d\t%d\t%d\t%d\t%d\n' "$round" "$unit" "$scene" $((t1 - t0)) \
        "$1" "$2" "$3" "$4" "$5" "$peak" >>"$work/raw"
}

# ---- The candidates ----

current_kind="" current_pid="" window=""

# wait_for TIMEOUT DESCRIPTION COMMAND...: polls until COMMAND succeeds.
wait_for() {
    local timeout=$1 what=$2 start=$SECONDS
    shift 2
    until "$@"; do
        [ $((SECONDS - start)) -lt "$timeout" ] || die "$what: not within $timeout s"
        kill -0 "$current_pid" 2>/dev/null || die "$what: the program ended"
        sleep 0.1
    done
}

map_state() { xwininfo -id "$1" 2>/dev/null | awk '/Map State:/ { print $3 }'; }
is_viewable() { [ "$(map_state "$1")" = IsViewable ]; }
is_unmapped() { [ "$(map_state "$1")" = IsUnMapped ]; }
find_window() {
    window=$(xdotool search --onlyvisible --name '^ORVELLE$' 2>/dev/null | head -n1 || true)
    [ -n "$window" ]
}

# The window's outer size as X shows it: "WIDTH HEIGHT".
window_size() {
    xwininfo -id "$window" | awk '/^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print w, h }'
}

# start_orvelle PROGRAM WIDTH HEIGHT CONFIG [LAUNCHER...]: the client area
# WIDTH x HEIGHT in the program's pixels, at the screen scale $orvelle_scale
# (X shows S times as many); LAUNCHER (valgrind) runs the program.
orvelle_scale=1
start_orvelle() {
    local program=$1 width=$2 height=$3 config=$4 size s=$orvelle_scale
    shift 4
    mkdir -p "$config"
    printf '[Prefs]\nColorID=102\nTop=0\nLeft=0\nSizeX=%d\nSizeY=%d\n' \
        $((width + 6)) $((height + 6)) >"$config/orvelle.ini"
    XDG_CONFIG_HOME=$config GDK_SCALE=$s "$@" "$program" >>"$work/program.log" 2>&1 &
    current_pid=$!
    current_kind=orvelle
    children+=("$current_pid")
    wait_for 120 "the window of $program" find_window
    wait_for 30 "the window of $program viewable" is_viewable "$window"
    size=$(window_size)
    [ "$size" = "$(((width + 6) * s)) $(((height + 6) * s))" ] ||
        die "$program opened a window of ${size/ /x}, not $(((width + 6) * s))x$(((height + 6) * s)) (client ${width}x${height} at scale $s)"
}

# Ends the candidate, and waits until X has let go of its window, so that
# the next one's window cannot be mistaken for it.
stop_current() {
    local gone=""
    end_child "$current_pid"
    current_pid=""
    for _ in $(seq 100); do
        xwininfo -id "$window" >/dev/null 2>&1 || { gone=1; break; }
        sleep 0.1
    done
    [ -n "$gone" ] || die "the window $window stayed after its program ended"
}

# hide_window WAY: orvelle's window out of sight (see --unseen), until X
# says so; show_window WAY brings it back.
cover_pid=""
hide_window() {
    case $1 in
        minimised)
            xdotool windowminimize "$window"
            wait_for 10 "the window minimised" is_unmapped "$window"
            ;;
        workspace)
            xdotool set_desktop 1
            wait_for 10 "the window left on the other workspace" is_unmapped "$window"
            ;;
        covered)
            local size cover=""
            size=$(window_size)
            # Larger than the window on every side, openbox's title bar included.
            xlogo -geometry "$((${size% *} + 40))x$((${size#* } + 60))+0+0" >/dev/null 2>&1 &
            cover_pid=$!
            children+=("$cover_pid")
            find_cover() {
                cover=$(xdotool search --onlyvisible --class '^xlogo$' 2>/dev/null | head -n1 || true)
                [ -n "$cover" ]
            }
            wait_for 10 "the covering window" find_cover
            xdotool windowraise "$cover"
            wait_for 10 "the covering window viewable" is_viewable "$cover"
            ;;
    esac
}

show_window() {
    case $1 in
        minimised) xdotool windowactivate "$window" 2>/dev/null || true ;;
        workspace) xdotool set_desktop 0 ;;
        covered)
            end_child "$cover_pid"
            cover_pid=""
            ;;
    esac
    wait_for 10 "the window back in sight" is_viewable "$window"
}

# Once X says the window is hidden, the program may take a moment to notice:
# settled when two seconds in a row wake it up about as often.
settle() {
    local unit=$1 previous="" current start=$SECONDS
    sleep 1
    while :; do
        snapshot_program "$work/s0"
        sleep 1
        snapshot_program "$work/s1"
        current=$(delta "$work/s0" "$work/s1" | awk '{ print $2 }')
        if [ -n "$previous" ] && awk -v a="$previous" -v b="$current" \
            'BEGIN { d = a - b; if (d < 0) d = -d; m = a > b ? a : b; exit !(d <= 1 || d <= m / 10) }'; then
            return
        fi
        previous=$current
        if [ $((SECONDS - start)) -ge 15 ]; then
            echo "desktop_bench: $unit: wake-ups still changing 15 s after hiding; measuring anyway" >&2
            return
        fi
    done
}

# run_orvelle ROUND LABEL PROGRAM WIDTH HEIGHT SCALE
run_orvelle() {
    local round=$1 label=$2 program=$3 width=$4 height=$5 scale=$6
    local unit="$label ${width}x${height}"
    [ "$scale" = 1 ] || unit+=" @${scale}x"
    orvelle_scale=$scale
    start_orvelle "$program" "$width" "$height" "$work/config-$label"
    sleep "$warmup"
    measure "$round" "$unit" shown "$seconds"
    local way
    for way in $unseen; do
        hide_window "$way"
        settle "$unit"
        measure "$round" "$unit" "$way" "$unseen_seconds"
        show_window "$way"
    done
    stop_current
}

run_xclock() {
    local round=$1
    xclock -update 1 -geometry 164x164+0+0 >>"$work/program.log" 2>&1 &
    current_pid=$!
    current_kind=xclock
    children+=("$current_pid")
    find_clock() {
        window=$(xdotool search --onlyvisible --class '^xclock$' 2>/dev/null | head -n1 || true)
        [ -n "$window" ]
    }
    wait_for 30 "the xclock window" find_clock
    wait_for 30 "the xclock window viewable" is_viewable "$window"
    sleep "$warmup"
    measure "$round" "xclock -update 1" shown "$seconds"
    stop_current
}

# subreaper COMMAND...: runs COMMAND so that every process it leaves behind
# (Wine's server and services detach themselves) stays a descendant of this
# one, which lives until the last of them ends.
subreaper() {
    python3 -c '
import ctypes, os, sys
ctypes.CDLL(None).prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER
child = os.fork()
if child == 0:
    os.execvp(sys.argv[1], sys.argv[1:])
while True:
    try:
        os.wait()
    except ChildProcessError:
        break
' "$@"
}

# One Wine prefix for the run, made before the first measurement.
wine_ready=0
prepare_wine() {
    export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
    echo "  making a Wine prefix (once)" >&2
    "$wine64" wineboot --init >"$work/wineboot.log" 2>&1 ||
        die "wineboot failed: $(tail -n5 "$work/wineboot.log")"
    # Wine draws the window's frame itself, as Windows does.
    "$wine64" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f \
        >/dev/null 2>&1 || die "cannot set Wine's X11 driver to undecorated windows"
    "$wineserver" -w
    wine_ready=1
}

# orvelle.exe keeps its settings in the user's roaming folder. Windows's own
# sizing frame there is not ours, so the window is given as a 406x406 window.
# Counted: orvelle.exe and every process Wine runs for it, its server too.
run_wine() {
    local round=$1 ini_dir
    [ "$wine_ready" = 1 ] || prepare_wine
    ini_dir=$(find "$WINEPREFIX/drive_c/users" -maxdepth 3 -type d -name Roaming | head -n1)
    [ -n "$ini_dir" ] || die "no roaming folder in the Wine prefix"
    printf '[Prefs]\r\nColorID=102\r\nTop=0\r\nLeft=0\r\nSizeX=406\r\nSizeY=406\r\n' \
        >"$ini_dir/orvelle.ini"
    subreaper "$wine64" "$wine_exe" >>"$work/program.log" 2>&1 &
    current_pid=$!
    current_kind=wine
    children+=("$current_pid")
    wait_for 60 "the window of orvelle.exe" find_window
    wait_for 30 "the window of orvelle.exe viewable" is_viewable "$window"
    sleep "$warmup"
    measure "$round" "orvelle.exe (Wine) 406x406 window" shown "$seconds"
    "$wineserver" -k >/dev/null 2>&1 || true
    stop_current
}

# ---- A profile of one frame ----

# perf_breakdown SCRIPT SECONDS HZ: `perf script` output summed by the part
# of the frame each sample's call stack is in (its innermost named part).
perf_breakdown() {
    python3 - "$1" "$2" "$3" "$current_pid" <<'EOF'
import collections
import sys

path, seconds, hz, pid = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
# From the innermost frame outwards, the first of these names a sample's part.
parts = [
    ("Polygon", "Polygon (DrawFaces's faces)"),
    ("PatBlt", "PatBlt (RenderFrame's clear)"),
    ("BitBlt", "BitBlt (PaintFrame's copy into the window image)"),
    ("cairo_surface_flush", "presenting: the wait until X has read the image before"),
    ("EndPaint", "presenting: cairo and X requests (EndPaint)"),
    ("GtkBackend::PaintImage", "presenting: cairo and X requests (EndPaint)"),
    ("DrawFaces", "DrawFaces itself (sort, shades, brushes)"),
    ("StepSpin", "StepSpin (the scene)"),
    ("RenderFrame", "RenderFrame, PaintFrame: the rest (DCs)"),
    ("PaintFrame", "RenderFrame, PaintFrame: the rest (DCs)"),
    ("MainWndProc", "window procedure, the rest"),
    ("GtkBackend::WaitEvents", "message loop: GLib, X events, the wait"),
    ("GetMessage", "message loop: the core"),
    ("TranslateAccelerator", "message loop: the core"),
    ("TranslateMessage", "message loop: the core"),
    ("DispatchMessage", "message loop: the core"),
    ("WinMain", "message loop: the core"),
]
counts = collections.Counter()
elsewhere = collections.Counter()  # by the innermost three frames
total = 0

def account(tid, stack):
    global total
    if tid is None or not stack:
        return
    total += 1
    if tid != pid:
        counts["other threads"] += 1
        return
    for frame in stack:
        for marker, part in parts:
            if marker in frame:
                counts[part] += 1
                return
    counts["main thread, elsewhere (kernel, libraries)"] += 1
    elsewhere[" < ".join(frame.strip()[:40] for frame in stack[:3])] += 1

# Samples: a line " TID" then a line per frame, innermost first, each
# opening with a tab.
tid, stack = None, []
for line in open(path, errors="replace"):
    if not line.strip():
        account(tid, stack)
        tid, stack = None, []
    elif not line.startswith("\t"):
        account(tid, stack)
        tid, stack = line.split()[0], []
    else:
        fields = line.split(None, 1)
        stack.append(fields[1] if len(fields) > 1 else "")
account(tid, stack)
frames = seconds * 10
print(f"{total} samples at {hz:.0f} Hz over {seconds:.0f} s ({frames:.0f} ticks): "
      f"{total / hz / seconds * 100:.2f} % of one core, {total / hz / frames * 1e6:.0f} us a tick")
for part, n in counts.most_common():
    print(f"  {100 * n / max(total, 1):5.1f} %  {n / hz / frames * 1e6:6.0f} us/tick  {part}")
if elsewhere:
    print("main thread, elsewhere: the commonest innermost frames")
    for where, n in elsewhere.most_common(6):
        print(f"  {100 * n / total:5.1f} %  {where}")
EOF
}

run_profile() {
    local width=${size%x*} height=${size#*x} frames=$((seconds * 10)) hz=4999 out
    orvelle_scale=${scales%% *} # the first of --scales
    if [ "$profile" = callgrind ]; then
        start_orvelle "$binary" "$width" "$height" "$work/config-profile" \
            valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$work/callgrind.out"
    else
        start_orvelle "$binary" "$width" "$height" "$work/config-profile"
    fi
    sleep "$warmup"
    local way=${unseen%% *}
    if [ "$state" = hidden ]; then
        hide_window "$way"
        settle "the program"
    fi
    echo "$profile of $binary at ${width}x${height} (client), $state, ${seconds} s = $frames ticks;" \
        "load average $(cut -d' ' -f1-3 /proc/loadavg)"
    case $profile in
        perf)
            perf record -q -e cpu-clock -F "$hz" --call-graph dwarf -p "$current_pid" \
                -o "$work/perf.data" -- sleep "$seconds" >"$work/perf.log" 2>&1 ||
                die "perf record failed: $(tail -n3 "$work/perf.log")"
            perf script -i "$work/perf.data" -F tid,ip,sym >"$work/perf.txt" 2>/dev/null
            perf_breakdown "$work/perf.txt" "$seconds" "$hz"
            echo
            echo "hottest functions (self):"
            perf report -i "$work/perf.data" --no-children --sort symbol --stdio 2>/dev/null |
                grep -E '^ +[0-9.]+%' | sed -E 's/[[:space:]]+-[[:space:]]+-[[:space:]]*$//' | head -n 25
            ;;
        strace)
            timeout -s INT "$seconds" strace -c -f -p "$current_pid" -o "$work/strace.txt" \
                >/dev/null 2>&1 || true
            awk -v frames="$frames" '
                /^% time/ { printf "%s  per tick (errors)\n", $0; next }
                $4 ~ /^[0-9]+$/ && NF == 6 { printf "%s  %6.2f (%.2f)\n", $0, $4 / frames, $5 / frames; next }
                $4 ~ /^[0-9]+$/ { printf "%s  %6.2f\n", $0, $4 / frames; next }
                { print }' "$work/strace.txt"
            ;;
        callgrind)
            callgrind_control -i on "$current_pid" >/dev/null 2>&1
            sleep "$seconds"
            callgrind_control -i off "$current_pid" >/dev/null 2>&1
            callgrind_control -d "$current_pid" >/dev/null 2>&1
            out=$(ls -t "$work"/callgrind.out* | head -n1)
            echo "instructions (Ir), inclusive, over $frames ticks:"
            callgrind_annotate --inclusive=yes --threshold=100 "$out" 2>/dev/null |
                grep -E 'PROGRAM TOTALS|[^a-z_](PaintFrame|RenderFrame|PatBlt|BitBlt|Polygon|DrawFaces|StepSpin|EndPaint|GetMessage|DispatchMessage)[ (]|GtkBackend::(Present|PresentInPlace|PaintImage|WaitEvents)|g_main_context_dispatch|XShmPutImage|_XReply' |
                head -n 30
            ;;
    esac
    [ "$state" = shown ] || show_window "$way"
    stop_current
}

if [ -n "$profile" ]; then
    run_profile
    exit 0
fi

# ---- The rounds ----

units=()
for scale in $scales; do
    units+=("test 400 400 $scale")
    [ -n "$baseline" ] && units+=("baseline 400 400 $scale")
done
units+=("xclock")
if [ "$smoke" = 0 ]; then
    for scale in $scales; do
        units+=("test 1920 1080 $scale")
        [ -n "$baseline" ] && units+=("baseline 1920 1080 $scale")
    done
fi
[ -n "$wine_exe" ] && units+=("wine")

run_unit() {
    local round=$1 kind width height scale
    read -r kind width height scale <<<"$2"
    case $kind in
        test) run_orvelle "$round" "under-test" "$binary" "$width" "$height" "$scale" ;;
        baseline) run_orvelle "$round" "baseline" "$baseline" "$width" "$height" "$scale" ;;
        xclock) run_xclock "$round" ;;
        wine) run_wine "$round" ;;
    esac
}

: >"$work/raw"
echo "desktop_bench: $rounds round(s) of ${#units[@]} candidates, ${seconds} s a measurement" \
    "after a ${warmup} s warm-up, out of sight: ${unseen:-no}; load before: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
for ((round = 1; round <= rounds; round++)); do
    for ((i = 0; i < ${#units[@]}; i++)); do
        unit=${units[$(((i + round - 1) % ${#units[@]}))]}
        echo "  round $round: $unit" >&2
        run_unit "$round" "$unit"
    done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
[ -z "$raw_out" ] || cp "$work/raw" "$raw_out"

# ---- The table ----

python3 - "$work/raw" "$binary" "${baseline:--}" "$rounds" "$seconds" "$unseen_seconds" "$load_after" "$screen" <<'EOF'
import statistics
import sys

raw, binary, baseline, rounds, seconds, unseen_seconds, load, screen = sys.argv[1:]
rows = {}
lost = 0
for line in open(raw):
    r, unit, scene, ns, pns, psw, plost, xns, _xsw, peak = line.rstrip("\n").split("\t")
    secs = int(ns) / 1e9
    lost += int(plost)
    rows.setdefault((unit, scene), []).append(
        (100 * int(pns) / 1e9 / secs, 100 * int(xns) / 1e9 / secs, int(psw) / secs, int(peak) / 1024))

def ticks(unit):
    return 1 if unit.startswith("xclock") else 10

def order(key):
    unit, scene = key
    kinds = ["under-test", "baseline", "orvelle.exe", "xclock"]
    kind = next(i for i, k in enumerate(kinds + [""]) if unit.startswith(k))
    big = "1920" in unit
    scenes = ["shown", "covered", "minimised", "workspace"]
    return (kind >= 2, scenes.index(scene), big, kind, unit)

def mm(values, fmt):
    return (fmt + "/" + fmt) % (min(values), statistics.median(values))

print(f"under test: {binary}\nbaseline:   {baseline}")
print(f"Xvfb {screen}x24 under openbox; {rounds} round(s), {seconds} s a measurement shown, "
      f"{unseen_seconds} s out of sight (covered by xlogo, minimised, on another workspace), "
      f"interleaved; load average after: {load}")
print("% of one core, min/median over the rounds; wake-ups: context switches of all threads\n")
header = f"{'':40} {'program':>15} {'X server':>15} {'program + X':>15} {'wake-ups/s':>13} {'us/tick':>8} {'peak MB':>7}"
print(header)
medians = {}
for key in sorted(rows, key=order):
    unit, scene = key
    v = rows[key]
    p = [a for a, _, _, _ in v]
    x = [b for _, b, _, _ in v]
    both = [a + b for a, b, _, _ in v]
    w = [c for _, _, c, _ in v]
    peak = max(d for _, _, _, d in v)
    per_tick = statistics.median(both) / 100 / ticks(unit) * 1e6
    medians[key] = (statistics.median(both), statistics.median(x), statistics.median(w), per_tick)
    name = f"{unit} {scene}" if not unit.startswith("xclock") else unit
    tick = f"{per_tick:8.0f}" if scene == "shown" else f"{'-':>8}"
    print(f"{name:40} {mm(p, '%.3f'):>15} {mm(x, '%.3f'):>15} {mm(both, '%.3f'):>15} "
          f"{mm(w, '%.1f' if scene == 'shown' else '%.2f'):>13} {tick} {f'{peak:.1f}' if peak else '-':>7}")

pairs = [(k, ("baseline" + k[0][len("under-test"):], k[1])) for k in rows if k[0].startswith("under-test")]
pairs = [(a, b) for a, b in pairs if b in rows]
if pairs:
    print("\nunder test / baseline, medians:")
    print(f"{'':40} {'program + X':>13} {'X server':>13} {'wake-ups/s':>13}")
    for a, b in sorted(pairs, key=lambda ab: order(ab[0])):
        ra, rb = medians[a], medians[b]
        ratio = lambda i: f"{ra[i] / rb[i]:.2f}x" if rb[i] else "-"
        print(f"{a[0][len('under-test '):] + ' ' + a[1]:40} {ratio(0):>13} {ratio(1):>13} {ratio(2):>13}")
clock = [k for k in rows if k[0].startswith("xclock")]
if clock:
    c = medians[clock[0]][3]
    print("\nper frame against xclock -update 1's (medians of program + X per tick):")
    for key in sorted(rows, key=order):
        if key[1] == "shown" and not key[0].startswith("xclock"):
            print(f"  {key[0]:38} {medians[key][3] / c:.2f}x")
if lost:
    print(f"\n{lost} thread(s) ended during a measurement: their counts are missing")
EOF

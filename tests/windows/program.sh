#!/usr/bin/env bash
# program.sh ORVELLE.exe FRAME_TOOL: the Windows program under Wine on a
# private X display, used as a person would: it opens at the default place in
# Mercury, is dragged by the mouse, resized by its frame, turned to Venus in
# the popup menu and quit with Alt+q; the settings file holds the window's
# rectangle and the scheme, and a second start comes back there in Venus,
# copies the frame to the clipboard, shows the information box (the star
# stands still meanwhile) and quits through the popup menu. A third start,
# from no settings, is dragged and turned to Venus and then ends with the
# session (wineboot --end-session) instead of Quit: the file holds both.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_common.sh"
exe=$1
tool=$2
find_wine
need_commands Xvfb xdpyinfo xdotool xclip import convert
[ -f "$exe" ] || skip "$exe not built (the cross build was skipped or failed)"
make_prefix
start_xvfb 1024x768x24
# There is no window manager on the display: Wine draws the window's frame
# itself, as Windows does, so the sizing frame can be grabbed and the X
# window is the whole window rectangle.
"$WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null
"$WINESERVER" -w
# On Windows the settings live in the user's roaming application data
# folder (a 64-bit program may not write to the Windows directory there).
ini_path() {
    local found
    for found in "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/orvelle.ini; do
        [ -f "$found" ] && { echo "$found"; return; }
    done
    echo "$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/orvelle.ini"
}
ini=$(ini_path)
rm -f "$ini"
PROGRAM_PID=""
WINDOW=""

fail() {
    echo "FAILED: $*"
    failure_dir
    import -window root "$FAILURE_DIR/windows-program-failure.png" 2>/dev/null || true
    exit 1
}

start_program() {
    "$WINE64" "$exe" &
    PROGRAM_PID=$!
    local tries
    WINDOW=""
    for tries in $(seq 300); do
        WINDOW=$(xdotool search --onlyvisible --name '^ORVELLE$' 2>/dev/null | head -n1 || true)
        [ -n "$WINDOW" ] && return 0
        kill -0 "$PROGRAM_PID" 2>/dev/null || fail "orvelle.exe ended before its window showed"
        sleep 0.1
    done
    fail "no window named ORVELLE within 30 s"
}

# The window's outer rectangle as X sees it: LEFT TOP WIDTH HEIGHT.
window_rect() {
    local X Y WIDTH HEIGHT SCREEN WINDOW_ID
    eval "$(xdotool getwindowgeometry --shell "$WINDOW" | sed 's/^WINDOW=/WINDOW_ID=/')"
    echo "$X $Y $WIDTH $HEIGHT"
}

expect_rect() {
    local want=$1 got tries
    for tries in $(seq 50); do
        got=$(window_rect)
        [ "$got" = "$want" ] && return 0
        sleep 0.1
    done
    fail "window at $got (left top width height), expected $want"
}

# The window shows the star in the scheme's shades on black (the client area
# well inside the sizing frame holds nothing else), and its client area is
# exactly one of the frames of a turn as our layer draws them. The first
# frames may still be on their way, so a few tries.
expect_star() {
    local scheme=$1 left top width height tries shades="" match=""
    read -r left top width height <<<"$(window_rect)"
    for tries in $(seq 20); do
        import -window root -crop "${width}x${height}+${left}+${top}" +repage -depth 8 \
            "ppm:$TEST_TMP/window.ppm"
        convert "$TEST_TMP/window.ppm" -shave 12x12 "ppm:$TEST_TMP/inside.ppm"
        if shades=$("$tool" shades "$TEST_TMP/inside.ppm" "$scheme") &&
            match=$("$tool" match "$TEST_TMP/window.ppm" "$scheme"); then
            echo "star in scheme $scheme: $(echo "$shades" | tail -n1); $match"
            return 0
        fi
        sleep 0.25
    done
    echo "$shades"
    echo "$match"
    failure_dir
    cp "$TEST_TMP/window.ppm" "$FAILURE_DIR/windows-program-window.ppm" || true
    fail "the window does not show the star as our layer draws it in scheme $scheme"
}

expect_exit_zero() {
    local status=0 tries
    for tries in $(seq 100); do
        kill -0 "$PROGRAM_PID" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$PROGRAM_PID" 2>/dev/null && fail "orvelle.exe still runs 10 s after it was told to end"
    wait "$PROGRAM_PID" || status=$?
    PROGRAM_PID=""
    [ "$status" -eq 0 ] || fail "orvelle.exe ended with exit code $status"
    echo "orvelle.exe ended with exit code 0"
}

# Wine offers the clipboard's bitmap to X as image/bmp.
expect_clipboard() {
    local scheme=$1 tries match=""
    for tries in $(seq 20); do
        if xclip -selection clipboard -t image/bmp -o >"$TEST_TMP/clip.bmp" 2>/dev/null &&
            convert "$TEST_TMP/clip.bmp" -depth 8 "ppm:$TEST_TMP/clip.ppm" 2>/dev/null &&
            match=$("$tool" match "$TEST_TMP/clip.ppm" "$scheme"); then
            echo "clipboard: ${match#client area }"
            return 0
        fi
        sleep 0.1
    done
    echo "$match"
    fail "the clipboard holds no bitmap of the frame in scheme $scheme"
}

# window_shot FILE: the main window's pixels as a PPM.
window_shot() {
    local left top width height
    read -r left top width height <<<"$(window_rect)"
    import -window root -crop "${width}x${height}+${left}+${top}" +repage -depth 8 "ppm:$1"
}

# The box "ORVELLE Message" shows; the star holds still while it is open
# and moves again once OK closes it.
expect_info_box() {
    local box="" tries
    for tries in $(seq 50); do
        box=$(xdotool search --onlyvisible --name '^ORVELLE Message$' 2>/dev/null | head -n1 || true)
        [ -n "$box" ] && break
        sleep 0.1
    done
    [ -n "$box" ] || fail "no box named ORVELLE Message after i"
    window_shot "$TEST_TMP/still1.ppm"
    sleep 0.5
    window_shot "$TEST_TMP/still2.ppm"
    "$tool" compare "$TEST_TMP/still1.ppm" "$TEST_TMP/still2.ppm" >/dev/null ||
        fail "the star moved while the information box was open"
    xdotool key Return
    for tries in $(seq 50); do
        xdotool search --onlyvisible --name '^ORVELLE Message$' >/dev/null 2>&1 || break
        sleep 0.1
    done
    xdotool search --onlyvisible --name '^ORVELLE Message$' >/dev/null 2>&1 &&
        fail "the information box is still open after Return"
    sleep 0.5
    window_shot "$TEST_TMP/moving.ppm"
    "$tool" compare "$TEST_TMP/still2.ppm" "$TEST_TMP/moving.ppm" >/dev/null &&
        fail "the star stands still after the information box closed"
    echo "information box: the star stood still while it was open"
}

# ini_value KEY: the key's value in section [Prefs] of orvelle.ini.
ini_value() {
    tr -d '\r' <"$ini" | awk -F= -v key="$1" '
        /^\[/ { section = $0; next }
        section == "[Prefs]" && $1 == key { print $2; exit }'
}

expect_ini() {
    local color=$1 left=$2 top=$3 width=$4 height=$5 key want got
    ini=$(ini_path)
    [ -f "$ini" ] || fail "no orvelle.ini in the application data folder ($ini)"
    [ -f "$WINEPREFIX/drive_c/windows/orvelle.ini" ] &&
        fail "orvelle.ini was written to the Windows directory"
    for key in ColorID:$color Left:$left Top:$top SizeX:$width SizeY:$height; do
        want=${key#*:}
        got=$(ini_value "${key%%:*}")
        [ "$got" = "$want" ] || { cat "$ini"; fail "orvelle.ini: ${key%%:*}=$got, expected $want"; }
    done
    echo "orvelle.ini: ColorID=$color Left=$left Top=$top SizeX=$width SizeY=$height"
}

# drag BUTTON_X BUTTON_Y DX DY: press the left button there, move, release.
drag() {
    local x=$1 y=$2 dx=$3 dy=$4 step
    xdotool mousemove "$x" "$y" mousedown 1
    for step in 1 2 3 4; do
        xdotool mousemove "$((x + dx * step / 4))" "$((y + dy * step / 4))"
        sleep 0.05
    done
    xdotool mouseup 1
}

started=$SECONDS
# First start: no settings, so 400 x 400 at the screen's corner, Mercury.
start_program
echo "window up $((SECONDS - started)) s after the start"
expect_rect "0 0 400 400"
expect_star 102
drag 200 200 60 30                 # anywhere in the window moves it
expect_rect "60 30 400 400"
drag $((60 + 398)) $((30 + 398)) -80 -60   # the bottom right corner of the frame
expect_rect "60 30 320 340"
expect_star 102
# The right button's menu, by keyboard: Planet, its submenu, Moon, then four
# down to Venus.
xdotool mousemove 200 150 click 3
sleep 0.5
xdotool key Down Right Down Down Down Down Return
expect_star 105
xdotool windowfocus "$WINDOW"
sleep 0.2
xdotool key --clearmodifiers alt+q
expect_exit_zero
expect_ini 4 60 30 320 340

# Second start: back at the stored place and size, in Venus; Quit from the
# popup menu (Up from no selection picks its last item).
start_program
expect_rect "60 30 320 340"
expect_star 105
# Copy: the clipboard holds exactly a frame of the turn.
xdotool windowfocus "$WINDOW"
sleep 0.2
xdotool key c
expect_clipboard 105
# Info: the box opens and the star stands still until it is closed.
xdotool key i
expect_info_box
xdotool mousemove 200 200 click 3
sleep 0.5
xdotool key Up Return
expect_exit_zero
expect_ini 4 60 30 320 340

# Third start, from no settings: a drag and Venus, then the session ends (a
# log-off, a shutdown). wineboot --end-session sends every top-level window
# WM_QUERYENDSESSION, then WM_ENDSESSION with TRUE, and ends the process
# without WM_DESTROY.
rm -f "$(ini_path)"
start_program
expect_rect "0 0 400 400"
drag 200 200 40 50
expect_rect "40 50 400 400"
xdotool mousemove 200 150 click 3
sleep 0.5
xdotool key Down Right Down Down Down Down Return
expect_star 105
"$WINE64" wineboot --end-session
expect_exit_zero
expect_ini 4 40 50 400 400
echo "program test took $((SECONDS - started)) s after the prefix was ready"

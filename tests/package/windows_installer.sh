#!/usr/bin/env bash
# windows_installer.sh WINDOWS_BUILD_DIR FRAME_TOOL VERSION: the installer
# under Wine, run silently as a script or an administrator would run it:
#  1. a first install: the program, its uninstaller and its Start-menu
#     shortcut in the user's Programs folder, its entry in the installed
#     apps, no sign-in entry; started from the shortcut, it shows the star;
#  2. installed again with /AUTOSTART while it runs with its menu open: the
#     running ORVELLE is closed (and saves its settings), the program
#     replaced, the sign-in entry made; again without a switch: the entry
#     stays; again with /NOAUTOSTART: it goes;
#  3. while ORVELLE hangs (its process stopped), the installer and the
#     uninstaller each give up with status 2 and change nothing;
#  4. the uninstaller, run silently from its own folder (its current
#     folder, as from a command prompt there) while ORVELLE runs with its
#     Planet submenu open, closes it and has removed every file, folder,
#     shortcut and registry entry the installs made by the time it ends with
#     status 0; only the settings file stays (and the uninstaller's own file,
#     moved to the temporary folder, which no program without administrator
#     rights can remove while it runs).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../windows/wine_common.sh"
build_dir=$1
tool=$2
version=$3
setup=$build_dir/packaging/windows/orvelle-$version-setup.exe
exe=$build_dir/packaging/windows/portable/orvelle.exe
find_wine
need_commands Xvfb xdpyinfo xdotool import convert
[ -f "$setup" ] || skip "$setup not built (the Windows packages were skipped or failed)"
make_prefix
# Wine would turn the Start-menu shortcut into a menu entry of this
# machine's own desktop.
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d"
start_xvfb 1024x768x24
"$WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null
"$WINESERVER" -w

user=$(cd "$WINEPREFIX/drive_c/users" && ls | grep -vx Public | head -n1)
home=$WINEPREFIX/drive_c/users/$user
windows_home="C:\\users\\$user"
program_dir=$home/AppData/Local/Programs/ORVELLE
windows_program="$windows_home\\AppData\\Local\\Programs\\ORVELLE\\orvelle.exe"
shortcut="$home/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/ORVELLE.lnk"
windows_shortcut="$windows_home\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\ORVELLE.lnk"
ini=$home/AppData/Roaming/orvelle.ini
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\ORVELLE'
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
PROGRAM_PID=""

fail() {
    echo "FAILED: $*"
    failure_dir
    import -window root "$FAILURE_DIR/windows-installer-failure.png" 2>/dev/null || true
    exit 1
}

# Every file and folder of the drive but the temporary folders, whose
# contents Wine and NSIS come and go in.
snapshot() {
    (cd "$WINEPREFIX/drive_c" && find . -path "./users/$user/Temp" -prune -o \
        -path ./windows/temp -prune -o -print | LC_ALL=C sort)
}

# reg_value KEY NAME: the value's data, empty when there is none.
reg_value() {
    { "$WINE64" reg query "$1" /v "$2" 2>/dev/null || true; } | tr -d '\r' |
        sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}

run_setup() {
    "$WINE64" "$setup" /S "$@" || fail "the installer ended with exit code $? ($*)"
    "$WINESERVER" -w
}

expect_run_key() {
    local want=$1 got
    got=$(reg_value "$run_key" ORVELLE)
    [ "$got" = "$want" ] || fail "the sign-in entry is '$got', expected '$want'"
}

# The window shows the star in Mercury on black, exactly as our layer draws
# one of its frames; the first frames may still be on their way.
expect_star() {
    local window="" left top width height tries X Y WIDTH HEIGHT SCREEN WINDOW
    for tries in $(seq 300); do
        window=$(xdotool search --onlyvisible --name '^ORVELLE$' 2>/dev/null | head -n1 || true)
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || fail "no window named ORVELLE within 30 s"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    for tries in $(seq 20); do
        import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -depth 8 \
            "ppm:$TEST_TMP/window.ppm"
        convert "$TEST_TMP/window.ppm" -shave 12x12 "ppm:$TEST_TMP/inside.ppm"
        if "$tool" shades "$TEST_TMP/inside.ppm" 102 >/dev/null &&
            "$tool" match "$TEST_TMP/window.ppm" 102 >/dev/null; then
            echo "the installed program shows the star"
            return 0
        fi
        sleep 0.25
    done
    fail "the installed program's window does not show the star"
}

# start_program: from the Start-menu shortcut, as a user starts it.
start_program() {
    "$WINE64" start "$windows_shortcut" || fail "the shortcut does not start anything"
    expect_star
}

# The program's Unix process in this prefix (another test may run the same
# Windows path in a prefix of its own).
program_pid() {
    local pid
    for pid in $(pgrep -f 'Programs.ORVELLE.orvelle\.exe' || true); do
        grep -qzx "WINEPREFIX=$WINEPREFIX" "/proc/$pid/environ" 2>/dev/null && echo "$pid"
    done
}

# open_menus N: right-clicks the star and waits for the popup menu (N=1) or
# also opens its Planet submenu (N=2, by its mnemonic).
open_menus() {
    local want=$1 window X Y WIDTH HEIGHT SCREEN WINDOW tries
    window=$(xdotool search --onlyvisible --name '^ORVELLE$' | head -n1)
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3
    [ "$want" -lt 2 ] || { wait_menus 1; xdotool key p; }
    wait_menus "$want"
}

# wait_menus N: until N of the program's menus show (its windows without a name).
wait_menus() {
    local tries shown
    for tries in $(seq 50); do
        shown=$(($(xdotool search --onlyvisible --class '^orvelle\.exe$' 2>/dev/null | wc -l) - 1))
        [ "$shown" -ge "$1" ] && return 0
        sleep 0.1
    done
    fail "$1 menus did not open ($shown shown)"
}

expect_no_program() {
    local tries
    for tries in $(seq 100); do
        xdotool search --name '^ORVELLE$' >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    fail "ORVELLE still runs"
}

started=$SECONDS
before=$(snapshot)

# 1. A first install.
run_setup
cmp -s "$exe" "$program_dir/orvelle.exe" || fail "no orvelle.exe (or another one) in $program_dir"
[ -f "$program_dir/uninstall.exe" ] || fail "no uninstall.exe in $program_dir"
[ -f "$shortcut" ] || fail "no Start-menu shortcut"
for entry in "DisplayName:ORVELLE" "DisplayVersion:$version" \
    "QuietUninstallString:\"$windows_home\\AppData\\Local\\Programs\\ORVELLE\\uninstall.exe\" /S"; do
    got=$(reg_value "$uninstall_key" "${entry%%:*}")
    [ "$got" = "${entry#*:}" ] || fail "installed apps: ${entry%%:*} is '$got', not '${entry#*:}'"
done
expect_run_key ""
echo "installed: the program, its shortcut and its entry in the installed apps; no sign-in entry"
start_program

# 2. Over the running program, its menu open (a loop of its own, which
# must not take the close), with the sign-in entry; then the choice stays,
# and goes when told.
open_menus 1
run_setup /AUTOSTART
expect_no_program
[ -z "$(program_pid)" ] || fail "orvelle.exe still runs, without its window"
[ -f "$ini" ] || fail "the running ORVELLE was not closed as Quit closes it (no settings file)"
expect_run_key "\"$windows_program\""
echo "installed over the running program with its menu open, which was closed; sign-in entry made"
run_setup
expect_run_key "\"$windows_program\""
run_setup /NOAUTOSTART
expect_run_key ""
echo "a new install keeps the sign-in choice; /NOAUTOSTART takes it away"

# 3. A program that does not answer cannot be replaced or removed: both say
# so by their status, and leave everything as it was.
start_program
pid=$(program_pid)
[ -n "$pid" ] || fail "no orvelle.exe process found"
kill -STOP "$pid"
status=0
"$WINE64" "$setup" /S || status=$?
[ "$status" = 2 ] || fail "the installer ended with $status while ORVELLE hung"
status=0
"$WINE64" "$program_dir/uninstall.exe" /S || status=$?
[ "$status" = 2 ] || fail "the uninstaller ended with $status while ORVELLE hung"
kill -CONT "$pid"
expect_star # let go, it runs on
cmp -s "$exe" "$program_dir/orvelle.exe" && [ -f "$program_dir/uninstall.exe" ] && [ -f "$shortcut" ] &&
    [ "$(reg_value "$uninstall_key" DisplayName)" = ORVELLE ] ||
    fail "something was removed although ORVELLE could not be closed"
echo "with ORVELLE hung, the installer and the uninstaller ended with status 2 and changed nothing"

# 4. The uninstaller, while ORVELLE runs with its Planet submenu open.
rm -f "$ini"
open_menus 2
(cd "$program_dir" && "$WINE64" uninstall.exe /S) || fail "the uninstaller ended with exit code $?"
# What it leaves is judged the moment it has ended, before Wine is idle: a
# caller goes on at once.
after=$(snapshot)
"$WINESERVER" -w
expect_no_program
[ -z "$(program_pid)" ] || fail "orvelle.exe still runs, without its window"
[ -f "$ini" ] || fail "the settings file is gone (or the running ORVELLE was not closed)"
[ "$(snapshot)" = "$after" ] || fail "the drive changed after the uninstaller had ended"
added=$(LC_ALL=C comm -13 <(echo "$before") <(echo "$after"))
removed=$(LC_ALL=C comm -23 <(echo "$before") <(echo "$after"))
[ "$added" = "./users/$user/AppData/Roaming/orvelle.ini" ] && [ -z "$removed" ] ||
    fail "the drive after the uninstall differs from before by more than the settings file:
added: $added
removed: $removed"
! "$WINE64" reg query "$uninstall_key" >/dev/null 2>&1 || fail "the installed apps' entry stayed"
expect_run_key ""
"$WINE64" reg export HKCU "$TEST_TMP/user.reg" /y >/dev/null || fail "reg export failed"
! iconv -f UTF-16 -t UTF-8 "$TEST_TMP/user.reg" | grep -qi orvelle ||
    fail "the user's registry still names ORVELLE: $(iconv -f UTF-16 -t UTF-8 "$TEST_TMP/user.reg" | grep -i orvelle)"
echo "uninstalled: every file, shortcut and key gone, the settings file kept"
echo "installer test took $((SECONDS - started)) s after the prefix was ready"

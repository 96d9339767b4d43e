# Sourced by start.sh and test.sh: makes sure the Debian packages a command
# needs are installed. As root it installs what is missing (apt-get update
# first); as another user it prints the one apt-get line to run and stops.

# ensure_packages <package>...
ensure_packages() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "orvelle: missing Debian packages; install them with:" >&2
        echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "orvelle: installing ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# To build the page for a web browser (scripts/web.sh), and to test it in
# headless Chromium, in WebKit (MiniBrowser driven by WebKitWebDriver, under
# Xvfb) and in Firefox (the tests labelled web).
ORVELLE_WEB_PACKAGES=(cmake make python3 emscripten)
ORVELLE_WEB_TEST_PACKAGES=(chromium chromium-driver python3-selenium webkit2gtk-driver
    firefox-esr xvfb xauth)

# Packages to build the program and its desktop backend (python3 draws the
# desktop's icons; libxext-dev presents through X shared memory; gtk-layer-shell,
# wayland-scanner and wayland-protocols give the Wayland path, and a build
# without them is X11 only).
ORVELLE_BUILD_PACKAGES=(build-essential cmake pkg-config libgtk-3-dev libxext-dev
    libgtk-layer-shell-dev libwayland-bin wayland-protocols python3)
# And to build and run every test: the unit and whole-program tests, the
# desktop tests under Xvfb (with openbox as the window manager and
# xfce4-clipman as the clipboard manager in some, other window managers in
# others, cage for a desktop that refuses moves, xhost to let the tests into
# its XWayland, setxkbmap for keyboard
# layouts, XFixes to read the pointer's shape back), the Windows build under
# Wine, the packages and their checkers, the page in a browser, the
# benchmarks (xclock as their yardstick).
ORVELLE_TEST_PACKAGES=(googletest libgtest-dev libgmock-dev libbenchmark-dev
    python3 xvfb xauth xdotool xclip x11-utils x11-xkb-utils x11-apps libxfixes-dev
    imagemagick openbox xfce4-clipman xsettingsd x11-xserver-utils
    i3-wm awesome bspwm xfwm4 fluxbox icewm cage
    g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine64 wine clang-format
    dpkg-dev file lintian desktop-file-utils appstream man-db groff-base nsis zip
    sway grim wtype wl-clipboard weston xwayland libwayland-dev libwayland-bin libxkbcommon-dev
    librust-wayland-protocols-dev kwin-wayland plasma-wayland-protocols dbus-daemon python3-dbus
    "${ORVELLE_WEB_PACKAGES[@]}" "${ORVELLE_WEB_TEST_PACKAGES[@]}")
# (The Wayland tests: headless sway, and weston for a compositor without
# layer-shell; librust-wayland-protocols-dev is only where Debian ships the
# virtual-pointer protocol's XML, from which the tests' pointer is built;
# xkbcommon gives their keyboard its keymap. KWin's cases drive it with its
# own fake-input protocol, from plasma-wayland-protocols, and take its
# screenshots over a session bus of its own (dbus-daemon, python3-dbus).)

# Builds and tests run on every core.
orvelle_jobs() {
    local cores
    cores=$(nproc 2>/dev/null || echo 2)
    echo "$cores"
}

#!/usr/bin/env python3
"""The real ORVELLE binary on a headless Wayland compositor, driven as a user would.

Usage: wayland_test.py <path/to/orvelle> <path/to/vinput> <case>
       wayland_test.py --list  (the cases, one a line)

The native cases start their own headless sway (no XWayland) and read what a
user would see: the screen with grim (the window's rectangle is what is not
the known background colour), the clipboard with wl-paste. The pointer and the keyboard are virtual
ones that last the whole case, as a user's do (vinput, a client of the
virtual-pointer and virtual-keyboard protocols: the headless compositor
has no input device); Alt+q is also typed with wtype, which makes a
keyboard of its own for each run.
The kwin_<case> cases run the same layer-surface cases on KWin's virtual
backend, which offers neither the virtual-pointer protocols nor screencopy:
vinput drives it with KWin's own fake input, and the screen comes from its
ScreenShot2 interface on a session bus of the case's own.
The xwayland case starts weston's headless backend, which offers no
layer-shell, with XWayland. The compositor and every client run as nobody
when the test runs as root (sway refuses root), each run with a runtime
folder of its own. Exits 77 (skipped) when a tool is missing. What the test
runs share is in tests/support/harness.py.
"""

import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import harness  # noqa: E402
from harness import (SKIP, Failure, assert_scheme, check, colours_of, end_on_sigterm,  # noqa: E402
                     outside, png_pixels, run_main, skip_missing, wait_for)

FRAME = 3
OUTPUT = (1280, 800)
OUTPUTS = 1  # side by side; the outputs case has two
SCALE = 1  # of every output; the scaled case's is 2
SCREEN = OUTPUT  # the layout's extent, in device pixels (as grim and vinput count)
# Outputs of their own (name, resolution, position, scale), for a case that
# wants outputs of different scales; none: OUTPUTS of OUTPUT at SCALE.
MIXED_OUTPUTS = None
BACKGROUND = (0x33, 0x66, 0x99)
NOBODY = 65534
# Where Debian's python3-dbus is (for KWin's screenshots), whatever python
# runs the test.
DEBIAN_PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable


def as_user(command):
    """The command as the compositor's user: nobody when we are root."""
    if os.getuid() != 0:
        return command
    return ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"] + command


def clear_dead_x_sockets():
    """Removes the sockets in /tmp/.X11-unix of X servers that are gone.

    weston's XWayland takes the first display number without a lock file,
    and gives up when a socket of that number is left (a server killed
    without its clean-up, which it cannot remove as nobody): the X11 path
    would then have no server. A socket with no lock file beside it that
    takes no connection belongs to no server."""
    folder = "/tmp/.X11-unix"
    try:
        names = os.listdir(folder)
    except FileNotFoundError:
        return
    for name in names:
        number = name[1:]
        if not name.startswith("X") or not number.isdigit():
            continue
        if os.path.exists("/tmp/.X%s-lock" % number):
            continue
        path = os.path.join(folder, name)
        probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            probe.connect(path)
        except ConnectionRefusedError:
            try:
                os.unlink(path)
            except OSError:
                pass
        except OSError:
            pass
        finally:
            probe.close()


class Session(harness.Session):
    """A headless compositor, its runtime folder, and the program's runs."""

    def __init__(self, binary, vinput, compositor):
        harness.Session.__init__(self, binary, "orvelle-wayland-")
        self.vinput_binary = vinput
        self.pointer = None
        self.runtime = os.path.join(self.home, "runtime")
        os.makedirs(self.runtime)
        os.chmod(self.runtime, 0o700)
        if os.getuid() == 0:
            for folder in (self.home, self.runtime, self.config):
                os.chown(folder, NOBODY, NOBODY)
        self.env = {name: os.environ[name] for name in ("PATH", "LANG", "ASAN_OPTIONS",
                                                        "LSAN_OPTIONS", "UBSAN_OPTIONS")
                    if name in os.environ}
        self.env.update(HOME=self.home, XDG_RUNTIME_DIR=self.runtime, XDG_CONFIG_HOME=self.config,
                        NO_AT_BRIDGE="1", GTK_THEME="Adwaita", ORVELLE_VERBOSE="1")
        self.log_path = os.path.join(self.home, "compositor.log")
        self.compositor = compositor
        if compositor == "sway":
            self.start_sway()
        elif compositor == "kwin":
            self.start_kwin()
        else:
            self.start_weston()

    # The compositor

    def start_sway(self):
        config = os.path.join(self.home, "sway.conf")
        with open(config, "w") as out:
            out.write("xwayland disable\n")
            for name, (width, height), (x, y), scale in MIXED_OUTPUTS or []:
                out.write("output %s resolution %dx%d position %d %d scale %d "
                          "bg #%02x%02x%02x solid_color\n"
                          % ((name, width, height, x, y, scale) + BACKGROUND))
            for index in range(0 if MIXED_OUTPUTS else OUTPUTS):
                out.write("output HEADLESS-%d resolution %dx%d position %d 0 scale %d "
                          "bg #%02x%02x%02x solid_color\n"
                          % ((index + 1,) + OUTPUT + (index * OUTPUT[0] // SCALE, SCALE)
                             + BACKGROUND))
            out.write("seat * hide_cursor 100\n")
        env = dict(self.env, WLR_BACKENDS="headless", WLR_RENDERER="pixman",
                   WLR_LIBINPUT_NO_DEVICES="1", WLR_HEADLESS_OUTPUTS=str(OUTPUTS))
        self.spawn(["sway", "-c", config], env)
        socket = wait_for("sway's socket", lambda: self.find_socket("wayland-"))
        self.env["WAYLAND_DISPLAY"] = socket
        self.env["SWAYSOCK"] = wait_for("sway's IPC socket", lambda: self.find_socket("sway-ipc"))
        # The background is drawn by a client of sway's own (swaybg), a
        # moment after the start; until then the output is black.
        corner = (1, 1) if MIXED_OUTPUTS else (SCREEN[0] - 1, SCREEN[1] - 1)
        wait_for("sway's background", lambda: self.pixel(*corner) == BACKGROUND)
        # The pointer before the program: a seat that gains one later tells
        # its clients so, and a press made before a client has taken that
        # in is lost to it.
        self.move(*PARKED)

    def start_weston(self):
        clear_dead_x_sockets()
        self.spawn(["weston", "--backend=headless-backend.so", "--xwayland", "--socket=wayland-w",
                    "--width=%d" % SCREEN[0], "--height=%d" % SCREEN[1]], self.env)
        self.env["WAYLAND_DISPLAY"] = wait_for("weston's socket",
                                               lambda: self.find_socket("wayland-w"))

        def x_display():
            with open(self.log_path) as log:
                for line in log:
                    if "xserver listening on display" in line:
                        return line.split()[-1]
            return None
        # XWayland comes up in a second or two, far longer on a busy machine.
        try:
            self.env["DISPLAY"] = wait_for("XWayland", x_display, timeout=60)
        except Failure as failure:
            with open(self.log_path) as log:
                raise Failure("%s; weston said:\n%s" % (failure, log.read()[-3000:]))

    def start_kwin(self):
        # Debian's binary carries a file capability, which exec cannot grant
        # to nobody: a copy has none. It keeps its name, which KWin's Qt
        # platform plugin goes by.
        folder = os.path.join(self.home, "kwin")
        os.makedirs(folder)
        kwin = os.path.join(folder, "kwin_wayland")
        shutil.copy(shutil.which("kwin_wayland"), kwin)
        # KWin's top-left corner opens its overview, and a pointer that
        # reaches a corner with an action is pushed back a pixel: none here.
        with open(os.path.join(self.config, "kwinrc"), "w") as out:
            out.write("[Effect-overview]\nBorderActivate=9\n\n"
                      "[Windows]\nElectricBorderPushbackPixels=0\n")
        if os.getuid() == 0:
            os.chown(folder, NOBODY, NOBODY)
            os.chown(os.path.join(self.config, "kwinrc"), NOBODY, NOBODY)
        # A session bus of its own, for its screenshots: a child of the test,
        # as KWin is, so that both end with the case (dbus-run-session, ended,
        # leaves both behind).
        bus = os.path.join(self.runtime, "bus")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + bus
        self.spawn(["dbus-daemon", "--session", "--nofork",
                    "--address=" + self.env["DBUS_SESSION_BUS_ADDRESS"]], self.env)
        wait_for("kwin's session bus", lambda: os.path.exists(bus))
        env = dict(self.env, KWIN_WAYLAND_NO_PERMISSION_CHECKS="1",
                   KWIN_SCREENSHOT_NO_PERMISSION_CHECKS="1")
        self.spawn([kwin, "--virtual", "--width", str(SCREEN[0]), "--height", str(SCREEN[1]),
                    "--socket", "wayland-k"], env)
        self.env["WAYLAND_DISPLAY"] = wait_for("kwin's socket",
                                               lambda: self.find_socket("wayland-k"), timeout=60)
        wait_for("kwin's screenshots", lambda: attempt(self.screen), timeout=60, interval=0.3)
        self.move(*PARKED)

    def find_socket(self, prefix):
        for name in os.listdir(self.runtime):
            if name.startswith(prefix) and not name.endswith(".lock"):
                return os.path.join(self.runtime, name) if prefix == "sway-ipc" else name
        return None

    def spawn(self, command, env):
        """A process of the compositor's, its output in compositor.log."""
        return self.start(command, env=env, stdout=open(self.log_path, "a"))

    def close(self):
        if self.pointer:
            self.pointer.stdin.close()
        harness.Session.close(self)

    def command_line(self, command):
        return as_user(command)

    def own(self, path):
        if os.getuid() == 0:
            os.chown(path, NOBODY, NOBODY)

    # Input

    def pointer_command(self, line):
        if not self.pointer:
            self.pointer = self.start(
                [self.vinput_binary, str(SCREEN[0]), str(SCREEN[1])], stdin=subprocess.PIPE,
                stdout=subprocess.PIPE, stderr=None, text=True, bufsize=1)
            check(self.pointer.stdout.readline().strip() == "ready", "vinput did not start")
        self.pointer.stdin.write(line + "\n")
        self.pointer.stdin.flush()
        answer = self.pointer.stdout.readline().strip()
        check(answer == "ok", "vinput: %s: %s" % (line, answer))

    def move(self, x, y):
        self.pointer_command("move %d %d" % (x, y))

    def press(self, button=1):
        self.pointer_command("press %d" % button)

    def release(self, button=1):
        self.pointer_command("release %d" % button)

    def click(self, x, y, button=1):
        self.pointer_command("click %d %d %d" % (x, y, button))

    def drag(self, start, steps):
        """Left button down at start, through each point, up at the last."""
        self.move(*start)
        self.press()
        for point in steps:
            self.move(*point)
            time.sleep(0.02)
        self.release()

    def keys(self, *names):
        """Each key tapped on the virtual keyboard (xkb names: i, Return,
        Down); "Alt_L+q" holds the first while it taps the second."""
        for name in names:
            held = name.split("+")
            for key in held:
                self.pointer_command("keydown %s" % key)
            for key in reversed(held):
                self.pointer_command("keyup %s" % key)

    def type(self, *keys, linger=True):
        """wtype with a pause before the keys: a virtual keyboard's keymap
        must reach the client before the first key, or the key is lost; and
        after them, unless told not to, since a keyboard that goes away at
        once may take its last key along. KWin has no virtual keyboard for
        wtype: there the same keys go through vinput's."""
        if self.compositor == "kwin":
            words = iter(keys)
            for word in words:
                if word in ("-M", "-m"):
                    name = WTYPE_MODIFIERS[next(words)]
                    self.pointer_command("%s %s" % ("keydown" if word == "-M" else "keyup", name))
                else:
                    self.keys(*word)
            return
        self.run(["wtype", "-s", "200"] + list(keys) + (["-s", "200"] if linger else []))

    # The program (launched as the compositor's user; the settings written
    # as that user would have left them)

    def start_program(self):
        self.launch()
        return self.wait_window()

    def wait_window(self, expected=None):
        """The window's rectangle on screen once it shows (and is `expected`)."""
        def shown():
            self.check_running()
            rect = self.window_rect()
            if rect and (expected is None or rect == expected):
                return rect
            return None
        try:
            return wait_for("the window at %s" % (expected,), shown, timeout=10)
        except Failure:
            raise Failure("the window is at %s, not at %s" % (self.window_rect(), expected))

    # What the user sees

    def screen(self):
        if self.compositor == "kwin":
            return self.kwin_screen()
        png = self.run(["grim", "-t", "png", "-"], binary=True)
        return png_pixels(png)

    def kwin_screen(self):
        """The workspace through KWin's ScreenShot2 (KWin draws no cursor
        into it), read by a client of its session bus as its user."""
        raw = self.run([DEBIAN_PYTHON, os.path.abspath(__file__), "kwin-screenshot"], binary=True)
        header, data = raw.split(b"\n", 1)
        width, height, stride = map(int, header.split())
        # Premultiplied ARGB in the machine's order: B, G, R, A on x86.
        rows = (data[y * stride:y * stride + 4 * width] for y in range(height))
        return [list(zip(row[2::4], row[1::4], row[0::4])) for row in rows]

    def pixel(self, x, y):
        if self.compositor == "kwin":
            return self.kwin_screen()[y][x]
        # grim's geometry is in the layout's coordinates: device pixels / SCALE.
        png = self.run(["grim", "-g", "%d,%d 1x1" % (x // SCALE, y // SCALE), "-t", "png", "-"],
                       binary=True)
        image = png_pixels(png)
        return image[0][0]

    def window_rect(self, pixels=None):
        """The bounding box of what is not the background: the window as far
        as it is on the screen."""
        pixels = pixels or self.screen()
        cursor = CURSOR * SCALE
        for y in range(cursor):
            pixels[y][SCREEN[0] - cursor:] = [BACKGROUND] * cursor
        rows = [y for y, row in enumerate(pixels) if any(p != BACKGROUND for p in row)]
        if not rows:
            return None
        columns = [x for x in range(len(pixels[0]))
                   if any(pixels[y][x] != BACKGROUND for y in rows)]
        return (columns[0], rows[0], columns[-1] - columns[0] + 1, rows[-1] - rows[0] + 1)

    def client_pixels(self, rect, pixels=None):
        x, y, width, height = rect
        pixels = pixels or self.screen()
        return [row[x + FRAME:x + width - FRAME] for row in pixels[y + FRAME:y + height - FRAME]]

    def clipboard_image(self):
        png = self.run(["wl-paste", "--no-newline", "--type", "image/png"], binary=True)
        check(png.startswith(b"\x89PNG"), "the clipboard holds no PNG")
        return png_pixels(png)


WINDOW = (0, 0, 400, 400)
WTYPE_MODIFIERS = {"alt": "Alt_L", "ctrl": "Control_L", "shift": "Shift_L"}
# Where the pointer waits between cases: the top-right corner, where sway
# draws what shows of its cursor, which the window's rectangle leaves out.
PARKED = (SCREEN[0] - 1, 0)
CURSOR = 32


def menu_corner(pixels, window=WINDOW):
    """The top-left corner of the menu over the window's client area: of the
    box around its background, which is white, as no scheme's shades are.
    The box, not the first white pixel: the theme rounds the menu's corners
    once it has drawn it a first time."""
    x0, y0, width, height = window
    white = (255, 255, 255)
    left = top = None
    for y in range(max(0, y0 + FRAME), min(SCREEN[1], y0 + height - FRAME)):
        row = pixels[y][max(0, x0 + FRAME):min(SCREEN[0], x0 + width - FRAME)]
        if white in row:
            x = max(0, x0 + FRAME) + row.index(white)
            left = x if left is None else min(left, x)
            top = y if top is None else top
    return (left, top) if top is not None else None


# The cases

def case_first_start(session):
    rect = session.start_program()
    check(rect == WINDOW, "first start at %s" % (rect,))
    check("layer surface" in session.program_output(),
          "not on the Wayland path: %r" % session.program_output())
    assert_scheme(session.client_pixels(rect), "Mercury")


def case_drag(session):
    session.start_program()
    session.drag((200, 200), [(200 + 12 * step, 200 + 7 * step) for step in range(1, 11)])
    session.wait_window((120, 70, 400, 400))
    # And back beyond the output's edge: the window follows even there.
    session.drag((320, 270), [(320 - 40 * step, 270 - 30 * step) for step in range(1, 6)])
    session.wait_window((0, 0, 320, 320))  # at -80, -80: what is on the output
    # A flick of two motions, then a slow walk of small steps: each ends
    # exactly where the pointer let go.
    session.drag((100, 100), [(300, 250), (500, 400)])
    session.wait_window((320, 220, 400, 400))
    session.drag((500, 400), [(500 - 3 * step, 400 - 2 * step) for step in range(1, 31)])
    session.wait_window((230, 160, 400, 400))
    # The menu opens at the cursor with the window partly off the output.
    session.drag((500, 500), [(400, 400), (200, 200), (0, 0)])
    session.wait_window((0, 0, 130, 60))  # at -270, -340
    corner = open_menu(session, 50, 30, (-270, -340, 400, 400))
    check(abs(corner[0] - 50) <= 1 and abs(corner[1] - 30) <= 1,
          "the menu's top-left corner at %s, not at the cursor" % (corner,))


def case_resize(session):
    session.start_program()
    session.drag((398, 398), [(398 + 10 * step, 398 + 6 * step) for step in range(1, 6)])
    rect = session.wait_window((0, 0, 450, 430))
    assert_scheme(session.client_pixels(rect), "Mercury")
    # The program heard of it: the frame it copies has the new client size.
    session.click(200, 200)
    session.type("c")
    copied = wait_for("a copy", session.clipboard_image)
    check((len(copied[0]), len(copied)) == (450 - 2 * FRAME, 430 - 2 * FRAME),
          "the frame is %d x %d after the resize" % (len(copied[0]), len(copied)))


# Resizes by the left and top edges and the top-left corner, each a row of
# (edges, step in px, steps): each press comes where the last resize left
# the pointer, on the edge that moved there under it, with no motion between.
EDGE_STEPS = [("left", 30, 1), ("left", 10, 4), ("left", 25, 2),
              ("top", 30, 1), ("top", 10, 4), ("top", 25, 2),
              ("left+top", 30, 1), ("left+top", 10, 4), ("left+top", 25, 2)]


def case_edges(session):
    """Each edge resize ends exactly where the pointer let go: one that
    moves the window's left or top edge changes its place and its size at
    once, and the compositor reports the release at the place before or
    after the move. Then a right-click with no motion since the last
    resize opens the menu at the cursor."""
    session.write_settings("[Prefs]\nColorID=1\nTop=300\nLeft=400\nSizeY=280\nSizeX=320\n")
    rect = session.start_program()
    check(rect == (400, 300, 320, 280), "started at %s" % (rect,))
    for edges, step, count in EDGE_STEPS:
        x, y, width, height = rect
        dx = step if "left" in edges else 0
        dy = step if "top" in edges else 0
        start = (x + 1 if dx else x + width // 2, y + 1 if dy else y + height // 2)
        session.drag(start, [(start[0] - dx * k, start[1] - dy * k) for k in range(1, count + 1)])
        moved = (dx * count, dy * count)
        expected = (x - moved[0], y - moved[1], width + moved[0], height + moved[1])
        try:
            rect = session.wait_window(expected)
        except Failure as failure:
            raise Failure("%s edge, %d x %d px: %s" % (edges, count, step, failure))
    # A drag, and the menu at the cursor with no motion after it.
    x, y, width, height = rect
    session.drag((x + 100, y + 100), [(x + 100 + 12 * k, y + 100 + 7 * k) for k in range(1, 6)])
    rect = session.wait_window((x + 60, y + 35, width, height))
    session.press(3)
    session.release(3)
    corner = wait_for("the menu", lambda: menu_corner(session.screen(), rect))
    cursor = (x + 160, y + 135)
    check(abs(corner[0] - cursor[0]) <= 1 and abs(corner[1] - cursor[1]) <= 1,
          "the menu's top-left corner at %s, the cursor at %s" % (corner, cursor))


# Adwaita's menu at this font: items 26 px apart from 17 px below the menu's
# corner, Planet first, its submenu beside the menu from 159 px right.
ITEM = 26
PLANET = (50, 17)
SUBMENU = 159
MARS = 2  # Moon, Mercury, Mars
# The box of a checked check item: a run of Adwaita's dark text colour as
# wide as no letter of the menu's font makes it.
CHECK_COLOUR = (0x2E, 0x34, 0x36)


def check_mark(pixels):
    """The centre row of the check box shown in a menu, or None."""
    for y, row in enumerate(pixels):
        run = 0
        for p in row:
            run = run + 1 if p == CHECK_COLOUR else 0
            if run >= 10:
                return y + 7  # the box is 16 px high, this is its top edge
    return None


def open_menu(session, x, y, window=WINDOW):
    session.click(x, y, button=3)
    return wait_for("the menu", lambda: menu_corner(session.screen(), window))


def open_planets(session, corner):
    """Planet clicked: its submenu shows the check of the scheme in use."""
    session.click(corner[0] + PLANET[0], corner[1] + PLANET[1])
    return wait_for("the Planet submenu", lambda: check_mark(session.screen()))


def case_menu(session):
    session.start_program()
    corner = open_menu(session, 150, 120)
    # The theme draws the menu's white from one pixel outside its corner.
    check(abs(corner[0] - 150) <= 1 and abs(corner[1] - 120) <= 1,
          "the menu's top-left corner at %s, not at the cursor" % (corner,))
    # A click beside it closes it, choosing nothing, and moves nothing.
    session.click(40, 370)
    wait_for("the menu to close", lambda: not menu_corner(session.screen()))
    check(session.window_rect() == WINDOW, "the click moved the window")
    assert_scheme(session.client_pixels(WINDOW), "Mercury")
    # Mars with the pointer: the star turns red, and the check moves to it.
    corner = open_menu(session, 150, 120)
    mars_row = corner[1] + PLANET[1] + MARS * ITEM
    check(abs(open_planets(session, corner) - (mars_row - ITEM)) <= 2,
          "Mercury, the first scheme, is not the one checked")
    session.click(corner[0] + SUBMENU + 45, mars_row)
    session.move(*PARKED)
    wait_for("the menu to close", lambda: not menu_corner(session.screen()))
    wait_for("the star in Mars shades",
             lambda: attempt(assert_scheme, session.client_pixels(WINDOW), "Mars"))
    corner = open_menu(session, 150, 120)
    row = open_planets(session, corner)
    check(abs(row - mars_row) <= 2, "the check is at y %d, Mars at %d" % (row, mars_row))
    session.keys("Escape", "Escape")
    wait_for("the menu to close", lambda: not menu_corner(session.screen()))
    assert_scheme(session.client_pixels(WINDOW), "Mars")


def attempt(assertion, *args):
    """True once the assertion holds: for wait_for."""
    try:
        assertion(*args)
        return True
    except Failure:
        return False


def case_copy(session):
    session.start_program()
    session.click(200, 200)  # the keyboard comes with a click
    for attempt in range(20):
        # wl-copy stays behind to serve the text: nothing to wait for.
        subprocess.run(as_user(["wl-copy", "not yet"]), env=session.env, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        session.type("c", linger=False)  # the frame on screen changes within 100 ms
        wait_for("image/png on the clipboard",
                 lambda: "image/png" in session.run(["wl-paste", "--list-types"]))
        # Hold the program still, so the screen shows the frame just copied
        # unless a tick came between (then try again).
        session.program.send_signal(signal.SIGSTOP)
        screen = session.client_pixels(WINDOW)
        session.program.send_signal(signal.SIGCONT)
        copied = session.clipboard_image()
        check((len(copied[0]), len(copied)) == (400 - 2 * FRAME, 400 - 2 * FRAME),
              "copied %d x %d" % (len(copied[0]), len(copied)))
        if copied == screen:
            return
    raise Failure("the copied image never equalled the window's client pixels")


def ppm_of(pixels):
    return (b"P6\n%d %d\n255\n" % (len(pixels[0]), len(pixels))
            + bytes(c for row in pixels for p in row for c in p))


def frame_matches(session, pixels, scale=None):
    """The frame tool's verdict on the window's or the client area's pixels:
    exactly one frame of a turn as the layer draws them at `scale` (SCALE)."""
    scale = scale or SCALE
    tool = os.environ.get("ORVELLE_FRAME_TOOL")
    check(tool, "ORVELLE_FRAME_TOOL is not set")
    with tempfile.NamedTemporaryFile(suffix=".ppm") as file:
        file.write(ppm_of(pixels))
        file.flush()
        result = subprocess.run([tool, "match", file.name, "102", str(scale)],
                                capture_output=True, timeout=60)
    return result.returncode == 0, result.stdout.decode().strip()


def case_scaled(session):
    """On an output of scale 2 the window keeps its size in the program's
    pixels, 400 x 400, and shows it in the output's: 800 x 800 of them, the
    frame's rings two each, the star drawn at that resolution (exactly the
    layer's frame at scale 2, not an enlarged one); Copy gives those pixels."""
    s = SCALE
    rect = session.start_program()
    check(rect == (0, 0, 400 * s, 400 * s), "first start at %s on an output of scale %d" % (rect, s))
    session.click(200 * s, 200 * s)  # the keyboard comes with a click
    for attempt in range(20):
        # Held still, so that the screenshot holds one frame whole.
        session.program.send_signal(signal.SIGSTOP)
        pixels = session.screen()
        session.program.send_signal(signal.SIGCONT)
        window = [row[:400 * s] for row in pixels[:400 * s]]
        matched, verdict = frame_matches(session, window)
        if matched:
            break
    check(matched, "the window shows no frame drawn at scale %d: %s" % (s, verdict))
    rings = [window[y][200 * s] for y in range(3 * s)]
    check(rings == [(0xDF,) * 3] * s + [(0xFF,) * 3] * s + [(0xC0,) * 3] * s,
          "the frame's top rings are not %d pixels each: %s" % (s, rings))
    # Something else there first, so that wl-paste has a selection to list.
    subprocess.run(as_user(["wl-copy", "not yet"]), env=session.env, timeout=30,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    session.type("c", linger=False)
    wait_for("image/png on the clipboard",
             lambda: "image/png" in session.run(["wl-paste", "--list-types"]))
    copied = session.clipboard_image()
    check((len(copied[0]), len(copied)) == (394 * s, 394 * s),
          "copied %d x %d" % (len(copied[0]), len(copied)))
    matched, verdict = frame_matches(session, copied)
    check(matched, "the copied image is no frame drawn at scale %d: %s" % (s, verdict))


def case_scale_follows(session):
    """Two outputs, of scale 1 and 2: the window on the second is drawn at
    its scale, 800 x 800 of its pixels; dragged onto the first, it is drawn
    at that one's, 400 x 400, each time exactly the layer's frame at that
    scale. The pointer and the places are in the layout's coordinates."""
    session.write_settings("[Prefs]\nColorID=1\nTop=50\nLeft=1380\nSizeY=400\nSizeX=400\n")
    session.launch()

    def window_on(output, scale, expected):
        """The window's pixels on one output, once it shows there at
        `expected` (x, y, width, height in that output's pixels) showing
        one whole frame (the program held still for the screenshot)."""
        verdict = ["nothing shown"]

        def shown():
            session.program.send_signal(signal.SIGSTOP)
            png = session.run(["grim", "-o", output, "-t", "png", "-"], binary=True)
            session.program.send_signal(signal.SIGCONT)
            pixels = png_pixels(png)
            cursor = CURSOR * 2
            for y in range(cursor):  # where the parked pointer may be drawn
                pixels[y][len(pixels[0]) - cursor:] = [BACKGROUND] * cursor
            rows = [y for y, row in enumerate(pixels) if any(p != BACKGROUND for p in row)]
            if not rows:
                return None
            columns = [x for x in range(len(pixels[0]))
                       if any(pixels[y][x] != BACKGROUND for y in rows)]
            rect = (columns[0], rows[0], columns[-1] - columns[0] + 1, rows[-1] - rows[0] + 1)
            if rect != expected:
                verdict[0] = "the window at %s" % (rect,)
                return None
            x, y, width, height = rect
            matched, verdict[0] = frame_matches(
                session, [row[x:x + width] for row in pixels[y:y + height]], scale)
            return matched
        if not wait_for_quietly(shown):
            raise Failure("on %s (scale %d), not %s: %s" % (output, scale, expected, verdict[0]))

    window_on("HEADLESS-2", 2, (200, 100, 800, 800))
    session.drag((1580, 250), [(1580 - 60 * step, 250) for step in range(1, 11)])
    window_on("HEADLESS-1", 1, (780, 50, 400, 400))
    session.click(980, 250)
    session.type("-M", "alt", "q", "-m", "alt")
    check(session.quit_program() == 0, "Alt+q did not quit")
    settings = session.read_settings()
    check((settings["Left"], settings["Top"]) == (780, 50), "orvelle.ini holds %s" % settings)


def wait_for_quietly(condition, timeout=10):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return False


def box_rect(pixels):
    """Where the information box is: its background, Adwaita's window colour."""
    found = [(x, y) for y, row in enumerate(pixels) for x, p in enumerate(row)
             if p == (246, 245, 244)]
    if not found:
        return None
    xs, ys = [x for x, _ in found], [y for _, y in found]
    return (min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)


def case_info(session):
    # Wider than the box, so that the star shows beside it.
    session.write_settings("[Prefs]\nColorID=1\nTop=0\nLeft=0\nSizeY=500\nSizeX=700\n")
    window = session.start_program()
    session.click(350, 250)  # the keyboard comes with a click
    session.type("i")
    box = wait_for("the information box", lambda: box_rect(session.screen()))
    first = session.client_pixels(window)
    time.sleep(0.5)
    second = session.client_pixels(window)
    # What the box leaves visible of the star must not change.
    covered = (box[0] - FRAME, box[1] - FRAME, box[2], box[3])
    check(len(colours_of([outside(first, covered)])) > 1, "the box hides the whole star")
    check(outside(first, covered) == outside(second, covered),
          "the star moved while the information box was open")
    # Return closes it, and the star spins again.
    session.keys("Return")
    wait_for("the box to close", lambda: not box_rect(session.screen()))
    wait_for("the star to move", lambda: session.client_pixels(window) != second)
    # Again, closed by a click on OK (its bottom-right corner).
    session.keys("i")
    box = wait_for("the information box", lambda: box_rect(session.screen()))
    session.click(box[0] + box[2] - 40, box[1] + box[3] - 18)
    wait_for("the box to close", lambda: not box_rect(session.screen()))


def case_quit_and_restore(session):
    session.start_program()
    session.drag((100, 100), [(150, 130), (160, 140)])
    session.wait_window((60, 40, 400, 400))
    session.drag((457, 437), [(467, 443), (477, 449)])  # the bottom-right corner
    session.wait_window((60, 40, 420, 412))
    # Mars with the keys: Planet by its mnemonic, two down from Moon.
    open_menu(session, 200, 200, (60, 40, 420, 412))
    session.keys("p", "Down", "Down", "Return")
    session.move(*PARKED)
    wait_for("the star in Mars shades", lambda: attempt(
        assert_scheme, session.client_pixels((60, 40, 420, 412)), "Mars"))
    session.type("-M", "alt", "q", "-m", "alt")
    code = session.quit_program()
    check(code == 0, "exit code %d after Alt+q" % code)
    settings = session.read_settings()
    expected = {"ColorID": 2, "Left": 60, "Top": 40, "SizeX": 420, "SizeY": 412}
    check(settings == expected, "orvelle.ini holds %s" % settings)
    session.start_program()
    rect = session.wait_window((60, 40, 420, 412))
    assert_scheme(session.client_pixels(rect), "Mars")


def frame_surfaces(log):
    """The program's layer surface and the sub-surface its frames go to,
    from its WAYLAND_DEBUG log."""
    layer = re.search(r"get_layer_surface\(new id \S+, (wl_surface@\d+)", log)
    if not layer:
        return []
    subs = re.findall(r"get_subsurface\(new id \S+, (wl_surface@\d+), %s\)" % layer.group(1), log)
    return [layer.group(1)] + subs


def frames_drawn(session):
    """How many frames the program has handed the compositor (buffers
    attached to its surfaces)."""
    log = session.program_output()
    return sum(len(re.findall(re.escape(surface) + r"\.attach\(", log))
               for surface in frame_surfaces(log))


def wake_ups(session):
    """How often the program's main thread has gone to sleep and woken."""
    with open("/proc/%d/status" % session.program.pid) as status:
        return sum(int(line.split()[1]) for line in status
                   if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")))


def asleep(session):
    """The program's main thread wakes at most twice in two seconds (ticking,
    ten times a second)."""
    before = wake_ups(session)
    time.sleep(2)
    return wake_ups(session) - before <= 2


def case_frames(session):
    """Frames in a few buffers of its own, damaged only where the star
    changed; covered by a fullscreen window, none at all, and the program
    sleeps; uncovered, the star spins again."""
    session.env["WAYLAND_DEBUG"] = "1"
    session.start_program()
    del session.env["WAYLAND_DEBUG"]
    start = frames_drawn(session)
    wait_for("frames drawn", lambda: frames_drawn(session) > start + 20)
    log = session.program_output()
    surfaces = frame_surfaces(log)
    check(len(surfaces) == 2, "no sub-surface for the frames: %s" % surfaces)
    # Pools are made for buffers of ours and for GDK's own few paints (the
    # first frame, the cursor): not one a frame.
    pools = len(re.findall(r"wl_shm@\d+\.create_pool\(", log))
    check(pools <= 8, "%d shared-memory pools for %d frames" % (pools, frames_drawn(session)))
    damage = [tuple(map(int, d)) for d in re.findall(
        re.escape(surfaces[1]) + r"\.damage\((\d+), (\d+), (\d+), (\d+)\)", log)]
    partial = [d for d in damage[1:] if d[2] * d[3] < 400 * 400 * 3 // 4]
    check(len(partial) >= len(damage) // 2,
          "frames damage most of the window: %s" % damage[:5])
    frame = session.pixel(1, 1)
    session.spawn(["weston-fullscreen"], session.env)

    def covered():
        # Asked again until it takes: a window that is not mapped yet, or
        # has not answered sway's configure, stays as it is.
        if session.pixel(1, 1) != frame:
            return True
        subprocess.run(as_user(["swaymsg", "fullscreen", "enable"]), env=session.env,
                       capture_output=True)
        return False
    wait_for("a fullscreen window over the program", covered, interval=0.3)
    still = {"count": -1, "since": 0.0}

    def drawing_stopped():
        count = frames_drawn(session)
        if count != still["count"]:
            still.update(count=count, since=time.time())
        return time.time() - still["since"] >= 1.5
    wait_for("no frame drawn for 1.5 s while covered", drawing_stopped, timeout=15)
    wait_for("the program asleep while covered", lambda: asleep(session), timeout=20)
    session.children[-1].terminate()
    hidden = frames_drawn(session)
    wait_for("frames drawn again", lambda: frames_drawn(session) > hidden + 3)
    rect = session.wait_window(WINDOW)
    assert_scheme(session.client_pixels(rect), "Mercury")


def case_compositor_killed(session):
    """The compositor gone: the settings saved, one line, status 1."""
    session.start_program()
    session.drag((100, 100), [(150, 130), (160, 140)])
    session.wait_window((60, 40, 400, 400))
    session.children[0].kill()  # sway
    code = session.quit_program()
    check(code == 1, "exit code %d after the compositor went away" % code)
    lines = [line for line in session.program_output().splitlines()
             if "layer surface of its own" not in line]  # ORVELLE_VERBOSE's
    check(len(lines) == 1 and lines[0].startswith("orvelle: lost the connection to the display"),
          "stderr: %r" % lines)
    settings = session.read_settings()
    check((settings["Left"], settings["Top"]) == (60, 40), "orvelle.ini holds %s" % settings)


def case_end_signals(session):
    """A logout's SIGTERM and, right behind it, SIGHUP (sent again every
    millisecond while the program ends, so that one comes during the save):
    the settings saved whole, status 0, nothing said."""
    session.start_program()
    session.drag((100, 100), [(150, 130), (160, 140)])
    session.wait_window((60, 40, 400, 400))
    session.program.send_signal(signal.SIGTERM)
    start = time.time()
    while session.program.poll() is None and time.time() < start + 1:
        session.program.send_signal(signal.SIGHUP)
        time.sleep(0.001)
    code = session.quit_program()
    lines = [line for line in session.program_output().splitlines()
             if "layer surface of its own" not in line]  # ORVELLE_VERBOSE's
    check(code == 0 and not lines, "exit code %d, stderr %r" % (code, lines))
    check(os.path.exists(session.settings_path()), "no orvelle.ini")
    settings = session.read_settings()
    check(settings == {"ColorID": 1, "Left": 60, "Top": 40, "SizeX": 400, "SizeY": 400},
          "orvelle.ini holds %s" % settings)


def case_placement(session):
    # Stored on a larger set of outputs: on none of these.
    session.write_settings("[Prefs]\nColorID=1\nTop=3000\nLeft=5000\nSizeY=300\nSizeX=300\n")
    rect = session.start_program()
    check(rect == (SCREEN[0] - 300, SCREEN[1] - 300, 300, 300),
          "a place on no output shown at %s" % (rect,))


def case_outputs(session):
    """Two outputs side by side: a place on the second is kept; a drag
    carries the window over the edge between them, and where it ends it is
    shown on the output it is mostly on (a layer surface is on one output:
    what lies beyond it is not shown until then)."""
    session.write_settings("[Prefs]\nColorID=1\nTop=100\nLeft=1500\nSizeY=400\nSizeX=400\n")
    rect = session.start_program()
    check(rect == (1500, 100, 400, 400), "a place on the second output shown at %s" % (rect,))

    def shown_at(expected):
        # sway 1.7 leaves what a moved layer surface covered on an output
        # other than the first unrepainted; a new background repaints it.
        for attempt in range(3):
            session.run(["swaymsg", "output", "*", "bg", "#%02x%02x%02x" % BACKGROUND,
                         "solid_color"])
            try:
                # A look is a screenshot, which on a busy machine takes seconds.
                wait_for("the window at %s" % (expected,),
                         lambda: session.window_rect() == expected, timeout=10)
                return
            except Failure:
                pass
        raise Failure("the window is at %s, not at %s" % (session.window_rect(), expected))

    # 220 px of it stay on the second output, 180 go onto the first.
    session.drag((1700, 300), [(1700 - 40 * step, 300) for step in range(1, 11)])
    shown_at((1280, 100, 220, 400))
    # Mostly on the first: shown there, what is left on the second cut off.
    session.drag((1400, 300), [(1400 - 40 * step, 300) for step in range(1, 6)])
    shown_at((900, 100, 380, 400))
    pixels = session.screen()
    assert_scheme([row[900 + FRAME:OUTPUT[0]] for row in pixels[100 + FRAME:500 - FRAME]],
                  "Mercury")
    session.click(1000, 300)
    session.type("-M", "alt", "q", "-m", "alt")
    check(session.quit_program() == 0, "Alt+q did not quit")
    settings = session.read_settings()
    check((settings["Left"], settings["Top"]) == (900, 100), "orvelle.ini holds %s" % settings)


def case_xwayland(session):
    """No layer-shell (weston): the X11 path, through XWayland."""
    session.launch()

    def mapped():
        session.check_running()
        found = subprocess.run(as_user(["xdotool", "search", "--onlyvisible", "--name",
                                        "^ORVELLE$"]), env=session.env, capture_output=True)
        return found.stdout.decode().split()
    window = wait_for("the window on XWayland", mapped)[0]
    check("through XWayland" in session.program_output(),
          "not on the XWayland path: %r" % session.program_output())
    geometry = session.run(["xdotool", "getwindowgeometry", "--shell", window])
    values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
    check((int(values["WIDTH"]), int(values["HEIGHT"])) == (400, 400),
          "the window is %sx%s" % (values["WIDTH"], values["HEIGHT"]))


CASES = {
    "edges": case_edges,
    "first_start": case_first_start,
    "drag": case_drag,
    "resize": case_resize,
    "menu": case_menu,
    "copy": case_copy,
    "info": case_info,
    "quit_and_restore": case_quit_and_restore,
    "frames": case_frames,
    "compositor_killed": case_compositor_killed,
    "end_signals": case_end_signals,
    "placement": case_placement,
    "outputs": case_outputs,
    "xwayland": case_xwayland,
    "scaled": case_scaled,
    "scale_follows": case_scale_follows,
}


def kwin_screenshot():
    """Writes KWin's workspace to stdout: "width height stride", a newline,
    then its raw pixels as CaptureWorkspace gives them."""
    import dbus
    kwin = dbus.SessionBus().get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2")
    shots = dbus.Interface(kwin, "org.kde.KWin.ScreenShot2")
    read_end, write_end = os.pipe()
    try:
        info = shots.CaptureWorkspace({"native-resolution": True}, dbus.types.UnixFd(write_end))
    finally:
        os.close(write_end)
    chunks = []
    while True:
        chunk = os.read(read_end, 1 << 20)
        if not chunk:
            break
        chunks.append(chunk)
    sys.stdout.buffer.write(b"%d %d %d\n" % (info["width"], info["height"], info["stride"]))
    sys.stdout.buffer.write(b"".join(chunks))
    return 0


# The layer-surface cases that run on KWin too, as kwin_<case>.
KWIN_CASES = ["first_start", "drag", "resize", "menu", "quit_and_restore", "edges"]
CASES.update({"kwin_" + name: CASES[name] for name in KWIN_CASES})


def main():
    if sys.argv[1:] == ["kwin-screenshot"]:
        return kwin_screenshot()
    if len(sys.argv) != 4 or sys.argv[3] not in CASES:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    binary, vinput, case = (os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]),
                              sys.argv[3])
    compositor = "weston" if case == "xwayland" else "kwin" if case.startswith("kwin_") else "sway"
    global OUTPUT, OUTPUTS, SCALE, SCREEN, PARKED, MIXED_OUTPUTS, BACKGROUND
    if compositor == "kwin":
        BACKGROUND = (0, 0, 0)  # KWin's own, with no desktop shell drawing one
    if case == "scale_follows":
        # The second output is 800 x 500 in the layout: 1600 x 1000 at scale 2.
        MIXED_OUTPUTS = [("HEADLESS-1", (1280, 800), (0, 0), 1),
                         ("HEADLESS-2", (1600, 1000), (1280, 0), 2)]
        OUTPUTS = 2
        SCREEN = (2080, 800)
        PARKED = (SCREEN[0] - 1, 0)
    if case == "scaled":
        OUTPUT = SCREEN = (1600, 1000)
        SCALE = 2
        PARKED = (SCREEN[0] - 1, 0)
    if case == "outputs":
        OUTPUTS = 2
        SCREEN = (OUTPUT[0] * OUTPUTS, OUTPUT[1])
        PARKED = (SCREEN[0] - 1, 0)
    tools = [compositor, "grim", "wtype", "wl-copy", "wl-paste", "convert"]
    if case == "xwayland":
        tools = ["weston", "Xwayland", "xdotool"]
    if compositor == "kwin":
        tools = ["kwin_wayland", "dbus-daemon"]
        if subprocess.run([DEBIAN_PYTHON, "-c", "import dbus"], capture_output=True).returncode:
            tools.append("python3-dbus")
    if case == "frames":
        tools.append("weston-fullscreen")
    if os.getuid() == 0:
        tools.append("setpriv")
    if skip_missing(tools):
        return SKIP
    end_on_sigterm()
    with Session(binary, vinput, compositor) as session:
        CASES[case](session)
    return 0


if __name__ == "__main__":
    run_main(main, CASES)

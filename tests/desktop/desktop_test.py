#!/usr/bin/env python3
"""The real ORVELLE binary on a private X server, driven as a user would.

Usage: desktop_test.py <path/to/orvelle> <case>
       desktop_test.py --list  (the cases ctest runs, one a line)

Each case starts its own Xvfb (and, for the *_wm cases, openbox), points the
settings folder (XDG_CONFIG_HOME) at a temporary directory, runs the program,
drives it with xdotool and reads what a user would see: window geometry with
xdotool, pixels with ImageMagick's import, the clipboard with xclip. Exits 77
(skipped) when the X tools are missing (or, for the cases that need one,
the clipboard manager xfce4-clipman). With ORVELLE_SCREENSHOT_DIR set, the
cases that show something save it there (window.png, menu.png, info.png).
Only the standard library is used; what the test runs share is in
tests/support/harness.py.
"""

import fcntl
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import (SCALED_SCREEN, SCREEN, SKIP, WINDOW_MANAGERS,  # noqa: E402
                     Failure, Skip, XSession, assert_scheme, check, colours_of, display_answers,
                     end_on_sigterm, open_xlib, outside, parse_ppm, png_pixels, run_main,
                     skip_missing, wait_until)

NOBODY = 65534  # the user a compositor runs as when the tests run as root
FRAME = 3  # the sizing frame the layer draws around the client area


def selection_owned(display, selection):
    """Whether some client owns the X selection."""
    xlib = open_xlib()
    connection = xlib.XOpenDisplay(display.encode())
    check(connection, "cannot open the display %s" % display)
    owner = xlib.XGetSelectionOwner(connection, xlib.XInternAtom(connection, selection, 0))
    xlib.XCloseDisplay(connection)
    return owner != 0


def input_grabbed(display):
    """Whether another client holds both the pointer and the keyboard, as a
    popup menu does once it takes input (it shows its window first, then
    grabs: a click or a key between goes elsewhere). Asked without taking a
    grab: a grab asked for a time still to come is refused as such (2,
    GrabInvalidTime) unless the device is grabbed already (1, AlreadyGrabbed),
    which the X server tells first."""
    xlib = open_xlib()
    connection = xlib.XOpenDisplay(display.encode())
    check(connection, "cannot open the display %s" % display)
    root = xlib.XDefaultRootWindow(connection)
    later = 0x40000000  # 12 days after the server started, in its milliseconds
    pointer = xlib.XGrabPointer(connection, root, 0, 0, 1, 1, 0, 0, later)
    keyboard = xlib.XGrabKeyboard(connection, root, 0, 1, 1, later)
    xlib.XCloseDisplay(connection)
    check(pointer in (1, 2) and keyboard in (1, 2),
          "unexpected grab answers %d, %d" % (pointer, keyboard))
    return pointer == 1 and keyboard == 1


# Wayland compositors whose XWayland the program is run on (start_kiosk).
KIOSKS = ("cage", "sway")


class Desktop(XSession):
    """A private X server, maybe a window manager, and the program's runs."""

    def __init__(self, binary, window_manager=False, scale=1, kiosk=False):
        XSession.__init__(self, binary, SCREEN if scale == 1 else SCALED_SCREEN)
        self.kiosk = kiosk
        # On a scaled screen X counts device pixels, `scale` per pixel of the
        # program's each way, and so do the geometry, screenshots and
        # xdotool's pointer here.
        self.scale = scale
        self.frame = FRAME * scale
        if scale != 1:
            self.env["GDK_SCALE"] = str(scale)
        try:
            if kiosk:
                self.start_kiosk()
            else:
                self.start_server()
            if window_manager:
                self.start_window_manager(window_manager)
        except BaseException:
            self.close()  # what did start goes with the failure
            raise

    def start_kiosk(self):
        """A Wayland compositor, headless, whose XWayland shows the window as
        it decides and moves or resizes none on request: cage (a kiosk: every
        window maximised; it offers no layer-shell, so the program takes the
        X11 path itself), or sway, which tiles X11 windows (the program told
        to take the X11 path, GDK_BACKEND=x11). It runs as nobody when we are
        root (a compositor refuses root), with a runtime folder of that
        user's, and runs a shell that says which X display XWayland has."""
        runtime = os.path.join(self.home, "runtime")
        os.makedirs(runtime)
        os.chmod(runtime, 0o700)
        os.chmod(self.home, 0o755)
        told = os.path.join(runtime, "display")
        tell = 'echo "$DISPLAY" > %s.new && mv %s.new %s' % (told, told, told)
        if self.kiosk == "cage":
            command = ["cage", "--", "sh", "-c", tell + " && exec sleep 3600"]
        else:
            config = os.path.join(self.home, "sway.conf")
            with open(config, "w") as out:
                out.write("xwayland force\noutput HEADLESS-1 resolution 1280x800\n"
                          "exec sh -c '%s'\n" % tell)
            command = ["sway", "-c", config]
            self.env["GDK_BACKEND"] = "x11"
        if os.getuid() == 0:
            # The end signal for the test's death is cleared when the user
            # changes: setpriv sets it again.
            os.chown(runtime, NOBODY, NOBODY)
            command = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY,
                       "--clear-groups", "--pdeathsig", "TERM"] + command
        self.env.update(XDG_RUNTIME_DIR=runtime, WLR_BACKENDS="headless", WLR_RENDERER="pixman",
                        WLR_LIBINPUT_NO_DEVICES="1")
        self.env.pop("DISPLAY", None)
        # The compositor is the server here: kill_server ends it.
        self.server = self.start(command, stdout=self.wm_log())

        def display():
            try:
                with open(told) as source:
                    return source.read().strip()
            except FileNotFoundError:
                return None
        # XWayland comes up in a second or two, far longer on a busy machine.
        self.env["DISPLAY"] = wait_until(display, "%s's XWayland did not start" % self.kiosk, 60)
        self.env["WAYLAND_DISPLAY"] = wait_until(
            lambda: [n for n in os.listdir(runtime) if n.startswith("wayland-")
                     and not n.endswith(".lock")], "%s made no Wayland socket" % self.kiosk)[0]
        if os.getuid() == 0:
            # XWayland takes connections of its own user only; the tests' X
            # clients are root's.
            wait_until(lambda: subprocess.run(
                command[:4] + ["xhost", "+si:localuser:root"], env=self.env,
                capture_output=True, timeout=30).returncode == 0,
                "XWayland on %s takes no connection" % self.env["DISPLAY"])
        wait_until(lambda: display_answers(self.env["DISPLAY"]),
                   "XWayland on %s takes no connection" % self.env["DISPLAY"])
        self.screen = tuple(int(v) for v in self.run(["xdotool", "getdisplaygeometry"]).split())


    def start_clipboard_manager(self):
        """xfce4-clipman, which keeps the clipboard's formats when their owner quits."""
        self.start(["xfce4-clipman"], stderr=subprocess.DEVNULL)
        wait_until(lambda: selection_owned(self.env["DISPLAY"], b"CLIPBOARD_MANAGER"),
                   "xfce4-clipman took no CLIPBOARD_MANAGER selection")

    def start_keeping_manager(self, arguments, said):
        """keeping_manager, a clipboard manager of the tests' own (XFixes),
        with its arguments; what it says goes to `said`."""
        tool = os.environ.get("ORVELLE_KEEPING_MANAGER")
        if not tool:
            raise Skip("keeping_manager (XFixes) was not built")
        self.start([tool] + arguments, stdout=said)
        wait_until(lambda: selection_owned(self.env["DISPLAY"], b"CLIPBOARD_MANAGER"),
                   "keeping_manager took no CLIPBOARD_MANAGER selection")

    # The program

    def start_program(self):
        self.launch()
        self.window = self.find_window("^ORVELLE$")
        wait_until(self.star_drawn, "the window shows no star")
        return self.window

    def star_drawn(self):
        """Something is drawn in the part of the client area on the screen."""
        x, y, width, height = self.geometry()
        left, top = max(x + self.frame, 0), max(y + self.frame, 0)
        right = min(x + width - self.frame, self.screen[0])
        bottom = min(y + height - self.frame, self.screen[1])
        if right <= left or bottom <= top:
            return False
        pixels = self.screenshot(left, top, right - left, bottom - top)
        return any(p != (0, 0, 0) for row in pixels for p in row)

    def geometry(self, window=None):
        return XSession.geometry(self, window or self.window)

    def wait_geometry(self, expected, timeout=3):
        """The window's geometry: `expected` once it is, else what it is at the timeout."""
        if wait_until(lambda: self.geometry() == expected, timeout=timeout):
            return expected
        return self.geometry()


    # What the user sees

    def screenshot(self, x, y, width, height):
        """Part of the screen as rows of (r, g, b) tuples (of the program's
        window in a kiosk, whose rootless XWayland has no root to read)."""
        source = "root"
        if self.kiosk:
            source = self.window
            left, top = self.geometry()[:2]
            x, y = x - left, y - top
        return XSession.screenshot(self, x, y, width, height, source)

    def save_screenshot(self, name, x, y, width, height):
        folder = os.environ.get("ORVELLE_SCREENSHOT_DIR")
        if folder:
            self.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (width, height, x, y),
                      "+repage", os.path.join(os.path.abspath(folder), name)])

    def client_pixels(self, geometry=None):
        """What the window shows inside its sizing frame."""
        x, y, width, height = geometry or self.geometry()
        f = self.frame
        return self.screenshot(x + f, y + f, width - 2 * f, height - 2 * f)


def menu_open(desktop):
    """The popup menu is shown and takes the pointer and the keys."""
    return other_windows(desktop) and input_grabbed(desktop.env["DISPLAY"])


def open_menu(desktop, x, y):
    desktop.xdotool("mousemove", x, y)
    desktop.xdotool("click", 3)
    wait_until(lambda: menu_open(desktop), "the popup menu did not open")


def open_planets(desktop):
    """In the open popup menu: Planet, by its mnemonic; its submenu opens."""
    desktop.xdotool("key", "p")
    wait_until(lambda: len(other_windows(desktop)) >= 2, "the Planet submenu did not open")


def choose_planet(desktop, steps_down, scheme):
    """In the open popup menu: Planet, then the item steps_down below Moon,
    which is `scheme`; returns once the star shows in its colours."""
    open_planets(desktop)
    for _ in range(steps_down):
        desktop.xdotool("key", "Down")
    desktop.xdotool("key", "Return")
    wait_until(lambda: not other_windows(desktop), "the popup menu did not close")
    wait_until(lambda: star_shown(desktop, scheme), "the star is not drawn in %s" % scheme)


# The cases

def case_no_display(binary):
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND"):
        env.pop(name, None)
    result = subprocess.run([binary], env=env, capture_output=True, timeout=30)
    check(result.returncode != 0, "exit code 0 without a display")
    lines = result.stderr.decode().strip().splitlines()
    check(len(lines) == 1 and "no display" in lines[0], "unclear message: %r" % lines)


def case_first_start(desktop):
    desktop.start_program()
    check(desktop.geometry() == (0, 0, 400, 400), "first start at %s" % (desktop.geometry(),))
    icon = desktop.run(["xprop", "-id", desktop.window, "_NET_WM_ICON"])
    check("32 x 32" in icon, "the window has no 32 x 32 icon: %s" % icon[:80])
    assert_scheme(desktop.client_pixels(), "Mercury")
    desktop.save_screenshot("window.png", 0, 0, 400, 400)


def case_drag(desktop):
    desktop.start_program()
    desktop.xdotool("mousemove", 200, 200)
    desktop.xdotool("mousedown", 1)
    for step in range(1, 11):
        desktop.xdotool("mousemove", 200 + 12 * step, 200 + 7 * step)
        time.sleep(0.02)
    desktop.xdotool("mouseup", 1)
    now = desktop.wait_geometry((120, 70, 400, 400))
    check(now == (120, 70, 400, 400), "dragged by (120, 70), now at %s" % (now,))
    # And back beyond the screen's edge: the window follows even there.
    desktop.xdotool("mousedown", 1)
    for step in range(1, 6):
        desktop.xdotool("mousemove", 320 - 40 * step, 270 - 30 * step)
        time.sleep(0.02)
    desktop.xdotool("mouseup", 1)
    now = desktop.wait_geometry((-80, -80, 400, 400))
    check(now == (-80, -80, 400, 400), "dragged to (-80, -80), now at %s" % (now,))


def case_resize(desktop):
    desktop.start_program()
    desktop.xdotool("mousemove", 398, 398)  # the bottom-right corner of the frame
    desktop.xdotool("mousedown", 1)
    for step in range(1, 6):
        desktop.xdotool("mousemove", 398 + 10 * step, 398 + 6 * step)
        time.sleep(0.03)
    desktop.xdotool("mouseup", 1)
    now = desktop.wait_geometry((0, 0, 450, 430))
    check(now == (0, 0, 450, 430), "resized to 450 x 430, now %s" % (now,))
    wait_until(lambda: star_shown(desktop, "Mercury"), "no star after the resize")
    assert_scheme(desktop.client_pixels(), "Mercury")
    # The program heard of it (WM_SIZE): its frame, as Copy shows, is the
    # new client area.
    copied = copy_at(desktop, 200, 200)
    check((len(copied[0]), len(copied)) == (450 - 2 * FRAME, 430 - 2 * FRAME),
          "the frame is %d x %d after the resize" % (len(copied[0]), len(copied)))


def frame_matches(desktop, ppm, scale):
    """The frame tool's verdict on an image (PPM bytes) of the window or of
    its client area: exactly one of the frames of a turn as the layer draws
    them at `scale`, device pixel for device pixel."""
    tool = os.environ.get("ORVELLE_FRAME_TOOL")
    if not tool:
        raise Skip("ORVELLE_FRAME_TOOL is not set")
    with tempfile.NamedTemporaryFile(suffix=".ppm", dir=desktop.home) as file:
        file.write(ppm)
        file.flush()
        result = subprocess.run([tool, "match", file.name, "102", str(scale)],
                                capture_output=True, timeout=60)
    return result.returncode == 0, result.stdout.decode().strip()


def wait_for_frame(desktop, width, height, scale):
    """Waits until the window (its top-left corner at the screen's) shows
    exactly one of the layer's frames at `scale`, the program held still for
    each screenshot so that it holds one frame whole. A try costs the frame
    tool's drawing of up to a turn of frames: slow in a sanitizer build, so
    the wait is long."""
    verdict = ["no screenshot taken"]

    def matches():
        desktop.program.send_signal(signal.SIGSTOP)
        try:
            shot = desktop.run(["import", "-window", "root", "-crop",
                                "%dx%d+0+0" % (width, height), "+repage", "-depth", "8",
                                "ppm:-"], binary=True)
        finally:
            desktop.program.send_signal(signal.SIGCONT)
        matched, verdict[0] = frame_matches(desktop, shot, scale)
        return matched
    check(wait_until(matches, timeout=60),
          "the window shows no frame drawn at scale %d: %s" % (scale, verdict[0]))


def drag(desktop, start, end, steps=5):
    desktop.xdotool("mousemove", *start)
    desktop.xdotool("mousedown", 1)
    for step in range(1, steps + 1):
        desktop.xdotool("mousemove", start[0] + (end[0] - start[0]) * step // steps,
                        start[1] + (end[1] - start[1]) * step // steps)
        time.sleep(0.02)
    desktop.xdotool("mouseup", 1)


def case_scaled(desktop):
    """On a screen of scale S (GDK_SCALE) the program keeps its own pixels
    and the screen shows them at S times the device pixels: the window opens
    400 S wide, its frame's rings are S device pixels each, and the star is
    drawn at device resolution (exactly the layer's frame drawn at S, not an
    enlarged one). A drag by the program's (100, 50) moves it (100 S, 50 S);
    a press on the frame's innermost device pixel resizes, one further in
    drags (a pointer position is the program's pixel under it). Copy gives
    the device pixels, the settings the program's pixels, and a restart at
    another scale opens the same window in the program's pixels."""
    s = desktop.scale
    desktop.start_program()
    check(desktop.geometry() == (0, 0, 400 * s, 400 * s),
          "first start at %s, not 400 x 400 times %d" % (desktop.geometry(), s))
    column = desktop.screenshot(200 * s, 0, 1, 400 * s)
    rings = [row[0] for row in column]
    want_top = [(0xDF,) * 3] * s + [(0xFF,) * 3] * s + [(0xC0,) * 3] * s
    want_bottom = [(0x40,) * 3] * s + [(0x80,) * 3] * s + [(0xC0,) * 3] * s
    check(rings[:3 * s] == want_top and rings[::-1][:3 * s] == want_bottom,
          "the frame's rings are not %d device pixels each: %s ... %s"
          % (s, rings[:3 * s], rings[-3 * s:]))
    assert_scheme(desktop.client_pixels(), "Mercury")

    wait_for_frame(desktop, 400 * s, 400 * s, s)

    drag(desktop, (200 * s, 200 * s), (300 * s, 250 * s))
    now = desktop.wait_geometry((100 * s, 50 * s, 400 * s, 400 * s))
    check(now == (100 * s, 50 * s, 400 * s, 400 * s),
          "dragged by (100, 50) times %d, now at %s" % (s, now))
    # The left frame's innermost device pixel is the frame's: it resizes.
    left = 100 * s + 3 * s - 1
    drag(desktop, (left, 250 * s), (left + 20 * s, 250 * s))
    now = desktop.wait_geometry((120 * s, 50 * s, 380 * s, 400 * s))
    check(now == (120 * s, 50 * s, 380 * s, 400 * s),
          "the frame's last device pixel did not resize: %s" % (now,))
    # The next one in is the client area's: it drags.
    left = 120 * s + 3 * s
    drag(desktop, (left, 250 * s), (left + 10 * s, 250 * s))
    now = desktop.wait_geometry((130 * s, 50 * s, 380 * s, 400 * s))
    check(now == (130 * s, 50 * s, 380 * s, 400 * s),
          "the client area's first device pixel did not drag: %s" % (now,))
    # The bottom-right corner, to 300 x 350.
    corner = (130 * s + 380 * s - 1, 50 * s + 400 * s - 1)
    drag(desktop, corner, (corner[0] - 80 * s, corner[1] - 50 * s))
    now = desktop.wait_geometry((130 * s, 50 * s, 300 * s, 350 * s))
    check(now == (130 * s, 50 * s, 300 * s, 350 * s), "resized to 300 x 350, now %s" % (now,))

    desktop.xdotool("mousemove", 200 * s, 200 * s)
    desktop.xdotool("key", "c")
    wait_until(lambda: "image/png" in clipboard_targets(desktop),
               "Copy put no image/png on the clipboard")
    png = desktop.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-o"], binary=True)
    with tempfile.NamedTemporaryFile(suffix=".png", dir=desktop.home) as file:
        file.write(png)
        file.flush()
        ppm = desktop.run(["convert", file.name, "-depth", "8", "ppm:-"], binary=True)
    copied = parse_ppm(ppm)
    check((len(copied[0]), len(copied)) == (294 * s, 344 * s),
          "the copied frame is %d x %d, not 294 x 344 times %d" % (len(copied[0]), len(copied), s))
    matched, verdict = frame_matches(desktop, ppm, s)
    check(matched, "the copied frame is no frame drawn at scale %d: %s" % (s, verdict))

    desktop.xdotool("key", "alt+q")
    check(desktop.quit_program() == 0, "Quit did not end the program cleanly")
    stored = desktop.read_settings()
    check((stored["Left"], stored["Top"], stored["SizeX"], stored["SizeY"]) == (130, 50, 300, 350),
          "stored %s, not the program's pixels" % stored)

    other = 1 if s != 1 else 2
    desktop.env["GDK_SCALE"] = str(other)
    desktop.scale, desktop.frame = other, FRAME * other
    desktop.start_program()
    now = desktop.wait_geometry((130 * other, 50 * other, 300 * other, 350 * other))
    check(now == (130 * other, 50 * other, 300 * other, 350 * other),
          "restarted at scale %d at %s" % (other, now))
    desktop.xdotool("mousemove", 200 * other, 200 * other)
    desktop.xdotool("key", "alt+q")
    check(desktop.quit_program() == 0, "Quit did not end the restarted program cleanly")


def case_scale_follows(desktop):
    """The desktop's scale (XSETTINGS' Gdk/WindowScalingFactor, as a
    settings daemon sets it) changes from 1 to 2 while ORVELLE runs: the
    window keeps its size in the program's pixels, so X shows it twice as
    large, and the star is drawn anew at the new scale, exactly the layer's
    frame at 2; Copy gives those pixels."""
    config = os.path.join(desktop.home, "xsettingsd.conf")

    def set_scale(scale):
        with open(config, "w") as out:
            out.write("Gdk/WindowScalingFactor %d\n" % scale)
    set_scale(1)
    daemon = desktop.start(["xsettingsd", "-c", config], stderr=subprocess.DEVNULL)
    wait_until(lambda: selection_owned(desktop.env["DISPLAY"], b"_XSETTINGS_S0"),
               "xsettingsd took no _XSETTINGS_S0 selection")
    desktop.start_program()
    check(desktop.geometry() == (0, 0, 400, 400), "started at %s" % (desktop.geometry(),))
    set_scale(2)
    daemon.send_signal(signal.SIGHUP)  # it reads its file again and tells the clients
    now = desktop.wait_geometry((0, 0, 800, 800), timeout=10)
    check(now == (0, 0, 800, 800), "at scale 2 the window is %s" % (now,))

    wait_for_frame(desktop, 800, 800, 2)
    copied = copy_at(desktop, 400, 400)
    check((len(copied[0]), len(copied)) == (788, 788),
          "copied %d x %d at scale 2" % (len(copied[0]), len(copied)))


def case_menu(desktop):
    desktop.start_program()
    open_menu(desktop, 150, 120)
    menus = desktop.run(["xdotool", "search", "--onlyvisible", "--class", "orvelle"]).split()
    check(len(menus) >= 2, "no popup menu window appeared")
    menu = [w for w in menus if w != desktop.window][0]
    x, y, _, _ = desktop.geometry(menu)
    check((x, y) == (150, 120), "menu's top-left corner at %s, not at the cursor" % ((x, y),))
    open_planets(desktop)
    desktop.save_screenshot("menu.png", 0, 0, 560, 420)
    desktop.xdotool("key", "Escape")
    desktop.xdotool("key", "Escape")
    wait_until(lambda: not other_windows(desktop), "Escape did not close the menu")
    # Escape chose nothing: still Mercury.
    assert_scheme(desktop.client_pixels(), "Mercury")
    # Nor does a click beside the menu; the window stays where it was.
    # GTK takes a release within half a second of the menu's opening for
    # the end of the press that opened it, and keeps the menu: the click
    # is made again until one comes later than that.
    open_menu(desktop, 150, 120)
    desktop.xdotool("mousemove", 40, 370)

    def click_closes():
        desktop.xdotool("click", 1)
        return wait_until(lambda: not other_windows(desktop), timeout=0.3)
    wait_until(click_closes, timeout=5)
    check(len(desktop.run(["xdotool", "search", "--onlyvisible", "--class", "orvelle"]).split())
          == 1, "the menu stayed open after a click elsewhere")
    check(desktop.geometry() == (0, 0, 400, 400), "the click moved the window")
    assert_scheme(desktop.client_pixels(), "Mercury")
    open_menu(desktop, 150, 120)
    choose_planet(desktop, 2, "Mars")  # Moon, Mercury, Mars
    assert_scheme(desktop.client_pixels(), "Mars")


def clipboard_targets(desktop):
    return desktop.run(["xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"],
                       check=False).split()


def read_clipboard_image(desktop):
    png = desktop.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-o"], binary=True)
    check(png.startswith(b"\x89PNG"), "the clipboard holds no PNG")
    return png_pixels(png)


def copy_frame(desktop):
    """Copy (the c key) until the copied image equals the frame on the screen; returns it."""
    desktop.xdotool("mousemove", 200, 200)
    x, y, width, height = desktop.geometry()
    for attempt in range(20):
        # Someone else's text first, so that the image's return shows the copy.
        subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=b"not yet",
                       env=desktop.env, timeout=10)
        desktop.xdotool("key", "c")
        wait_until(lambda: "image/png" in clipboard_targets(desktop),
                   "Copy put no image/png on the clipboard", timeout=5)
        # Hold the program still, so the window shows the frame just copied
        # unless a tick came between (then try again).
        desktop.program.send_signal(signal.SIGSTOP)
        screen = desktop.client_pixels((x, y, width, height))
        desktop.program.send_signal(signal.SIGCONT)
        copied = read_clipboard_image(desktop)
        check(len(copied) == height - 2 * FRAME and len(copied[0]) == width - 2 * FRAME,
              "copied %d x %d, client is %d x %d" % (len(copied[0]), len(copied),
                                                     width - 2 * FRAME, height - 2 * FRAME))
        if copied == screen:
            return copied
    raise Failure("the copied image never equalled the window's client pixels")


def case_copy(desktop):
    desktop.start_program()
    copy_frame(desktop)


def case_copy_outlives(desktop, ending="quit"):
    """A clipboard manager keeps the copied frame after the program has ended."""
    desktop.start_clipboard_manager()
    desktop.start_program()
    # One Copy onto the empty clipboard (the manager takes the clipboard over
    # when its owner stops answering, so the program is not held still here
    # as in case_copy, which shows that a copy is the frame on the screen).
    copied = copy_at(desktop, 200, 200)
    _, _, width, height = desktop.geometry()
    check((len(copied[0]), len(copied)) == (width - 2 * FRAME, height - 2 * FRAME),
          "copied %d x %d" % (len(copied[0]), len(copied)))
    assert_scheme(copied, "Mercury")
    if ending == "quit":
        desktop.xdotool("key", "alt+q")
    else:
        desktop.program.send_signal(ending)
    # xfce4-clipman never answers the request to store the clipboard (it
    # keeps the image it took when Copy set the clipboard): the program
    # stops waiting for it well before the 10 s GTK's own store would wait,
    # so the terminal that started it is not held.
    code = desktop.quit_program(timeout=8)
    check(code == 0, "exit code %d" % code)
    # Pasted from the manager now: the program is gone, and the manager
    # offers the image again once it has seen that.
    wait_until(lambda: "image/png" in clipboard_targets(desktop),
               "no image on the clipboard after the program ended")
    pasted = read_clipboard_image(desktop)
    check(pasted == copied, "the pasted image is not the frame copied (%d x %d)"
          % (len(pasted[0]), len(pasted)))


def case_copy_outlives_sigterm(desktop):
    case_copy_outlives(desktop, signal.SIGTERM)


def case_copy_handed_over(desktop):
    """A clipboard manager that keeps only what it is handed as the program
    ends (ICCCM's SAVE_TARGETS) is asked for image/png alone, answers, and
    serves the frame copied once the program has gone."""
    said = open(os.path.join(desktop.home, "manager.log"), "w+")
    desktop.start_keeping_manager([], said)
    desktop.start_program()
    copied = copy_at(desktop, 200, 200)
    desktop.xdotool("key", "alt+q")
    code = desktop.quit_program(timeout=8)
    check(code == 0, "exit code %d" % code)
    said.seek(0)
    lines = said.read().splitlines()
    check("asked: image/png" in lines, "the manager was not asked for image/png alone: %s" % lines)
    check(any(line.startswith("kept: image/png ") for line in lines),
          "the manager kept no image/png: %s" % lines)
    wait_until(lambda: "image/png" in clipboard_targets(desktop),
               "no image on the clipboard after the program ended")
    pasted = read_clipboard_image(desktop)
    check(pasted == copied, "the pasted image is not the frame copied (%d x %d)"
          % (len(pasted[0]), len(pasted)))


def case_info(desktop, key="i"):
    desktop.start_program()
    desktop.xdotool("mousemove", 200, 200)
    desktop.xdotool("key", key)
    dialog = desktop.find_window("^ORVELLE Message$")
    # A window manager may still place the box: where it stands after the
    # second look is what both looks leave out.
    first = desktop.client_pixels()
    time.sleep(0.5)  # five ticks, each of which would move a running star
    second = desktop.client_pixels()
    dx, dy, dwidth, dheight = desktop.geometry(dialog)
    desktop.save_screenshot("info.png", 0, 0, max(400, dx + dwidth + 20), max(400, dy + dheight + 20))
    # What the box leaves visible of the star must not change.
    covered = (dx - FRAME, dy - FRAME, dwidth, dheight)
    check(outside(first, covered) == outside(second, covered),
          "the star moved while the information box was open")
    check(len(colours_of([outside(first, covered)])) > 1, "the box hides the whole star")
    # While the star stands, what a passing window uncovers (an expose) is
    # the image again, pixel for pixel.
    x, y, width, height = desktop.geometry()
    where = "%dx%d+%d+%d" % (width // 2, height // 4, x + width // 3, y)
    passing = desktop.start(["xlogo", "-geometry", where], stderr=subprocess.DEVNULL)
    wait_until(lambda: desktop.run(["xdotool", "search", "--onlyvisible", "--class", "^xlogo$"],
                                   check=False).split(), "the passing window did not show")
    desktop.end(passing)
    wait_until(lambda: not desktop.run(["xdotool", "search", "--onlyvisible", "--class", "^xlogo$"],
                                       check=False).split(), "the passing window did not go")
    check(wait_until(lambda: outside(desktop.client_pixels(), covered) == outside(second, covered),
                     timeout=5),
          "what a passing window uncovered is not the image")
    desktop.xdotool("windowfocus", "--sync", dialog)
    desktop.xdotool("key", "Return")
    desktop.wait_gone("^ORVELLE Message$")
    third = desktop.client_pixels()
    wait_until(lambda: third != desktop.client_pixels(), timeout=3)
    check(third != desktop.client_pixels(),
          "the star does not move again after the box closed")


def drag_and_choose_mars(desktop):
    """The window dragged from (0, 0) to (60, 40) and turned to Mars."""
    desktop.xdotool("mousemove", 100, 100)
    desktop.xdotool("mousedown", 1)
    desktop.xdotool("mousemove", 150, 130)
    time.sleep(0.05)
    desktop.xdotool("mousemove", 160, 140)
    desktop.xdotool("mouseup", 1)
    check(desktop.wait_geometry((60, 40, 400, 400)) == (60, 40, 400, 400), "drag failed")
    open_menu(desktop, 200, 200)
    choose_planet(desktop, 2, "Mars")
    assert_scheme(desktop.client_pixels(), "Mars")


DRAGGED_MARS = {"ColorID": 2, "Left": 60, "Top": 40, "SizeX": 400, "SizeY": 400}


def wake_ups(desktop):
    """How often the program's main thread has gone to sleep and woken."""
    with open("/proc/%d/status" % desktop.program.pid) as status:
        return sum(int(line.split()[1]) for line in status
                   if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")))


def fall_asleep(desktop, why):
    """Waits until the program sleeps: its main thread wakes at most twice
    in two seconds (ticking, it wakes ten times a second). Nothing but the
    display, a signal or another thread then ends its wait."""
    def asleep():
        before = wake_ups(desktop)
        time.sleep(2)
        return wake_ups(desktop) - before <= 2
    wait_until(asleep, "the program still wakes while " + why, timeout=20)


def moves(desktop):
    """Waits until the star on the screen moves."""
    wait_until(desktop.star_drawn, "the window shows no star")
    first = desktop.client_pixels()
    check(wait_until(lambda: desktop.client_pixels() != first, timeout=5),
          "the star does not move")


def minimise(desktop):
    """The window minimised by the window manager; the program falls asleep."""
    desktop.xdotool("windowminimize", desktop.window)
    wait_until(lambda: not desktop.visible("^ORVELLE$"), "the window was not minimised")
    fall_asleep(desktop, "minimised")


def copy_at(desktop, x, y):
    """Copy (the c key) with the pointer at x, y of the screen, and the
    image it put on the clipboard."""
    desktop.xdotool("mousemove", x, y)
    desktop.xdotool("key", "c")
    wait_until(lambda: "image/png" in clipboard_targets(desktop),
               "Copy put no image/png on the clipboard")
    return read_clipboard_image(desktop)


def copied_image(desktop):
    """Copy (the c key, into the window that has the keyboard), and the image
    it put on the clipboard."""
    subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=b"not yet",
                   env=desktop.env, timeout=10)
    desktop.xdotool("key", "c")
    wait_until(lambda: "image/png" in clipboard_targets(desktop),
               "Copy put no image/png on the clipboard", timeout=5)
    return read_clipboard_image(desktop)


def case_covered(desktop):
    """Covered by another program's window, the program sleeps; keys still
    work, and Copy copies the frame it stopped at (the same frame twice, a
    second apart). Uncovered, the star moves again."""
    desktop.start_program()
    desktop.xdotool("windowfocus", "--sync", desktop.window)  # keys go here while covered
    x, y, width, height = desktop.geometry()
    cover = desktop.start(["xlogo", "-geometry", "%dx%d+0+0" % (x + width + 40, y + height + 40)],
                          stderr=subprocess.DEVNULL)
    wait_until(lambda: desktop.run(["xdotool", "search", "--onlyvisible", "--class", "^xlogo$"],
                                   check=False).split(), "the covering window did not show")
    fall_asleep(desktop, "covered")
    first = copied_image(desktop)
    assert_scheme(first, "Mercury")
    time.sleep(1)  # ten ticks' time: a tick would have moved the star
    check(copied_image(desktop) == first, "the star moved while covered")
    cover.terminate()
    cover.wait()
    moves(desktop)


def case_workspace(desktop):
    """On a workspace other than the one shown, the program sleeps; back, or
    on every workspace, the star moves. Under openbox, which unmaps such a
    window, by switching workspaces; without a window manager the EWMH
    properties are set by hand, and the window stays mapped, as KWin and
    mutter keep it."""
    desktop.start_program()
    if desktop.window_manager:
        desktop.xdotool("set_num_desktops", 2)

        def show(workspace):
            desktop.xdotool("set_desktop", workspace)
    else:
        def set_cardinal(target, name, value):
            desktop.run(["xprop"] + target + ["-f", name, "32c", "-set", name, str(value)])
        set_cardinal(["-id", desktop.window], "_NET_WM_DESKTOP", 0)

        def show(workspace):
            set_cardinal(["-root"], "_NET_CURRENT_DESKTOP", workspace)
    show(0)
    moves(desktop)
    show(1)
    fall_asleep(desktop, "on another workspace")
    show(0)
    moves(desktop)
    if not desktop.window_manager:
        show(1)
        fall_asleep(desktop, "on another workspace")
        set_cardinal(["-id", desktop.window], "_NET_WM_DESKTOP", 0xFFFFFFFF)  # every workspace
        moves(desktop)


def case_woken_by_thread(desktop):
    """The backend's wait, quiet for a while, ends for a callback another
    thread hands the main loop (wait_probe.cpp)."""
    probe = os.environ.get("ORVELLE_WAIT_PROBE")
    if not probe:
        raise Skip("ORVELLE_WAIT_PROBE names no wait_probe")
    result = subprocess.run([probe], env=desktop.env, capture_output=True, timeout=30)
    check(result.returncode == 0, "wait_probe: exit %d, %s" % (
        result.returncode, result.stderr.decode().strip()))


def case_minimised(desktop):
    """Minimised, the program sleeps; restored, the star is shown and moves
    again, and the menu opens on a click, as before."""
    desktop.start_program()
    minimise(desktop)
    desktop.xdotool("windowactivate", desktop.window)
    moves(desktop)
    open_menu(desktop, 200, 200)
    desktop.xdotool("key", "Escape")
    wait_until(lambda: not other_windows(desktop), "the popup menu did not close")


def case_quit_and_restore(desktop):
    desktop.start_program()
    drag_and_choose_mars(desktop)
    desktop.xdotool("mousemove", 200, 200)
    desktop.xdotool("key", "alt+q")
    code = desktop.quit_program()
    check(code == 0, "exit code %d after Alt+q" % code)
    settings = desktop.read_settings()
    check(settings == DRAGGED_MARS, "orvelle.ini holds %s" % settings)
    desktop.start_program()
    check(desktop.geometry() == (60, 40, 400, 400), "restarted at %s" % (desktop.geometry(),))
    assert_scheme(desktop.client_pixels(), "Mars")


def case_session_end(desktop, ending, busy=None):
    """The session ends without Quit: a signal, or the X server killed, maybe
    while the program is busy (menu or box open, a drag going on). The
    settings are saved all the same; a lost display says so in one line."""
    desktop.start_program()
    drag_and_choose_mars(desktop)
    expected = dict(DRAGGED_MARS)
    if busy == "menu":
        open_menu(desktop, 200, 200)
    elif busy == "box":
        desktop.xdotool("mousemove", 200, 200)
        desktop.xdotool("key", "i")
        desktop.find_window("^ORVELLE Message$")
    elif busy == "minimised":
        minimise(desktop)
    elif busy == "drag":  # the button still held
        desktop.xdotool("mousemove", 200, 200)
        desktop.xdotool("mousedown", 1)
        desktop.xdotool("mousemove", 230, 220)
        check(desktop.wait_geometry((90, 60, 400, 400)) == (90, 60, 400, 400), "drag failed")
        expected.update(Left=90, Top=60)
    if ending == "x_killed":
        desktop.kill_server()
        how = ending
    else:
        signals = ending if isinstance(ending, tuple) else (ending,)
        desktop.program.send_signal(signals[0])
        if len(signals) > 1:
            # A second signal right behind the first, as logind ends a
            # session (SIGTERM, then SIGHUP at once) or as Ctrl+C pressed
            # twice does. It is sent again every millisecond while the
            # program ends, so that one lands in the middle of the save
            # (about 10 ms), whenever the program gets to run; all stop
            # well within the grace.
            start = time.time()
            while desktop.program.poll() is None and time.time() < start + 1:
                desktop.program.send_signal(signals[1])
                time.sleep(0.001)
        how = "+".join(signal.Signals(number).name for number in signals)
    code = desktop.quit_program()
    output = desktop.program_output()
    check(os.path.exists(desktop.settings_path()),
          "no orvelle.ini after %s: exit %d, output %r" % (how, code, output))
    settings = desktop.read_settings()
    print("%s%s: exit %d, output %r, orvelle.ini %s" % (
        how, " (%s)" % busy if busy else "", code, output, settings))
    check(settings == expected, "orvelle.ini holds %s" % settings)
    if ending == "x_killed":
        lines = output.splitlines()
        check(code == 1, "exit code %d after the display was lost" % code)
        check(len(lines) == 1 and lines[0].startswith(
            "orvelle: lost the connection to the display :"), "said %r" % output)
    else:
        check(code == 0, "exit code %d after %s" % (code, how))
        check(output == "", "said %r" % output)


SESSION_ENDINGS = {"sigterm": signal.SIGTERM, "sighup": signal.SIGHUP,
                   "sigint": signal.SIGINT, "x_killed": "x_killed",
                   "sigterm_sighup": (signal.SIGTERM, signal.SIGHUP),
                   "sigint_twice": (signal.SIGINT, signal.SIGINT)}

# How long after the first end signal further ones are taken as the same
# request; one that comes later ends the process as the signal does.
END_SIGNAL_GRACE = 3.0


def case_end_stuck(desktop):
    """An end that cannot finish at once (a clipboard manager that keeps
    asking for the copied frame holds the program's hand-over at the end as
    long as it lets a manager at work take): the second signal of a logout
    does not end the process, and a signal the user sends once the grace
    has passed does, at once."""
    desktop.start_keeping_manager(["--busy", "30"], subprocess.DEVNULL)
    desktop.start_program()
    copy_at(desktop, 200, 200)
    start = time.time()
    desktop.program.send_signal(signal.SIGTERM)
    desktop.program.send_signal(signal.SIGHUP)
    while desktop.program.poll() is None and time.time() < start + 20:
        desktop.program.send_signal(signal.SIGTERM)
        time.sleep(0.25)
    code = desktop.quit_program()
    ended = time.time() - start
    print("clipboard manager at work, TERM+HUP, then TERM every 0.25 s: exit %d after %.2f s"
          % (code, ended))
    check(code == -signal.SIGTERM, "exit code %d, not ended by SIGTERM" % code)
    check(END_SIGNAL_GRACE <= ended < END_SIGNAL_GRACE + 5,
          "ended %.2f s after the first signal" % ended)


def case_end_locked(desktop, ending):
    """Another program (a backup or sync tool, a stuck second program) keeps
    the settings folder locked for the whole run. The program starts with
    the settings as the file has them; at the end (Quit, or a logout's
    TERM+HUP with TERM again and again, all within the grace) its window
    leaves the screen before the save waits, the save fails, one line on
    stderr says so, the process ends on its own, and the file is as it
    was. (How long each step takes: bench/locked_folder_bench.py.)"""
    settings = "[Prefs]\nColorID=2\nTop=40\nLeft=60\nSizeY=400\nSizeX=400\n"
    desktop.write_settings(settings)
    folder = os.open(desktop.config, os.O_RDONLY | os.O_DIRECTORY)
    try:
        fcntl.flock(folder, fcntl.LOCK_EX)
        desktop.start_program()
        check(desktop.wait_geometry((60, 40, 400, 400)) == (60, 40, 400, 400),
              "the window is at %s, not where the file has it" % (desktop.geometry(),))
        check(star_shown(desktop, "Mars"), "the star is not in Mars, as the file has it")
        if ending == "quit":
            desktop.xdotool("mousemove", 200, 200)
            desktop.xdotool("click", 1)
            desktop.xdotool("key", "alt+q")
        else:
            desktop.program.send_signal(signal.SIGTERM)
            desktop.program.send_signal(signal.SIGHUP)
        gone_first = None
        start = time.time()
        while desktop.program.poll() is None and time.time() < start + 30:
            if gone_first is None and not desktop.visible("^ORVELLE$"):
                gone_first = desktop.program.poll() is None
            if ending != "quit":
                desktop.program.send_signal(signal.SIGTERM)
            time.sleep(0.05)
        code = desktop.quit_program()
    finally:
        os.close(folder)
    output = desktop.program_output()
    print("locked folder, %s: exit %d, output %r" % (ending, code, output))
    check(gone_first, "the window did not leave the screen before the program ended")
    check(code == 0, "exit code %d" % code)
    check(output == "orvelle: cannot save settings to %s: another program keeps its folder "
          "locked\n" % desktop.settings_path(), "said %r" % output)
    with open(desktop.settings_path()) as source:
        check(source.read() == settings, "the settings file changed")
    check(sorted(os.listdir(desktop.config)) == ["orvelle.ini"],
          "the folder holds %s" % os.listdir(desktop.config))


def case_wm_takeover(desktop):
    """A window manager that puts the window into a frame of its own, and
    only a second later moves the frame into place and maps it (slow_wm.py).
    The window is where it was stored, and the program knows it: a drag
    moves it by exactly the drag, and the place is saved."""
    manager = desktop.start(
        [sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "slow_wm.py")],
        stdout=subprocess.PIPE, stderr=None, text=True)
    check(manager.stdout.readline().strip() == "ready", "slow_wm.py did not start")
    desktop.write_settings("[Prefs]\nColorID=1\nTop=100\nLeft=100\nSizeY=300\nSizeX=300\n")
    desktop.start_program()
    check(desktop.wait_geometry((100, 100, 300, 300)) == (100, 100, 300, 300),
          "shown at %s" % (desktop.geometry(),))
    drag_by(desktop, 250, 250, 20, 20)
    now = desktop.wait_geometry((120, 120, 300, 300))
    check(now == (120, 120, 300, 300), "a drag by (20, 20) from 100, 100 ended at %s" % (now,))
    desktop.program.send_signal(signal.SIGTERM)
    check(desktop.quit_program() == 0, "no orderly end")
    settings = desktop.read_settings()
    check((settings["Left"], settings["Top"]) == (120, 120), "orvelle.ini holds %s" % settings)


def case_placement(desktop):
    # Stored on a larger monitor set-up: entirely off this screen.
    desktop.write_settings("[Prefs]\nColorID=1\nTop=3000\nLeft=5000\nSizeY=300\nSizeX=300\n")
    desktop.start_program()
    x, y, width, height = desktop.geometry()
    check((width, height) == (300, 300), "size changed to %d x %d" % (width, height))
    check(0 <= x <= 1280 - 300 and 0 <= y <= 1024 - 300, "still out of reach at %d, %d" % (x, y))
    desktop.xdotool("mousemove", x + 150, y + 150)
    desktop.xdotool("key", "alt+q")
    check(desktop.quit_program() == 0, "quit failed")
    settings = desktop.read_settings()
    check((settings["Left"], settings["Top"]) == (x, y), "saved where it was not: %s" % settings)
    # Only partly off the screen: it stays exactly there.
    desktop.write_settings("[Prefs]\nColorID=1\nTop=-20\nLeft=-35\n")
    desktop.start_program()
    check(desktop.geometry() == (-35, -20, 400, 400), "moved to %s" % (desktop.geometry(),))


def drag_by(desktop, x, y, dx, dy, steps=5):
    drag(desktop, (x, y), (x + dx, y + dy), steps)


def other_windows(desktop):
    """The program's visible windows other than its main one (menus, the box)."""
    found = desktop.run(["xdotool", "search", "--onlyvisible", "--class", "orvelle"],
                        check=False).split()
    return [w for w in found if w != desktop.window]


def expect_no_drag(desktop, left, top):
    """Moves with no button held leave the window at (left, top). A drag from
    where they ended then moves it by exactly the drag, which also shows
    that they were handled: had they dragged the window (at the press's grab
    offset, more than 100 pixels from that point), it would end elsewhere."""
    width, height = desktop.geometry()[2:]
    points = ((150, 150), (260, 240), (120, 300), (300, 120))
    for px, py in points:
        desktop.xdotool("mousemove", left + px, top + py)
        time.sleep(0.02)
    drag_by(desktop, left + points[-1][0], top + points[-1][1], 30, 20)
    expected = (left + 30, top + 20, width, height)
    now = desktop.wait_geometry(expected)
    check(now == expected, "after plain moves and a drag by (30, 20) from %d, %d: %s"
          % (left, top, now))


def case_stuck_drag(desktop):
    desktop.start_program()
    # The popup menu takes the left release: press, move a little, press the
    # right button, release the left, release the right, Escape.
    desktop.xdotool("mousemove", 200, 200)
    desktop.xdotool("mousedown", 1)
    desktop.xdotool("mousemove", 210, 205)
    check(desktop.wait_geometry((10, 5, 400, 400)) == (10, 5, 400, 400), "the drag did not start")
    desktop.xdotool("mousedown", 3)
    wait_until(lambda: menu_open(desktop), "the popup menu did not open")
    desktop.xdotool("mouseup", 1)
    desktop.xdotool("mouseup", 3)
    for _ in range(3):
        if not other_windows(desktop):
            break
        desktop.xdotool("key", "Escape")
        wait_until(lambda: not other_windows(desktop), timeout=1)
    wait_until(lambda: not other_windows(desktop), "the popup menu did not close")
    expect_no_drag(desktop, 10, 5)
    # The information box takes it: press, move a little, i, release over
    # the box, Return.
    desktop.xdotool("mousemove", 240, 225)
    desktop.xdotool("mousedown", 1)
    desktop.xdotool("mousemove", 250, 235)
    check(desktop.wait_geometry((50, 35, 400, 400)) == (50, 35, 400, 400),
          "the second drag did not start")
    desktop.xdotool("key", "i")
    dialog = desktop.find_window("^ORVELLE Message$")
    dx, dy, dwidth, dheight = desktop.geometry(dialog)
    desktop.xdotool("mousemove", dx + dwidth // 2, dy + dheight // 2)
    desktop.xdotool("mouseup", 1)
    desktop.xdotool("windowfocus", "--sync", dialog)
    desktop.xdotool("key", "Return")
    desktop.wait_gone("^ORVELLE Message$")
    expect_no_drag(desktop, 50, 35)


def cursor_name(desktop):
    return desktop.run([os.environ["ORVELLE_CURSOR_NAME"]]).strip()


# Points of the 400 x 400 window (outer coordinates) and the shape expected
# there: the sizing arrows over the 3-pixel frame (the diagonals in the
# corners and 16 pixels along the edges from them), the arrow inside.
CURSOR_POINTS = [
    ("inside", 200, 200, "default"),
    ("left edge", 1, 200, "ew-resize"),
    ("right edge", 398, 200, "ew-resize"),
    ("top edge", 200, 0, "ns-resize"),
    ("bottom edge", 200, 399, "ns-resize"),
    ("top-left corner", 0, 0, "nwse-resize"),
    ("bottom-right corner", 399, 399, "nwse-resize"),
    ("top-right corner", 399, 0, "nesw-resize"),
    ("bottom-left corner", 0, 399, "nesw-resize"),
    ("left edge, 10 below the top", 1, 10, "nwse-resize"),
    ("bottom edge, 10 left of the right", 389, 398, "nwse-resize"),
    ("just inside the frame", 3, 3, "default"),
]


def case_cursors(desktop):
    if not os.environ.get("ORVELLE_CURSOR_NAME"):
        raise Skip("cursor_name (XFixes) was not built")
    desktop.start_program()
    left, top = desktop.geometry()[:2]
    for where, x, y, expected in CURSOR_POINTS:
        desktop.xdotool("mousemove", left + x, top + y)
        shown = wait_until(lambda: (lambda name: name if name == expected else None)(
            cursor_name(desktop)), "no %s cursor %s (%d, %d): %s"
            % (expected, where, x, y, cursor_name(desktop)), timeout=3)
        print("%-36s %s" % (where, shown))
    if desktop.window_manager:
        # The window manager's own resize: its shape while it resizes, ours
        # again once it is done.
        desktop.xdotool("mousemove", left + 398, top + 200)
        desktop.xdotool("mousedown", 1)
        desktop.xdotool("mousemove", left + 420, top + 200)
        wait_until(lambda: desktop.geometry()[2] != 400, timeout=3)
        print("%-36s %s" % ("during the window manager's resize", cursor_name(desktop)))
        desktop.xdotool("mouseup", 1)
        desktop.wait_geometry((left, top, 422, 400))
        desktop.xdotool("mousemove", left + 200, top + 200)
        wait_until(lambda: cursor_name(desktop) == "default", "no arrow after the resize")


def case_smallest(desktop):
    """Stored sizes of no usable window, and a frame drag to the smallest:
    38 x 38, the star inside the frame."""
    for size in (0, 1, -1, -32768):
        desktop.write_settings("[Prefs]\nSizeX=%d\nSizeY=%d\n" % (size, size))
        desktop.start_program()
        geometry = desktop.wait_geometry((0, 0, 38, 38))
        check(geometry == (0, 0, 38, 38), "a stored size of %d opened %s" % (size, geometry))
        wait_until(lambda: star_shown(desktop, "Mercury"), "no star at %d" % size, timeout=3)
        desktop.xdotool("mousemove", 19, 19)
        desktop.xdotool("key", "alt+q")
        check(desktop.quit_program() == 0, "quit failed")
        saved = desktop.read_settings()
        check((saved["SizeX"], saved["SizeY"]) == (38, 38), "saved as %s" % saved)
    os.remove(desktop.settings_path())
    desktop.start_program()
    drag_by(desktop, 398, 398, -397, -397)
    geometry = desktop.wait_geometry((0, 0, 38, 38))
    check(geometry == (0, 0, 38, 38), "shrunk by the frame to %s" % (geometry,))
    wait_until(lambda: star_shown(desktop, "Mercury"), "no star in the smallest window",
               timeout=3)
    desktop.save_screenshot("smallest.png", 0, 0, 38, 38)


def star_shown(desktop, scheme):
    try:
        assert_scheme(desktop.client_pixels(), scheme)
        return True
    except Failure:
        return False


# Key cases by layout: what is typed (xdotool's key names, one call each)
# and the command it gives, or None. The keys name the layout's own symbols,
# so that each is the key a user of that layout presses.
KEY_CASES = {
    "us": [
        ("Ctrl+Tab", ["ctrl+Tab"], None),
        ("Tab", ["Tab"], "Info"),
        ("Ctrl+I", ["ctrl+i"], "Info"),
        ("Caps Lock, c", ["Caps_Lock", "c", "Caps_Lock"], "Copy"),
        ("Shift+c", ["shift+c"], "Copy"),
        ("Ctrl+C", ["ctrl+c"], "Copy"),
        ("Ctrl+1", ["ctrl+1"], None),
        ("Ctrl+Alt+c", ["ctrl+alt+c"], None),
        ("keypad 1, Num Lock on", ["Num_Lock", "KP_1", "Num_Lock"], None),
        ("keypad End, Num Lock off", ["KP_End"], None),
        ("keypad *", ["KP_Multiply"], None),
        ("keypad Enter", ["KP_Enter"], None),
        ("Alt+Shift+q", ["alt+shift+q"], None),
        ("Alt+q", ["alt+q"], "Quit"),
    ],
    "de": [
        ("AltGr+q (@)", ["ISO_Level3_Shift+q"], None),
        ("AltGr+e (euro)", ["ISO_Level3_Shift+e"], None),
        ("Ctrl+Tab", ["ctrl+Tab"], None),
        ("Caps Lock, c", ["Caps_Lock", "c", "Caps_Lock"], "Copy"),
        ("Shift+c", ["shift+c"], "Copy"),
        ("Ctrl+C", ["ctrl+c"], "Copy"),
        ("dead ^, i (i circumflex)", ["dead_circumflex", "i"], None),
        ("dead ^, c (^c)", ["dead_circumflex", "c"], "Copy"),
        ("keypad decimal, Num Lock on", ["Num_Lock", "KP_Separator", "Num_Lock"], None),
        ("Alt+q", ["alt+q"], "Quit"),
    ],
    "ru": [
        ("the C key (es)", ["Cyrillic_es"], None),
        ("Shift+the C key (ES)", ["shift+Cyrillic_ES"], None),
        ("Caps Lock, the C key", ["Caps_Lock", "Cyrillic_es", "Caps_Lock"], None),
        ("Ctrl+the C key", ["ctrl+Cyrillic_es"], "Copy"),
        ("the I key (sha)", ["Cyrillic_sha"], None),
        ("Ctrl+the I key", ["ctrl+Cyrillic_sha"], "Info"),
        ("Ctrl+Tab", ["ctrl+Tab"], None),
        ("Tab", ["Tab"], "Info"),
        ("Alt+the Q key (short i)", ["alt+Cyrillic_shorti"], None),
        ("keypad 5, Num Lock on", ["Num_Lock", "KP_5", "Num_Lock"], None),
    ],
}


def command_of(desktop, keys):
    """Types the keys, then right-clicks the window as a marker: the input is
    handled in order, so once the menu is open (or the box, or the program
    gone) whatever the keys did has been done."""
    subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=b"not a frame",
                   env=desktop.env, timeout=10)
    wait_until(lambda: "image/png" not in clipboard_targets(desktop), "the clipboard stays")
    x, y = desktop.geometry()[:2]
    desktop.xdotool("mousemove", x + 200, y + 200)
    for key in keys:
        desktop.xdotool("key", key)
    desktop.xdotool("click", 3)

    def outcome():
        if desktop.program.poll() is not None:
            return "Quit"
        if desktop.run(["xdotool", "search", "--onlyvisible", "--name", "^ORVELLE Message$"],
                       check=False).split():
            return "Info"
        if menu_open(desktop):
            return "menu"
        return None

    seen = wait_until(outcome, "neither a command nor the menu after %s" % keys)
    if seen == "Info":
        dialog = desktop.find_window("^ORVELLE Message$")
        desktop.xdotool("windowfocus", "--sync", dialog)
        desktop.xdotool("key", "Return")
        desktop.wait_gone("^ORVELLE Message$")
        return "Info"
    if seen == "Quit":
        check(desktop.program.returncode == 0, "exit code %d" % desktop.program.returncode)
        return "Quit"
    copied = "image/png" in clipboard_targets(desktop)
    desktop.xdotool("key", "Escape")
    wait_until(lambda: not other_windows(desktop), "the marker's menu did not close")
    return "Copy" if copied else None


def keys_on(desktop, layout):
    desktop.run(["setxkbmap", layout])
    query = desktop.run(["setxkbmap", "-query"])
    check("layout:     %s" % layout in query, "the layout is not %s: %s" % (layout, query))
    desktop.start_program()
    failures = []
    for name, keys, expected in KEY_CASES[layout]:
        got = command_of(desktop, keys)
        print("%-3s %-30s %-6s %s" % (layout, name, got or "none",
                                       "" if got == expected else "EXPECTED %s" % expected))
        if got != expected:
            failures.append("%s: %s instead of %s" % (name, got, expected))
        if got == "Quit":
            desktop.start_program()
    check(not failures, "; ".join(failures))


def case_keys_us(desktop):
    keys_on(desktop, "us")


def case_keys_de(desktop):
    keys_on(desktop, "de")


def case_keys_ru(desktop):
    keys_on(desktop, "ru")


def case_drag_wm(desktop):
    case_drag(desktop)


def case_resize_wm(desktop):
    case_resize(desktop)


def case_menu_wm(desktop):
    case_menu(desktop)


def case_info_wm(desktop):
    case_info(desktop, key="Tab")  # Tab types character 9, as Ctrl+I does


def case_stuck_drag_wm(desktop):
    case_stuck_drag(desktop)


def case_cursors_wm(desktop):
    case_cursors(desktop)


def case_smallest_wm(desktop):
    case_smallest(desktop)


def window_info(desktop, window):
    """xwininfo's rectangle of a window: the corner outside its X border,
    in root coordinates, its size inside the border, and the border."""
    info = desktop.run(["xwininfo", "-id", window])

    def field(name):
        return int(info.split(name + ":")[1].split()[0])
    return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
            field("Height"), field("Border width"))


def own_geometry(desktop):
    """The window's own rectangle: the pixels it draws, inside any X border
    a window manager gives it (bspwm draws its border so, and xdotool's
    geometry then gives the border's corner)."""
    x, y, width, height, border = window_info(desktop, desktop.window)
    return (x + border, y + border, width, height)


def outer_frame(desktop):
    """The rectangle of what the window manager shows of the window: the
    window's ancestor that is a child of the root (its frame, or the window
    itself), with its border."""
    window = desktop.window
    while True:
        tree = desktop.run(["xwininfo", "-tree", "-id", window])
        root = tree.split("Root window id: ")[1].split()[0]
        parent = tree.split("Parent window id: ")[1].split()[0]
        if parent == root:
            break
        window = parent
    x, y, width, height, border = window_info(desktop, window)
    return (x, y, width + 2 * border, height + 2 * border)


def menu_corner(desktop, menu):
    """The top-left corner of the menu as it is drawn: inside the shadow
    GTK draws around it under a compositing window manager (mutter, kwin),
    which it names in _GTK_FRAME_EXTENTS (left, right, top, bottom)."""
    x, y = desktop.geometry(menu)[:2]
    extents = desktop.run(["xprop", "-id", menu, "_GTK_FRAME_EXTENTS"], check=False)
    if "=" in extents:
        left, _, top, _ = (int(v) for v in extents.split("=")[1].split(","))
        x, y = x + left, y + top
    return (x, y)


STORED = (200, 150, 320, 280)  # Left, Top, SizeX, SizeY in orvelle.ini
# Window managers that frame every floating window with a title bar of their
# theme, whatever the window asks (herbstluftwm, once it has focused it):
# the window itself is where it was put all the same.
TITLED = {"herbstluftwm"}


def case_floats(desktop):
    """Under a tiling or decorating window manager, with its default
    configuration: the window is where it was stored, at its size, with no
    title bar; a drag and the left, top and corner resizes move it by
    exactly what the pointer did; the menu opens at the cursor; the file
    holds the place the window really had, and a restart opens it there.
    Every step is tried and said (one line each); the case fails at the end
    if any was wrong."""
    x, y, w, h = STORED
    desktop.write_settings("[Prefs]\nColorID=1\nLeft=%d\nTop=%d\nSizeX=%d\nSizeY=%d\n"
                           % STORED)
    desktop.start_program()
    results = []

    def step(name, got, expected):
        results.append((name, got == expected))
        print("%-16s %-5s %s%s" % (name, "ok" if got == expected else "WRONG", got,
                                    "" if got == expected else " (expected %s)" % (expected,)))

    def wait_own(expected, timeout=3):
        if wait_until(lambda: own_geometry(desktop) == expected, timeout=timeout):
            return expected
        return own_geometry(desktop)

    now = wait_own(STORED)
    step("placed", now[:2], (x, y))
    step("not tiled", now[2:], (w, h))
    frame = outer_frame(desktop)
    # What the window manager adds around the window, each side.
    around = (now[0] - frame[0], frame[0] + frame[2] - now[0] - now[2],
              now[1] - frame[1], frame[1] + frame[3] - now[1] - now[3])
    # A border of a few pixels is no title bar.
    titled = desktop.window_manager in TITLED
    step("no title bar", around[2] <= 4 or titled, True)
    print("%-16s %s (left, right, top, bottom)" % ("frame", around))
    # A window of a program of its own, as before: in the task list (no
    # window manager of these says otherwise: mutter and xfwm4 would for a
    # window whose first type is UTILITY).
    state = desktop.run(["xprop", "-id", desktop.window, "_NET_WM_STATE"], check=False)
    step("task list", "_NET_WM_STATE_SKIP_TASKBAR" not in state, True)

    # Each from the rectangle the window has then, so that one step's fault
    # is not counted again in the next.
    def pull(name, start, offset, change):
        before = own_geometry(desktop)
        # From the far edges where negative.
        px, py = [b + (s if s >= 0 else size + s) for b, s, size in
                  zip(before[:2], start, before[2:])]
        # X has no pointer left of or above the screen: a window the window
        # manager put at its edge is pulled as far as the pointer goes.
        desktop.xdotool("mousemove", px, py)
        desktop.xdotool("mousedown", 1)
        for i in range(1, 6):
            desktop.xdotool("mousemove", max(0, px + offset[0] * i // 5),
                            max(0, py + offset[1] * i // 5))
            time.sleep(0.02)
        # Released once the window has followed, as a hand would: a window
        # manager that resizes by itself (herbstluftwm, icewm) ends where it
        # had followed the pointer to when the button comes up.
        expected = tuple(b + c for b, c in zip(before, change))
        wait_own(expected)
        desktop.xdotool("mouseup", 1)
        step(name, wait_own(expected), expected)
    pull("drag", (w // 2, h // 2), (120, 70), (120, 70, 0, 0))
    pull("left edge", (1, h // 2), (-30, 0), (-30, 0, 30, 0))
    pull("top edge", (w // 2, 1), (0, -25), (0, -25, 0, 25))
    pull("corner", (-2, -2), (40, 30), (0, 0, 40, 30))

    now = own_geometry(desktop)
    cursor = (now[0] + 100, now[1] + 90)
    open_menu(desktop, *cursor)
    menus = other_windows(desktop)
    step("menu at cursor", menu_corner(desktop, menus[0]) if menus else None, cursor)
    desktop.xdotool("key", "Escape")
    wait_until(lambda: not other_windows(desktop), "Escape did not close the menu")

    desktop.xdotool("mousemove", now[0] + 100, now[1] + 90)
    desktop.xdotool("key", "alt+q")
    check(desktop.quit_program() == 0, "Quit did not end the program cleanly")
    stored = desktop.read_settings()
    saved = (stored["Left"], stored["Top"], stored["SizeX"], stored["SizeY"])
    step("saved = real", saved, now)
    desktop.start_program()
    step("restart exact", wait_own(saved), saved)
    # Once more, when the window manager has long had it (herbstluftwm
    # decorates a window only once it is focused).
    frame, now = outer_frame(desktop), own_geometry(desktop)
    step("no title bar yet", now[1] - frame[1] <= 4 or titled, True)
    wrong = [name for name, right in results if not right]
    if wrong and os.environ.get("ORVELLE_DEBUG_CONFIGURE"):
        print(desktop.program_output())
    check(not wrong, "wrong under %s: %s" % (desktop.window_manager or desktop.kiosk,
                                              ", ".join(wrong)))


def case_resize_flood(desktop):
    """Another client resizes the window back to back, up to four times the
    screen's size, then moves it and makes it 300 x 200: each oversize
    rectangle the program answers (it keeps a window to the screen's size)
    lands before that last request or is undone after it, and the window
    ends, and is saved, as that last request made it."""
    desktop.start_program()
    steps = []
    for i in range(100):
        size = 50 + (i * 50) % 5001
        steps += ["windowsize", desktop.window, size, size]
    desktop.xdotool(*(steps + ["windowmove", desktop.window, 100, 100,
                               "windowsize", desktop.window, 300, 200]))
    # Settled: the same for a second.
    expected = (100, 100, 300, 200)
    wait_until(lambda: desktop.geometry() == expected and not wait_until(
        lambda: desktop.geometry() != expected, timeout=1), timeout=15)
    now = desktop.geometry()
    check(now == expected, "the window ended at %s" % (now,))
    desktop.xdotool("mousemove", 150, 150)
    desktop.xdotool("key", "alt+q")
    check(desktop.quit_program() == 0, "Quit did not end the program cleanly")
    stored = desktop.read_settings()
    saved = (stored["Left"], stored["Top"], stored["SizeX"], stored["SizeY"])
    check(saved == expected, "saved %s" % (saved,))


def case_refused(desktop):
    """A desktop that moves and resizes nothing on request (cage shows the
    window maximised, sway centres an X11 window that floats): a drag and a
    frame pull change nothing, and leave no trace in what the program
    believes. The menu opens at the cursor, and the file holds the rectangle
    the window really had."""
    desktop.write_settings("[Prefs]\nColorID=1\nLeft=200\nTop=150\nSizeX=320\nSizeY=280\n")
    desktop.start_program()
    shown = own_geometry(desktop)
    print("shown at %s on a %d x %d screen" % ((shown,) + desktop.screen))
    x, y = shown[0] + shown[2] // 2, shown[1] + shown[3] // 2
    drag_by(desktop, x, y, 120, 70)
    drag_by(desktop, shown[0] + shown[2] - 2, y, -40, 0)  # the right frame, inwards
    # Time for any late answer to land, then the program's view, twice.
    time.sleep(1)
    now = own_geometry(desktop)
    for cursor in ((x, y), (x - now[2] // 4, y - now[3] // 4)):
        open_menu(desktop, *cursor)
        corner = menu_corner(desktop, other_windows(desktop)[0])
        check(corner == cursor, "the menu opened at %s for a click at %s" % (corner, cursor))
        desktop.xdotool("key", "Escape")
        wait_until(lambda: not other_windows(desktop), "Escape did not close the menu")
    desktop.xdotool("mousemove", x, y)
    desktop.xdotool("key", "alt+q")
    check(desktop.quit_program() == 0, "Quit did not end the program cleanly")
    stored = desktop.read_settings()
    saved = (stored["Left"], stored["Top"], stored["SizeX"], stored["SizeY"])
    check(saved == now, "saved %s; the window was at %s" % (saved, now))


CASES = {
    "first_start": case_first_start,
    "drag": case_drag,
    "resize": case_resize,
    "menu": case_menu,
    "copy": case_copy,
    "info": case_info,
    "quit_and_restore": case_quit_and_restore,
    "placement": case_placement,
    "wm_takeover": case_wm_takeover,
    "drag_wm": case_drag_wm,
    "resize_wm": case_resize_wm,
    "menu_wm": case_menu_wm,
    "info_wm": case_info_wm,
    "stuck_drag": case_stuck_drag,
    "cursors": case_cursors,
    "keys_us": case_keys_us,
    "keys_de": case_keys_de,
    "keys_ru": case_keys_ru,
    "smallest": case_smallest,
    "stuck_drag_wm": case_stuck_drag_wm,
    "cursors_wm": case_cursors_wm,
    "smallest_wm": case_smallest_wm,
    "copy_outlives": case_copy_outlives,
    "copy_outlives_sigterm": case_copy_outlives_sigterm,
    "copy_handed_over": case_copy_handed_over,
    "scaled_2": case_scaled,
    "scaled_3": case_scaled,
    "scale_follows": case_scale_follows,
}
# A session that ends without Quit, each way, with and without openbox.
for name, ending in SESSION_ENDINGS.items():
    for suffix in ("", "_wm"):
        CASES["end_" + name + suffix] = lambda desktop, ending=ending: case_session_end(
            desktop, ending)
# And while the program is busy, where a lost display is found in the middle
# of drawing or of a modal loop.
for busy in ("menu", "box", "drag"):
    CASES["end_x_killed_" + busy] = lambda desktop, busy=busy: case_session_end(
        desktop, "x_killed", busy)
CASES["end_sigterm_box"] = lambda desktop: case_session_end(desktop, signal.SIGTERM, "box")
# And while minimised, asleep between ticks (minimising needs the window manager).
CASES["minimised_wm"] = case_minimised
# Covered, or on another workspace: asleep as minimised.
CASES["covered"] = case_covered
CASES["workspace"] = case_workspace
CASES["workspace_wm"] = case_workspace
CASES["woken_by_thread"] = case_woken_by_thread
CASES["end_sigterm_minimised_wm"] = lambda desktop: case_session_end(
    desktop, signal.SIGTERM, "minimised")
CASES["end_x_killed_minimised_wm"] = lambda desktop: case_session_end(
    desktop, "x_killed", "minimised")
CASES["end_stuck"] = case_end_stuck
CASES["end_locked_quit"] = lambda desktop: case_end_locked(desktop, "quit")
CASES["end_locked_sigterm"] = lambda desktop: case_end_locked(desktop, "sigterm")
CASES["refused_cage"] = case_refused
CASES["refused_sway"] = case_refused
CASES["resize_flood"] = case_resize_flood
CASES["resize_flood_wm"] = case_resize_flood
# Under each window manager of WINDOW_MANAGERS, and (by hand: they refuse
# moves, which refused_* checks) on cage and sway.
for manager in list(WINDOW_MANAGERS) + list(KIOSKS):
    CASES["floats_" + manager] = case_floats
# The cases run by hand, not by ctest: floats_ under herbstluftwm, whose own
# resize misses a pointer motion that comes before it has taken the pointer
# (which a busy machine makes likely), mutter, kwin_x11 and spectrwm; under
# openbox (its cases are the *_wm ones); on cage and sway, which refuse
# moves (the refused_* cases).
BY_HAND = {"floats_" + name for name in ("openbox", "herbstluftwm", "mutter", "kwin_x11",
                                         "spectrwm") + KIOSKS}
# What ctest runs, one test each (desktop_test.py --list): no_display needs
# no X server.
TESTED = ["no_display"] + [name for name in CASES if name not in BY_HAND]


def main():
    if len(sys.argv) != 3 or (sys.argv[2] not in CASES and sys.argv[2] != "no_display"):
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    binary, case = os.path.abspath(sys.argv[1]), sys.argv[2]
    if case == "no_display":
        case_no_display(binary)
        return 0
    tools = ["Xvfb", "xdotool", "xclip", "import", "convert", "xprop"]
    manager = case[len("floats_"):] if case.startswith("floats_") else (
        "openbox" if case.endswith("_wm") else None)
    kiosk = case[len("refused_"):] if case.startswith("refused_") else (
        manager if manager in KIOSKS else False)
    if kiosk:
        manager = None
        tools += [kiosk, "Xwayland"] + (["setpriv", "xhost"] if os.getuid() == 0 else [])
    if manager:
        tools.append(manager)  # each one's program has its name
    if case.startswith("keys_"):
        tools.append("setxkbmap")
    if case.startswith("copy_outlives"):
        tools.append("xfce4-clipman")
    if case == "scale_follows":
        tools.append("xsettingsd")
    if case == "covered":
        tools.append("xlogo")
    if skip_missing(tools):
        return SKIP
    # Every way out (failure, Ctrl+C, ctest's timeout) takes the X server along.
    end_on_sigterm()
    scale = int(case[len("scaled_"):]) if case.startswith("scaled_") else 1
    with Desktop(binary, window_manager=manager or False, scale=scale, kiosk=kiosk) as desktop:
        CASES[case](desktop)
    return 0


if __name__ == "__main__":
    run_main(main, TESTED)

"""What the desktop, Wayland and web test runs (and the desktop bench) share:
the waits on a condition, the processes a run starts and ends, a home and
settings folder of its own, the program's runs and its settings file, a
private X server with a window manager, screenshots read as pixels, the
star's colours, and the skip rule (exit code 77 when a tool is missing).

Only the standard library is used. A test imports it with its folder on the
path:

    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                    "..", "support"))
    import harness

Every wait is one on a condition, with a timeout long enough for a loaded
two-core machine; none is a fixed time.
"""

import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77  # ctest's SKIP_RETURN_CODE for every case here


class Failure(Exception):
    pass


class Skip(Exception):
    """Raised by a case that finds, once under way, what it needs missing."""


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(condition, message=None, timeout=10, interval=0.05):
    """Polls condition() until it gives a true value, and returns that value.
    Every wait of these tests is one: for what the next step or check needs
    (a window shown, a frame drawn, a menu open, the clipboard filled), never
    a fixed time. At the timeout: Failure(message), or without a message the
    last value, for a caller whose own check says what went wrong."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() > deadline:
            break
        time.sleep(interval)
    if not value and message is not None:
        raise Failure(message)
    return value


def wait_for(what, condition, timeout=10, interval=0.05):
    """wait_until, failing with "timed out waiting for <what>"."""
    return wait_until(condition, "timed out waiting for %s" % what, timeout, interval)


def die_with_parent():
    """In a child before exec: SIGTERM when the test itself is killed outright."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def descendants(root):
    """Every process below `root` (not itself), from /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        children.setdefault(int(fields[1]), []).append(int(entry))
    found, todo = [], list(children.get(root, []))
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo += children.get(pid, [])
    return found


def missing_tools(names):
    return [name for name in names if shutil.which(name) is None]


def skip_missing(names):
    """SKIP, said, when a tool of `names` is not on the PATH; else None."""
    missing = missing_tools(names)
    if missing:
        print("skipped: not installed: %s" % " ".join(missing))
        return SKIP
    return None


def run_main(main, cases=None):
    """Runs a test program's main() as its exit code: a Failure says FAILED
    and exits 1, a Skip says why and exits 77. `--list` prints the names of
    `cases` (what ctest runs, one test each), one a line."""
    if cases is not None and sys.argv[1:] == ["--list"]:
        print("\n".join(cases))
        sys.exit(0)
    try:
        sys.exit(main())
    except Skip as skip:
        print("skipped: %s" % skip)
        sys.exit(SKIP)
    except Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        sys.exit(1)


def end_on_sigterm():
    """ctest's timeout (SIGTERM) ends the test as a failure would, through
    every `finally`, so that what it started goes with it."""
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))


# Pixels

def parse_ppm(data):
    """A binary PPM (P6, 8 bits) as rows of (r, g, b) tuples."""
    fields = []
    position = 0
    while len(fields) < 4:
        while data[position:position + 1].isspace():
            position += 1
        if data[position:position + 1] == b"#":
            position = data.index(b"\n", position)
            continue
        end = position
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[position:end])
        position = end
    position += 1
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise Failure("unexpected image format from ImageMagick")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[position:position + width * height * 3]
    return [[tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)]
            for y in range(height)]


def png_pixels(png):
    """A PNG's pixels as parse_ppm gives them, through ImageMagick's convert."""
    return parse_ppm(subprocess.run(["convert", "png:-", "-depth", "8", "ppm:-"], input=png,
                                    capture_output=True, check=True).stdout)


def outside(pixels, rect):
    """The pixels not inside rect (x, y, width, height), as one list."""
    x0, y0, width, height = rect
    return [p for y, row in enumerate(pixels) for x, p in enumerate(row)
            if not (x0 <= x < x0 + width and y0 <= y < y0 + height)]


def colours_of(pixels):
    found = set()
    for row in pixels:
        found.update(row)
    return found


SCHEMES = {"Mercury": (0, 87, 129), "Mars": (175, 22, 32)}


def shade_set(base):
    """Every colour of a scheme's shade table (256 brightness rows x 8 tints)."""
    colours = set()
    for r in range(256):
        row = []
        for c in base:
            if r < 128:
                row.append((r * c + 50 * (128 - r)) // 128)
            else:
                d = (r - 128) / 127
                d3 = d * d * d
                g = 1 - (d3 * d3) * (d3 * d3)
                row.append(int(c * g + (1 - g) * 250.0))
        for j in range(8):
            colours.add(tuple(((16 - j) * b + 20 * j) // 16 for b in row))
    return colours


def assert_scheme(pixels, scheme):
    """A black background and a star drawn only in the scheme's shades."""
    height, width = len(pixels), len(pixels[0])
    corners = [pixels[0][0], pixels[0][-1], pixels[-1][0], pixels[-1][-1]]
    check(corners == [(0, 0, 0)] * 4, "the background is not black: %s" % corners)
    lit = [p for row in pixels for p in row if p != (0, 0, 0)]
    check(len(lit) > width * height // 20, "hardly any star pixels: %d" % len(lit))
    shades = shade_set(SCHEMES[scheme])
    strangers = colours_of(pixels) - shades - {(0, 0, 0)}
    check(not strangers, "colours outside the %s shades: %s" % (scheme, sorted(strangers)[:5]))


# A run's home, processes and program

class Session:
    """What one run has of its own: a home folder (removed at the end) with
    the program's settings folder in it (XDG_CONFIG_HOME), the environment
    its processes get, and every process it started, ended in the reverse
    order by close(). `binary` is the program, run by launch()."""

    def __init__(self, binary=None, prefix="orvelle-"):
        self.binary = binary
        self.children = []
        self.program = None
        self.log = None
        self.home = tempfile.mkdtemp(prefix=prefix)
        self.config = os.path.join(self.home, "config")
        os.makedirs(self.config)
        self.env = dict(os.environ)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def command_line(self, command):
        """The command as this run's processes are started (a subclass may
        run them as another user)."""
        return command

    def own(self, path):
        """Makes a file the test wrote the program's user's."""

    def start(self, command, env=None, stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT,
              **options):
        """Starts a process of the run (ended with it, and when the test is
        killed outright), with the run's environment unless told another."""
        child = subprocess.Popen(self.command_line(command), env=self.env if env is None else env,
                                 stdout=stdout, stderr=stderr, preexec_fn=die_with_parent,
                                 **options)
        self.children.append(child)
        return child

    def end(self, child, timeout=5):
        """Ends one process (woken first, if stopped), killing it after
        `timeout` seconds, and forgets it (as the program too, so that a
        wait for another client's window does not fail for its end)."""
        if child.poll() is None:
            child.send_signal(signal.SIGCONT)
            child.terminate()
            try:
                child.wait(timeout)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()
        if child in self.children:
            self.children.remove(child)
        if child is self.program:
            self.program = None

    def close(self):
        for child in reversed(list(self.children)):
            self.end(child)
        if self.log:
            self.log.close()
        shutil.rmtree(self.home, ignore_errors=True)

    def run(self, command, check=True, binary=False, input=None):
        """A command run to its end (30 s at most): its standard output."""
        result = subprocess.run(self.command_line(command), env=self.env, capture_output=True,
                                timeout=30, input=input)
        if check and result.returncode != 0:
            raise Failure("%s failed: %s" % (" ".join(command), result.stderr.decode()))
        return result.stdout if binary else result.stdout.decode()

    # The program and its settings

    def settings_path(self):
        return os.path.join(self.config, "orvelle.ini")

    def write_settings(self, text):
        """orvelle.ini as the program's user would have left it."""
        with open(self.settings_path(), "w") as out:
            out.write(text)
        self.own(self.settings_path())

    def read_settings(self):
        """orvelle.ini's keys and their whole-number values."""
        values = {}
        with open(self.settings_path()) as source:
            for line in source:
                if "=" in line:
                    key, value = line.strip().split("=", 1)
                    values[key.strip()] = int(value)
        return values

    def launch(self, command=None, env=None):
        """Starts the program (or `command`, which runs it), its output
        (stdout and stderr) in orvelle.log of the home folder; self.program."""
        if self.log:
            self.log.close()
        self.log = open(os.path.join(self.home, "orvelle.log"), "w+")
        self.program = self.start(command or [self.binary], env=env, stdout=self.log)
        return self.program

    def program_output(self):
        """What the program wrote (stdout and stderr) since it started."""
        self.log.seek(0)
        return self.log.read()

    def check_running(self):
        """Fails, with what the program said, once it has ended."""
        if self.program is not None and self.program.poll() is not None:
            raise Failure("orvelle ended early: %s" % self.program_output())

    def quit_program(self, timeout=10):
        return self.program.wait(timeout)


# A private X server

SCREEN = (1280, 1024)  # the private X server's screen unless told another
SCALED_SCREEN = (3840, 2160)  # the screen for GDK_SCALE 2 or 3


def open_xlib():
    """Xlib through ctypes, with the calls these tests make."""
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XGetSelectionOwner.restype = ctypes.c_ulong
    xlib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XGrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_int, ctypes.c_int, ctypes.c_ulong, ctypes.c_ulong,
                                  ctypes.c_ulong]
    xlib.XGrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                   ctypes.c_int, ctypes.c_ulong]
    return xlib


def display_answers(display):
    """Whether the X server of `display` takes a connection."""
    xlib = open_xlib()
    connection = xlib.XOpenDisplay(display.encode())
    if connection:
        xlib.XCloseDisplay(connection)
    return bool(connection)


def openbox_command(session):
    rc = os.path.join(session.home, "openbox-rc.xml")
    with open(rc, "w") as out:
        out.write('<?xml version="1.0"?><openbox_config '
                  'xmlns="http://openbox.org/3.4/rc"><focus><focusNew>yes</focusNew>'
                  '</focus></openbox_config>')
    return ["openbox", "--config-file", rc]


def i3_command(session):
    """Debian's /etc/i3/config without its last line, which starts the
    configuration wizard: on a fresh home it takes the keyboard and the
    first click, which a new user answers once."""
    config = os.path.join(session.home, "i3-config")
    with open("/etc/i3/config") as source, open(config, "w") as out:
        out.writelines(line for line in source if "i3-config-wizard" not in line
                       or line.lstrip().startswith("#"))
    return ["i3", "-c", config]


def bspwm_command(session):
    """bspwm with the example bspwmrc its package ships, where bspwm looks for it."""
    folder = os.path.join(session.config, "bspwm")
    os.makedirs(folder, exist_ok=True)
    rc = os.path.join(folder, "bspwmrc")
    shutil.copy("/usr/share/doc/bspwm/examples/bspwmrc", rc)
    os.chmod(rc, 0o755)
    return ["bspwm"]


# Each window manager the desktop cases run, by name: the command that
# starts it with its default configuration (openbox's focusing new windows,
# as the desktop cases have always run it).
WINDOW_MANAGERS = {
    "openbox": openbox_command,
    "i3": i3_command,
    "awesome": lambda session: ["awesome"],
    "bspwm": bspwm_command,
    "herbstluftwm": lambda session: ["herbstluftwm"],
    "fluxbox": lambda session: ["fluxbox"],
    "icewm": lambda session: ["icewm"],
    "xfwm4": lambda session: ["xfwm4", "--compositor=off"],
    "mutter": lambda session: ["dbus-run-session", "--", "mutter", "--x11", "--replace",
                               "--sm-disable"],
    "kwin_x11": lambda session: ["dbus-run-session", "--", "kwin_x11", "--replace"],
    "spectrwm": lambda session: ["spectrwm"],
}
# Those that set no desktops on the root window.
NO_DESKTOPS = set()


class XSession(Session):
    """A private X server (Xvfb) of a size, maybe a window manager, and the
    processes started on it; close() ends them all, the server last.

        with XSession(screen=(1920, 1080)) as x:
            x.start_server()
            x.start_window_manager("openbox")
            x.launch()  # or x.start([...]) for another client
            window = x.find_window("^ORVELLE$")

    The environment (self.env) is the test's without a Wayland display, a
    GDK backend or scale or an X authority, with HOME and XDG_CONFIG_HOME in
    the run's home folder, no accessibility bus and GTK's default theme;
    DISPLAY once the server is up."""

    def __init__(self, binary=None, screen=SCREEN, prefix="orvelle-desktop-"):
        Session.__init__(self, binary, prefix)
        self.screen = screen
        self.server = None
        self.window_manager = None
        for name in ("WAYLAND_DISPLAY", "GDK_BACKEND", "GDK_SCALE", "XAUTHORITY"):
            self.env.pop(name, None)
        self.env["XDG_CONFIG_HOME"] = self.config
        self.env["HOME"] = self.home
        self.env["NO_AT_BRIDGE"] = "1"  # no accessibility bus in a test
        self.env["GTK_THEME"] = "Adwaita"

    def start_server(self):
        """Xvfb with one screen of self.screen at 24 bits; returns once it
        takes connections, DISPLAY set."""
        # -noreset: as on a desktop, the server stays as it is when its last
        # client leaves. Otherwise it resets then, which brings back the
        # default keymap (a layout set with setxkbmap, itself a client that
        # leaves, would be gone) and refuses a program started meanwhile.
        read_end, write_end = os.pipe()
        self.server = self.start(
            ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp",
             "-screen", "0", "%dx%dx24" % self.screen, "-noreset"],
            pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                raise Failure("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.env["DISPLAY"] = ":" + number.decode().strip()
        # Xvfb tells its number before it takes connections: under load a
        # program started at once found no display.
        wait_until(lambda: display_answers(self.env["DISPLAY"]),
                   "Xvfb on %s takes no connection" % self.env["DISPLAY"])

    def start_window_manager(self, name, command=None):
        """The window manager `name` (of WINDOW_MANAGERS, as a new user has
        it, unless `command` starts it otherwise), its output in wm.log;
        returns once it manages the screen and has set its desktops."""
        self.window_manager = name
        command = command or WINDOW_MANAGERS[name](self)
        child = self.start(command, stdout=self.wm_log())
        wait_until(lambda: "window id" in self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                   check=False), "%s did not start" % name, 30)
        # A window manager that manages the root only once its start-up
        # script ran (bspwm, herbstluftwm, awesome) has set its desktops then.
        wait_until(lambda: "_NET_NUMBER_OF_DESKTOPS(CARDINAL)" in self.run(
            ["xprop", "-root", "_NET_NUMBER_OF_DESKTOPS"], check=False) or name in NO_DESKTOPS,
            "%s set no desktops" % name, 30)
        return child

    def wm_log(self):
        return open(os.path.join(self.home, "wm.log"), "w")

    def kill_server(self):
        """The X server dies at once, as a crashed or restarted XWayland does."""
        self.server.kill()
        self.server.wait()
        # What a server removes when it ends well: a socket left behind
        # would stop another server (weston's XWayland) from taking the
        # number later.
        number = self.env["DISPLAY"].lstrip(":")
        for leftover in ("/tmp/.X11-unix/X" + number, "/tmp/.X%s-lock" % number):
            try:
                os.unlink(leftover)
            except FileNotFoundError:
                pass

    def xdotool(self, *args):
        return self.run(["xdotool"] + [str(a) for a in args])

    def visible(self, name):
        """The visible (viewable) windows whose name matches `name`, a regex."""
        return self.run(["xdotool", "search", "--onlyvisible", "--name", name],
                        check=False).split()

    def find_window(self, name, timeout=10):
        """The first visible window named `name` once there is one; fails
        at once if the program (self.program, if started) has ended."""
        def found():
            self.check_running()
            return self.visible(name)
        return wait_until(found, "no visible window named %s" % name, timeout)[0]

    def wait_gone(self, name, timeout=5):
        wait_until(lambda: not self.visible(name), "window %s did not close" % name, timeout)

    def map_state(self, window):
        """xwininfo's map state of a window (IsViewable, IsUnMapped,
        IsUnviewable), or None for a window that is gone."""
        info = self.run(["xwininfo", "-id", str(window)], check=False)
        for line in info.splitlines():
            if "Map State:" in line:
                return line.split()[-1]
        return None

    def geometry(self, window):
        """xdotool's (x, y, width, height) of a window."""
        text = self.xdotool("getwindowgeometry", "--shell", window)
        values = dict(line.split("=", 1) for line in text.split() if "=" in line)
        return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def screenshot(self, x, y, width, height, source="root"):
        """Part of the screen (or of the window `source`) as rows of
        (r, g, b) tuples."""
        data = self.run(["import", "-window", source, "-crop",
                         "%dx%d+%d+%d" % (width, height, x, y), "+repage", "-depth", "8", "ppm:-"],
                        binary=True)
        return parse_ppm(data)

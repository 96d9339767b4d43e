#!/usr/bin/env python3
"""What ORVELLE costs on the desktop, side by side in one run with other
builds and with `xclock -update 1` as a fixed yardstick: the real programs,
one at a time, on a private X server (Xvfb) under openbox, measured from
/proc.

  bench/desktop_bench.py [options] [path/to/orvelle]
    --baseline PATH  a previous build of orvelle, measured in the same rounds
    --candidate NAME=PATH  another build, measured in the same rounds under
                     NAME (repeatable: as many builds as wanted side by side;
                     without a program under test given, only these)
    --wine PATH      orvelle.exe too, under Wine, at 400x400 (shown only)
    --no-xclock      leave xclock out of the rounds
    --rounds N       rounds (default 4): every candidate once a round
    --seconds S      length of one measurement (default 10)
    --warmup S       seconds between the window showing and the first
                     measurement (default 5, and never less)
    --unseen LIST    the ways orvelle's window is out of sight, each a row
                     of its own (default "covered minimised workspace"):
                       covered    an xlogo window over it
                       minimised  iconified by openbox
                       workspace  openbox shows another workspace
                     ("": shown only)
    --unseen-seconds S  length of one unseen measurement (default: as
                     --seconds; 60 to see a wake-up a minute)
    --raw FILE       keep every measurement there too, one line each
    --scales LIST    the screen scales (GDK_SCALE) to run orvelle at, e.g.
                     "1 2" (default 1): each of its units once per scale,
                     at the same client size in the program's pixels (so
                     S x S times the device pixels), the screen S times
                     2560x1440 for the largest
    --smoke          one short round at 400x400, to show the script works
                     (its figures mean nothing; a test runs it)
    --profile TOOL   instead of the rounds: bench/desktop_profile.py TOOL
                     with the other options (--size, --hidden, --seconds,
                     --warmup, --unseen, --scales: see there)
  The program under test defaults to build/platform/gtk/orvelle or
  build/app/orvelle (unless --candidate is given).
  Exit codes: 0 done, 1 a measurement failed, 2 bad arguments,
  77 a tool is missing (the message names its Debian package).

Each round runs every candidate in turn, starting one further along the
list each round, so that a busy moment of the machine does not always fall
on the same one. One unit of a round, for orvelle at one client size:
  start it with SizeX/SizeY of the client size plus the 3-pixel frame on
  each side (checked against the window X shows), wait until it is viewable,
  warm up, measure "shown"; then for each way of --unseen: put it out of
  sight, wait until X reports it so and the program's wake-ups have
  settled, measure that row, bring it back in sight; quit.
xclock is started, warmed up and measured the same way, shown only.

Figures, over each measurement:
  program     CPU time of all the program's threads (schedstat, ns), % of
              one core; under Wine, of every process Wine runs for it (its
              server and services too)
  X server    Xvfb's CPU time, % of one core: the drawing the program asks
              of it (nothing else uses this server meanwhile)
  wake-ups/s  context switches, voluntary and involuntary, of all the
              program's threads (/proc/PID/task/*/status)
  us/tick     program + X per timer tick: orvelle ticks 10 times a second,
              xclock once
The table gives min/median/max over the rounds, and each build's medians
against the baseline's (without a baseline, against the first build). A
thread that ends during a measurement takes its counts with it; the table
says when that happened.
"""

import argparse
import glob
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
import harness  # noqa: E402  (the private X server, its window manager, the waits)

UNSEEN_WAYS = ("covered", "minimised", "workspace")
FRAME = 3  # the sizing frame the layer draws around the client area
TICKS = 10  # orvelle's timer ticks a second
# The Debian package of each tool whose name is not its package's.
PACKAGES = {"Xvfb": "xvfb", "xwininfo": "x11-utils", "xprop": "x11-utils", "xclock": "x11-apps",
            "xlogo": "x11-apps", "perf": "linux-perf", "callgrind_control": "valgrind",
            "callgrind_annotate": "valgrind"}


Failed = harness.Failure  # a measurement failed: exit 1
Missing = harness.Skip  # a tool is missing: exit 77


def need_tools(names):
    for name in names:
        if shutil.which(name) is None:
            raise Missing("%s is not installed (Debian package %s)"
                          % (name, PACKAGES.get(name, name)))


# ---- Counting ----

def snapshot(pids):
    """{TID: (CPU ns, context switches)} for every thread of the processes."""
    counts = {}
    for pid in pids:
        try:
            tasks = os.listdir("/proc/%d/task" % pid)
        except FileNotFoundError:
            continue
        for task in tasks:
            try:
                with open("/proc/%d/task/%s/schedstat" % (pid, task)) as stat:
                    ns = int(stat.read().split()[0])
                with open("/proc/%d/task/%s/status" % (pid, task)) as status:
                    switches = sum(int(line.split()[1]) for line in status if line.startswith(
                        ("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")))
            except (FileNotFoundError, ProcessLookupError):
                continue  # a thread that ended meanwhile
            counts[task] = (ns, switches)
    return counts


def delta(before, after):
    """(ns, switches, lost) between two snapshots: a thread new in `after`
    counts whole, `lost` threads ended in between."""
    ns = switches = 0
    for task, (a_ns, a_switches) in after.items():
        b_ns, b_switches = before.get(task, (0, 0))
        ns += a_ns - b_ns
        switches += a_switches - b_switches
    return ns, switches, sum(1 for task in before if task not in after)


def peak_kb(pid):
    """The process's peak resident memory (VmHWM), kB."""
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM"):
                return int(line.split()[1])
    return 0


# ---- The programs on it ----

# Run as `python3 -c SUBREAPER COMMAND...`: COMMAND, so that every process it
# leaves behind (Wine's server and services detach themselves) stays a
# descendant of this one, which lives until the last of them ends.
SUBREAPER = """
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
"""


class Runs:
    """The programs measured, one at a time, on one private X server under
    openbox (the tests' harness.XSession, whose home folder is the run's
    work folder), and what is done to their windows."""

    def __init__(self, screen, say=None):
        self.say = say or (lambda text: print("desktop_bench: " + text, file=sys.stderr))
        self.current = None  # the Popen of the candidate being measured
        self.kind = None  # orvelle, xclock or wine
        self.window = None
        self.cover = None  # the xlogo over the window
        self.wine = None  # (wine64, wineserver) once a prefix is made
        self.session = harness.XSession(screen=screen, prefix="desktop_bench.")
        self.work = self.session.home
        self.env = self.session.env
        self.log = open(os.path.join(self.work, "program.log"), "a")
        try:
            runtime = os.path.join(self.work, "runtime")
            os.mkdir(runtime, 0o700)
            self.env.pop("GDK_DPI_SCALE", None)
            self.env.update(XDG_RUNTIME_DIR=runtime, GDK_BACKEND="x11")
            self.session.start_server()
            self.xvfb = self.session.server.pid
            # A window manager, so that a window can be minimised, or left on
            # another workspace (a second one here), as on a desktop.
            self.session.start_window_manager("openbox", ["openbox", "--sm-disable"])
            self.run("xdotool", "set_num_desktops", "2")
        except BaseException:
            self.close()
            raise

    def close(self):
        if self.wine and os.path.isdir(self.env.get("WINEPREFIX", "")):
            subprocess.run([self.wine[1], "-k"], env=self.env, capture_output=True)
        self.log.close()
        self.session.close()

    def run(self, *command, check=True):
        return self.session.run(list(command), check=check)

    def spawn(self, command, env=None):
        return self.session.start(command, env=env, stdout=self.log, stdin=subprocess.DEVNULL)

    def wait_for(self, timeout, what, condition):
        """Polls condition() every 0.1 s until it gives a true value, and
        fails at once if the candidate has ended."""
        def ready():
            if self.current is not None and self.current.poll() is not None:
                raise Failed("%s: the program ended" % what)
            return condition()
        return harness.wait_until(ready, "%s: not within %d s" % (what, timeout), timeout, 0.1)

    # Windows as X sees them

    def map_state(self, window):
        return self.session.map_state(window)

    def search(self, *how):
        found = self.run("xdotool", "search", "--onlyvisible", *how, check=False).split()
        return found[0] if found else None

    def window_size(self, window):
        """The window's outer size as X shows it."""
        return self.session.geometry(window)[2:]

    def wait_viewable(self, window, what, timeout):
        self.wait_for(timeout, what, lambda: self.map_state(window) == "IsViewable")

    # The candidates

    def start_orvelle(self, program, width, height, scale, config, launcher=()):
        """The client area width x height in the program's pixels, at screen
        scale `scale` (X shows S times as many); `launcher` (valgrind) runs
        the program."""
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "orvelle.ini"), "w") as out:
            out.write("[Prefs]\nColorID=102\nTop=0\nLeft=0\nSizeX=%d\nSizeY=%d\n"
                      % (width + 2 * FRAME, height + 2 * FRAME))
        env = dict(self.env, XDG_CONFIG_HOME=config, GDK_SCALE=str(scale))
        self.current = self.spawn(list(launcher) + [program], env)
        self.kind = "orvelle"
        self.window = self.wait_for(120, "the window of %s" % program,
                                    lambda: self.search("--name", "^ORVELLE$"))
        self.wait_viewable(self.window, "the window of %s viewable" % program, 30)
        size = self.window_size(self.window)
        expected = ((width + 2 * FRAME) * scale, (height + 2 * FRAME) * scale)
        if size != expected:
            raise Failed("%s opened a window of %dx%d, not %dx%d (client %dx%d at scale %d)"
                         % ((program,) + size + expected + (width, height, scale)))

    def start_xclock(self):
        self.current = self.spawn(["xclock", "-update", "1", "-geometry", "164x164+0+0"])
        self.kind = "xclock"
        self.window = self.wait_for(30, "the xclock window",
                                    lambda: self.search("--class", "^xclock$"))
        self.wait_viewable(self.window, "the xclock window viewable", 30)

    def prepare_wine(self):
        """One Wine prefix for the run, made before its first measurement."""
        wine64 = shutil.which("wine64") or "/usr/lib/wine/wine64"
        wineserver = shutil.which("wineserver") or "/usr/lib/wine/wineserver"
        if not (os.access(wine64, os.X_OK) and os.access(wineserver, os.X_OK)):
            raise Missing("Wine is not installed (Debian: wine64 wine)")
        self.env.update(WINEPREFIX=os.path.join(self.work, "wine"), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=", WINEARCH="win64")
        self.say("making a Wine prefix (once)")
        self.wine = (wine64, wineserver)
        boot = subprocess.run([wine64, "wineboot", "--init"], env=self.env,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if boot.returncode != 0:
            raise Failed("wineboot failed: %s" % boot.stdout.decode(errors="replace")[-500:])
        # Wine draws the window's frame itself, as Windows does.
        if subprocess.run([wine64, "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v",
                           "Decorated", "/t", "REG_SZ", "/d", "N", "/f"], env=self.env,
                          capture_output=True).returncode != 0:
            raise Failed("cannot set Wine's X11 driver to undecorated windows")
        subprocess.run([wineserver, "-w"], env=self.env)

    def start_wine(self, exe):
        """orvelle.exe keeps its settings in the user's roaming folder.
        Windows's own sizing frame there is not ours, so the window is given
        as a 406x406 window. Counted: orvelle.exe and every process Wine runs
        for it, its server too."""
        if self.wine is None:
            self.prepare_wine()
        roaming = glob.glob(os.path.join(self.env["WINEPREFIX"], "drive_c", "users", "*", "*",
                                         "Roaming"))
        if not roaming:
            raise Failed("no roaming folder in the Wine prefix")
        with open(os.path.join(roaming[0], "orvelle.ini"), "w", newline="") as out:
            out.write("[Prefs]\r\nColorID=102\r\nTop=0\r\nLeft=0\r\nSizeX=406\r\nSizeY=406\r\n")
        self.current = self.spawn([sys.executable, "-c", SUBREAPER, self.wine[0], exe])
        self.kind = "wine"
        self.window = self.wait_for(60, "the window of orvelle.exe",
                                    lambda: self.search("--name", "^ORVELLE$"))
        self.wait_viewable(self.window, "the window of orvelle.exe viewable", 30)

    def stop_current(self):
        """Ends the candidate, and waits until X has let go of its window, so
        that the next one's window cannot be mistaken for it."""
        if self.kind == "wine":
            subprocess.run([self.wine[1], "-k"], env=self.env, capture_output=True)
        self.session.end(self.current)
        self.current = None
        self.wait_for(10, "the window %s gone after its program ended" % self.window,
                      lambda: self.map_state(self.window) is None)

    def program_pids(self):
        """The processes that make up the candidate: under Wine, everything
        it started for it (the descendants of its subreaper)."""
        if self.kind == "wine":
            return harness.descendants(self.current.pid)
        return [self.current.pid]

    # Out of sight and back

    def hide(self, way):
        """The window out of sight (see --unseen), until X says so."""
        def unmapped():
            return self.map_state(self.window) == "IsUnMapped"

        if way == "minimised":
            self.run("xdotool", "windowminimize", self.window)
            self.wait_for(10, "the window minimised", unmapped)
        elif way == "workspace":
            self.run("xdotool", "set_desktop", "1")
            self.wait_for(10, "the window left on the other workspace", unmapped)
        else:
            width, height = self.window_size(self.window)
            # Larger than the window on every side, openbox's title bar included.
            self.cover = self.spawn(["xlogo", "-geometry", "%dx%d+0+0" % (width + 40, height + 60)])
            cover = self.wait_for(10, "the covering window",
                                  lambda: self.search("--class", "^xlogo$"))
            self.run("xdotool", "windowraise", cover)
            self.wait_viewable(cover, "the covering window viewable", 10)

    def show(self, way):
        if way == "minimised":
            self.run("xdotool", "windowactivate", self.window, check=False)
        elif way == "workspace":
            self.run("xdotool", "set_desktop", "0")
        else:
            self.session.end(self.cover)
            self.cover = None
        self.wait_viewable(self.window, "the window back in sight", 10)

    def settle(self, what):
        """Once X says the window is hidden, the program may take a moment to
        notice: settled when two seconds in a row wake it up about as often."""
        start = time.monotonic()
        previous = None
        time.sleep(1)
        while True:
            before = snapshot(self.program_pids())
            time.sleep(1)
            current = delta(before, snapshot(self.program_pids()))[1]
            change = abs(current - previous) if previous is not None else None
            if change is not None and (change <= 1 or change <= max(previous, current) / 10):
                return
            previous = current
            if time.monotonic() - start >= 15:
                self.say("%s: wake-ups still changing 15 s after hiding; measuring anyway" % what)
                return

    def measure(self, round_number, unit, scene, seconds):
        """One measurement: the raw line's fields."""
        program0 = snapshot(self.program_pids())
        x0 = snapshot([self.xvfb])
        t0 = time.time_ns()
        time.sleep(seconds)
        program1 = snapshot(self.program_pids())
        x1 = snapshot([self.xvfb])
        t1 = time.time_ns()
        if self.current.poll() is not None:
            raise Failed("%s ended while it was measured (%s)" % (unit, scene))
        program = delta(program0, program1)
        x = delta(x0, x1)
        peak = peak_kb(self.current.pid) if self.kind != "wine" else 0
        # Out of sight, none is what is hoped for.
        if program[1] <= 0 and scene == "shown":
            raise Failed("%s woke up no times in %d s (%s): is it the right process?"
                         % (unit, seconds, scene))
        return (round_number, unit, scene, t1 - t0) + program + x[:2] + (peak,)


# ---- The table ----

RAW_FIELDS = ("round", "unit", "scene", "ns", "program ns", "program switches", "lost",
              "X ns", "X switches", "peak kB")


def write_raw(rows, path):
    with open(path, "w") as out:
        for row in rows:
            out.write("\t".join(str(field) for field in row) + "\n")


def label_of(unit):
    return unit.split(" ", 1)[0]


def figures_of(rows):
    """Each measurement's figures (program %, X %, wake-ups/s, peak MB) by
    unit and scene, and the count of threads lost meanwhile."""
    figures = {}
    lost = 0
    for _, unit, scene, ns, pns, psw, plost, xns, _xsw, peak in rows:
        seconds = ns / 1e9
        lost += plost
        figures.setdefault((unit, scene), []).append(
            (100 * pns / 1e9 / seconds, 100 * xns / 1e9 / seconds, psw / seconds, peak / 1024))
    return figures, lost


def ratio_lines(figures, medians, keys, labels, reference, name_of, width):
    """Each build's medians against the reference build's, row by row."""
    pairs = []  # (a build's row, the reference's row)
    for unit, scene in keys:
        label = label_of(unit)
        other = (str(reference) + unit[len(label):], scene)
        if reference and label in labels and label != reference and other in figures:
            pairs.append(((unit, scene), other))
    if not pairs:
        return []
    ratio_row = "%-" + str(width) + "s %13s %13s %13s"
    lines = ["\nagainst %s, medians:" % reference,
             ratio_row % ("", "program + X", "X server", "wake-ups/s")]
    for a, b in pairs:
        lines.append(ratio_row % tuple([name_of(a)] + [
            "%.2fx" % (medians[a][i] / medians[b][i]) if medians[b][i] else "-"
            for i in range(3)]))
    return lines


def table(rows, labels, paths, reference, heading):
    """The figures of every measurement, min/median/max over the rounds by
    unit and scene; `labels` are the builds in their order."""
    figures, lost = figures_of(rows)
    kinds = list(labels) + ["orvelle.exe", "xclock"]
    scenes = ("shown",) + UNSEEN_WAYS

    def order(key):
        unit, scene = key
        kind = kinds.index(label_of(unit)) if label_of(unit) in kinds else len(kinds)
        return (kind >= len(labels), scenes.index(scene), "1920" in unit, kind, unit)

    def name_of(key):
        return key[0] if label_of(key[0]) == "xclock" else "%s %s" % key

    def spread(values, form):
        return "/".join(form % v for v in (min(values), statistics.median(values), max(values)))

    keys = sorted(figures, key=order)
    width = max([40] + [len(name_of(key)) for key in keys])
    row = "%-" + str(width) + "s %23s %23s %23s %19s %8s %7s"
    lines = ["%-11s %s" % (label + ":", paths[label]) for label in labels] + heading
    lines.append("% of one core, min/median/max over the rounds; wake-ups: context switches "
                 "of all threads\n")
    lines.append(row % ("", "program", "X server", "program + X", "wake-ups/s", "us/tick",
                        "peak MB"))
    medians = {}  # program + X, X server, wake-ups/s, us/tick
    for key in keys:
        program, x, wakes, peak = zip(*figures[key])
        both = [a + b for a, b in zip(program, x)]
        per_tick = statistics.median(both) / 100 / (1 if label_of(key[0]) == "xclock" else TICKS)
        medians[key] = (statistics.median(both), statistics.median(x), statistics.median(wakes),
                        per_tick * 1e6)
        shown = key[1] == "shown"
        lines.append(row % (name_of(key), spread(program, "%.3f"), spread(x, "%.3f"),
                            spread(both, "%.3f"), spread(wakes, "%.1f" if shown else "%.2f"),
                            "%.0f" % medians[key][3] if shown else "-",
                            "%.1f" % max(peak) if max(peak) else "-"))

    lines += ratio_lines(figures, medians, keys, labels, reference, name_of, width)
    clock = [key for key in keys if label_of(key[0]) == "xclock"]
    if clock:
        lines.append("\nper frame against xclock -update 1's (medians of program + X per tick):")
        for key in keys:
            if key[1] == "shown" and key not in clock:
                lines.append("  %-*s %.2fx" % (width - 2, key[0],
                                               medians[key][3] / medians[clock[0]][3]))
    if lost:
        lines.append("\n%d thread(s) ended during a measurement: their counts are missing" % lost)
    return "\n".join(lines)


# ---- The run ----

def whole_number(text):
    if not re.fullmatch(r"[1-9][0-9]*", text):
        raise argparse.ArgumentTypeError("not a whole number of at least 1: %s" % text)
    return int(text)


def scales_of(text):
    if not re.fullmatch(r"[1-4]( +[1-4])*", text.strip()):
        raise argparse.ArgumentTypeError("whole scales 1 to 4, not %s" % text)
    return [int(scale) for scale in text.split()]


def ways_of(text):
    for way in text.split():
        if way not in UNSEEN_WAYS:
            raise argparse.ArgumentTypeError("covered, minimised and workspace, not %s" % way)
    return text.split()


def size_of(text):
    if not re.fullmatch(r"[1-9][0-9]*x[1-9][0-9]*", text):
        raise argparse.ArgumentTypeError("WIDTHxHEIGHT, not %s" % text)
    return tuple(int(v) for v in text.split("x"))


def candidate_of(text):
    name, equals, path = text.partition("=")
    if not equals or not path or not re.fullmatch(r"[A-Za-z0-9][A-Za-z0-9._+-]*", name):
        raise argparse.ArgumentTypeError("NAME=PATH (NAME of letters, digits and ._+-), not "
                                         + text)
    return name, path


def parser_of(doc, for_profile=False):
    """The options of a script whose opening text is `doc` (its usage the
    second paragraph): bad ones exit 2 with that usage, as does --help."""
    parser = argparse.ArgumentParser(usage=doc.split("\n\n")[1].strip("\n"), add_help=False,
                                     allow_abbrev=False)
    parser.add_argument("-h", "--help", action="store_true")
    if for_profile:
        parser.add_argument("tool", choices=("perf", "callgrind", "strace"))
        parser.add_argument("--size", type=size_of, default=(1920, 1080))
        parser.add_argument("--hidden", action="store_true")
    else:
        parser.add_argument("--baseline")
        parser.add_argument("--candidate", type=candidate_of, action="append", default=[])
        parser.add_argument("--no-xclock", dest="xclock", action="store_false")
        parser.add_argument("--wine")
        parser.add_argument("--rounds", type=whole_number, default=4)
        parser.add_argument("--unseen-seconds", type=whole_number)
        parser.add_argument("--raw")
        parser.add_argument("--smoke", action="store_true")
    parser.add_argument("--seconds", type=whole_number, default=10)
    parser.add_argument("--warmup", type=whole_number, default=5)
    parser.add_argument("--unseen", type=ways_of, default=list(UNSEEN_WAYS))
    parser.add_argument("--scales", type=scales_of, default=[1])
    parser.add_argument("binary", nargs="?")
    return parser


def options_of(doc, argv, for_profile=False):
    """The options given, checked together."""
    parser = parser_of(doc, for_profile)
    options = parser.parse_intermixed_args(argv)
    if options.help:
        parser.print_usage(sys.stderr)
        sys.exit(2)
    if for_profile and options.hidden and not options.unseen:
        parser.error("--hidden needs a way in --unseen")
    if not for_profile:
        names = [name for name, _ in options.candidate]
        for name in names:
            if name in ("under-test", "baseline", "xclock", "orvelle.exe") or names.count(name) > 1:
                parser.error("--candidate %s: the name is taken" % name)
        if options.smoke:
            options.rounds = options.seconds = options.warmup = options.unseen_seconds = 1
        if options.unseen_seconds is None:
            options.unseen_seconds = options.seconds
    if options.warmup < 5 and not getattr(options, "smoke", False):
        parser.error("a warm-up of at least 5 s (start-up is not what is measured)")
    return options


def default_binary():
    for candidate in ("build/platform/gtk/orvelle", "build/app/orvelle"):
        path = os.path.join(ROOT, candidate)
        if os.access(path, os.X_OK):
            return path
    raise Failed("no orvelle built in %s/build (build the orvelle target, or give its path)" % ROOT)


def builds_of(options):
    """The builds to measure, (label, path) in their order, each checked to
    be there, and the tools the run needs."""
    builds = []
    if options.binary or not options.candidate:
        builds.append(("under-test", options.binary or default_binary()))
    if options.baseline:
        builds.append(("baseline", options.baseline))
    builds += options.candidate
    for _, path in builds:
        if not (os.path.isfile(path) and os.access(path, os.X_OK)):
            raise Failed("no program at %s" % path)
    if options.wine and not os.path.isfile(options.wine):
        raise Failed("no orvelle.exe at %s" % options.wine)
    need_tools(["Xvfb", "xdotool", "xwininfo", "xprop", "openbox", "xclock"]
               + (["xlogo"] if "covered" in options.unseen else []))
    if not os.access("/proc/self/task/%d/schedstat" % os.getpid(), os.R_OK):
        raise Failed("this kernel gives no /proc/PID/task/TID/schedstat")
    return builds


def units_of(options, builds):
    """One round's units: (label, path, width, height, scale) for orvelle,
    or a yardstick's one-word tuple."""
    units = []
    for scale in options.scales:
        units += [(label, path, 400, 400, scale) for label, path in builds]
    if options.xclock:
        units.append(("xclock",))
    if not options.smoke:
        for scale in options.scales:
            units += [(label, path, 1920, 1080, scale) for label, path in builds]
    if options.wine:
        units.append(("wine",))
    return units


def main(argv):
    if "--profile" in argv:
        # The profile is a script of its own; its tool first.
        at = argv.index("--profile")
        rest = argv[:at] + argv[at + 2:]
        script = os.path.join(HERE, "desktop_profile.py")
        os.execv(sys.executable, [sys.executable, script] + argv[at + 1:at + 2] + rest)
    options = options_of(__doc__, argv)
    builds = builds_of(options)
    units = units_of(options, builds)
    scales = options.scales
    screen = (2560 * max(scales), 1440 * max(scales))
    rows = []
    rounds, seconds, warmup = options.rounds, options.seconds, options.warmup
    print("desktop_bench: %d round(s) of %d candidates, %d s a measurement after a %d s warm-up, "
          "out of sight: %s; load before: %s" % (
              rounds, len(units), seconds, warmup, " ".join(options.unseen) or "no",
              load_average()), file=sys.stderr)
    runs = Runs(screen)
    try:
        for round_number in range(1, rounds + 1):
            for i in range(len(units)):
                unit = units[(i + round_number - 1) % len(units)]
                print("  round %d: %s" % (round_number, describe(unit)), file=sys.stderr)
                rows += run_unit(runs, round_number, unit, options)
    finally:
        runs.close()
    load_after = load_average()
    if options.raw:
        write_raw(rows, options.raw)
    reference = "baseline" if options.baseline else (builds[0][0] if len(builds) > 1 else None)
    heading = ["Xvfb %dx%dx24 under openbox; %d round(s), %d s a measurement shown, %d s out of "
               "sight (covered by xlogo, minimised, on another workspace), interleaved; load "
               "average after: %s" % (*screen, rounds, seconds, options.unseen_seconds, load_after)]
    print(table(rows, [label for label, _ in builds], dict(builds), reference, heading))
    return 0


def load_average():
    with open("/proc/loadavg") as source:
        return " ".join(source.read().split()[:3])


def describe(unit):
    if len(unit) == 1:
        return unit[0]
    label, _, width, height, scale = unit
    return "%s %d %d %d" % (label, width, height, scale)


def run_unit(runs, round_number, unit, options):
    """The rows of one unit of a round."""
    if unit[0] == "xclock":
        runs.start_xclock()
        time.sleep(options.warmup)
        rows = [runs.measure(round_number, "xclock -update 1", "shown", options.seconds)]
        runs.stop_current()
        return rows
    if unit[0] == "wine":
        runs.start_wine(options.wine)
        time.sleep(options.warmup)
        rows = [runs.measure(round_number, "orvelle.exe (Wine) 406x406 window", "shown",
                             options.seconds)]
        runs.stop_current()
        return rows
    label, path, width, height, scale = unit
    name = "%s %dx%d" % (label, width, height) + (" @%dx" % scale if scale != 1 else "")
    runs.start_orvelle(path, width, height, scale, os.path.join(runs.work, "config-" + label))
    time.sleep(options.warmup)
    rows = [runs.measure(round_number, name, "shown", options.seconds)]
    for way in options.unseen:
        runs.hide(way)
        runs.settle(name)
        rows.append(runs.measure(round_number, name, way, options.unseen_seconds))
        runs.show(way)
    runs.stop_current()
    return rows


def entry(function, argv):
    """Runs `function(argv)` with this program's exit codes; every way out
    (a failure, Ctrl+C, a TERM) cleans up on its way."""
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    signal.signal(signal.SIGINT, lambda *_: sys.exit(130))
    name = os.path.splitext(os.path.basename(sys.argv[0]))[0]
    try:
        return function(argv)
    except Failed as failure:
        print("%s: %s" % (name, failure), file=sys.stderr)
        return 1
    except Missing as missing:
        print("%s: %s" % (name, missing), file=sys.stderr)
        return 77


if __name__ == "__main__":
    sys.exit(entry(main, sys.argv[1:]))

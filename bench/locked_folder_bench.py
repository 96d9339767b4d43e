#!/usr/bin/env python3
"""ORVELLE with its settings folder locked by another program for the whole
run (a backup or sync tool, a stuck second program), against the same start
and end with the folder free.

Usage: bench/locked_folder_bench.py [path/to/orvelle ...] [--rounds N]
       (default build/app/orvelle, 5 rounds; several programs are measured
        side by side, a previous build against this one, say)

Each round, for each program and for the folder free and locked (an
exclusive flock on the folder, held from before the start until after the
end), on a private Xvfb under openbox, as tests/desktop starts them:
  start    seconds from the start of the process to its window on the
           screen (viewable, as X reports it, polled every 5 ms)
  end      seconds from the end request (Alt+q, which is Quit; or SIGTERM,
           as a logout sends) to the process's exit
  gone     seconds from the end request to the window no longer on the
           screen (or to the exit, if that came first)
It prints the median and the worst of each over the rounds, what the program
said on stderr in the locked runs, and whether the settings file stayed
byte for byte as it was while the folder was locked.
"""

import fcntl
import os
import shutil
import signal
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "desktop"))
import desktop_test  # noqa: E402  the desktop tests' X server, window manager and program

SETTINGS = "[Prefs]\nColorID=2\nTop=40\nLeft=60\nSizeY=400\nSizeX=400\n"


def viewable(desktop, window):
    result = subprocess.run(["xwininfo", "-id", window], env=desktop.env, capture_output=True,
                            text=True)
    return "IsViewable" in result.stdout


def one_run(binary, locked, ending):
    desktop = desktop_test.Desktop(binary, window_manager="openbox")
    try:
        desktop.write_settings(SETTINGS)
        folder = os.open(desktop.config, os.O_RDONLY | os.O_DIRECTORY)
        if locked:
            fcntl.flock(folder, fcntl.LOCK_EX)
        log = open(os.path.join(desktop.home, "orvelle.log"), "w+")
        started = time.monotonic()
        program = subprocess.Popen([binary], env=desktop.env, stdout=log,
                                   stderr=subprocess.STDOUT)
        desktop.program, desktop.log = program, log
        desktop.children.append(program)
        window = None
        while window is None:
            found = desktop.visible("^ORVELLE$")
            if found:
                window = found[0]
            elif program.poll() is not None or time.monotonic() > started + 60:
                raise desktop_test.Failure("no window: %s" % desktop.program_output())
            else:
                time.sleep(0.005)
        start = time.monotonic() - started
        desktop.window = window
        desktop_test.wait_until(desktop.star_drawn, "no star")
        if ending == "quit":
            desktop.xdotool("mousemove", 200, 200)
            desktop.xdotool("click", 1)  # the window is active, so its keys reach it
            asked = time.monotonic()
            desktop.xdotool("key", "alt+q")
        else:
            asked = time.monotonic()
            program.send_signal(signal.SIGTERM)
        gone = None
        while program.poll() is None:
            if gone is None and not viewable(desktop, window):
                gone = time.monotonic() - asked
            time.sleep(0.005)
        end = time.monotonic() - asked
        os.close(folder)
        said = desktop.program_output().replace(desktop.config, "$XDG_CONFIG_HOME")
        said = "%d line(s): %s" % (len(said.splitlines()), said.strip())
        untouched = desktop.read_settings_text() == SETTINGS if locked else None
        return start, end, gone if gone is not None else end, said, untouched
    finally:
        desktop.close()


def main():
    args = sys.argv[1:]
    rounds = 5
    if "--rounds" in args:
        at = args.index("--rounds")
        rounds = int(args[at + 1])
        del args[at:at + 2]
    binaries = args or ["build/app/orvelle"]
    for tool in ("Xvfb", "openbox", "xdotool", "xwininfo", "import"):
        if not shutil.which(tool):
            print("locked_folder_bench: needs %s" % tool, file=sys.stderr)
            return 77
    desktop_test.Desktop.read_settings_text = lambda self: open(self.settings_path()).read()
    figures = {}
    said = {}
    untouched = {}
    for _ in range(rounds):
        for binary in binaries:
            for locked in (False, True):
                for ending in ("quit", "sigterm"):
                    s, e, g, words, kept = one_run(binary, locked, ending)
                    key = (binary, locked, ending)
                    figures.setdefault(key, []).append((s, e, g))
                    if locked:
                        said.setdefault((binary, ending), set()).add(words)
                        untouched.setdefault(binary, set()).add(kept)
    print("%-34s %-7s %-8s %15s %15s %15s" % ("program", "folder", "ending", "start s",
                                            "end s", "gone s"))
    print("%-34s %-7s %-8s %15s %15s %15s" % ("", "", "", "median / worst",
                                            "median / worst", "median / worst"))
    for (binary, locked, ending), runs in figures.items():
        cells = []
        for i in range(3):
            values = [r[i] for r in runs]
            cells.append("%6.3f / %6.3f" % (statistics.median(values), max(values)))
        print("%-34s %-7s %-8s %15s %15s %15s" % (binary[-34:], "locked" if locked else "free",
                                                ending, *cells))
    for (binary, ending), words in said.items():
        for text in sorted(words):
            print("%s, locked, %s, said: %r" % (binary, ending, text))
    for binary, kept in untouched.items():
        print("%s: settings file untouched while locked: %s" % (binary, kept == {True}))
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""What ORVELLE costs on the Wayland path beside the X11 path, in one run.

Usage: bench/wayland_bench.py [path/to/orvelle] [path/to/vinput] [seconds]

The real binary, 400 x 400, measured from /proc for `seconds` (default 20)
in four states: as a layer surface on headless sway (pixman renderer),
shown and then covered by a fullscreen window (weston-fullscreen); and on
Xvfb (the X11 path), shown and then unmapped (xdotool). Reports CPU (% of
one core, the scheduler's nanoseconds of all the program's threads), context
switches of all its threads per second (wake-ups) and peak resident memory
(VmHWM). Only the program's process is counted,
not the compositor's or the X server's. Runs as root or not (the Wayland
half runs as nobody under root, as the tests do). Never part of the tests.
"""

import os
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "wayland"))
sys.path.insert(0, os.path.join(here, "..", "tests", "desktop"))
import wayland_test  # noqa: E402
from wayland_test import Session, wait_for  # noqa: E402

def sample(pid):
    """CPU nanoseconds and context switches of every thread, peak memory (kB)."""
    ns = switches = peak = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as stat:
                ns += int(stat.read().split()[0])
            with open("/proc/%d/task/%s/status" % (pid, task)) as status:
                switches += sum(int(line.split()[1]) for line in status if line.startswith(
                    ("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")))
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM"):
                peak = int(line.split()[1])
    return ns, switches, peak


def measure(pid, label, seconds):
    t0, s0, _ = sample(pid)
    start = time.monotonic()
    time.sleep(seconds)
    t1, s1, peak = sample(pid)
    took = time.monotonic() - start
    print("| %-28s | %7.3f %% | %7.2f | %6.1f MB |" % (
        label, 100.0 * (t1 - t0) / 1e9 / took, (s1 - s0) / took, peak / 1024.0), flush=True)


def wayland(binary, vinput, seconds):
    session = Session(binary, vinput, "sway")
    try:
        session.start_program()
        time.sleep(2)  # start-up is not what is measured
        measure(session.program.pid, "Wayland (sway) shown", seconds)
        frame = session.pixel(1, 1)
        session.spawn(["weston-fullscreen"], session.env)

        def covered():
            if session.pixel(1, 1) != frame:
                return True
            subprocess.run(wayland_test.as_user(["swaymsg", "fullscreen", "enable"]),
                           env=session.env, capture_output=True)
            return False
        wait_for("a fullscreen window", covered, interval=0.3)
        time.sleep(2)  # past the second after which it counts as hidden
        measure(session.program.pid, "Wayland (sway) covered", seconds)
    finally:
        session.close()


def x11(binary, seconds):
    home = tempfile.mkdtemp(prefix="orvelle-bench-")
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-nolisten", "tcp", "-screen",
                               "0", "1280x800x24"], pass_fds=[write],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    display = os.read(read, 64).decode().strip()
    env = {name: os.environ[name] for name in ("PATH", "LANG") if name in os.environ}
    env.update(DISPLAY=":" + display, HOME=home, XDG_CONFIG_HOME=home, NO_AT_BRIDGE="1")
    program = subprocess.Popen([binary], env=env)
    try:
        window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                                 "^ORVELLE$"], env=env, capture_output=True,
                                timeout=30).stdout.decode().split()[0]
        time.sleep(2)
        measure(program.pid, "X11 (Xvfb) shown", seconds)
        subprocess.run(["xdotool", "windowunmap", window], env=env, check=True)
        time.sleep(1)
        measure(program.pid, "X11 (Xvfb) unmapped", seconds)
    finally:
        program.terminate()
        program.wait()
        server.terminate()
        server.wait()


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/app/orvelle")
    vinput = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "build/tests/wayland/vinput")
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 20
    print("ORVELLE at 400 x 400, %g s per line" % seconds)
    print("| %-28s | %9s | %7s | %9s |" % ("path, state", "CPU", "wake/s", "peak RSS"))
    print("|---|---|---|---|")
    wayland(binary, vinput, seconds)
    x11(binary, seconds)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Where one frame of ORVELLE's goes on the desktop: the program alone on a
private X server (Xvfb) under openbox, at one client size, warmed up, shown
(or out of sight), then for a while under a profiler, with what a frame
costs.

  bench/desktop_profile.py TOOL [options] [path/to/orvelle]
    TOOL             perf       CPU-clock samples of every thread, with
                                call graphs, summed by part of the frame
                     callgrind  instructions by function, under valgrind
                     strace     system calls of every thread, per frame
    --size WxH       the client size (default 1920x1080)
    --seconds S      length of the profile (default 10)
    --warmup S       seconds between the window showing and the profile
                     (default 5, and never less)
    --hidden         the program out of sight: the first way of --unseen
    --unseen LIST    as bench/desktop_bench.py's (default covered)
    --scales LIST    the screen scale (GDK_SCALE): the first of the list
  The program defaults to build/platform/gtk/orvelle or build/app/orvelle.
  Exit codes: 0 done, 1 a step failed, 2 bad arguments,
  77 a tool is missing (the message names its Debian package).
"""

import collections
import glob
import os
import re
import subprocess
import sys
import time

import desktop_bench
from desktop_bench import Failed, Runs

HZ = 4999  # perf's samples a second
# From the innermost frame outwards, the first of these names a sample's part.
PARTS = [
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
TOOLS = {"perf": ["perf"], "callgrind": ["valgrind", "callgrind_control", "callgrind_annotate"],
         "strace": ["strace"]}
# callgrind_annotate's lines worth showing: the frame's parts and the X requests.
CALLGRIND_LINES = (
    r"PROGRAM TOTALS|[^a-z_](PaintFrame|RenderFrame|PatBlt|BitBlt|Polygon|DrawFaces|StepSpin|"
    r"EndPaint|GetMessage|DispatchMessage)[ (]|GtkBackend::(Present|PresentInPlace|PaintImage|"
    r"WaitEvents)|g_main_context_dispatch|XShmPutImage|_XReply")


def perf_breakdown(script, seconds, main_thread):
    """`perf script` output (tid, ip, sym) summed by the part of the frame
    each sample's call stack is in (its innermost named part)."""
    counts = collections.Counter()
    elsewhere = collections.Counter()  # by the innermost three frames
    total = 0

    def account(tid, stack):
        nonlocal total
        if tid is None or not stack:
            return
        total += 1
        if tid != main_thread:
            counts["other threads"] += 1
            return
        for frame in stack:
            for marker, part in PARTS:
                if marker in frame:
                    counts[part] += 1
                    return
        counts["main thread, elsewhere (kernel, libraries)"] += 1
        elsewhere[" < ".join(frame.strip()[:40] for frame in stack[:3])] += 1

    # Samples: a line " TID" then a line per frame, innermost first, each
    # opening with a tab.
    tid, stack = None, []
    for line in script.splitlines():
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
    frames = seconds * desktop_bench.TICKS
    lines = ["%d samples at %d Hz over %d s (%d ticks): %.2f %% of one core, %.0f us a tick"
             % (total, HZ, seconds, frames, total / HZ / seconds * 100, total / HZ / frames * 1e6)]
    for part, n in counts.most_common():
        lines.append("  %5.1f %%  %6.0f us/tick  %s"
                     % (100 * n / max(total, 1), n / HZ / frames * 1e6, part))
    if elsewhere:
        lines.append("main thread, elsewhere: the commonest innermost frames")
        for where, n in elsewhere.most_common(6):
            lines.append("  %5.1f %%  %s" % (100 * n / total, where))
    return "\n".join(lines)


def perf(runs, seconds):
    data = os.path.join(runs.work, "perf.data")
    record = subprocess.run(["perf", "record", "-q", "-e", "cpu-clock", "-F", str(HZ),
                             "--call-graph", "dwarf", "-p", str(runs.current.pid), "-o", data,
                             "--", "sleep", str(seconds)], capture_output=True)
    if record.returncode != 0:
        raise Failed("perf record failed: %s" % record.stderr.decode(errors="replace")[-300:])
    script = subprocess.run(["perf", "script", "-i", data, "-F", "tid,ip,sym"],
                            capture_output=True).stdout.decode(errors="replace")
    print(perf_breakdown(script, seconds, str(runs.current.pid)))
    print("\nhottest functions (self):")
    report = subprocess.run(["perf", "report", "-i", data, "--no-children", "--sort", "symbol",
                             "--stdio"], capture_output=True).stdout.decode(errors="replace")
    hottest = [re.sub(r"\s+-\s+-\s*$", "", line) for line in report.splitlines()
               if re.match(r" +[0-9.]+%", line)]
    print("\n".join(hottest[:25]))


def strace(runs, seconds):
    out = os.path.join(runs.work, "strace.txt")
    tracer = subprocess.Popen(["strace", "-c", "-f", "-p", str(runs.current.pid), "-o", out],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(seconds)
    tracer.send_signal(2)  # SIGINT: strace detaches and writes its summary
    tracer.wait()
    frames = seconds * desktop_bench.TICKS
    with open(out) as summary:
        for line in summary.read().splitlines():
            fields = line.split()
            if line.startswith("% time"):
                print("%s  per tick (errors)" % line)
            elif len(fields) == 6 and fields[3].isdigit():
                print("%s  %6.2f (%.2f)" % (line, int(fields[3]) / frames, int(fields[4]) / frames))
            elif len(fields) > 3 and fields[3].isdigit():
                print("%s  %6.2f" % (line, int(fields[3]) / frames))
            else:
                print(line)


def callgrind(runs, seconds):
    pid = str(runs.current.pid)
    control = ["callgrind_control"]
    subprocess.run(control + ["-i", "on", pid], capture_output=True)
    time.sleep(seconds)
    subprocess.run(control + ["-i", "off", pid], capture_output=True)
    subprocess.run(control + ["-d", pid], capture_output=True)
    outs = sorted(glob.glob(os.path.join(runs.work, "callgrind.out*")), key=os.path.getmtime)
    if not outs:
        raise Failed("callgrind wrote no profile")
    print("instructions (Ir), inclusive, over %d ticks:" % (seconds * desktop_bench.TICKS))
    annotated = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100",
                                outs[-1]], capture_output=True).stdout.decode(errors="replace")
    shown = [line for line in annotated.splitlines() if re.search(CALLGRIND_LINES, line)]
    print("\n".join(shown[:30]))


def main(argv):
    options = desktop_bench.options_of(__doc__, argv, for_profile=True)
    tool, binary = options.tool, options.binary or desktop_bench.default_binary()
    if not (os.path.isfile(binary) and os.access(binary, os.X_OK)):
        raise Failed("no program at %s" % binary)
    way = options.unseen[0] if options.hidden else None
    desktop_bench.need_tools(["Xvfb", "xdotool", "xwininfo", "xprop", "openbox"] + TOOLS[tool]
                             + (["xlogo"] if way == "covered" else []))
    width, height = options.size
    scale = options.scales[0]
    seconds = options.seconds
    runs = Runs((2560 * scale, 1440 * scale), say=lambda text: print("desktop_profile: " + text,
                                                                       file=sys.stderr))
    try:
        launcher = []
        if tool == "callgrind":
            launcher = ["valgrind", "--tool=callgrind", "--instr-atstart=no",
                        "--callgrind-out-file=" + os.path.join(runs.work, "callgrind.out")]
        runs.start_orvelle(binary, width, height, scale, os.path.join(runs.work, "config-profile"),
                           launcher)
        time.sleep(options.warmup)
        if options.hidden:
            runs.hide(way)
            runs.settle("the program")
        print("%s of %s at %dx%d (client), %s, %d s = %d ticks; load average %s" % (
            tool, binary, width, height, "hidden" if options.hidden else "shown", seconds,
            seconds * desktop_bench.TICKS, desktop_bench.load_average()))
        {"perf": perf, "strace": strace, "callgrind": callgrind}[tool](runs, seconds)
        if options.hidden:
            runs.show(way)
        runs.stop_current()
    finally:
        runs.close()
    return 0


if __name__ == "__main__":
    sys.exit(desktop_bench.entry(main, sys.argv[1:]))

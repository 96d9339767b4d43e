#!/usr/bin/env python3
"""How far resizes by the left and the top edge go, on a headless compositor.

Usage: edge_steps.py <path/to/orvelle> <path/to/vinput> sway|kwin

Not a test (the edges cases are): a table to read. Each row starts the
program afresh at Left=200 Top=150 320 x 280, presses the edge one pixel
inside, moves the pointer outwards by COUNT steps of STEP px and lets go,
then prints how much the window grew, where it is shown and what
orvelle.ini holds after the program is ended.
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wayland_test as w  # noqa: E402

ROWS = [(edge, step, count) for edge in ("left", "top")
        for step, count in ((10, 4), (25, 2), (30, 1))]


def main():
    if len(sys.argv) != 4 or sys.argv[3] not in ("sway", "kwin"):
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    binary, vinput = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    compositor = sys.argv[3]
    if compositor == "kwin":
        w.BACKGROUND = (0, 0, 0)
    session = w.Session(binary, vinput, compositor)
    try:
        for edge, step, count in ROWS:
            session.write_settings("[Prefs]\nColorID=1\nTop=150\nLeft=200\nSizeY=280\nSizeX=320\n")
            x, y, width, height = session.start_program()
            start = (x + 1, y + height // 2) if edge == "left" else (x + width // 2, y + 1)
            d = (step, 0) if edge == "left" else (0, step)
            session.drag(start, [(start[0] - d[0] * k, start[1] - d[1] * k)
                                 for k in range(1, count + 1)])
            time.sleep(1.5)  # a look, not a wait: whatever it settled at
            shown = session.window_rect()
            grown = shown[2] - width if edge == "left" else shown[3] - height
            session.program.terminate()
            session.program.wait(10)
            saved = session.read_settings()
            print("%s %-4s %d x %2d px: grew %3d px, shown at %s, saved %d,%d %dx%d"
                  % (compositor, edge, count, step, grown, shown, saved["Left"], saved["Top"],
                     saved["SizeX"], saved["SizeY"]))
            session.move(*w.PARKED)
    finally:
        session.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())

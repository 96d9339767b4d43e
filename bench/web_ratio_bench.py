#!/usr/bin/env python3
"""How the page draws at a fractional devicePixelRatio, and what each ratio
costs: the measurements behind drawing at the next whole scale, shown at
the window's CSS size without smoothing.

Usage: bench/web_ratio_bench.py [page folder] [seconds per CPU measurement]
       (default build-web/app, 10 s; build it with
        `bash scripts/web.sh --build-only`; run with Debian's python3)

Reports, in headless Chromium at each ratio (Emulation's device scale):
  - the canvas's pixels and the screen's pixels the 400 x 400 window covers;
  - of the screen's pixels in the window, the share that is no colour the
    core drew, as the page shows the canvas (image-rendering: pixelated) and
    as a smoothing browser would (image-rendering: auto): a blend is a soft
    edge;
  - the widths, in the screen's pixels, of the frame's three rings (one
    CSS pixel each) on the window's left side, and of the first star edge
    on the middle row;
  - CPU use (% of one core) of the page's renderer while the star spins.
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import web_bench  # noqa: E402  CPU of Chromium's processes
import web_test  # noqa: E402  the tests' page, server and browser

RATIOS = (1.25, 1.5, 1.75, 2.625)
CPU_RATIOS = (1, 1.25, 1.5, 2, 2.625, 3)


def runs(pixels):
    """Lengths of the runs of equal colours, left to right."""
    lengths, last = [], None
    for p in pixels:
        if p == last:
            lengths[-1] += 1
        else:
            lengths.append(1)
            last = p
    return lengths


def metrics(page, ratio):
    page.cdp("Emulation.setDeviceMetricsOverride",
             {"width": 1000, "height": 800, "deviceScaleFactor": ratio, "mobile": False})


def sharpness(folder):
    print("ratio  scale  canvas px  screen px  not drawn: pixelated  smooth   frame rings")
    for ratio in RATIOS:
        page = web_test.Page(folder)  # timers held: the first frame stays
        try:
            metrics(page, ratio)
            page.open()
            canvas = page.canvas()
            drawn = canvas.colours()
            shares, rings = {}, None
            for rendering in ("pixelated", "auto"):
                page.js("document.querySelector('.orvelle-window canvas').style.imageRendering"
                        " = arguments[0]", rendering)
                time.sleep(0.3)  # a frame of the compositor with the new style
                seen = page.screenshot([0, 0, 400, 400])
                rgb = seen.rgb
                outside = sum(1 for i in range(0, len(rgb), 3) if tuple(rgb[i:i + 3]) not in drawn)
                shares[rendering] = outside / (seen.width * seen.height)
                if rendering == "pixelated":
                    row = seen.height // 2
                    line = [tuple(rgb[(row * seen.width + x) * 3:(row * seen.width + x) * 3 + 3])
                            for x in range(seen.width)]
                    rings = runs(line)[:3]
            scale = canvas.width // 400
            print(f"{ratio:5}  {scale:5}  {canvas.width * canvas.height:9}  "
                  f"{round(400 * ratio) ** 2:9}  {shares['pixelated']:19.2%}  "
                  f"{shares['auto']:6.2%}   {rings}")
        finally:
            page.close()


def cpu(folder, seconds):
    print(f"CPU of the page's renderer while spinning, % of one core over {seconds:.0f} s:")
    for ratio in CPU_RATIOS:
        page = web_test.Page(folder, hold=False)
        try:
            metrics(page, ratio)
            page.open()
            total, each = web_bench.cpu_percent(page, seconds)
            print(f"  ratio {ratio:5}: renderer {max(each.values()):5.1f}, all {total:5.1f}")
        finally:
            page.close()


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "build-web/app"
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10
    print(f"page {folder}")
    sharpness(folder)
    cpu(folder, seconds)


if __name__ == "__main__":
    main()

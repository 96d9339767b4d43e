#!/usr/bin/env python3
"""What ORVELLE costs in a web page: the download, the start, the CPU.

Usage: bench/web_bench.py [page folder] [seconds per CPU measurement]
       (default build-web/app, 20 s; build it with
        `bash scripts/web.sh --build-only`; run with Debian's python3,
        which has python3-selenium)

Reports
  - the sizes of the files served (orvelle.html, .js, .wasm, the manifest,
    its icons, the service worker), as they are and gzipped (level 9), as a
    server would send them;
  - the time from navigation to the first frame on the canvas (the page's
    'orvelle-first-frame' mark, relative to the navigation's start), over
    several loads with the browser's cache and the page's service worker
    off, served from 127.0.0.1;
  - CPU use (% of one core, utime + stime from /proc) of all of Chromium's
    processes (browser, renderer, GPU) while the page is shown, while its
    window is minimized (the page hidden), and for about:blank in the same
    minimized window as the floor.
Headless Chromium, started as the browser tests start it (tests/web).
"""

import gzip
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import web_test  # noqa: E402  the tests' page, server and browser
import harness  # noqa: E402  (tests/support, on the path web_test set)


def sizes(folder):
    for name in web_test.SERVED:
        if not os.path.exists(os.path.join(folder, name)):
            print(f"  {name:19} (none)")
            continue
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        print(f"  {name:19} {len(data):8} bytes   gzip -9 {len(gzip.compress(data, 9)):8} bytes")


def cpu_ticks(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])  # utime, stime
    except OSError:
        return 0


def cpu_percent(page, seconds, settle=2.0):
    """% of one core: all of Chromium's processes, and each of them."""
    time.sleep(settle)  # past what the change of state itself costs
    root = page.driver.service.process.pid
    pids = [root] + harness.descendants(root)
    ticks, start = {pid: cpu_ticks(pid) for pid in pids}, time.monotonic()
    time.sleep(seconds)
    scale = 100.0 / os.sysconf("SC_CLK_TCK") / (time.monotonic() - start)
    each = {pid: (cpu_ticks(pid) - ticks[pid]) * scale for pid in pids}
    return sum(each.values()), each


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "build-web/app"
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 20
    print(f"page {folder}")
    sizes(folder)

    page = web_test.Page(folder, hold=False)
    try:
        page.cdp("Network.enable")
        page.cdp("Network.setCacheDisabled", {"cacheDisabled": True})
        # Nor from the page's service worker: every load from the server.
        page.cdp("Network.setBypassServiceWorker", {"bypass": True})
        times = []
        for _ in range(7):
            page.driver.get("about:blank")
            page.open()
            times.append(page.js(
                "return performance.getEntriesByName('orvelle-first-frame')[0].startTime"))
        times.sort()
        print(f"navigation to first frame: median {statistics.median(times):.0f} ms "
              f"(min {times[0]:.0f}, max {times[-1]:.0f}, {len(times)} loads, no cache)")

        shown, shown_each = cpu_percent(page, seconds)
        # The page's renderer: the process busiest while it is shown.
        renderer = max(shown_each, key=shown_each.get)
        page.cdp("Emulation.setFocusEmulationEnabled", {"enabled": False})
        page.driver.minimize_window()
        page.wait_for(lambda: page.js("return document.hidden"), "the page to be hidden")
        hidden, hidden_each = cpu_percent(page, seconds)
        page.driver.get("about:blank")
        blank, _ = cpu_percent(page, seconds)
        print(f"CPU, % of one core over {seconds:.0f} s, all Chromium processes: "
              f"shown {shown:.1f}, hidden {hidden:.1f}, about:blank hidden {blank:.1f}")
        print(f"CPU, % of one core, the page's renderer: shown {shown_each[renderer]:.1f}, "
              f"hidden {hidden_each.get(renderer, 0.0):.1f}")
    finally:
        page.close()


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""ORVELLE's page in headless Chromium, driven as a user would.

Usage: web_test.py <page folder> <web_reference> <case>
       web_test.py --list  (the cases, one a line)

Each case serves the page folder (orvelle.html, .js, .wasm, the manifest,
its icons and the service worker) on 127.0.0.1 from this process, starts
its own Chromium (Debian's chromium and chromedriver, through Selenium) with
a fresh profile, drives the page with the DevTools protocol's mouse, touch
and key events (and its emulation of screens, phones and a cut network) and
reads back what a user would see: the ornament's place and size, its canvas
pixels and the screen's, the menu and the box in the page, the clipboard,
the stored settings, and the console, which must show no error. Frames are
compared with what web_reference (the program on the headless backend)
renders for the same step, at the same scale.

The webkit_* cases do the same in WebKit (Debian's MiniBrowser, through
WebKitWebDriver, under a private Xvfb), the firefox case takes Firefox's own
headless screenshot of the first frame; for both the server puts the
test's instruments into the page. Exits 77 (skipped) where a browser, its
driver or Selenium are missing. What the test runs share is in
tests/support/harness.py.
"""

import base64
import functools
import glob
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import zlib

FRAME = 3  # the sizing frame the layer draws around the client area
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.actions.action_builder import ActionBuilder
    from selenium.webdriver.common.actions.mouse_button import MouseButton
    from selenium.webdriver.common.keys import Keys
except ImportError:
    webdriver = None  # every case is skipped (main)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import (SCALED_SCREEN, SCHEMES, SCREEN, SKIP, Failure, XSession,  # noqa: E402
                     check, run_main, shade_set, wait_for)

# Holds the page's timers of 10 ms or more until released, so that the frame
# on the canvas stays the one a test looks at; counts every timer the page
# starts. Installed before any script of the page runs, on every load.
TIMER_HOLD = r"""
(function () {
  var realSet = window.setTimeout.bind(window), realClear = window.clearTimeout.bind(window);
  var held = new Map(), next = 1;
  var test = window.__orvelleTest = {
    holding: %s, timers: 0,
    release: function () {
      test.holding = false;
      var due = Array.from(held.values());
      held.clear();
      due.forEach(function (fn) { realSet(fn, 0); });
    }
  };
  window.setTimeout = function (fn, ms) {
    test.timers++;
    if (test.holding && ms >= 10) { var id = 'held' + next++; held.set(id, fn); return id; }
    return realSet.apply(window, arguments);
  };
  window.clearTimeout = function (id) {
    if (typeof id === 'string') held.delete(id); else realClear(id);
  };
})();
"""

# The canvas as [width, height, base64 of its RGBA bytes], or null.
READ_CANVAS = r"""
var c = document.querySelector('.orvelle-window canvas');
if (!c || !c.width) return null;
var d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data, s = '';
for (var i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
return [c.width, c.height, btoa(s)];
"""

# The clipboard's image/png decoded as [width, height, base64 RGBA], or a
# text saying what is there instead.
READ_CLIPBOARD = r"""
var done = arguments[arguments.length - 1];
(async function () {
  var items = await navigator.clipboard.read();
  for (var item of items) {
    if (!item.types.includes('image/png')) continue;
    var bitmap = await createImageBitmap(await item.getType('image/png'));
    var c = document.createElement('canvas');
    c.width = bitmap.width; c.height = bitmap.height;
    var g = c.getContext('2d');
    g.drawImage(bitmap, 0, 0);
    var d = g.getImageData(0, 0, c.width, c.height).data, s = '';
    for (var i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
    return [c.width, c.height, btoa(s)];
  }
  return 'no image/png on the clipboard: ' + JSON.stringify(items.map(function (i) { return i.types; }));
})().then(done, function (e) { done('clipboard read failed: ' + e); });
"""

# Keys as the DevTools protocol types them: key, code, virtual key, text.
KEYS = {
    "c": ("c", "KeyC", 67, "c"),
    "i": ("i", "KeyI", 73, "i"),
    "p": ("p", "KeyP", 80, "p"),
    "q": ("q", "KeyQ", 81, "q"),
    "Enter": ("Enter", "Enter", 13, "\r"),
    "Escape": ("Escape", "Escape", 27, ""),
    "ArrowDown": ("ArrowDown", "ArrowDown", 40, ""),
    "ArrowRight": ("ArrowRight", "ArrowRight", 39, ""),
    "ContextMenu": ("ContextMenu", "ContextMenu", 93, ""),
}
ALT = 1


class Image:
    """RGB pixels, rows top to bottom."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, bytes(rgb)

    @staticmethod
    def from_rgba(width, height, b64):
        rgba = base64.b64decode(b64)
        rgb = bytearray(width * height * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = rgba[0::4], rgba[1::4], rgba[2::4]
        return Image(width, height, rgb)

    @staticmethod
    def from_png(data):
        """An 8-bit RGB or RGBA PNG, not interlaced (what Chromium's
        screenshots are)."""
        check(data[:8] == b"\x89PNG\r\n\x1a\n", "no PNG")
        at, idat = 8, b""
        while at < len(data):
            length = int.from_bytes(data[at:at + 4], "big")
            kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
            if kind == b"IHDR":
                width, height = int.from_bytes(body[0:4], "big"), int.from_bytes(body[4:8], "big")
                check(body[8] == 8 and body[9] in (2, 6) and body[12] == 0, "an unusual PNG")
                channels = 3 if body[9] == 2 else 4
            elif kind == b"IDAT":
                idat += body
            at += 12 + length
        raw, stride = zlib.decompress(idat), width * channels
        rows, previous = [], bytearray(stride)
        for y in range(height):
            kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
            for i in range(stride):
                left = line[i - channels] if i >= channels else 0
                up = previous[i]
                corner = previous[i - channels] if i >= channels else 0
                if kind == 1:
                    line[i] = (line[i] + left) & 0xFF
                elif kind == 2:
                    line[i] = (line[i] + up) & 0xFF
                elif kind == 3:
                    line[i] = (line[i] + (left + up) // 2) & 0xFF
                elif kind == 4:
                    p = left + up - corner
                    pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                    line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
            rows.append(bytes(line))
            previous = line
        pixels = b"".join(rows)
        if channels == 4:
            rgb = bytearray(width * height * 3)
            rgb[0::3], rgb[1::3], rgb[2::3] = pixels[0::4], pixels[1::4], pixels[2::4]
            pixels = rgb
        return Image(width, height, pixels)

    @staticmethod
    def from_ppm(path):
        with open(path, "rb") as f:
            data = f.read()
        fields = data.split(maxsplit=4)
        check(fields[0] == b"P6" and fields[3] == b"255", f"{path} is no 8-bit PPM")
        return Image(int(fields[1]), int(fields[2]), fields[4])

    def crop(self, x, y, width, height):
        rows = [self.rgb[((y + r) * self.width + x) * 3:((y + r) * self.width + x + width) * 3]
                for r in range(height)]
        return Image(width, height, b"".join(rows))

    def colours(self):
        return {tuple(self.rgb[i:i + 3]) for i in range(0, len(self.rgb), 3)}

    def differences(self, other):
        """How many pixels differ, and where the first one is."""
        if (self.width, self.height) != (other.width, other.height):
            return -1, None
        count, first = 0, None
        for i in range(0, len(self.rgb), 3):
            if self.rgb[i:i + 3] != other.rgb[i:i + 3]:
                count += 1
                if first is None:
                    first = ((i // 3) % self.width, (i // 3) // self.width,
                             tuple(self.rgb[i:i + 3]), tuple(other.rgb[i:i + 3]))
        return count, first

    def client(self, scale=1):
        """Inside the frame, for an image of scale x scale pixels per CSS pixel."""
        f = FRAME * scale
        return self.crop(f, f, self.width - 2 * f, self.height - 2 * f)


def assert_same(shown, expected, what):
    count, first = shown.differences(expected)
    check(count != -1, f"{what}: {shown.width}x{shown.height} shown, "
                       f"{expected.width}x{expected.height} expected")
    if count:
        raise Failure(f"{what}: {count} pixels differ; first at {first[:2]}: "
                      f"{first[2]} shown, {first[3]} expected")


# The files the page is served as (what the build makes in its folder).
SERVED = ("orvelle.html", "orvelle.js", "orvelle.wasm", "orvelle.webmanifest", "orvelle-sw.js",
          "orvelle-192.png", "orvelle-512.png")


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm", ".js": "text/javascript",
                             ".webmanifest": "application/manifest+json"})

    def do_GET(self):
        # The network cut: a request gets no answer at all.
        if getattr(self.server, "offline", False):
            self.close_connection = True
            return
        path = self.path.split("?")[0]
        if path == "/__first-frame":  # the instrumented page's word
            self.server.first_frame.set()
            self.answer(b"", "text/plain")
            return
        if path == "/__after-first-frame":  # what holds the page's load event
            self.server.first_frame.wait(30)
            self.answer(PIXEL_GIF, "image/gif")
            return
        if path == "/orvelle.html" and self.server.instrument:
            with open(os.path.join(self.directory, "orvelle.html"), "rb") as f:
                page = f.read()
            for tag, added in self.server.instrument:
                page = page.replace(tag.encode(), tag.encode() + added.encode(), 1)
            self.answer(page, "text/html")
            return
        # Every answer whole: the server's times are whole seconds, and a
        # file changed within the second of the last request would look
        # unchanged to a conditional one.
        del self.headers["If-Modified-Since"]
        super().do_GET()

    def answer(self, body, kind):
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


PIXEL_GIF = (b"GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00"
             b"\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;")

# For browsers whose driver cannot run a script before the page's own
# (WebKit's, Firefox's screenshot), the server puts this first in the page:
# the timers held as TIMER_HOLD holds them, the console's errors kept for
# the test to read, and the first frame told to the server.
INSTRUMENT = """<script>%s
(function () {
  var errors = window.__orvelleErrors = [], error = console.error.bind(console);
  console.error = function () {
    errors.push(Array.prototype.join.call(arguments, ' '));
    error.apply(null, arguments);
  };
  addEventListener('error', function (e) { errors.push(String(e.message)); });
  addEventListener('unhandledrejection', function (e) { errors.push('unhandled: ' + e.reason); });
  new PerformanceObserver(function (list) {
    if (list.getEntriesByName('orvelle-first-frame').length) fetch('__first-frame');
  }).observe({entryTypes: ['mark']});
})();
</script>""" % (TIMER_HOLD % "true")
# And, for a screenshot taken at the load event, an image in the page that
# the server answers once the first frame is drawn.
HOLD_LOAD = '<img src="__after-first-frame" alt="" style="position: fixed; width: 0">'


class Server:
    """The page's folder (or a copy the case may change) served on 127.0.0.1
    from a thread of this process; `instrument`: (tag, text) put in the page
    after each tag."""

    def __init__(self, folder, copy=False, instrument=()):
        self.copy = None
        if copy:
            self.copy = tempfile.mkdtemp(prefix="orvelle-web-page-")
            for name in SERVED:
                shutil.copy(os.path.join(folder, name), self.copy)
            folder = self.copy
        self.folder = folder
        handler = functools.partial(QuietHandler, directory=folder)
        self.http = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.http.instrument = instrument
        self.http.first_frame = threading.Event()
        self.http.offline = False
        self.port = self.http.server_address[1]
        threading.Thread(target=self.http.serve_forever, daemon=True).start()

    def close(self):
        self.http.first_frame.set()
        self.http.shutdown()
        if self.copy:
            shutil.rmtree(self.copy, ignore_errors=True)


class Page:
    """The page served from this process and one Chromium showing it."""

    def __init__(self, folder, hold=True, host="127.0.0.1", copy=False, prefs=None):
        self.served = Server(folder, copy)
        self.folder, self.server = self.served.folder, self.served.http
        self.url = f"http://{host}:{self.served.port}/orvelle.html"
        self.origin = self.url.rsplit("/", 1)[0]
        self.profile = tempfile.mkdtemp(prefix="orvelle-web-")
        self.log = []
        options = webdriver.ChromeOptions()
        options.binary_location = find_program("ORVELLE_CHROMIUM", "chromium")
        for argument in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                         "--disable-background-networking", "--disable-component-update",
                         "--disable-sync", "--window-size=1000,800",
                         f"--user-data-dir={self.profile}"):
            options.add_argument(argument)
        if host != "127.0.0.1":
            options.add_argument(f"--host-resolver-rules=MAP {host} 127.0.0.1")
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            options.add_argument("--no-sandbox")  # Chromium will not start as root without it
        if prefs:
            options.add_experimental_option("prefs", prefs)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        service = Service(find_program("ORVELLE_CHROMEDRIVER", "chromedriver"))
        self.driver = webdriver.Chrome(service=service, options=options)
        self.driver.set_script_timeout(20)
        self.cdp("Page.enable")
        self.cdp("Page.addScriptToEvaluateOnNewDocument",
                 {"source": TIMER_HOLD % ("true" if hold else "false")})
        # The page has the focus, as the one window a user looks at.
        self.cdp("Emulation.setFocusEmulationEnabled", {"enabled": True})

    def close(self):
        try:
            self.driver.quit()
        finally:
            self.served.close()
            shutil.rmtree(self.profile, ignore_errors=True)

    def cdp(self, command, params=None):
        return self.driver.execute_cdp_cmd(command, params or {})

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def wait_for(self, condition, what, timeout=15):
        return wait_for(what, condition, timeout)

    # --- Reading what a user sees ---------------------------------------

    def open(self):
        self.driver.get(self.url)
        self.wait_first_frame()

    def wait_first_frame(self):
        self.wait_for(lambda: self.js(
            "return performance.getEntriesByName('orvelle-first-frame').length > 0"),
            "the first frame")

    def release_timers(self):
        self.js("window.__orvelleTest.release()")

    def window_rect(self):
        """The ornament's outer rectangle in CSS pixels, or None."""
        return self.js("""
            var w = document.querySelector('.orvelle-window');
            if (!w || w.hidden) return null;
            var r = w.getBoundingClientRect();
            return [r.left, r.top, r.width, r.height].map(Math.round);""")

    def screenshot(self, rect):
        """What the screen shows of rect (CSS pixels), at the device's pixels."""
        x, y, width, height = rect
        shot = self.cdp("Page.captureScreenshot", {"format": "png", "clip": {
            "x": x, "y": y, "width": width, "height": height, "scale": 1}})
        return Image.from_png(base64.b64decode(shot["data"]))

    def canvas(self):
        shown = self.js(READ_CANVAS)
        check(shown is not None, "no canvas with an image on the page")
        return Image.from_rgba(*shown)

    def menus(self):
        """Each open menu level: its left and top, and its rows' labels and states."""
        return self.js("""
            return Array.from(document.querySelectorAll('.orvelle-menu')).map(function (m) {
              var r = m.getBoundingClientRect();
              return {left: r.left, top: r.top, rows: Array.from(m.querySelectorAll('[role^=menuitem]'))
                .map(function (row) {
                  var b = row.getBoundingClientRect();
                  return {label: row.querySelector('.label').textContent,
                          checked: row.getAttribute('aria-checked') === 'true',
                          active: row.classList.contains('active'),
                          x: b.left + b.width / 2, y: b.top + b.height / 2, height: b.height};
                })};
            });""")

    def console(self):
        self.log += self.driver.get_log("browser")
        return self.log

    def console_errors(self):
        return [entry["message"] for entry in self.console() if entry["level"] == "SEVERE"]

    def stored_settings(self):
        return self.js("return localStorage.getItem('orvelle.ini')")

    # --- Acting as a user ---------------------------------------------------

    def mouse(self, kind, x, y, button="left", buttons=0):
        self.cdp("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": button,
                                              "buttons": buttons, "clickCount": 1})

    def drag(self, x0, y0, x1, y1, steps=8):
        """The left button pressed at x0, y0, moved in steps to x1, y1, released."""
        self.mouse("mouseMoved", x0, y0, "none")
        self.mouse("mousePressed", x0, y0, "left", 1)
        for i in range(1, steps + 1):
            self.mouse("mouseMoved", x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps,
                       "left", 1)
        self.mouse("mouseReleased", x1, y1, "left", 0)

    def touch(self, kind, x=0, y=0):
        """A finger: touchStart, touchMove or touchEnd at x, y."""
        points = [] if kind == "touchEnd" else [{"x": x, "y": y, "id": 1}]
        self.cdp("Input.dispatchTouchEvent", {"type": kind, "touchPoints": points})

    def finger_drag(self, x0, y0, x1, y1, steps=8, pause=0.0):
        """A finger's drag in steps, `pause` seconds after each (the first
        step at once: it is beyond the slop, and so no long press)."""
        self.touch("touchStart", x0, y0)
        for i in range(1, steps + 1):
            self.touch("touchMove", x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps)
            time.sleep(pause)
        self.touch("touchEnd")

    def tap(self, x, y):
        self.touch("touchStart", x, y)
        self.touch("touchEnd")

    def long_press(self, x, y):
        """A finger held still at x, y until the menu opens, then lifted;
        the menu's levels."""
        self.touch("touchStart", x, y)
        levels = self.wait_for(self.menus, f"the menu on a long press at {x},{y}")
        self.touch("touchEnd")
        return levels

    def right_click(self, x, y):
        self.mouse("mouseMoved", x, y, "none")
        self.mouse("mousePressed", x, y, "right", 2)
        self.mouse("mouseReleased", x, y, "right", 0)

    def key(self, name, modifiers=0):
        key, code, vk, text = KEYS[name]
        down = {"type": "keyDown", "key": key, "code": code, "windowsVirtualKeyCode": vk,
                "modifiers": modifiers}
        if text and not modifiers:
            down["text"] = text
        self.cdp("Input.dispatchKeyEvent", down)
        self.cdp("Input.dispatchKeyEvent", {"type": "keyUp", "key": key, "code": code,
                                            "windowsVirtualKeyCode": vk, "modifiers": modifiers})

    def choose_mars(self):
        """Mars, chosen from the popup menu by keyboard as a user would."""
        self.right_click(150, 150)
        self.wait_for(self.menus, "the popup menu")
        for name in ("p", "ArrowDown", "ArrowDown", "Enter"):
            self.key(name)
        self.wait_for(lambda: self.menus() == [], "the menu to close")

    def wait_rect(self, expected, what):
        self.wait_for(lambda: self.window_rect() == expected,
                      f"{what}: the window at {expected} (it is at {self.window_rect()})")

    def wait_new_frame(self, than, what):
        return self.wait_for(lambda: (lambda now: now if now.rgb != than.rgb else None)(
            self.canvas()), what)


def find_program(setting, name):
    path = os.environ.get(setting) or shutil.which(name)
    if not path:
        print(f"{name} not found (Debian package {'chromium' if name == 'chromium' else 'chromium-driver'}): skipped")
        sys.exit(SKIP)
    return path


def reference(tool, settings_text=None, scale=1, rescale=None, ticks=0):
    """The first frame (at a screen's scale, or after a change of it to
    rescale; or the frame after some ticks) and window rectangle the
    headless backend gets."""
    with tempfile.TemporaryDirectory(prefix="orvelle-web-ref-") as folder:
        command = [tool, f"--scale={scale}", f"--ticks={ticks}"] + (
            [f"--rescale={rescale}"] if rescale else []) + [os.path.join(folder, "frame.ppm")]
        if settings_text is not None:
            with open(os.path.join(folder, "orvelle.ini"), "w") as f:
                f.write(settings_text)
            command.append(os.path.join(folder, "orvelle.ini"))
        rect = subprocess.run(command, check=True, capture_output=True, text=True).stdout
        return Image.from_ppm(os.path.join(folder, "frame.ppm")), [int(v) for v in rect.split()]


def scheme_colours(name):
    return shade_set(SCHEMES[name])


def star_colours(image, scale=1):
    return image.client(scale).colours() - {(0, 0, 0)}


# --- The cases -------------------------------------------------------------


def case_first_frame(page, tool):
    """The first frame at 0,0, 400 x 400, pixel for pixel the headless one."""
    page.open()
    expected, rect = reference(tool)
    check(rect == [0, 0, 400, 400], f"the headless window is at {rect}")
    check(page.window_rect() == rect, f"the window is at {page.window_rect()}, not {rect}")
    assert_same(page.canvas(), expected, "first frame")
    check(page.js("return document.activeElement.className") == "orvelle-window",
          "the ornament does not have the keyboard focus at start")
    # The page's icon is the program's own icon file.
    icon = page.driver.execute_async_script("""
        var done = arguments[0], link = document.querySelector('link[rel="icon"]');
        fetch(link.href).then(function (r) { return r.arrayBuffer(); }).then(function (b) {
          var s = '', d = new Uint8Array(b);
          for (var i = 0; i < d.length; ++i) s += String.fromCharCode(d[i]);
          done(btoa(s));
        }, function (e) { done('no icon: ' + e); });""")
    with open(os.path.join(SOURCE, "app", "orvelle.ico"), "rb") as f:
        check(icon == base64.b64encode(f.read()).decode(), "the page's icon is not orvelle.ico")
    # The next frames come from the timer: one step further each.
    page.release_timers()
    page.wait_new_frame(expected, "the second frame")


def case_drag_resize(page, tool):
    """Drags move the window by exactly the drag; the frame resizes it, with
    the sizing cursors over it."""
    page.open()
    page.release_timers()
    cursors = [(200, 200, "default"), (398, 200, "ew-resize"), (200, 1, "ns-resize"),
               (398, 398, "nwse-resize"), (1, 398, "nesw-resize"), (390, 1, "nesw-resize")]
    for x, y, cursor in cursors:
        page.mouse("mouseMoved", x, y, "none")
        page.wait_for(lambda: page.js(
            "return document.querySelector('.orvelle-window').style.cursor") == cursor,
            f"the cursor {cursor} at {x},{y}")
    page.drag(200, 200, 263, 147)
    page.wait_rect([63, -53, 400, 400], "after a drag by 63,-53")
    # The bottom-right corner, then the left edge: the opposite edges stay.
    page.drag(63 + 399, -53 + 399, 63 + 399 - 120, -53 + 399 + 31)
    page.wait_rect([63, -53, 280, 431], "after sizing by the bottom-right corner")
    page.drag(63, 200, 13, 210)
    page.wait_rect([13, -53, 330, 431], "after sizing by the left edge")
    page.wait_for(lambda: (lambda c: [c.width, c.height] == [330, 431])(page.canvas()),
                  "a canvas of the new size")
    # The frame is drawn round the new size, the star in the new client area.
    shown = page.wait_new_frame(page.canvas(), "a frame at the new size")
    check(star_colours(shown) <= scheme_colours("Mercury"), "colours not of Mercury after resize")


def case_menu(page, tool):
    """The right button opens the menu at the cursor, on the ornament only;
    Planet > Mars by keyboard recolours the star and moves the check."""
    page.open()
    page.release_timers()
    page.js("""window.__menus = [];
        document.addEventListener('contextmenu', function (e) {
          window.__menus.push([e.target.className || e.target.tagName, e.defaultPrevented]); });""")
    page.right_click(700, 500)  # the page, not the ornament
    check(page.menus() == [], "a menu opened off the ornament")
    page.right_click(120, 140)
    levels = page.wait_for(page.menus, "the popup menu")
    check((levels[0]["left"], levels[0]["top"]) == (120, 140),
          f"the menu opened at {levels[0]['left']},{levels[0]['top']}, not at the cursor")
    check([r["label"] for r in levels[0]["rows"]] == ["Planet", "Copy", "Info", "Quit"],
          f"menu rows {[r['label'] for r in levels[0]['rows']]}")
    contexts = page.js("return window.__menus")
    # (On the ornament, or on its own menu where that opened at the press.)
    ours = ("orvelle-window", "orvelle-menu")
    check(contexts and all(prevented == (target in ours) for target, prevented in contexts)
          and any(target in ours for target, _ in contexts) and
          any(target not in ours for target, _ in contexts),
          f"the browser's menu is not suppressed on the ornament only: {contexts}")
    page.key("p")  # &Planet opens its submenu, Moon highlighted
    levels = page.wait_for(lambda: (lambda m: m if len(m) == 2 else None)(page.menus()),
                           "the Planet submenu")
    planets = levels[1]["rows"]
    check([r["label"] for r in planets if r["checked"]] == ["Mercury"], "Mercury is not checked")
    check([r["label"] for r in planets if r["active"]] == ["Moon"], "Moon is not highlighted")
    page.key("ArrowDown")
    page.key("ArrowDown")
    page.key("Enter")
    page.wait_for(lambda: page.menus() == [], "the menu to close")
    page.wait_for(lambda: (lambda c: c and c <= scheme_colours("Mars"))(star_colours(page.canvas())),
                  "the star in Mars colours")
    # By the mouse this time: the check has moved to Mars.
    page.right_click(150, 150)
    root = page.wait_for(page.menus, "the popup menu again")[0]["rows"][0]
    page.mouse("mouseMoved", root["x"], root["y"], "none")
    levels = page.wait_for(lambda: (lambda m: m if len(m) == 2 else None)(page.menus()),
                           "the Planet submenu on hover")
    check([r["label"] for r in levels[1]["rows"] if r["checked"]] == ["Mars"],
          "the check did not move to Mars")
    page.key("Escape")
    page.key("Escape")
    page.wait_for(lambda: page.menus() == [], "the menu to close on Escape")
    # Without a mouse: the context-menu key opens it in the window's middle.
    page.key("ContextMenu")
    levels = page.wait_for(page.menus, "the popup menu on the context-menu key")
    check((levels[0]["left"], levels[0]["top"]) == (200, 200),
          f"the menu opened at {levels[0]['left']},{levels[0]['top']}, not in the middle")
    page.key("Escape")
    page.wait_for(lambda: page.menus() == [], "the menu to close")
    check(star_colours(page.wait_new_frame(page.canvas(), "frames after the menu")) <=
          scheme_colours("Mars"), "Escape changed the scheme")


def case_info(page, tool):
    """Info shows the text in a modal dialog in a monospace font; the star
    stands still and the window takes no drag until it is closed."""
    page.open()
    page.release_timers()
    page.key("i")
    box = page.wait_for(lambda: page.js("""
        var d = document.querySelector('dialog.orvelle-box');
        if (!d || !d.open) return null;
        var pre = d.querySelector('pre');
        return {caption: d.querySelector('h1').textContent, text: pre.textContent,
                font: getComputedStyle(pre).fontFamily, modal: d.matches(':modal')};"""),
        "the information box")
    check(box["caption"] == "ORVELLE Message", f"caption {box['caption']!r}")
    lines = box["text"].split("\n")
    check(lines[0] == " ORVELLE    version 1.1" and len(lines) == 11,
          f"the box's text: {box['text']!r}")
    check("monospace" in box["font"], f"the box's font is {box['font']}")
    check(box["modal"], "the box is not modal")
    held = page.canvas()
    page.drag(200, 200, 260, 260)
    # Several ticks pass; none may change the frame or move the window.
    until = time.monotonic() + 0.6
    while time.monotonic() < until:
        check(page.canvas().rgb == held.rgb, "the star moved while Info was open")
        time.sleep(0.05)
    check(page.window_rect() == [0, 0, 400, 400], "the window moved while Info was open")
    page.key("Enter")
    page.wait_for(lambda: page.js("return !document.querySelector('dialog.orvelle-box')"),
                  "the box to close")
    page.wait_new_frame(held, "the star to spin again after Info")
    check(page.js("return document.activeElement.className") == "orvelle-window",
          "the ornament did not get the focus back")


def case_copy(page, tool):
    """Copy puts the frame on the clipboard as image/png."""
    page.cdp("Browser.grantPermissions", {"origin": page.origin, "permissions": [
        "clipboardReadWrite", "clipboardSanitizedWrite"]})
    page.open()
    shown = page.canvas()  # held: the frame Copy takes
    page.key("c")
    copied = page.wait_for(lambda: (lambda r: r if isinstance(r, list) else None)(
        page.driver.execute_async_script(READ_CLIPBOARD)), "an image on the clipboard")
    assert_same(Image.from_rgba(*copied), shown.client(), "the copied frame")


def case_copy_refused(page, tool):
    """Where the browser refuses the clipboard (here: no secure context),
    Copy breaks nothing and the console says why."""
    page.open()
    check(not page.js("return window.isSecureContext"), "the page is a secure context")
    before = page.canvas()
    page.key("c")
    page.wait_for(lambda: any("secure" in e["message"] and e["level"] == "WARNING"
                              for e in page.console()), "the console's word on the refusal")
    page.wait_new_frame(before, "the star to go on after a refused Copy")


def case_quit_reload(page, tool):
    """Alt+q ends it, leaving a notice; started again, it comes back at the
    stored place and size in Mars."""
    page.open()
    page.release_timers()
    page.drag(200, 200, 250, 260)
    page.wait_rect([50, 60, 400, 400], "after the drag")
    page.drag(50 + 399, 60 + 399, 50 + 299, 60 + 249)
    page.wait_rect([50, 60, 300, 250], "after the resize")
    page.choose_mars()
    quit_page(page)
    notice = page.js("var n = document.querySelector('.orvelle-notice'); "
                     "return n && n.textContent")
    check(notice and "Start it again" in notice, f"the notice after Quit: {notice!r}")
    stored = page.stored_settings()
    check(stored is not None, "nothing in local storage after Quit")
    keys = dict(line.split("=", 1) for line in stored.splitlines() if "=" in line)
    check(keys == {"ColorID": "2", "Top": "60", "Left": "50", "SizeY": "250", "SizeX": "300"},
          f"stored settings {stored!r}")
    # The notice's button starts it again (a reload, timers held again).
    page.js("document.querySelector('.orvelle-notice button').click()")
    page.wait_first_frame()
    expected, rect = reference(tool, stored)
    check(rect == [50, 60, 300, 250], f"the headless window is at {rect}")
    check(page.window_rect() == rect, f"the window came back at {page.window_rect()}")
    assert_same(page.canvas(), expected, "the first frame after the reload")


def case_reload_keeps_place(page, tool):
    """Leaving the page without Quit (a reload, here with the information box
    open) ends the program's session, which saves as Quit does: it comes back
    where it was dragged, in the scheme chosen."""
    page.open()
    page.release_timers()
    page.drag(200, 200, 230, 240)
    page.wait_rect([30, 40, 400, 400], "after the drag")
    page.choose_mars()
    page.key("i")
    page.wait_for(lambda: page.js("var d = document.querySelector('dialog.orvelle-box'); "
                                  "return d && d.open"), "the information box")
    page.driver.refresh()
    page.wait_first_frame()
    stored = page.stored_settings() or ""
    keys = dict(line.split("=", 1) for line in stored.splitlines() if "=" in line)
    check(keys == {"ColorID": "2", "Top": "40", "Left": "30", "SizeY": "400", "SizeX": "400"},
          f"stored settings {stored!r}")
    check(page.window_rect() == [30, 40, 400, 400],
          f"after the reload the window is at {page.window_rect()}")
    expected, _ = reference(tool, stored)
    assert_same(page.canvas(), expected, "the first frame after the reload")


def case_offscreen_start(page, tool):
    """A place stored on a larger screen, wholly outside this viewport: the
    window comes up inside it, and that is the place Quit stores."""
    page.open()
    page.release_timers()
    quit_page(page)  # ended first: leaving the page would store its place
    page.js("localStorage.setItem('orvelle.ini', arguments[0])",
            "[Prefs]\nColorID=1\nTop=3000\nLeft=5000\nSizeY=400\nSizeX=400\n")
    page.driver.refresh()
    page.wait_first_frame()
    width, height = page.js("var r = document.documentElement; return [r.clientWidth, r.clientHeight]")
    check(page.window_rect() == [width - 400, height - 400, 400, 400],
          f"the window is at {page.window_rect()} in a {width}x{height} viewport")
    page.release_timers()
    quit_page(page)
    stored = page.stored_settings()
    check(f"Left={width - 400}" in stored and f"Top={height - 400}" in stored,
          f"stored settings {stored!r}")


def notices(page):
    return page.js("return Array.from(document.querySelectorAll('.orvelle-notice'))"
                   ".map(function (n) { return n.textContent; })")


def wait_ended(page, how):
    """Waits for the ornament to go from the page, ended by `how`."""
    page.wait_for(lambda: page.js("return !document.querySelector('.orvelle-window')"),
                  f"the ornament to go on {how}")


def quit_page(page):
    page.key("q", ALT)
    wait_ended(page, "Alt+q")


def stored_keys(page):
    """The keys of orvelle.ini as the page keeps it, by name."""
    stored = page.stored_settings() or ""
    return dict(line.split("=", 1) for line in stored.splitlines() if "=" in line)


def storage_warnings(page):
    return [e["message"] for e in page.console()
            if e["level"] == "WARNING" and "settings cannot be kept" in e["message"]]


# Fills the page's local storage to its quota: ever smaller values under new
# keys until not even one character fits.
FILL_STORAGE = """
    var size = 1 << 20, n = 0;
    while (size >= 1) {
      try { localStorage.setItem('filler' + n, 'x'.repeat(size)); n++; }
      catch (e) { size = Math.floor(size / 2); }
    }
    return n;"""


def case_storage_full(page, tool):
    """The browser's storage for the page is full: Quit keeps nothing, and
    the words the page ends with say so (and the console, once)."""
    page.open()
    page.release_timers()
    page.drag(200, 200, 250, 260)
    page.wait_rect([50, 60, 400, 400], "after the drag")
    check(page.js(FILL_STORAGE) > 0, "nothing went into local storage")
    quit_page(page)
    said = notices(page)
    check(len(said) == 1 and "has ended." in said[0] and
          "Its settings could not be kept: the browser's storage for this page is full." in said[0],
          f"the notices after Quit: {said!r}")
    check(page.stored_settings() is None, f"stored settings {page.stored_settings()!r}")
    check(len(storage_warnings(page)) == 1, f"console: {storage_warnings(page)!r}")


def case_storage_refused(page, tool):
    """A browser that lets the page keep nothing (here: its cookies and site
    data blocked, so that local storage throws): the page says so once while
    the star spins, and again in the words it ends with."""
    page.open()
    said = page.wait_for(lambda: notices(page), "the notice that nothing can be kept")
    check(len(said) == 1 and
          "cannot keep its settings: the browser lets this page keep nothing (" in said[0],
          f"the notice while running: {said!r}")
    first = page.canvas()
    page.release_timers()
    page.wait_new_frame(first, "the star to spin all the same")
    quit_page(page)
    said = notices(page)
    check(len(said) == 1 and "has ended." in said[0] and
          "Its settings could not be kept: the browser lets this page keep nothing (" in said[0],
          f"the notices after Quit: {said!r}")
    check(len(storage_warnings(page)) == 1, f"console: {storage_warnings(page)!r}")


def case_odd_stored_text(page, tool):
    """Stored text holding a NUL and lone UTF-16 surrogates, which local
    storage can keep: the keys after them are read, as the desktop reads a
    file with NUL bytes or bytes that are no UTF-8 in its lines."""
    page.open()
    page.release_timers()
    quit_page(page)  # ended first: leaving the page would store its place
    page.js("var nul = String.fromCharCode(0), high = String.fromCharCode(0xD800), "
            "low = String.fromCharCode(0xDC00); localStorage.setItem('orvelle.ini', "
            "'[Prefs]\\nColorID=2' + nul + 'x\\nTop=60' + high + '\\nLeft=50' + low + "
            "'\\nSizeY=250\\nSizeX=300\\n')")
    page.driver.refresh()
    page.wait_first_frame()
    check(page.window_rect() == [50, 60, 300, 250], f"the window is at {page.window_rect()}")
    expected, _ = reference(tool, "[Prefs]\nColorID=2\nTop=60\nLeft=50\nSizeY=250\nSizeX=300\n")
    assert_same(page.canvas(), expected, "the first frame")


def canvas_scale(ratio):
    """Canvas pixels per CSS pixel at a devicePixelRatio: the ratio where it
    is whole, the next whole number above it where not."""
    return -int(-ratio // 1)


def case_ratio(page, tool, ratio, then):
    """At a devicePixelRatio the window is 400 x 400 CSS pixels, its canvas
    the screen's pixels (the next whole scale at a fractional ratio, shown
    unsmoothed), pixel for pixel the headless backend's at that scale; when
    the ratio changes while it runs the frame is drawn anew at the new one,
    the window's size the same; a drag of 100,50 CSS pixels moves it by
    that, and orvelle.ini holds CSS pixels."""
    def metrics(r, width=1000):
        page.cdp("Emulation.setDeviceMetricsOverride",
                 {"width": width, "height": 800, "deviceScaleFactor": r, "mobile": False})
    metrics(ratio)
    page.open()
    for r in (ratio, then):
        if r != ratio:
            # As a zoom does, the viewport changes with the ratio (Chromium's
            # emulation looks at the page's media again only then).
            metrics(r, 990)
        scale = canvas_scale(r)
        shown = page.wait_for(lambda: (lambda c: c if c.width == 400 * scale else None)(
            page.canvas()), f"a canvas of {400 * scale} pixels at ratio {r}")
        expected, rect = reference(tool, scale=scale)
        if r != ratio:
            # A new scale sends the program WM_SIZE, on which it draws its
            # next step at once; a tick that came due meanwhile (the page's
            # clock is real) may have drawn one more.
            for ticks in range(3):
                expected, rect = reference(tool, scale=canvas_scale(ratio), rescale=scale,
                                           ticks=ticks)
                if shown.rgb == expected.rgb:
                    break
        check(page.js("return devicePixelRatio") == r, f"the page's ratio is not {r}")
        check(rect == [0, 0, 400, 400] and page.window_rect() == rect,
              f"at ratio {r} the window is at {page.window_rect()}, not {rect}")
        assert_same(shown, expected, f"the frame at ratio {r}")
        # What the screen shows: 400 x r of its pixels each way, every one of
        # them a pixel the core drew (no colour blended by smoothing).
        seen = page.screenshot(rect)
        size = round(400 * r)
        check(abs(seen.width - size) <= 1 and abs(seen.height - size) <= 1,
              f"at ratio {r} the screen shows {seen.width}x{seen.height} pixels, not {size}")
        blended = seen.colours() - expected.colours()
        check(not blended, f"at ratio {r} the screen shows colours the core did not draw: "
                           f"{sorted(blended)[:5]}")
    page.drag(200, 200, 300, 250)
    page.wait_rect([100, 50, 400, 400], f"after a drag by 100,50 at ratio {then}")
    quit_page(page)
    keys = stored_keys(page)
    check(keys == {"ColorID": "1", "Top": "50", "Left": "100", "SizeY": "400", "SizeX": "400"},
          f"stored settings {keys!r}")


# Each ratio, and the one it changes to while running.
RATIOS = {"ratio_1": (1, 2), "ratio_1.5": (1.5, 3), "ratio_2": (2, 1.5), "ratio_3": (3, 1)}


def case_phone(page, tool):
    """A phone (412 CSS pixels wide at a ratio of 2.625, touch): the page at
    its width, the ornament at its size; a finger drags it exactly (a pen as
    a mouse does), resizes it by a band along the frame, and reaches
    everything by a long press: the menu at the finger, with rows a finger
    can hit, Mars and Quit by taps. The place is stored in CSS pixels."""
    page.cdp("Emulation.setDeviceMetricsOverride",
             {"width": 412, "height": 915, "deviceScaleFactor": 2.625, "mobile": True})
    page.cdp("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
    page.open()
    page.release_timers()
    check(page.js("return document.documentElement.clientWidth") == 412,
          "the page is not laid out at the phone's width")
    check(page.window_rect() == [0, 0, 400, 400], f"the window is at {page.window_rect()}")
    check(page.canvas().width == 1200, "the canvas is not at the next whole scale, 3")
    style = page.js("var s = getComputedStyle(document.querySelector('.orvelle-window')); "
                    "return [s.touchAction, s.userSelect || s.webkitUserSelect]")
    check(style == ["none", "none"], f"touch-action and user-select on the window: {style}")
    # A finger's drag at a user's pace, longer than a long press: it moves
    # the window by exactly what it moved, and opens no menu.
    page.finger_drag(200, 200, 210, 300, pause=0.1)
    page.wait_rect([10, 100, 400, 400], "after a finger's drag by 10,100")
    check(page.menus() == [], "a drag opened the menu")
    # A pen is a mouse: a move smaller than a finger's slop drags at once.
    for kind, x, y, buttons in (("mousePressed", 200, 300, 1), ("mouseMoved", 197, 302, 1),
                                ("mouseReleased", 197, 302, 0)):
        page.cdp("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left",
                                              "buttons": buttons, "clickCount": 1,
                                              "pointerType": "pen"})
    page.wait_rect([7, 102, 400, 400], "after a pen's drag by -3,2")
    # The mouse gets the frame as drawn: 10 pixels inside the edge it drags.
    page.drag(7 + 390, 300, 7 + 393, 298)
    page.wait_rect([10, 100, 400, 400], "after a mouse's drag by 3,-2 near the edge")
    # A finger 12 and 10 pixels inside the frame takes it: the right edge,
    # then the bottom-left corner, follow the finger.
    page.finger_drag(10 + 400 - 12, 300, 10 + 300 - 12, 300)
    page.wait_rect([10, 100, 300, 400], "after a finger's resize by the right edge")
    page.finger_drag(20, 100 + 390, 40, 100 + 340)
    page.wait_rect([30, 100, 280, 350], "after a finger's resize by the bottom-left corner")
    levels = page.long_press(100, 200)
    check((levels[0]["left"], levels[0]["top"]) == (100, 200),
          f"the menu opened at {levels[0]['left']},{levels[0]['top']}, not at the finger")
    rows = {r["label"]: r for r in levels[0]["rows"]}
    check(list(rows) == ["Planet", "Copy", "Info", "Quit"], f"menu rows {list(rows)}")
    check(all(r["height"] >= 44 for r in rows.values()),
          f"rows too small for a finger: {[r['height'] for r in rows.values()]}")
    check(page.menus(), "the menu closed when the finger was lifted")
    page.tap(rows["Planet"]["x"], rows["Planet"]["y"])
    levels = page.wait_for(lambda: (lambda m: m if len(m) == 2 else None)(page.menus()),
                           "the Planet submenu on a tap")
    mars = [r for r in levels[1]["rows"] if r["label"] == "Mars"][0]
    page.tap(mars["x"], mars["y"])
    page.wait_for(lambda: page.menus() == [], "the menu to close on Mars")
    page.wait_for(lambda: (lambda c: c and c <= scheme_colours("Mars"))(
        star_colours(page.canvas(), 3)), "the star in Mars colours")
    rows = {r["label"]: r for r in page.long_press(150, 250)[0]["rows"]}
    page.tap(rows["Quit"]["x"], rows["Quit"]["y"])
    wait_ended(page, "Quit")
    keys = stored_keys(page)
    check(keys == {"ColorID": "2", "Top": "100", "Left": "30", "SizeY": "350", "SizeX": "280"},
          f"stored settings {keys!r}")


def case_offline(page, tool):
    """Chromium finds the page installable; once loaded, it starts again
    with the network cut, with its settings; a new version served is what
    the next start but one runs, its files alone kept."""
    page.open()
    page.wait_for(lambda: page.js("return !!navigator.serviceWorker.controller"),
                  "the service worker to take the page")
    errors = page.cdp("Page.getInstallabilityErrors")["installabilityErrors"]
    check(errors == [], f"Chromium's installability errors: {errors}")
    manifest = page.cdp("Page.getAppManifest")
    check(not manifest["errors"], f"the manifest's errors: {manifest['errors']}")
    page.release_timers()
    page.drag(200, 200, 230, 240)
    page.wait_rect([30, 40, 400, 400], "after the drag")
    page.choose_mars()
    # The network cut, in the browser and at the server.
    page.cdp("Network.enable")
    page.cdp("Network.emulateNetworkConditions", {"offline": True, "latency": 0,
                                                  "downloadThroughput": -1, "uploadThroughput": -1})
    page.server.offline = True
    failed = page.driver.execute_async_script("""
        var done = arguments[0];
        fetch('not-kept.txt').then(function () { done(false); }, function () { done(true); });""")
    check(failed, "a file not kept was fetched with the network cut")
    page.log = [e for e in page.console() if "not-kept.txt" not in e["message"]]
    page.driver.refresh()
    page.wait_first_frame()
    check(page.window_rect() == [30, 40, 400, 400],
          f"offline, the window came back at {page.window_rect()}")
    page.release_timers()
    page.wait_for(lambda: (lambda c: c and c <= scheme_colours("Mars"))(star_colours(page.canvas())),
                  "offline, the star in Mars colours")
    # The network back with a new version: the start after it loads the
    # worker, which keeps the new files; the one after runs them.
    page.cdp("Network.emulateNetworkConditions", {"offline": False, "latency": 0,
                                                  "downloadThroughput": -1, "uploadThroughput": -1})
    page.server.offline = False
    for name, old, new in (("orvelle-sw.js", "var VERSION = '", "var VERSION = 'next-"),
                           ("orvelle.html", "<head>", '<head><meta name="orvelle-test" content="next">')):
        path = os.path.join(page.folder, name)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        check(old in text, f"{name} has no {old!r}")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace(old, new, 1))

    kept = lambda: page.driver.execute_async_script(
        "var done = arguments[0]; caches.keys().then(done, function (e) { done([String(e)]); });")
    page.driver.refresh()
    page.wait_first_frame()
    page.wait_for(lambda: (lambda k: k if len(k) == 1 and k[0].startswith("orvelle-next-") else None)(
        kept()), f"the new version kept in place of the old (kept: {kept()})", timeout=30)
    check(not page.js("return !!document.querySelector('meta[name=orvelle-test]')"),
          "the new version ran before it was kept")
    page.driver.refresh()
    page.wait_first_frame()
    check(page.js("return !!document.querySelector('meta[name=orvelle-test]')"),
          "the next start is not the new version")


def case_earlier_settings(page, tool):
    """Settings an earlier page kept at a ratio of 2, in device pixels and
    unmarked, are read as they are, as CSS pixels, and marked as such."""
    page.cdp("Emulation.setDeviceMetricsOverride",
             {"width": 1000, "height": 800, "deviceScaleFactor": 2, "mobile": False})
    page.open()
    quit_page(page)  # ended first: leaving the page would store its place
    page.js("localStorage.clear(); localStorage.setItem('orvelle.ini', arguments[0])",
            "[Prefs]\nColorID=1\nTop=100\nLeft=300\nSizeY=500\nSizeX=600\n")
    page.driver.refresh()
    page.wait_first_frame()
    check(page.window_rect() == [300, 100, 600, 500],
          f"the earlier settings opened the window at {page.window_rect()}")
    check(page.js("return localStorage.getItem('orvelle.ini:pixels')") == "css",
          "the settings are not marked as CSS pixels")


def case_hidden(page, tool):
    """While the page is hidden (its window minimized) the program does no
    work: no timer runs and no frame is drawn; shown again, it goes on."""
    page.open()
    page.release_timers()
    page.wait_new_frame(page.canvas(), "the star spinning")
    # (The page's emulated focus would keep it visible.)
    page.cdp("Emulation.setFocusEmulationEnabled", {"enabled": False})
    page.driver.minimize_window()
    page.wait_for(lambda: page.js("return document.hidden"), "the page to be hidden")
    timers, frame = page.js("return window.__orvelleTest.timers"), page.canvas()
    until = time.monotonic() + 1.0
    while time.monotonic() < until:
        check(page.js("return window.__orvelleTest.timers") == timers,
              "the hidden page started timers")
        check(page.canvas().rgb == frame.rgb, "the hidden page drew frames")
        time.sleep(0.1)
    page.driver.set_window_rect(0, 0, 1000, 800)
    page.wait_for(lambda: not page.js("return document.hidden"), "the page to be shown")
    page.wait_new_frame(frame, "the star to spin again when shown")


def case_stuck_drag(page, tool):
    """A menu or the box that opens while the left button is held takes the
    pointer, and its release with it: afterwards plain moves leave the window
    alone, and a drag moves it again."""
    page.open()
    page.release_timers()
    # Left held and moved, then the right button too (the menu opens), the
    # left released, then the right; Escape until the menu is gone.
    page.mouse("mouseMoved", 200, 200, "none")
    page.mouse("mousePressed", 200, 200, "left", 1)
    page.mouse("mouseMoved", 220, 210, "left", 1)
    page.wait_rect([20, 10, 400, 400], "after the start of a drag")
    page.mouse("mousePressed", 220, 210, "right", 3)
    page.wait_for(page.menus, "the popup menu on the second button")
    page.mouse("mouseReleased", 220, 210, "left", 2)
    page.mouse("mouseReleased", 220, 210, "right", 0)
    for _ in range(3):
        if page.menus():
            page.key("Escape")
    page.wait_for(lambda: page.menus() == [], "the menu to close")
    # Left held and moved, then Info by key; released over the box.
    page.mouse("mouseMoved", 240, 240, "none")
    page.mouse("mousePressed", 240, 240, "left", 1)
    page.mouse("mouseMoved", 250, 245, "left", 1)
    page.wait_rect([30, 15, 400, 400], "after the start of a second drag")
    page.key("i")
    page.wait_for(lambda: page.js("var d = document.querySelector('dialog.orvelle-box'); "
                                  "return d && d.open"), "the information box")
    page.mouse("mouseReleased", 250, 245, "left", 0)
    page.key("Enter")
    page.wait_for(lambda: page.js("return !document.querySelector('dialog.orvelle-box')"),
                  "the box to close")
    for x, y in ((260, 250), (300, 300), (330, 280)):
        page.mouse("mouseMoved", x, y, "none")
    page.drag(330, 280, 360, 300)  # a last drag, after whose end the place is read
    page.wait_rect([60, 35, 400, 400], "after plain moves and a drag by 30,20")


def case_smallest(page, tool):
    """The frame cannot make the window smaller than 38 x 38 (32 x 32 inside
    the frame): the corner dragged past the opposite one stops there, with
    the star drawn in it."""
    page.open()
    page.release_timers()
    page.drag(399, 399, 5, 5)
    page.wait_rect([0, 0, 38, 38], "at the smallest size")
    shown = page.wait_for(lambda: (lambda c: c if [c.width, c.height] == [38, 38] and
                                   star_colours(c) else None)(page.canvas()),
                          "a 38 x 38 canvas with the star")
    check(star_colours(shown) <= scheme_colours("Mercury"), "colours not of Mercury when smallest")


# --- The other browser engines ------------------------------------------------


def firefox_first_frame(folder, tool):
    """Firefox (no driver in Debian: its own headless screenshot, taken at
    the page's load, which the served page holds back until the first
    frame): the first frame on the screen, pixel for pixel the headless one."""
    firefox = os.environ.get("ORVELLE_FIREFOX") or shutil.which("firefox-esr") or shutil.which(
        "firefox")
    if not firefox:
        print("firefox not found (Debian package firefox-esr): skipped")
        return SKIP
    served = Server(folder, instrument=(("<head>", INSTRUMENT), ("<body>", HOLD_LOAD)))
    home = tempfile.mkdtemp(prefix="orvelle-web-firefox-")
    try:
        os.makedirs(os.path.join(home, "profile"))
        shot = os.path.join(home, "shot.png")
        env = dict(os.environ, HOME=home, MOZ_HEADLESS="1")
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        result = subprocess.run(
            [firefox, "--headless", "--no-remote", "--profile", os.path.join(home, "profile"),
             "--window-size=1000,800", "--screenshot", shot,
             f"http://127.0.0.1:{served.port}/orvelle.html"],
            env=env, capture_output=True, text=True, timeout=90)
        check(os.path.exists(shot), f"Firefox took no screenshot (exit code {result.returncode}): "
                                    f"{result.stderr.strip()[-500:]}")
        check(served.http.first_frame.is_set(), "Firefox's page drew no frame")
        with open(shot, "rb") as f:
            seen = Image.from_png(f.read())
        expected, rect = reference(tool)
        assert_same(seen.crop(*rect), expected, "Firefox's first frame")
    finally:
        served.close()
        shutil.rmtree(home, ignore_errors=True)
    return 0


class WebKitPage(Page):
    """The page in WebKit (Debian's MiniBrowser, driven by WebKitWebDriver
    under a private Xvfb, GDK_SCALE giving its devicePixelRatio), as Page
    reads it; input through WebDriver's actions, the page instrumented by
    the server."""

    def __init__(self, folder, scale):
        driver_path = os.environ.get("ORVELLE_WEBKITDRIVER") or shutil.which("WebKitWebDriver")
        browsers = glob.glob("/usr/lib/*/webkit2gtk-4.*/MiniBrowser")
        browser = os.environ.get("ORVELLE_MINIBROWSER") or (browsers[0] if browsers else None)
        if not driver_path or not browser or not shutil.which("Xvfb"):
            print("WebKitWebDriver, MiniBrowser or Xvfb not found (Debian packages "
                  "webkit2gtk-driver, xvfb): skipped")
            sys.exit(SKIP)
        self.served = Server(folder, instrument=(("<head>", INSTRUMENT),))
        self.folder, self.server = self.served.folder, self.served.http
        self.url = f"http://127.0.0.1:{self.served.port}/orvelle.html"
        self.log = []
        self.desktop = XSession(screen=SCREEN if scale == 1 else SCALED_SCREEN)
        if scale != 1:
            self.desktop.env["GDK_SCALE"] = str(scale)
        try:
            self.desktop.start_server()
        except BaseException:
            self.desktop.close()
            self.served.close()
            raise
        env = dict(self.desktop.env)
        env.pop("XDG_CONFIG_HOME", None)
        os.environ.update(env)  # what the driver starts the browser with
        options = webdriver.WebKitGTKOptions()
        options.binary_location = browser
        options.add_argument("--automation")
        try:
            self.driver = webdriver.WebKitGTK(executable_path=driver_path, options=options)
        except Exception:
            self.desktop.close()
            self.served.close()
            raise
        self.driver.set_script_timeout(20)
        self.driver.set_window_rect(0, 0, 1000, 800)

    def close(self):
        try:
            self.driver.quit()
        finally:
            self.served.close()
            self.desktop.close()

    def console_errors(self):
        return self.js("return window.__orvelleErrors || []")

    def actions(self):
        return ActionBuilder(self.driver)

    def drag(self, x0, y0, x1, y1, steps=8):
        a = self.actions()
        a.pointer_action.move_to_location(x0, y0).pointer_down(MouseButton.LEFT)
        for i in range(1, steps + 1):
            a.pointer_action.move_to_location(round(x0 + (x1 - x0) * i / steps),
                                              round(y0 + (y1 - y0) * i / steps))
        a.pointer_action.pointer_up(MouseButton.LEFT)
        a.perform()

    def click(self, x, y, right=False):
        button = MouseButton.RIGHT if right else MouseButton.LEFT
        a = self.actions()
        a.pointer_action.move_to_location(round(x), round(y)).pointer_down(button).pointer_up(button)
        a.perform()

    def right_click(self, x, y):
        self.click(x, y, right=True)

    def key(self, name, modifiers=0):
        keys = {"p": "p", "q": "q", "ArrowDown": Keys.ARROW_DOWN, "Enter": Keys.ENTER,
                "Escape": Keys.ESCAPE}
        chain = ActionChains(self.driver)
        if modifiers & ALT:
            chain.key_down(Keys.ALT).send_keys(keys[name]).key_up(Keys.ALT)
        else:
            chain.send_keys(keys[name])
        chain.perform()


def webkit(folder, tool, scale):
    """WebKit, at a devicePixelRatio of `scale`: the first frame pixel for
    pixel the headless backend's at that scale; a drag of 100,50 CSS pixels
    exact; the menu at the cursor, Mars by keys; Quit from the menu by the
    mouse, CSS pixels stored; a reload at the stored place, the frame again
    the headless one."""
    page = WebKitPage(folder, scale)
    try:
        page.open()
        check(page.js("return devicePixelRatio") == scale, f"WebKit's ratio is not {scale}")
        expected, rect = reference(tool, scale=scale)
        check(page.window_rect() == rect, f"the window is at {page.window_rect()}, not {rect}")
        assert_same(page.canvas(), expected, f"WebKit's first frame at ratio {scale}")
        page.release_timers()
        page.drag(200, 200, 300, 250)
        page.wait_rect([100, 50, 400, 400], "after a drag by 100,50")
        page.right_click(150, 140)
        levels = page.wait_for(page.menus, "the popup menu")
        check((levels[0]["left"], levels[0]["top"]) == (150, 140),
              f"the menu opened at {levels[0]['left']},{levels[0]['top']}, not at the cursor")
        for name in ("p", "ArrowDown", "ArrowDown", "Enter"):
            page.key(name)
        page.wait_for(lambda: page.menus() == [], "the menu to close")
        page.wait_for(lambda: (lambda c: c and c <= scheme_colours("Mars"))(
            star_colours(page.canvas(), scale)), "the star in Mars colours")
        page.right_click(160, 150)
        rows = {r["label"]: r for r in page.wait_for(page.menus, "the menu again")[0]["rows"]}
        page.click(rows["Quit"]["x"], rows["Quit"]["y"])
        wait_ended(page, "Quit")
        errors = page.console_errors()
        check(not errors, "errors in the console:\n  " + "\n  ".join(errors))
        stored = page.stored_settings() or ""
        keys = dict(line.split("=", 1) for line in stored.splitlines() if "=" in line)
        check(keys == {"ColorID": "2", "Top": "50", "Left": "100", "SizeY": "400", "SizeX": "400"},
              f"stored settings {stored!r}")
        page.driver.refresh()
        page.wait_first_frame()
        expected, rect = reference(tool, stored, scale=scale)
        check(rect == [100, 50, 400, 400] and page.window_rect() == rect,
              f"after the reload the window is at {page.window_rect()}")
        assert_same(page.canvas(), expected, "WebKit's first frame after the reload")
        errors = page.console_errors()
        check(not errors, "errors in the console:\n  " + "\n  ".join(errors))
    finally:
        page.close()
    return 0


CASES = {name[5:]: fn for name, fn in globals().items()
         if name.startswith("case_") and name != "case_ratio"}
CASES.update({name: functools.partial(case_ratio, ratio=ratio, then=then)
              for name, (ratio, then) in RATIOS.items()})
OTHER_BROWSERS = {"firefox": firefox_first_frame,
                  "webkit_1": functools.partial(webkit, scale=1),
                  "webkit_2": functools.partial(webkit, scale=2)}
OWN_PAGE = {"copy_refused": {"hold": False, "host": "orvelle.test"}, "hidden": {"hold": False},
            "offline": {"copy": True},
            "storage_refused": {"prefs": {"profile.default_content_setting_values.cookies": 2}}}
# What ctest runs, one test each (web_test.py --list).
TESTED = list(CASES) + list(OTHER_BROWSERS)


def main():
    if len(sys.argv) != 4 or sys.argv[3] not in list(CASES) + list(OTHER_BROWSERS):
        print(f"usage: {sys.argv[0]} PAGE_FOLDER WEB_REFERENCE "
              f"{{{'|'.join(list(CASES) + list(OTHER_BROWSERS))}}}")
        return 2
    folder, tool, name = sys.argv[1:]
    if webdriver is None:
        print("python3-selenium is not installed: skipped")
        return SKIP
    if not os.path.exists(os.path.join(folder, "orvelle.wasm")):
        print(f"{folder}/orvelle.wasm not built (the web build was skipped or failed): skipped")
        return SKIP
    if name in OTHER_BROWSERS:
        try:
            result = OTHER_BROWSERS[name](folder, tool)
        except Failure as failure:
            print(f"FAIL {name}: {failure}")
            return 1
        if result == 0:
            print(f"ok {name}")
        return result
    page = Page(folder, **OWN_PAGE.get(name, {}))
    try:
        CASES[name](page, tool)
        errors = page.console_errors()
        check(not errors, "errors in the console:\n  " + "\n  ".join(errors))
    except Failure as failure:
        print(f"FAIL {name}: {failure}")
        for entry in page.log:
            print(f"  console {entry['level']}: {entry['message']}")
        return 1
    finally:
        page.close()
    print(f"ok {name}")
    return 0


if __name__ == "__main__":
    run_main(main, TESTED)

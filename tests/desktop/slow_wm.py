#!/usr/bin/env python3
"""A window manager that takes a window over slowly, for the desktop tests.

Usage: slow_wm.py  (DISPLAY set; prints "ready" once it manages the screen)

It does what openbox does when a window asks to be mapped, with a pause in
the middle: the window goes into a frame of its own made at 0,0, and is
moved there to the frame's corner (a real ConfigureNotify); one second
later the frame goes where the window last asked to be and both are
mapped, with no further event to the window. A program that takes the
place of a configure handled in between (GDK asks the X server where the
window is then) believes the window is at 0,0. Later requests to move or
resize a managed window are carried out on its frame, with the synthetic
ConfigureNotify that window managers send. Only the standard library
(Xlib through ctypes); x86-64 layouts of Xlib's event structures.
"""

import ctypes
import select
import struct
import sys
import time

SUBSTRUCTURE_REDIRECT = 1 << 20
SUBSTRUCTURE_NOTIFY = 1 << 19
STRUCTURE_NOTIFY = 1 << 17
MAP_REQUEST, CONFIGURE_REQUEST, CONFIGURE_NOTIFY = 20, 23, 22
PAUSE = 1.0

xlib = ctypes.CDLL("libX11.so.6")
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
for name in ("XDefaultRootWindow", "XCreateSimpleWindow"):
    getattr(xlib, name).restype = ctypes.c_ulong
xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
xlib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + \
    [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
xlib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
xlib.XReparentWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                 ctypes.c_int]
xlib.XMoveWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int]
xlib.XMoveResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                   ctypes.c_uint, ctypes.c_uint]
xlib.XResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint, ctypes.c_uint]
xlib.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xlib.XPending.argtypes = [ctypes.c_void_p]
xlib.XConnectionNumber.argtypes = [ctypes.c_void_p]
xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                            ctypes.c_char_p]
xlib.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + \
    [ctypes.POINTER(ctypes.c_ulong)] + [ctypes.POINTER(ctypes.c_int)] * 2 + \
    [ctypes.POINTER(ctypes.c_uint)] * 4
# Windows that go away under us are no reason to stop.
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda *_: 0)
xlib.XSetErrorHandler(ERROR_HANDLER)


def geometry(display, window):
    root, x, y = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
    width, height, border, depth = (ctypes.c_uint() for _ in range(4))
    xlib.XGetGeometry(display, window, ctypes.byref(root), ctypes.byref(x), ctypes.byref(y),
                      ctypes.byref(width), ctypes.byref(height), ctypes.byref(border),
                      ctypes.byref(depth))
    return x.value, y.value, width.value, height.value


def chosen(asked, current, mask):
    """x, y, width and height: those the mask names as asked, else as now."""
    return tuple(a if mask & bit else c for a, c, bit in zip(asked, current, (1, 2, 4, 8)))


def send_configure(display, window, x, y, width, height):
    """ICCCM's synthetic ConfigureNotify: the new place in root coordinates."""
    event = struct.pack("=i4xQi4xQQQiiiii4xQi", CONFIGURE_NOTIFY, 0, 1, 0, window, window,
                        x, y, width, height, 0, 0, 0).ljust(192, b"\0")
    xlib.XSendEvent(display, window, 0, STRUCTURE_NOTIFY, event)


def main():
    display = xlib.XOpenDisplay(None)
    if not display:
        sys.exit("slow_wm: cannot open the display")
    root = xlib.XDefaultRootWindow(display)
    xlib.XSelectInput(display, root, SUBSTRUCTURE_REDIRECT | SUBSTRUCTURE_NOTIFY)
    xlib.XSync(display, 0)
    print("ready", flush=True)
    frames = {}  # window -> its frame
    taking_over = {}  # window -> [when it is placed, where]
    event = ctypes.create_string_buffer(192)
    connection = xlib.XConnectionNumber(display)
    while True:
        now = time.monotonic()
        for window, (due, place) in list(taking_over.items()):
            if due <= now:
                del taking_over[window]
                xlib.XMoveWindow(display, frames[window], *place)
                xlib.XMapWindow(display, window)
                xlib.XMapWindow(display, frames[window])
                xlib.XSync(display, 0)
        if not xlib.XPending(display):
            due = min((entry[0] for entry in taking_over.values()), default=now + 60)
            select.select([connection], [], [], max(0, due - now))
            continue
        xlib.XNextEvent(display, event)
        kind = struct.unpack_from("=i", event.raw)[0]
        if kind == MAP_REQUEST:
            window = struct.unpack_from("=Q", event.raw, 40)[0]
            if window in frames:
                if window not in taking_over:
                    xlib.XMapWindow(display, window)
                continue
            x, y, width, height = geometry(display, window)
            frame = xlib.XCreateSimpleWindow(display, root, 0, 0, width, height, 0, 0, 0)
            frames[window] = frame
            xlib.XSelectInput(display, frame, SUBSTRUCTURE_REDIRECT)
            xlib.XReparentWindow(display, window, frame, 1, 1)
            xlib.XMoveWindow(display, window, 0, 0)
            taking_over[window] = [time.monotonic() + PAUSE, (x, y)]
        elif kind == CONFIGURE_REQUEST:
            # What a request leaves out (its mask says) stays as it is.
            window = struct.unpack_from("=Q", event.raw, 40)[0]
            asked = struct.unpack_from("=iiii", event.raw, 48)
            mask = struct.unpack_from("=Q", event.raw, 88)[0]
            frame = frames.get(window)
            if frame is None:
                x, y, width, height = chosen(asked, geometry(display, window), mask)
                xlib.XMoveResizeWindow(display, window, x, y, width, height)
            elif window in taking_over:
                # Placed where it last asked to be, once the pause is over.
                place = taking_over[window][1]
                x, y, width, height = chosen(asked, place + geometry(display, window)[2:], mask)
                taking_over[window][1] = (x, y)
                xlib.XResizeWindow(display, frame, width, height)
                xlib.XResizeWindow(display, window, width, height)
            else:
                x, y, width, height = chosen(asked, geometry(display, frame), mask)
                xlib.XMoveResizeWindow(display, frame, x, y, width, height)
                xlib.XResizeWindow(display, window, width, height)
                send_configure(display, window, x, y, width, height)
        xlib.XSync(display, 0)


if __name__ == "__main__":
    main()

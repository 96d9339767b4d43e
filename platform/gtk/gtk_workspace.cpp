// Workspaces on X11: a window on a workspace other than the one shown
// cannot be seen. Most window managers unmap it then (openbox, xfwm4,
// fluxbox, icewm, i3), which the map state already tells (gtk_backend.cpp);
// compositing ones keep it mapped (KWin, mutter), and only the EWMH
// properties tell: the window's _NET_WM_DESKTOP against the root window's
// _NET_CURRENT_DESKTOP (0xFFFFFFFF: on every workspace). A window manager's
// _NET_WM_STATE_HIDDEN GDK reports itself, as iconified.
//
// Both properties are read when one of them changes (PropertyNotify), never
// polled; a window manager that sets neither leaves the window seen.
#include "gtk_backend.h"

#include <gdk/gdkx.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace layer {
namespace {

using Native = GtkBackend::Native;

constexpr unsigned long kEveryWorkspace = 0xFFFFFFFF;

// A 32-bit CARDINAL property of `xid`; false when it has none.
bool CardinalOf(Display* display, ::Window xid, Atom property, unsigned long* value) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = XGetWindowProperty(display, xid, property, 0, 1, False, XA_CARDINAL, &type,
                                    &format, &count, &after, &data) == Success &&
                 type == XA_CARDINAL && format == 32 && count == 1 && data;
    if (found) {
        // Xlib hands 32-bit items over as longs, sign-extended on 64 bits.
        *value = *reinterpret_cast<unsigned long*>(data) & 0xFFFFFFFFul;
    }
    if (data) {
        XFree(data);
    }
    return found;
}

struct Atoms {
    Atom current = None; // _NET_CURRENT_DESKTOP, on the root window
    Atom own = None;     // _NET_WM_DESKTOP, on ours
};

Atoms AtomsOf(GdkDisplay* display) {
    return {gdk_x11_get_xatom_by_name_for_display(display, "_NET_CURRENT_DESKTOP"),
            gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_DESKTOP")};
}

// Whether the window is on a workspace the screen does not show now.
bool OnAnotherWorkspace(Native* native) {
    GdkWindow* window = gtk_widget_get_window(native->widget);
    if (!window) {
        return false;
    }
    GdkDisplay* display = gdk_window_get_display(window);
    Display* xDisplay = GDK_DISPLAY_XDISPLAY(display);
    Atoms atoms = AtomsOf(display);
    unsigned long shown = 0, own = 0;
    gdk_x11_display_error_trap_push(display); // the window may be gone on the server
    bool elsewhere = CardinalOf(xDisplay, GDK_WINDOW_XID(window), atoms.own, &own) &&
                     CardinalOf(xDisplay, DefaultRootWindow(xDisplay), atoms.current, &shown) &&
                     own != kEveryWorkspace && own != shown;
    gdk_x11_display_error_trap_pop_ignored(display);
    return elsewhere;
}

GdkFilterReturn OnProperty(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    auto* event = static_cast<XEvent*>(xevent);
    if (event->type != PropertyNotify) {
        return GDK_FILTER_CONTINUE;
    }
    auto* native = static_cast<Native*>(data);
    GdkWindow* window = gtk_widget_get_window(native->widget);
    if (!window) {
        return GDK_FILTER_CONTINUE;
    }
    Atoms atoms = AtomsOf(gdk_window_get_display(window));
    const XPropertyEvent& changed = event->xproperty;
    bool ours = changed.window == GDK_WINDOW_XID(window) && changed.atom == atoms.own;
    bool root =
        changed.window == DefaultRootWindow(changed.display) && changed.atom == atoms.current;
    if (ours || root) {
        ReportSeenState(native, &Native::elsewhere, OnAnotherWorkspace(native));
    }
    return GDK_FILTER_CONTINUE;
}

} // namespace

void WatchWorkspace(Native* native) {
    GdkWindow* window = gtk_widget_get_window(native->widget);
    if (!window || !GDK_IS_X11_WINDOW(window)) {
        return;
    }
    // The root window's property changes, added to what GDK asked of it.
    Display* xDisplay = GDK_WINDOW_XDISPLAY(window);
    ::Window root = DefaultRootWindow(xDisplay);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(xDisplay, root, &attributes) &&
        !(attributes.your_event_mask & PropertyChangeMask)) {
        XSelectInput(xDisplay, root, attributes.your_event_mask | PropertyChangeMask);
    }
    // GDK selects our window's property changes itself.
    gdk_window_add_filter(nullptr, OnProperty, native);
    native->elsewhere = OnAnotherWorkspace(native);
}

void UnwatchWorkspace(Native* native) {
    gdk_window_remove_filter(nullptr, OnProperty, native);
}

} // namespace layer

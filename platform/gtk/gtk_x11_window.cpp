// The X11 window's place: what the window manager is told of the window,
// and the rectangle the core sees, which is the one the X server or the
// window manager made real, never one only asked for.
//
// Hints. Before it is shown the window says what an ornament is, in the
// terms window managers read:
// - _NET_WM_WINDOW_TYPE is NORMAL, then UTILITY. Stacking window managers
//   take the first type they know (NORMAL: a task-list entry, focus on a
//   click, minimisable, as any program's window); awesome takes the highest
//   it knows (UTILITY: floating, and its default rules give title bars to
//   normal and dialog windows only); i3 floats a window whose list holds
//   UTILITY.
// - WM_TRANSIENT_FOR is the root: transient for its own group, in which it
//   is alone. bspwm and herbstluftwm float such a window where it asked to
//   be (a DIALOG type would float it too, but bspwm then centres it and
//   mutter no longer lets it be minimised); the task lists keep a window
//   of type NORMAL that is transient for the root.
// - Undecorated (_MOTIF_WM_HINTS, from GTK); static gravity (set where the
//   window is made): the place asked is that of the window's own top-left
//   corner, whatever frame the window manager puts around it, so a place
//   saved and asked again is the same place (awesome's border of one
//   pixel, or any title bar, would otherwise be added on every move).
//
// Configure events. The X server reports a move or resize it carried out
// (a real ConfigureNotify), giving the corner outside the window's border,
// which bspwm draws on the window itself: the window's own top-left is
// inside it. Once the window is in a window manager's frame, that is
// relative to the frame, and where the window is on the screen is asked of
// the server. A window manager reports what it did or refused (a synthetic
// ConfigureNotify) in root coordinates, for the border the window asked
// for, which is none (awesome names the border of its frame there, but
// gives the window's own corner). GDK's configure event keeps neither the
// border nor the event's own place (it asks the server where the window is
// for every event), so the events are read here as the server sent them,
// before GDK.
//
// Requests. A move or resize is asked straight of the X server (or the
// window manager), remembered until a configure event answers it. While a
// move or resize the program asked for is on its way, an event that answers
// none of them is a passing state: the request's answer comes after it, or,
// if none comes (a window manager that refuses, and says so or not, or
// changes what was asked), the X server is asked where the window is half a
// second after the last request, and that is the truth the core hears of.
// The core's own answer to a configure (a window made larger than the
// screen is made smaller) is a request too, remembered with its serial: an
// event's serial is that of our last request the server had processed when
// it made the event, so an event older than that answer lands before it.
// Such an answer never outlives a newer event: the newer one is the truth,
// and is asked again once the older answer has landed, so that it does not
// stay. Those answers go one at a time: a flood of configures (another
// client resizing the window back to back) is answered with its last. A
// window shown the first time elsewhere than it asked (i3 places a floating
// window as if it had the title bar it then leaves out) asks once more.
#include "gtk_backend.h"

#include <gdk/gdkx.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <iterator>

namespace layer {
namespace {

using Native = GtkBackend::Native;

// How long after the last request a window manager that answered none of
// them is taken to have refused them all (ms).
constexpr guint kAnswerWaitMs = 500;

Display* XDisplayOf(Native* native) {
    return GDK_WINDOW_XDISPLAY(gtk_widget_get_window(native->widget));
}

Window XWindowOf(Native* native) {
    return GDK_WINDOW_XID(gtk_widget_get_window(native->widget));
}

int ScaleOf(Native* native) {
    return std::max(1, gdk_window_get_scale_factor(gtk_widget_get_window(native->widget)));
}

// X's device pixels to GDK's application pixels, as GDK divides them.
int ToPixels(int device, int scale) {
    return device >= 0 ? device / scale : -((-device + scale - 1) / scale);
}

// `event` came when the server had processed our request `serial` (Xlib's
// serials grow without end; compared as they wrap).
bool ProcessedBy(unsigned long serial, unsigned long event) {
    return static_cast<long>(event - serial) >= 0;
}

// Where the window is now, asked of the X server (a round trip): its own
// top-left corner in root coordinates, and its size.
NativeRect QueryPlace(Native* native) {
    Display* display = XDisplayOf(native);
    Window window = XWindowOf(native), root, child;
    int x = 0, y = 0, rootX = 0, rootY = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth);
    XTranslateCoordinates(display, window, root, 0, 0, &rootX, &rootY, &child);
    int scale = ScaleOf(native);
    return {ToPixels(rootX, scale), ToPixels(rootY, scale),
            (static_cast<int>(width) + scale - 1) / scale,
            (static_cast<int>(height) + scale - 1) / scale};
}

void Send(Native* native, NativeRect outer, bool correction);

bool CorrectionOnItsWay(const Native* native) {
    return std::any_of(
        native->x11->pendingMoves.begin(), native->x11->pendingMoves.end(),
        [](const GtkBackend::X11Place::Request& request) { return request.correction; });
}

// The core hears of the window's rectangle as the desktop made it. A
// correction of ours still on its way would land after it: the rectangle
// is asked again once that one is answered (see the top).
void Adopt(Native* native, NativeRect now, bool overrideStale) {
    native->outer = now;
    native->x11->reporting = true;
    native->x11->askedWhileReporting = false;
    NotifyConfigured(native->hwnd, now);
    native->x11->reporting = false;
    if (overrideStale && !native->x11->askedWhileReporting) {
        native->x11->wanted = native->outer;
        native->x11->wantPending = true;
    }
}

// One correction on its way at a time: a flood of configures (a client
// resizing the window back to back) is answered with the last one.
void SendWanted(Native* native) {
    if (native->x11->wantPending && !CorrectionOnItsWay(native)) {
        native->x11->wantPending = false;
        Send(native, native->x11->wanted, true);
    }
}

gboolean VerifyPlace(gpointer data) {
    auto* native = static_cast<Native*>(data);
    native->x11->verifyTimer = 0;
    bool waited = !native->x11->pendingMoves.empty();
    native->x11->pendingMoves.clear();
    if (!waited || !native->mapped) {
        return G_SOURCE_REMOVE; // shown again, it is asked where it is (PlaceX11Mapped)
    }
    NativeRect now = QueryPlace(native);
    if (now != native->outer) {
        native->x11->wantPending = false;
        Adopt(native, now, false);
    }
    SendWanted(native);
    return G_SOURCE_REMOVE;
}

// Asks the X server (or the window manager) for the rectangle.
void Send(Native* native, NativeRect outer, bool correction) {
    Display* display = XDisplayOf(native);
    auto& pending = native->x11->pendingMoves;
    pending.push_back({outer, NextRequest(display), correction});
    if (pending.size() > 64) {
        pending.pop_front();
    }
    // X places the corner outside the window's border.
    int scale = ScaleOf(native);
    XMoveResizeWindow(display, XWindowOf(native), outer.x * scale - native->x11->border,
                      outer.y * scale - native->x11->border,
                      static_cast<unsigned>(std::max(1, outer.width) * scale),
                      static_cast<unsigned>(std::max(1, outer.height) * scale));
    XFlush(display);
    if (native->x11->verifyTimer) {
        g_source_remove(native->x11->verifyTimer);
    }
    native->x11->verifyTimer = g_timeout_add(kAnswerWaitMs, VerifyPlace, native);
}

void Configured(Native* native, const XConfigureEvent& event) {
    int scale = ScaleOf(native);
    NativeRect now = native->outer;
    now.width = (event.width + scale - 1) / scale;
    now.height = (event.height + scale - 1) / scale;
    if (event.send_event) {
        now.x = ToPixels(event.x, scale);
        now.y = ToPixels(event.y, scale);
    } else if (!native->x11->reparented) {
        native->x11->border = event.border_width;
        now.x = ToPixels(event.x + event.border_width, scale);
        now.y = ToPixels(event.y + event.border_width, scale);
    } else if (native->mapped && native->x11->pendingMoves.empty()) {
        // A real event of a window in a frame says where it is in the frame.
        // Where that is on the screen is asked when nothing of ours is on
        // its way (a window manager's own resize from the left or the top,
        // after which icewm sends no event of its own, or a title bar
        // herbstluftwm adds), else it comes in the window manager's event:
        // the server's answer is the place now, which may be the answer to
        // a later request. Not before the window is shown: a window manager
        // taking it over makes its frame somewhere (openbox at 0,0) and
        // moves it into place later, and PlaceX11Mapped reads the place then.
        NativeRect place = QueryPlace(native);
        now.x = place.x;
        now.y = place.y;
    }
    auto& pending = native->x11->pendingMoves;
    for (size_t i = 0; i < pending.size(); ++i) {
        if (pending[i].rect == now) {
            pending.erase(pending.begin(), pending.begin() + static_cast<long>(i) + 1);
            if (pending.empty() && now != native->outer && !native->x11->wantPending) {
                Adopt(native, now, false);
            }
            SendWanted(native);
            return;
        }
    }
    // A move or resize of the program's on its way: this is a passing state
    // (a window manager answers in its own time, and its word on an older
    // request may come after the server has passed it the newer one). Its
    // answer comes, or VerifyPlace asks where the window is.
    if (std::any_of(
            pending.begin(), pending.end(),
            [](const GtkBackend::X11Place::Request& request) { return !request.correction; })) {
        return;
    }
    bool staleCorrection = false;
    for (const GtkBackend::X11Place::Request& request : pending) {
        staleCorrection = staleCorrection || !ProcessedBy(request.serial, event.serial);
    }
    // Those the server had processed before this event were refused or
    // changed: their answers will not come.
    std::erase_if(pending, [&](const GtkBackend::X11Place::Request& request) {
        return ProcessedBy(request.serial, event.serial);
    });
    if (now != native->outer || staleCorrection) {
        Adopt(native, now, staleCorrection);
    }
    SendWanted(native);
}

// Every request answered: nothing to wait for.
void StopWaiting(Native* native) {
    if (native->x11->pendingMoves.empty() && native->x11->verifyTimer) {
        g_source_remove(native->x11->verifyTimer);
        native->x11->verifyTimer = 0;
    }
}

GdkFilterReturn FilterEvent(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    auto* native = static_cast<Native*>(data);
    const XEvent* event = static_cast<const XEvent*>(xevent);
    Window self = XWindowOf(native);
    if (event->type == ReparentNotify && event->xreparent.window == self) {
        native->x11->reparented = event->xreparent.parent != gdk_x11_get_default_root_xwindow();
    } else if (event->type == ConfigureNotify && event->xconfigure.window == self &&
               event->xconfigure.event == self) {
        Configured(native, event->xconfigure);
        StopWaiting(native);
    }
    return GDK_FILTER_CONTINUE;
}

Atom AtomOf(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

} // namespace

void SetX11Hints(Native* native) {
    Display* display = XDisplayOf(native);
    Window window = XWindowOf(native);
    Atom types[] = {AtomOf(display, "_NET_WM_WINDOW_TYPE_NORMAL"),
                    AtomOf(display, "_NET_WM_WINDOW_TYPE_UTILITY")};
    XChangeProperty(display, window, AtomOf(display, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(types),
                    static_cast<int>(std::size(types)));
    XSetTransientForHint(display, window, DefaultRootWindow(display));
}

void WatchX11Configure(Native* native) {
    gdk_window_add_filter(gtk_widget_get_window(native->widget), FilterEvent, native);
}

void ForgetX11Window(Native* native) {
    if (native->x11->verifyTimer) {
        g_source_remove(native->x11->verifyTimer);
        native->x11->verifyTimer = 0;
    }
    if (GdkWindow* window = gtk_widget_get_window(native->widget)) {
        gdk_window_remove_filter(window, FilterEvent, native);
    }
}

void RequestX11Place(Native* native, NativeRect outer) {
    native->outer = outer;
    if (!native->x11->reporting) {
        native->x11->wantPending = false; // the program's wish comes after any correction
        Send(native, outer, false);
        return;
    }
    native->x11->askedWhileReporting = true;
    native->x11->wanted = outer;
    native->x11->wantPending = true;
    SendWanted(native);
}

// Where the window manager put the window it has just shown, unless a move
// of ours is on its way, whose answer will tell. A window put elsewhere
// than it asked the first time (i3 adds the title bar its floating windows
// would have) is asked once more: the window manager may have placed it by
// rules of its own that it lets a program's move override.
void PlaceX11Mapped(Native* native) {
    if (!native->x11->pendingMoves.empty()) {
        return;
    }
    NativeRect now = QueryPlace(native);
    if (!native->x11->shownBefore) {
        native->x11->shownBefore = true;
        if (now != native->x11->asked) {
            native->outer = now;
            RequestX11Place(native, native->x11->asked);
            return;
        }
    }
    if (now != native->outer) {
        Adopt(native, now, false);
    }
}

} // namespace layer

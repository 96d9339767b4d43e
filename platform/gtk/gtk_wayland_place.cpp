// Placement and the pointer on the Wayland path; gtk_wayland.h says what the
// path is for.
//
// Where the surface really is. A change of margins takes effect when the
// compositor handles the surface's next commit, and pointer events carry
// positions relative to the surface as it was when each event was made. A
// drag that added every event to the margins last asked for would count the
// same motion twice and run away from the pointer. So a move is committed
// at once (set_margin, then wl_surface.commit) and followed by a
// wl_display.sync: the compositor handles the two in order, so every event
// it sent before the sync's answer was made with the old place, and every
// later one with the new. That answer is put into GDK's event queue as a
// marker, behind the events already read, and the event filter below gives
// each pointer event its root position from the place in force when it was
// made. One move is in flight at a time; the newest one asked for meanwhile
// waits for the marker.
//
// A button (and a leave) carries no position on the wire: GDK gives it the
// surface-local position of the last motion or enter, which was relative to
// the place in force when that motion was made. Where the surface has moved
// since (KWin sends no fresh motion when a surface moves under a still
// pointer), that position read at the new place is off by the move: the
// release that ends a resize by the left or top edge would count its last
// motion twice. The pointer has not moved since its last motion, so such an
// event gets that motion's root position (or that of the compositor's last
// enter: the crossings GDK makes itself carry no real position). GDK itself
// goes by the stale position too: a press there, outside the surface as GDK
// reckons it (just left of a left edge that moved left under the pointer),
// it drops. So once no button is held and the surface is where it now
// stays, GDK is handed the motion the compositor did not send: the pointer
// where it is, relative to the surface's new place.
#include "gtk_wayland.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if ORVELLE_LAYER_SHELL
#include <gdk/gdkwayland.h>
#include <gtk-layer-shell.h>
#include <wayland-client.h>

#include "relative-pointer-unstable-v1-client-protocol.h"
#endif

namespace layer {

int OutputOf(NativeRect outer, const std::vector<NativeRect>& outputs) {
    int best = -1;
    long long bestArea = 0;
    for (size_t i = 0; i < outputs.size(); ++i) {
        const NativeRect& o = outputs[i];
        long long w = std::min<long long>(outer.x + outer.width, o.x + o.width) -
                      std::max<long long>(outer.x, o.x);
        long long h = std::min<long long>(outer.y + outer.height, o.y + o.height) -
                      std::max<long long>(outer.y, o.y);
        if (w > 0 && h > 0 && w * h > bestArea) {
            best = static_cast<int>(i);
            bestArea = w * h;
        }
    }
    if (best >= 0) {
        return best;
    }
    long long nearest = 0;
    for (size_t i = 0; i < outputs.size(); ++i) {
        const NativeRect& o = outputs[i];
        // Distance between the centres, in doubled pixels to stay integral.
        long long dx = 2LL * outer.x + outer.width - (2LL * o.x + o.width);
        long long dy = 2LL * outer.y + outer.height - (2LL * o.y + o.height);
        if (best < 0 || dx * dx + dy * dy < nearest) {
            best = static_cast<int>(i);
            nearest = dx * dx + dy * dy;
        }
    }
    return best;
}

void PointerFrames::Press(int placedX, int placedY) {
    held_ = true;
    pressX_ = placedX;
    pressY_ = placedY;
}

void PointerFrames::Root(int placedX, int placedY, double x, double y, double* rootX,
                         double* rootY) const {
    bool pressed = held_ && mode_ == Mode::Pressed;
    *rootX = (pressed ? pressX_ : placedX) + x;
    *rootY = (pressed ? pressY_ : placedY) + y;
}

PointerFrames::Mode FramesOf(double x, double y, double grabX, double grabY, double motionX,
                             double motionY, int movedX, int movedY) {
    // Positions come in 1/256 px; a pixel either way is a fit, two a miss.
    auto off = [](double a, double b) { return std::abs(a - b); };
    double pressedOff = std::max(off(x, grabX + motionX), off(y, grabY + motionY));
    double liveOff = std::max(off(x, grabX + motionX - movedX), off(y, grabY + motionY - movedY));
    if (std::max(std::abs(movedX), std::abs(movedY)) < 2) {
        return PointerFrames::Mode::Unknown;
    }
    if (pressedOff <= 1 && liveOff >= 2) {
        return PointerFrames::Mode::Pressed;
    }
    if (liveOff <= 1 && pressedOff >= 2) {
        return PointerFrames::Mode::Live;
    }
    return PointerFrames::Mode::Unknown;
}

#if ORVELLE_LAYER_SHELL

namespace {

using Native = GtkBackend::Native;

constexpr const char* kNativeKey = "orvelle-native";

std::vector<WaylandSurface*> gSurfaces; // every layer surface of ours

std::vector<NativeRect> Outputs() {
    std::vector<NativeRect> outputs;
    GdkDisplay* display = gdk_display_get_default();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkRectangle area;
        gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
        outputs.push_back({area.x, area.y, area.width, area.height});
    }
    return outputs;
}

GdkAtom MarkerAtom() {
    return gdk_atom_intern_static_string("orvelle-layer-placed");
}

Native* NativeOf(GdkWindow* window) {
    if (!window) {
        return nullptr;
    }
    gpointer widget = nullptr;
    gdk_window_get_user_data(window, &widget);
    if (!widget || !GTK_IS_WINDOW(widget)) {
        return nullptr;
    }
    auto* native = static_cast<Native*>(g_object_get_data(G_OBJECT(widget), kNativeKey));
    return native && native->wayland ? native : nullptr;
}

void CommitPlace(Native* native, int x, int y);

// The sync after a move came back: everything read before it is in GDK's
// queue already, so the marker lands right behind the last event made at
// the old place.
void OnSyncDone(void* data, wl_callback* callback, uint32_t) {
    auto* surface = static_cast<WaylandSurface*>(data);
    wl_callback_destroy(callback);
    surface->sync = nullptr;
    surface->wireX = surface->movingX;
    surface->wireY = surface->movingY;
    GdkWindow* window = gtk_widget_get_window(surface->native->widget);
    if (!window) {
        return;
    }
    GdkEvent* marker = gdk_event_new(GDK_PROPERTY_NOTIFY);
    marker->property.window = GDK_WINDOW(g_object_ref(window));
    marker->property.atom = MarkerAtom();
    marker->property.time = surface->movingMark;
    marker->property.state = GDK_PROPERTY_NEW_VALUE;
    gdk_display_put_event(gdk_window_get_display(window), marker);
    gdk_event_free(marker);
}

const wl_callback_listener kSyncListener = {OnSyncDone};

// Whether the probe (below) has the pointer on `s`: 1 or 0; -1 without a probe.
int ProbeFocusOn(const WaylandSurface* s);

// GDK's idea of where the pointer is on the surface made true again after
// the surface moved under it (see the opening comment), by a motion and a
// frame handed to GDK's own wl_pointer listener as if the compositor had
// sent them. Only with no button held: while one is, some compositors keep
// positions from the place at the press (PointerFrames).
void FreshenPointer(Native* native) {
    WaylandSurface* s = native->wayland;
    GdkWindow* window = gtk_widget_get_window(native->widget);
    GdkDevice* device =
        gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    if (!s->pointerKnown || s->buttonsHeld || s->moving || !window || !device) {
        return;
    }
    // Where GDK has the pointer on the surface. GDK names the surface only
    // while that place is inside it; the probe, where there is one, knows
    // whether the pointer is on it at all.
    double gdkX = 0, gdkY = 0;
    GdkWindow* under = gdk_device_get_window_at_position_double(device, &gdkX, &gdkY);
    int on = ProbeFocusOn(s);
    if (on == 0 || (on < 0 && under != window)) {
        return;
    }
    // GDK takes a position off the wire as it reads a motion, long before it
    // hands the motion out: one other than the last motion's here is a
    // newer motion's, which brings a fresh position itself (and a motion
    // handed to GDK now would merge into it, if its frame is still to come).
    auto same = [](double a, double b) { return std::abs(a - b) < 1.0 / 256; };
    if (!same(gdkX, s->localX) || !same(gdkY, s->localY)) {
        return;
    }
    double x = s->pointerX - s->placedX, y = s->pointerY - s->placedY;
    if (same(x, gdkX) && same(y, gdkY)) {
        return;
    }
    wl_pointer* pointer = gdk_wayland_device_get_wl_pointer(device);
    auto* listener = pointer ? static_cast<const wl_pointer_listener*>(
                                   wl_proxy_get_listener(reinterpret_cast<wl_proxy*>(pointer)))
                             : nullptr;
    if (!listener || !listener->motion || !listener->frame) {
        return;
    }
    void* data = wl_proxy_get_user_data(reinterpret_cast<wl_proxy*>(pointer));
    listener->motion(data, pointer, s->pointerTime, wl_fixed_from_double(x),
                     wl_fixed_from_double(y));
    listener->frame(data, pointer);
}

void Placed(Native* native, unsigned mark) {
    WaylandSurface* s = native->wayland;
    if (!s->moving || mark != s->movingMark) {
        return;
    }
    s->moving = false;
    s->placedX = s->movingX;
    s->placedY = s->movingY;
    if (s->queued) {
        s->queued = false;
        CommitPlace(native, s->queuedX, s->queuedY);
    }
    FreshenPointer(native);
}

// Makes the surface one of output `index` (a new surface, if it was on
// another one), its margins for the place x, y.
void UseOutput(Native* native, int index, int x, int y) {
    WaylandSurface* s = native->wayland;
    GtkWindow* window = GTK_WINDOW(native->widget);
    std::vector<NativeRect> outputs = Outputs();
    if (index < 0 || index >= static_cast<int>(outputs.size())) {
        return;
    }
    s->outputRect = outputs[static_cast<size_t>(index)];
    // The margins first: a change of output makes a new surface, which
    // starts with them (the old surface is gone before it commits them).
    gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_LEFT, x - s->outputRect.x);
    gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_TOP, y - s->outputRect.y);
    if (index != s->output) {
        s->output = index;
        gtk_layer_set_monitor(window, gdk_display_get_monitor(gdk_display_get_default(), index));
    }
}

void CommitPlace(Native* native, int x, int y) {
    WaylandSurface* s = native->wayland;
    GtkWindow* window = GTK_WINDOW(native->widget);
    GdkWindow* gdkWindow = gtk_widget_get_window(native->widget);
    // A new output only between drags: a new surface would lose the
    // pointer in the middle of one.
    int output = s->output;
    if (!native->captured) {
        output = OutputOf({x, y, native->outer.width, native->outer.height}, Outputs());
    }
    bool shown = gtk_widget_get_mapped(native->widget) && gdkWindow;
    if (!shown || output != s->output) {
        // Taken when the (new) surface is mapped; no event comes from the
        // old place after that.
        UseOutput(native, output, x, y);
        s->placedX = s->wireX = x;
        s->placedY = s->wireY = y;
        return;
    }
    if (x == s->placedX && y == s->placedY) {
        return;
    }
    gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_LEFT, x - s->outputRect.x);
    gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_TOP, y - s->outputRect.y);
    wl_surface_commit(gdk_wayland_window_get_wl_surface(gdkWindow));
    s->moving = true;
    s->movingX = x;
    s->movingY = y;
    ++s->movingMark;
    s->sync = wl_display_sync(gdk_wayland_display_get_wl_display(gdk_display_get_default()));
    wl_callback_add_listener(s->sync, &kSyncListener, s);
}

void PlaceAt(Native* native, int x, int y) {
    WaylandSurface* s = native->wayland;
    if (s->moving) {
        s->queued = true;
        s->queuedX = x;
        s->queuedY = y;
        return;
    }
    CommitPlace(native, x, y);
}

// A layer surface takes the size GTK gives its window, and a window with
// no child asks for none: its size request is the size, exactly.
void SetSurfaceSize(Native* native, int width, int height) {
    width = std::max(1, width);
    height = std::max(1, height);
    gtk_widget_set_size_request(native->widget, width, height);
    gtk_window_resize(GTK_WINDOW(native->widget), width, height);
}

PointerFrames gFrames; // one pointer, one compositor

bool ButtonsHeld(guint state) {
    return (state & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK)) != 0;
}

// The probe that finds which reading of pointer positions the compositor
// gives during a drag (PointerFrames): a wl_pointer of its own on GDK's
// connection, beside GDK's, and the relative motion of that pointer, which
// counts the cursor's motion whatever the surface does. Its events are
// handled as they come off the wire, like the sync after a move (wireX), so
// the surface's place for each is exact; the decision is taken before GDK
// hands out the motion event it was taken from.
struct Probe {
    wl_seat* seat = nullptr;
    wl_pointer* pointer = nullptr;
    zwp_relative_pointer_manager_v1* relativeManager = nullptr;
    zwp_relative_pointer_v1* relative = nullptr;
    WaylandSurface* surface = nullptr; // the one under the pointer, if ours
    int held = 0;
    double x = 0, y = 0; // the pointer on that surface
    bool moved = false;  // a motion in this pointer frame
    double grabX = 0, grabY = 0, motionX = 0, motionY = 0;
    int pressX = 0, pressY = 0;
};
Probe gProbe;

int ProbeFocusOn(const WaylandSurface* s) {
    return gProbe.pointer ? gProbe.surface == s : -1;
}

WaylandSurface* SurfaceOf(wl_surface* surface) {
    for (WaylandSurface* s : gSurfaces) {
        GdkWindow* window = gtk_widget_get_window(s->native->widget);
        if (window && gdk_wayland_window_get_wl_surface(window) == surface) {
            return s;
        }
    }
    return nullptr;
}

void OnProbeEnter(void*, wl_pointer*, uint32_t, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
    gProbe.surface = surface ? SurfaceOf(surface) : nullptr;
    if (gProbe.surface) {
        auto& enters = gProbe.surface->wireEnters;
        enters.emplace_back(wl_fixed_to_double(x), wl_fixed_to_double(y));
        if (enters.size() > 8) {
            enters.pop_front();
        }
    }
    gProbe.x = wl_fixed_to_double(x);
    gProbe.y = wl_fixed_to_double(y);
}

void OnProbeLeave(void*, wl_pointer*, uint32_t, wl_surface*) {
    gProbe.surface = nullptr;
}

void OnProbeMotion(void*, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
    gProbe.x = wl_fixed_to_double(x);
    gProbe.y = wl_fixed_to_double(y);
    gProbe.moved = true;
}

void OnProbeButton(void*, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t state) {
    Probe& p = gProbe;
    if (state != WL_POINTER_BUTTON_STATE_PRESSED) {
        p.held = std::max(0, p.held - 1);
        return;
    }
    if (p.held++ == 0 && p.surface) {
        p.grabX = p.x;
        p.grabY = p.y;
        p.motionX = p.motionY = 0;
        p.pressX = p.surface->wireX;
        p.pressY = p.surface->wireY;
    }
}

// All of one event's parts are in: its motion and its relative motion,
// which compositors send in either order.
void OnProbeFrame(void*, wl_pointer*) {
    Probe& p = gProbe;
    if (p.moved && p.held && p.surface && gFrames.mode() == PointerFrames::Mode::Unknown) {
        gFrames.Decide(FramesOf(p.x, p.y, p.grabX, p.grabY, p.motionX, p.motionY,
                                p.surface->wireX - p.pressX, p.surface->wireY - p.pressY));
    }
    p.moved = false;
}

void OnProbeRelative(void*, zwp_relative_pointer_v1*, uint32_t, uint32_t, wl_fixed_t dx,
                     wl_fixed_t dy, wl_fixed_t, wl_fixed_t) {
    if (gProbe.held) {
        gProbe.motionX += wl_fixed_to_double(dx);
        gProbe.motionY += wl_fixed_to_double(dy);
    }
}

void OnProbeAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
void OnProbeAxisSource(void*, wl_pointer*, uint32_t) {}
void OnProbeAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void OnProbeAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}

// Seat version 5: the events up to axis_discrete (none later is sent, and
// newer headers have more members, left empty).
wl_pointer_listener ProbePointerListener() {
    wl_pointer_listener listener = {};
    listener.enter = OnProbeEnter;
    listener.leave = OnProbeLeave;
    listener.motion = OnProbeMotion;
    listener.button = OnProbeButton;
    listener.axis = OnProbeAxis;
    listener.frame = OnProbeFrame;
    listener.axis_source = OnProbeAxisSource;
    listener.axis_stop = OnProbeAxisStop;
    listener.axis_discrete = OnProbeAxisDiscrete;
    return listener;
}
const wl_pointer_listener kProbePointer = ProbePointerListener();
const zwp_relative_pointer_v1_listener kProbeRelative = {OnProbeRelative};

void OnProbeCapabilities(void*, wl_seat* seat, uint32_t capabilities) {
    Probe& p = gProbe;
    bool pointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
    if (pointer && !p.pointer) {
        p.pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(p.pointer, &kProbePointer, nullptr);
        p.relative =
            zwp_relative_pointer_manager_v1_get_relative_pointer(p.relativeManager, p.pointer);
        zwp_relative_pointer_v1_add_listener(p.relative, &kProbeRelative, nullptr);
    } else if (!pointer && p.pointer) {
        zwp_relative_pointer_v1_destroy(p.relative);
        wl_pointer_release(p.pointer);
        p.relative = nullptr;
        p.pointer = nullptr;
        p.surface = nullptr;
        p.held = 0;
    }
}

void OnProbeSeatName(void*, wl_seat*, const char*) {}

const wl_seat_listener kProbeSeat = {OnProbeCapabilities, OnProbeSeatName};

} // namespace

// The first seat (GDK's default seat is the first too) and the
// relative-pointer manager; without the latter the probe stays off, and
// positions are read Live, as most compositors give them.
void StartProbe() {
    wl_display* display = gdk_wayland_display_get_wl_display(gdk_display_get_default());
    static const wl_registry_listener listener = {
        [](void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
            Probe& p = gProbe;
            if (std::strcmp(interface, wl_seat_interface.name) == 0 && !p.seat) {
                p.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface,
                                                                std::min<uint32_t>(version, 5)));
            } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
                gShm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
            } else if (std::strcmp(interface, wl_subcompositor_interface.name) == 0) {
                gSubcompositor = static_cast<wl_subcompositor*>(
                    wl_registry_bind(registry, name, &wl_subcompositor_interface, 1));
            } else if (std::strcmp(interface, zwp_relative_pointer_manager_v1_interface.name) ==
                       0) {
                p.relativeManager = static_cast<zwp_relative_pointer_manager_v1*>(wl_registry_bind(
                    registry, name, &zwp_relative_pointer_manager_v1_interface, 1));
            }
        },
        [](void*, wl_registry*, uint32_t) {}};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, nullptr);
    wl_display_roundtrip(display);
    wl_registry_destroy(registry);
    if (gProbe.seat && gProbe.relativeManager && wl_seat_get_version(gProbe.seat) >= 5) {
        wl_seat_add_listener(gProbe.seat, &kProbeSeat, nullptr);
    }
}

namespace {

// Whether an enter is the compositor's, with a position of its own. GDK
// also makes crossings itself, as the window's geometry changes or a grab
// begins or ends, and those carry no real position (0, 0; or one from before
// the surface moved). The compositor's enter is what set GDK's idea of the
// pointer's place on the surface, so until the next motion the two agree.
bool FromCompositor(WaylandSurface* s, const GdkEventCrossing& crossing) {
    auto same = [&crossing](double x, double y) {
        return std::abs(x - crossing.x) < 1.0 / 256 && std::abs(y - crossing.y) < 1.0 / 256;
    };
    if (gProbe.pointer) { // which saw each of the compositor's enters
        auto& enters = s->wireEnters;
        auto it = std::find_if(enters.begin(), enters.end(),
                               [&same](const auto& e) { return same(e.first, e.second); });
        if (it == enters.end()) {
            return false;
        }
        enters.erase(enters.begin(), it + 1);
        return true;
    }
    GdkDevice* device =
        gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    double x = 0, y = 0;
    return device && gdk_device_get_window_at_position_double(device, &x, &y) == crossing.window &&
           same(x, y);
}

// A button event on a layer surface: its root position, the press that
// starts a drag and the release that ends one, the buttons held after it.
// GTK has it here and now; after a release of the last button held, GDK's
// idea of the pointer is made true again.
void DispatchButton(Native* native, GdkEvent* event) {
    WaylandSurface* s = native->wayland;
    GdkEventButton& b = event->button;
    if (b.type == GDK_BUTTON_PRESS && !ButtonsHeld(b.state)) {
        gFrames.Press(s->placedX, s->placedY);
    }
    if (s->pointerKnown) {
        b.x_root = s->pointerX;
        b.y_root = s->pointerY;
    } else {
        gFrames.Root(s->placedX, s->placedY, b.x, b.y, &b.x_root, &b.y_root);
    }
    // The state is from before the event: this release lets go of the last
    // button held.
    guint left = b.state & ~(GDK_BUTTON1_MASK << (b.button - 1));
    bool released =
        b.type == GDK_BUTTON_RELEASE && b.button >= 1 && b.button <= 3 && !ButtonsHeld(left);
    if (released) {
        gFrames.Release();
    }
    guint after =
        b.type == GDK_BUTTON_RELEASE ? left : b.state | (GDK_BUTTON1_MASK << (b.button - 1));
    s->buttonsHeld = ButtonsHeld(after);
    s->pointerTime = b.time;
    gtk_main_do_event(event);
    // After the core has had the release, which may have run a modal loop (a
    // popup menu) and ended with the window gone.
    if (released && (native = NativeOf(event->any.window))) {
        FreshenPointer(native);
    }
}

// A motion's or a crossing's root position made from the surface's place,
// and the pointer kept where it says.
template <class Event> void KeepPointer(WaylandSurface* s, Event& e) {
    gFrames.Root(s->placedX, s->placedY, e.x, e.y, &e.x_root, &e.y_root);
    s->pointerKnown = true;
    s->pointerX = e.x_root;
    s->pointerY = e.y_root;
    s->localX = e.x;
    s->localY = e.y;
    s->pointerTime = e.time;
}

// A motion's or a crossing's root position, from the place in force when
// it was made.
void GiveRootPosition(Native* native, GdkEvent* event) {
    WaylandSurface* s = native->wayland;
    switch (event->type) {
    case GDK_MOTION_NOTIFY:
        KeepPointer(s, event->motion);
        break;
    case GDK_ENTER_NOTIFY:
        if (FromCompositor(s, event->crossing) || !s->pointerKnown) {
            KeepPointer(s, event->crossing);
        } else {
            event->crossing.x_root = s->pointerX;
            event->crossing.y_root = s->pointerY;
        }
        break;
    case GDK_LEAVE_NOTIFY:
        if (s->pointerKnown) {
            event->crossing.x_root = s->pointerX;
            event->crossing.y_root = s->pointerY;
        } else {
            gFrames.Root(s->placedX, s->placedY, event->crossing.x, event->crossing.y,
                         &event->crossing.x_root, &event->crossing.y_root);
        }
        break;
    default:
        break;
    }
}

} // namespace

// Every GDK event passes here before GTK sees it.
void FilterEvent(GdkEvent* event, gpointer) {
    Native* native = NativeOf(event->any.window);
    if (native) {
        switch (event->type) {
        case GDK_PROPERTY_NOTIFY:
            if (event->property.atom == MarkerAtom()) {
                Placed(native, event->property.time);
                return;
            }
            break;
        case GDK_BUTTON_PRESS:
        case GDK_2BUTTON_PRESS:
        case GDK_3BUTTON_PRESS:
        case GDK_BUTTON_RELEASE:
            DispatchButton(native, event);
            return;
        case GDK_MOTION_NOTIFY:
        case GDK_ENTER_NOTIFY:
        case GDK_LEAVE_NOTIFY:
            GiveRootPosition(native, event);
            break;
        case GDK_CONFIGURE:
            // GDK puts every surface at 0, 0; only its size is news.
            event->configure.x = native->outer.x;
            event->configure.y = native->outer.y;
            break;
        default:
            break;
        }
    }
    gtk_main_do_event(event);
}

void MakeLayerSurface(Native* native, NativeRect placed) {
    auto* s = new WaylandSurface;
    s->native = native;
    native->wayland = s;
    GtkWindow* window = GTK_WINDOW(native->widget);
    g_object_set_data(G_OBJECT(window), kNativeKey, native);
    gtk_layer_init_for_window(window);
    gtk_layer_set_namespace(window, ProgramName());
    // The top layer: above ordinary windows, as an ornament left on the
    // desktop should be, and below the overlay layer (lock screens, on-
    // screen displays).
    gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_TOP);
    gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_LEFT, TRUE);
    gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_TOP, TRUE);
    // Margins from the output's own edge, not from what panels leave free:
    // the place means the same as on X11 whatever panels there are.
    gtk_layer_set_exclusive_zone(window, -1);
    // The keyboard only once the user clicks it (layer-shell 4 and later);
    // never taken from other windows.
    if (gtk_layer_get_protocol_version() >= 4) {
        gtk_layer_set_keyboard_mode(window, GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND);
    }
    SetSurfaceSize(native, placed.width, placed.height);
    UseOutput(native, OutputOf(placed, Outputs()), placed.x, placed.y);
    s->placedX = s->wireX = placed.x;
    s->placedY = s->wireY = placed.y;
    gSurfaces.push_back(s);
}

void DestroyLayerSurface(Native* native) {
    WaylandSurface* s = native->wayland;
    if (!s) {
        return;
    }
    if (s->sync) {
        wl_callback_destroy(s->sync);
    }
    if (s->seen) {
        wl_callback_destroy(s->seen);
    }
    if (s->unseenTimer) {
        g_source_remove(s->unseenTimer);
    }
    DestroyFrames(s);
    g_object_set_data(G_OBJECT(native->widget), kNativeKey, nullptr);
    native->wayland = nullptr;
    std::erase(gSurfaces, s);
    if (gProbe.surface == s) {
        gProbe.surface = nullptr;
    }
    delete s;
}

void MoveLayerSurface(Native* native, NativeRect outer) {
    bool sized = outer.width != native->outer.width || outer.height != native->outer.height;
    native->outer = outer;
    if (sized) {
        SetSurfaceSize(native, outer.width, outer.height);
    }
    PlaceAt(native, outer.x, outer.y);
}

void SettleLayerSurface(Native* native) {
    WaylandSurface* s = native->wayland;
    if (!s->moving) {
        CommitPlace(native, native->outer.x, native->outer.y);
    } else {
        s->queued = true; // taken, on its output, when the last move is in
        s->queuedX = native->outer.x;
        s->queuedY = native->outer.y;
    }
}

void MakeLayerDialog(GtkWindow* dialog, Native* owner) {
    WaylandSurface* s = owner->wayland;
    if (!s) {
        return;
    }
    // Its size before it is shown: the contents shown, the window not yet.
    gtk_widget_show_all(gtk_bin_get_child(GTK_BIN(dialog)));
    GtkRequisition size;
    gtk_widget_get_preferred_size(GTK_WIDGET(dialog), nullptr, &size);
    const NativeRect& out = s->outputRect;
    const NativeRect& o = owner->outer;
    int x = o.x + (o.width - size.width) / 2, y = o.y + (o.height - size.height) / 2;
    x = std::max(out.x, std::min(x, out.x + out.width - size.width));
    y = std::max(out.y, std::min(y, out.y + out.height - size.height));
    gtk_layer_init_for_window(dialog);
    gtk_layer_set_namespace(dialog, ProgramName());
    // Above its owner: on one layer, sway stacks a later surface below.
    gtk_layer_set_layer(dialog, GTK_LAYER_SHELL_LAYER_OVERLAY);
    gtk_layer_set_monitor(dialog, gdk_display_get_monitor(gdk_display_get_default(), s->output));
    gtk_layer_set_anchor(dialog, GTK_LAYER_SHELL_EDGE_LEFT, TRUE);
    gtk_layer_set_anchor(dialog, GTK_LAYER_SHELL_EDGE_TOP, TRUE);
    gtk_layer_set_exclusive_zone(dialog, -1);
    gtk_layer_set_margin(dialog, GTK_LAYER_SHELL_EDGE_LEFT, x - out.x);
    gtk_layer_set_margin(dialog, GTK_LAYER_SHELL_EDGE_TOP, y - out.y);
    gtk_layer_set_keyboard_mode(dialog, GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE);
}

#endif

} // namespace layer

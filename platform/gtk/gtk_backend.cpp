// The native window, its window-state events, its pixels and the main loop
// of the GTK backend.
//
// Presenting: each window's Presenter, chosen for its display path when the
// window is made, lends the memory the core draws the window's image into
// (LendImage): on X11 X shared memory where the server offers it, so that
// a present asks the server to copy the changed rectangles straight onto
// the window and returns without waiting for it (gtk_x11.h); else an image
// surface that cairo draws onto the window; on Wayland an image surface
// copied into buffers of the compositor's (gtk_wayland.h). GTK's own paint
// cycle only runs for exposes and paints from the same image. Nothing is
// drawn while the window is unmapped, iconified or fully covered.
//
// Scale: GDK counts a window's place and size, and the pointer, in
// application pixels, each of them scale x scale device pixels on a HiDPI
// screen (GDK_SCALE, or the desktop's setting through XSETTINGS); those are
// the layer's screen pixels. The X window itself, its cairo target and the
// image presented are in device pixels, so the star is drawn at the
// screen's resolution rather than enlarged.
#include "gtk_backend.h"
#include "gtk_wayland.h"
#include "gtk_x11.h"

#include <gdk/gdkx.h>

#include <cairo-xlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

namespace layer {
namespace {

// GDK's name for an edge or a corner (Edge bits); false for none.
bool EdgeOf(unsigned edge, GdkWindowEdge* out) {
    static const std::pair<unsigned, GdkWindowEdge> edges[] = {
        {kEdgeLeft, GDK_WINDOW_EDGE_WEST},
        {kEdgeTop, GDK_WINDOW_EDGE_NORTH},
        {kEdgeLeft | kEdgeTop, GDK_WINDOW_EDGE_NORTH_WEST},
        {kEdgeRight, GDK_WINDOW_EDGE_EAST},
        {kEdgeRight | kEdgeTop, GDK_WINDOW_EDGE_NORTH_EAST},
        {kEdgeBottom, GDK_WINDOW_EDGE_SOUTH},
        {kEdgeLeft | kEdgeBottom, GDK_WINDOW_EDGE_SOUTH_WEST},
        {kEdgeRight | kEdgeBottom, GDK_WINDOW_EDGE_SOUTH_EAST}};
    for (auto [bits, gdkEdge] : edges) {
        if (bits == edge) {
            *out = gdkEdge;
            return true;
        }
    }
    return false;
}

} // namespace

GtkBackend::~GtkBackend() {
    while (!windows_.empty()) {
        DestroyNativeWindow(windows_.begin()->first);
    }
    if (lastPress) {
        gdk_event_free(lastPress);
    }
    // The images the core still holds (a window DC never given back) are
    // given back without it.
    lending_->lost = displayLost;
    lending_->backend = nullptr;
    if (x11Puts_ && displayLost) {
        x11Puts_->Lose();
    }
    for (auto& [shape, cursor] : cursors_) {
        if (cursor) {
            g_object_unref(cursor);
        }
    }
}

bool GtkBackend::Open(const char* name, const char* displayName) {
    if (open_) {
        return true;
    }
    g_set_prgname(name);
    g_set_application_name(displayName);
    // Plain Wayland lets no client place its own window, and a window's
    // place is the program's to keep: a layer surface where the compositor
    // offers them, else X11 (XWayland on Wayland), unless told otherwise.
    ChooseDisplayPath();
    // GDK would load OpenGL (tens of megabytes of driver) only to choose
    // visuals; nothing here draws with it.
    setenv("GDK_GL", "disable", 0);
    if (!gtk_init_check(nullptr, nullptr)) {
        return false;
    }
    wayland_ = OpenWaylandPath();
    if (!wayland_ && !GDK_IS_X11_DISPLAY(gdk_display_get_default())) {
        return false;
    }
    open_ = true;
    lending_->backend = this;
    WatchSessionEnd();
    if (wayland_) {
        WatchCompositor(this);
    }
    return true;
}

namespace {

// The part of each monitor that windows may use (without panels and docks).
std::vector<NativeRect> MonitorWorkAreas() {
    std::vector<NativeRect> areas;
    GdkDisplay* display = gdk_display_get_default();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkRectangle area;
        gdk_monitor_get_workarea(gdk_display_get_monitor(display, i), &area);
        areas.push_back({area.x, area.y, area.width, area.height});
    }
    return areas;
}

} // namespace

NativeRect BoxAround(std::span<const NativeRect> rects) {
    if (rects.empty()) {
        return {0, 0, 0, 0};
    }
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (const NativeRect& r : rects) {
        left = std::min(left, r.x);
        top = std::min(top, r.y);
        right = std::max(right, r.x + r.width);
        bottom = std::max(bottom, r.y + r.height);
    }
    return {left, top, right - left, bottom - top};
}

NativeRect GtkBackend::ScreenRect() {
    NativeRect box = BoxAround(MonitorWorkAreas());
    bool none = box.width <= 0 || box.height <= 0;
    if (none && wayland_) {
        return {0, 0, 0, 0}; // no output at all: nowhere to keep windows
    }
    if (none) {
        // X counts device pixels.
        GdkScreen* screen = gdk_screen_get_default();
        int scale = std::max(1, gdk_window_get_scale_factor(gdk_screen_get_root_window(screen)));
        return {0, 0, WidthOfScreen(gdk_x11_screen_get_xscreen(screen)) / scale,
                HeightOfScreen(gdk_x11_screen_get_xscreen(screen)) / scale};
    }
    return box;
}

uint64_t GtkBackend::NowMs() {
    return static_cast<uint64_t>(g_get_monotonic_time() / 1000);
}

// One turn of GLib's main loop, by hand so that the poll also ends at the
// deadline: it sleeps in poll() until an X event, a GTK source or the
// deadline, then dispatches what is ready. (A timer source would do, but
// moving its ready time wakes the loop each time: the loop would spin.)
// With no deadline (every timer held: nothing to show) it sleeps until an
// event comes.
void GtkBackend::WaitEvents(uint64_t deadlineMs) {
    if (!deferredConfigures.empty()) {
        auto [hwnd, outer] = deferredConfigures.front();
        deferredConfigures.pop_front();
        NotifyConfigured(hwnd, outer);
        return;
    }
    GMainContext* context = g_main_context_default();
    if (!g_main_context_acquire(context)) {
        return;
    }
    gint priority = 0;
    g_main_context_prepare(context, &priority);
    gint timeout = -1;
    gint count;
    while ((count = g_main_context_query(context, priority, &timeout, pollFds_.data(),
                                         static_cast<gint>(pollFds_.size()))) >
           static_cast<gint>(pollFds_.size())) {
        pollFds_.resize(static_cast<size_t>(count));
    }
    if (deadlineMs != kNoDeadline) {
        // Rounded up, so that the clock has reached the deadline on waking.
        gint64 left = static_cast<gint64>(deadlineMs) * 1000 - g_get_monotonic_time();
        gint untilDeadline =
            left <= 0 ? 0 : static_cast<gint>(std::min<gint64>((left + 999) / 1000, INT_MAX));
        if (timeout < 0 || untilDeadline < timeout) {
            timeout = untilDeadline;
        }
    }
    GPollFunc poll = g_main_context_get_poll_func(context);
    poll(pollFds_.data(), static_cast<guint>(count), timeout);
    if (g_main_context_check(context, priority, pollFds_.data(), count)) {
        g_main_context_dispatch(context);
    }
    g_main_context_release(context);
    ReportSessionEnd();
}

GtkBackend::Native* GtkBackend::Find(HWND window) {
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : it->second.get();
}

bool GtkBackend::WindowManagerRunning() {
    if (wayland_) {
        return false; // a layer surface has no window manager to ask
    }
    return gdk_x11_screen_supports_net_wm_hint(gdk_screen_get_default(),
                                               gdk_atom_intern_static_string("_NET_WM_MOVERESIZE"));
}

namespace {

void SetIcon(GtkWindow* window, IconBytes icon) {
    if (!icon.data || icon.size == 0) {
        return;
    }
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    bool loaded = gdk_pixbuf_loader_write(loader, icon.data, icon.size, nullptr);
    loaded = gdk_pixbuf_loader_close(loader, nullptr) && loaded;
    GdkPixbuf* pixbuf = loaded ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf) {
        gtk_window_set_icon(window, pixbuf);
    }
    g_object_unref(loader);
}

// Exposes: GTK hands a cairo context clipped to the damaged area, in
// application pixels; the image is in device pixels, drawn one to one.
gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
    auto* native = static_cast<GtkBackend::Native*>(data);
    if (native->presenter) {
        native->presenter->Draw(cr, std::max(1, gtk_widget_get_scale_factor(widget)));
    } else {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
    }
    return TRUE;
}

// Wayland: the box around the changed rectangles goes to the layer
// surface's next frame (gtk_wayland.h).
class WaylandPresenter final : public Presenter {
  public:
    explicit WaylandPresenter(GtkBackend::Native* native) : native_(native) {}

    cairo_surface_t* MakeImage(int width, int height) override {
        return WithPlainRows(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), width);
    }

    void Show(std::span<const NativeRect> rects) override {
        NativeRect box = BoxAround(rects);
        if (image_ && box.width > 0 && box.height > 0) {
            PaintLayerSurface(native_, image_, box);
        }
    }

  private:
    GtkBackend::Native* native_;
};

} // namespace

bool GtkLending::DisplayThere() const {
    return backend ? !backend->displayLost : !lost;
}

GtkLentImage::GtkLentImage(cairo_surface_t* surface, std::shared_ptr<GtkLending> lending)
    : surface_(surface), lending_(std::move(lending)) {
    cairo_surface_flush(surface_); // the core writes it directly from now on
    pixels_ = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface_));
    lending_->images[pixels_] = surface_;
}

// A window showing the image keeps a reference. Without the display the
// process ends at once: the image is left where it is.
GtkLentImage::~GtkLentImage() {
    if (lending_->DisplayThere()) {
        lending_->images.erase(pixels_);
        cairo_surface_destroy(surface_);
    }
}

// Every put so far, not only this image's: cheaper to know, and the same
// once the server has caught up.
void GtkLentImage::Finish() {
    X11Puts* puts = X11PutsOf(surface_);
    if (puts && lending_->DisplayThere()) {
        puts->Finish();
    }
}

cairo_surface_t* Presenter::WithPlainRows(cairo_surface_t* image, int width) {
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS ||
        cairo_image_surface_get_stride(image) != width * 4) {
        cairo_surface_destroy(image);
        return nullptr;
    }
    return image;
}

bool Presenter::Use(cairo_surface_t* image) {
    if (image == image_) {
        return false;
    }
    int oldWidth = width(), oldHeight = height();
    if (image_) {
        cairo_surface_destroy(image_);
    }
    image_ = cairo_surface_reference(image);
    if (width() != oldWidth || height() != oldHeight) {
        Resized(width(), height());
    }
    return true;
}

void Presenter::Draw(cairo_t* cr, int scale) {
    if (!image_) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        return;
    }
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_scale(cr, 1.0 / scale, 1.0 / scale);
    cairo_set_source_surface(cr, image_, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
}

namespace {

// The desktop's scale changed, or the window went to a monitor of another.
void OnScaleFactor(GObject*, GParamSpec*, gpointer data) {
    NotifyScaleChanged(static_cast<GtkBackend::Native*>(data)->hwnd);
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    NotifyCloseRequest(static_cast<GtkBackend::Native*>(data)->hwnd);
    return TRUE; // the core decides; DestroyNativeWindow follows if it agrees
}

} // namespace

// Window-state events: whether the window can be seen (mapped, iconified,
// covered) and, on Wayland, the size the compositor gave it.
namespace {

using Native = GtkBackend::Native;

// A layer surface's size as the compositor made it (its place is its
// margins: gtk_wayland_place.cpp). An X11 window's configure events are read as the
// X server sent them (gtk_x11_window.cpp).
gboolean OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    auto* native = static_cast<Native*>(data);
    if (native->x11) {
        return FALSE;
    }
    NativeRect now{event->x, event->y, event->width, event->height};
    if (!native->mapped) {
        now.x = native->outer.x;
        now.y = native->outer.y;
    }
    if (now != native->outer) {
        native->outer = now;
        NotifyConfigured(native->hwnd, now);
    }
    return FALSE;
}

// The core paints only windows that can be seen; one that can again shows
// its image as it was last presented at once, and the core's fresh paint
// soon after.
void BecameVisible(Native* native, bool wasSeen) {
    bool seen = native->Seen();
    if (seen == wasSeen) {
        return;
    }
    NotifyVisible(native->hwnd, seen);
    if (seen && native->presenter) {
        NativeRect all = {0, 0, native->presenter->width(), native->presenter->height()};
        native->backend->PaintImage(native, {&all, 1});
    }
}

// Where the window manager put a window it has just mapped. A layer
// surface's place is its margins.
void ReadPlace(Native* native) {
    if (native->x11) {
        PlaceX11Mapped(native);
    }
}

// One of the states that say whether the window can be seen is now `value`.
void SetSeenState(gpointer data, bool Native::*state, bool value) {
    auto* native = static_cast<Native*>(data);
    bool wasSeen = native->Seen();
    native->*state = value;
    BecameVisible(native, wasSeen);
}

gboolean OnMap(GtkWidget*, GdkEvent* event, gpointer data) {
    bool mapped = event->type == GDK_MAP;
    SetSeenState(data, &Native::mapped, mapped);
    if (mapped) {
        ReadPlace(static_cast<Native*>(data));
    }
    return FALSE;
}

gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto gone = GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN;
    SetSeenState(data, &Native::iconified, (event->new_window_state & gone) != 0);
    return FALSE;
}

gboolean OnVisibility(GtkWidget*, GdkEventVisibility* event, gpointer data) {
    SetSeenState(data, &Native::obscured, event->state == GDK_VISIBILITY_FULLY_OBSCURED);
    return FALSE;
}

void ConnectWindowState(Native* native) {
    GtkWidget* widget = native->widget;
    gtk_widget_add_events(widget, GDK_STRUCTURE_MASK | GDK_VISIBILITY_NOTIFY_MASK);
    g_signal_connect(widget, "configure-event", G_CALLBACK(OnConfigure), native);
    g_signal_connect(widget, "map-event", G_CALLBACK(OnMap), native);
    g_signal_connect(widget, "unmap-event", G_CALLBACK(OnMap), native);
    g_signal_connect(widget, "window-state-event", G_CALLBACK(OnWindowState), native);
    g_signal_connect(widget, "visibility-notify-event", G_CALLBACK(OnVisibility), native);
}

} // namespace

void ReportSeenState(Native* native, bool Native::*state, bool value) {
    SetSeenState(native, state, value);
}

bool GtkBackend::CreateNativeWindow(HWND window, NativeRect outer, const char* title,
                                    IconBytes icon) {
    if (!open_) {
        return false;
    }
    NativeRect placed = KeepReachable(outer, MonitorWorkAreas());
    auto native = std::make_unique<Native>();
    native->backend = this;
    native->hwnd = window;
    native->outer = placed;
    if (!wayland_) {
        native->x11 = std::make_unique<X11Place>();
    }
    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    native->widget = widget;
    GtkWindow* gtkWindow = GTK_WINDOW(widget);
    gtk_window_set_title(gtkWindow, title ? title : "");
    gtk_window_set_decorated(gtkWindow, FALSE);
    gtk_widget_set_app_paintable(widget, TRUE);
    // The place asked is the window's own corner, inside any frame (gtk_x11_window.cpp).
    gtk_window_set_gravity(gtkWindow, GDK_GRAVITY_STATIC);
    gtk_window_move(gtkWindow, placed.x, placed.y);
    gtk_window_set_default_size(gtkWindow, std::max(1, placed.width), std::max(1, placed.height));
    SetIcon(gtkWindow, icon);
    g_signal_connect(widget, "draw", G_CALLBACK(OnDraw), native.get());
    g_signal_connect(widget, "delete-event", G_CALLBACK(OnDelete), native.get());
    g_signal_connect(widget, "notify::scale-factor", G_CALLBACK(OnScaleFactor), native.get());
    ConnectInput(native.get());
    ConnectWindowState(native.get());
    if (wayland_) {
        MakeLayerSurface(native.get(), placed);
        gtk_widget_realize(widget);
        native->presenter = std::make_unique<WaylandPresenter>(native.get());
        windows_[window] = std::move(native);
        if (placed != outer) {
            deferredConfigures.emplace_back(window, placed);
        }
        return true;
    }
    gtk_widget_realize(widget);
    native->x11->asked = placed;
    SetX11Hints(native.get());
    WatchX11Configure(native.get());

    native->presenter = MakeX11ShmPresenter(native.get(), X11PutsConnection(), lending_);
    if (!native->presenter) {
        native->presenter = MakeX11CairoPresenter(native.get());
    }
    WatchWorkspace(native.get());
    windows_[window] = std::move(native);
    if (placed != outer) {
        deferredConfigures.emplace_back(window, placed);
    }
    return true;
}

void GtkBackend::DestroyNativeWindow(HWND window) {
    auto it = windows_.find(window);
    if (it == windows_.end()) {
        return;
    }
    std::unique_ptr<Native> native = std::move(it->second);
    windows_.erase(it);
    UnwatchWorkspace(native.get()); // GDK's own list: also with the display gone
    if (native->x11) {
        ForgetX11Window(native.get()); // asks nothing of the display
    }
    if (displayLost) {
        // The process ends at once: nothing is given back to a dead display.
        native->presenter->Forget();
        return;
    }
    if (native->captured) {
        gdk_seat_ungrab(gdk_display_get_default_seat(gdk_display_get_default()));
    }
    native->presenter.reset();
    DestroyLayerSurface(native.get());
    // No handler may see the record after this point.
    g_signal_handlers_disconnect_by_data(native->widget, native.get());
    gtk_widget_destroy(native->widget);
    std::erase_if(deferredConfigures,
                  [window](const auto& entry) { return entry.first == window; });
}

void GtkBackend::ShowNativeWindow(HWND window, bool visible) {
    Native* native = Find(window);
    if (!native) {
        return;
    }
    if (visible) {
        gtk_widget_show(native->widget);
    } else {
        gtk_widget_hide(native->widget);
        // Now, not at the next turn of the loop: the program's work that
        // follows (its save at the end) may keep the loop waiting.
        gdk_display_flush(gtk_widget_get_display(native->widget));
    }
}

void GtkBackend::MoveNativeWindow(HWND window, NativeRect outer) {
    Native* native = Find(window);
    if (!native || outer == native->outer) {
        return;
    }
    if (native->wayland) {
        MoveLayerSurface(native, outer);
        return;
    }
    GtkWindow* gtkWindow = GTK_WINDOW(native->widget);
    if (!gtk_widget_get_mapped(native->widget)) {
        // Taken as the initial placement when the window is shown.
        native->outer = native->x11->asked = outer;
        gtk_window_move(gtkWindow, outer.x, outer.y);
        gtk_window_set_default_size(gtkWindow, std::max(1, outer.width), std::max(1, outer.height));
        gtk_window_resize(gtkWindow, std::max(1, outer.width), std::max(1, outer.height));
        return;
    }
    // Straight to the X server (or the window manager): GTK's own size
    // negotiation would answer a frame later, and a drag wants it now.
    RequestX11Place(native, outer);
}

// GDK's scale of the window: on X11 the screen's, on Wayland that of the
// output the layer surface is on.
int GtkBackend::WindowScale(HWND window) {
    Native* native = Find(window);
    if (!native) {
        return 1;
    }
    return std::max(1, gtk_widget_get_scale_factor(native->widget));
}

// A window manager's resize keeps to it; the core never asks for less.
void GtkBackend::SetNativeMinimumSize(HWND window, int width, int height) {
    Native* native = Find(window);
    if (!native) {
        return;
    }
    GdkGeometry hints = {};
    hints.min_width = width;
    hints.min_height = height;
    gtk_window_set_geometry_hints(GTK_WINDOW(native->widget), nullptr, &hints, GDK_HINT_MIN_SIZE);
}

void GtkBackend::PaintImage(Native* native, std::span<const NativeRect> rects) {
    if (native->Seen() && native->presenter) {
        native->presenter->Show(rects);
    }
}

std::unique_ptr<LentImage> GtkBackend::LendImage(HWND window, int width, int height) {
    Native* native = Find(window);
    cairo_surface_t* image =
        native && native->presenter ? native->presenter->MakeImage(width, height) : nullptr;
    return image ? std::make_unique<GtkLentImage>(image, lending_) : nullptr;
}

std::shared_ptr<X11Puts> GtkBackend::X11PutsConnection() {
    if (!x11PutsTried_) {
        x11PutsTried_ = true;
        x11Puts_ = X11Puts::Open(gdk_display_get_default());
    }
    return x11Puts_;
}

// The core's image is one of the images lent: its presenter shows from it.
// While nobody can see the window nothing is drawn: it is drawn whole from
// the image when it can be seen again (BecameVisible).
void GtkBackend::Present(HWND window, const uint32_t* pixels, int width, int height,
                         int stridePixels, std::span<const NativeRect> rects) {
    Native* native = Find(window);
    if (!native || !native->presenter || !pixels || width <= 0 || height <= 0) {
        return;
    }
    // The core keeps an image in its own memory only when this backend
    // could lend none, and then cairo could make no image surface of that
    // size to show it through either.
    auto lent = lending_->images.find(pixels);
    if (lent == lending_->images.end() || stridePixels != width) {
        return;
    }
    cairo_surface_t* image = lent->second;
    NativeRect all = {0, 0, width, height};
    if (native->presenter->Use(image)) {
        rects = {&all, 1};
    }
    // cairo may keep a copy of an image it drew from (an expose's source):
    // this lets it go, whatever changed (no pixel is touched).
    cairo_surface_mark_dirty(image);
    PaintImage(native, rects);
}

void GtkBackend::SetNativeCapture(HWND window, bool captured) {
    Native* native = Find(window);
    if (!native || native->captured == captured) {
        return;
    }
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    if (captured) {
        GdkGrabStatus status = gdk_seat_grab(seat, gtk_widget_get_window(native->widget),
                                             GDK_SEAT_CAPABILITY_ALL_POINTING, FALSE, nullptr,
                                             lastPress, nullptr, nullptr);
        native->captured = status == GDK_GRAB_SUCCESS;
    } else {
        gdk_seat_ungrab(seat);
        native->captured = false;
        if (native->wayland) {
            SettleLayerSurface(native);
        }
    }
}

bool GtkBackend::BeginNativeResize(HWND window, unsigned edge, int x, int y) {
    Native* native = Find(window);
    if (!native || !WindowManagerRunning()) {
        return false;
    }
    GdkWindowEdge gdkEdge;
    if (!EdgeOf(edge, &gdkEdge)) {
        return false;
    }
    guint32 time = lastPress ? gdk_event_get_time(lastPress) : GDK_CURRENT_TIME;
    if (native->captured) {
        SetNativeCapture(window, false);
    }
    gtk_window_begin_resize_drag(GTK_WINDOW(native->widget), gdkEdge, 1, native->outer.x + x,
                                 native->outer.y + y, time);
    return true;
}

} // namespace layer

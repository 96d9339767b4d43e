// The Wayland path's choice and opening, and the watch on the compositor's
// connection; gtk_wayland.h says what the path is for.
#include "gtk_wayland.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>

#if ORVELLE_LAYER_SHELL
#include <gdk/gdkwayland.h>
#include <gtk-layer-shell.h>
#include <wayland-client.h>
#endif

namespace layer {

const char* ProgramName() {
    const char* name = g_get_prgname();
    return name ? name : "orvelle";
}

namespace {

bool Verbose() {
    const char* value = std::getenv("ORVELLE_VERBOSE");
    return value && *value && std::strcmp(value, "0") != 0;
}

void SayPath(const char* path) {
    if (Verbose()) {
        std::fprintf(stderr, "%s: %s\n", ProgramName(), path);
    }
}

bool WaylandSession() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const char* type = std::getenv("XDG_SESSION_TYPE");
    return (display && *display) || (type && std::strcmp(type, "wayland") == 0);
}

} // namespace

#if ORVELLE_LAYER_SHELL

namespace {

// A private client of the compositor, only to read the globals it offers:
// the choice has to be made before GTK opens its display.
bool CompositorOffersLayerShell() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        return false;
    }
    bool found = false;
    static const wl_registry_listener listener = {
        [](void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
            if (std::strcmp(interface, "zwlr_layer_shell_v1") == 0) {
                *static_cast<bool*>(data) = true;
            }
        },
        [](void*, wl_registry*, uint32_t) {}};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &found);
    wl_display_roundtrip(display);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return found;
}

} // namespace

void ChooseDisplayPath() {
    const char* chosen = std::getenv("GDK_BACKEND");
    if (chosen && *chosen) {
        if (Verbose()) {
            std::fprintf(stderr, "%s: GDK_BACKEND=%s, as set in the environment\n", ProgramName(),
                         chosen);
        }
        return;
    }
    if (WaylandSession() && CompositorOffersLayerShell()) {
        setenv("GDK_BACKEND", "wayland", 1);
        SayPath("Wayland with layer-shell: a layer surface of its own");
        return;
    }
    setenv("GDK_BACKEND", "x11", 1);
    SayPath(WaylandSession() ? "Wayland without layer-shell: X11, through XWayland" : "X11");
}

bool OpenWaylandPath() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_WAYLAND_DISPLAY(display)) {
        return false;
    }
    if (!gtk_layer_is_supported()) {
        std::fprintf(stderr,
                     "%s: this Wayland compositor offers no layer-shell, without which no window "
                     "can be placed; start with GDK_BACKEND=x11 to use XWayland\n",
                     ProgramName());
        return false;
    }
    StartProbe();
    gdk_event_handler_set(FilterEvent, nullptr, nullptr);
    return true;
}

// The compositor's connection, watched at a higher priority than GDK's own
// source: GDK _exit(1)s, saving nothing, where it finds the connection gone
// (flushing in its prepare, reading in its check, on a hang-up in its
// dispatch), and GLib neither prepares nor checks sources of lower priority
// once one of higher priority is ready.
namespace {

struct CompositorWatch {
    GSource source;
    GPollFD fd;
    GtkBackend* backend;
};

bool HungUp(int fd) {
    pollfd p = {fd, 0, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR));
}

gboolean WatchPrepare(GSource* source, gint* timeout) {
    *timeout = -1;
    return HungUp(reinterpret_cast<CompositorWatch*>(source)->fd.fd);
}

gboolean WatchCheck(GSource* source) {
    auto* watch = reinterpret_cast<CompositorWatch*>(source);
    return (watch->fd.revents & (G_IO_HUP | G_IO_ERR)) != 0 || HungUp(watch->fd.fd);
}

[[noreturn]] gboolean WatchDispatch(GSource* source, GSourceFunc, gpointer) {
    GtkBackend* backend = reinterpret_cast<CompositorWatch*>(source)->backend;
    backend->displayLost = true;
    backend->SayDisplayLost();
    NotifySessionEnd(SessionEnd::DisplayLost);
    _exit(1);
}

GSourceFuncs kWatchFuncs = {WatchPrepare, WatchCheck, WatchDispatch, nullptr, nullptr, nullptr};

} // namespace

void WatchCompositor(GtkBackend* backend) {
    GSource* source = g_source_new(&kWatchFuncs, sizeof(CompositorWatch));
    auto* watch = reinterpret_cast<CompositorWatch*>(source);
    watch->backend = backend;
    watch->fd.fd = wl_display_get_fd(gdk_wayland_display_get_wl_display(gdk_display_get_default()));
    watch->fd.events = G_IO_HUP | G_IO_ERR;
    g_source_add_poll(source, &watch->fd);
    g_source_set_priority(source, G_PRIORITY_HIGH);
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

#else // no gtk-layer-shell: the X11 path only

void ChooseDisplayPath() {
    const char* chosen = std::getenv("GDK_BACKEND");
    if (chosen && *chosen) {
        return;
    }
    setenv("GDK_BACKEND", "x11", 1);
    SayPath(WaylandSession() ? "X11, through XWayland (built without gtk-layer-shell)" : "X11");
}

bool OpenWaylandPath() {
    return false;
}

void WatchCompositor(GtkBackend*) {}
void MakeLayerSurface(GtkBackend::Native*, NativeRect) {}
void DestroyLayerSurface(GtkBackend::Native*) {}
void MoveLayerSurface(GtkBackend::Native*, NativeRect) {}
void SettleLayerSurface(GtkBackend::Native*) {}
void PaintLayerSurface(GtkBackend::Native*, cairo_surface_t*, NativeRect) {}
void MakeLayerDialog(GtkWindow*, GtkBackend::Native*) {}

#endif

} // namespace layer

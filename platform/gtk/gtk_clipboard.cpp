// CF_BITMAP on the system clipboard: offered as an image, so GTK serves it
// as image/png (and the other formats GdkPixbuf can write) to whoever pastes.
//
// When the program ends, a clipboard manager (the owner of X11's
// CLIPBOARD_MANAGER selection) is asked to keep the image: the request
// (SAVE_TARGETS) names image/png alone, the one format worth keeping of a
// picture that every other program can read, so the manager copies one
// encoding rather than six. GTK's own gtk_clipboard_store waits ten seconds
// for a manager that never confirms (xfce4-clipman copies the image when it
// appears, and leaves the request unanswered); here the wait ends at the
// manager's answer, or once it has gone a moment without asking for
// anything, so quitting never holds the terminal that started the program.
#include "gtk_backend.h"

#include <gdk/gdkx.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace layer {
namespace {

// How long a manager may go without a word before the program stops
// waiting for it, and how long the whole store may take however busy it
// is (a huge image going over in many pieces), in microseconds.
constexpr gint64 kStoreSilenceUs = 400 * 1000;
constexpr gint64 kStoreLimitUs = 5 * 1000 * 1000;

GtkClipboard* SystemClipboard() {
    return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
}

// What the wait for the manager has seen, from the X events the display
// delivers (a filter on every window sees them before GDK does).
struct StoreWait {
    Window requestor = None;      // our window that asked; the answer comes to it
    Atom managerSelection = None; // CLIPBOARD_MANAGER
    gint64 lastHeardUs = 0;       // the last time the manager asked for or took data
    bool answered = false;
};

GdkFilterReturn WatchStore(GdkXEvent* native, GdkEvent*, gpointer data) {
    auto* wait = static_cast<StoreWait*>(data);
    const XEvent* event = static_cast<const XEvent*>(native);
    switch (event->type) {
    case SelectionNotify:
        if (event->xselection.requestor == wait->requestor &&
            event->xselection.selection == wait->managerSelection) {
            wait->answered = true;
        }
        break;
    case SelectionRequest: // the manager converting the clipboard's targets
        wait->lastHeardUs = g_get_monotonic_time();
        break;
    case PropertyNotify: // ... or taking a large one in pieces (INCR): it
                         // deletes each piece GTK put on its window
        if (event->xproperty.state == PropertyDelete) {
            wait->lastHeardUs = g_get_monotonic_time();
        }
        break;
    default:
        break;
    }
    return GDK_FILTER_CONTINUE;
}

gboolean WakeStoreWait(gpointer flag) {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
}

} // namespace

void GtkBackend::SetClipboardImage(const uint32_t* pixels, int width, int height) {
    if (!pixels || width <= 0 || height <= 0) {
        return;
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    if (!pixbuf) {
        return; // too large to hold: the clipboard stays as it was
    }
    guchar* rows = gdk_pixbuf_get_pixels(pixbuf);
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < height; ++y) {
        guchar* out = rows + static_cast<size_t>(y) * stride;
        const uint32_t* in = pixels + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            out[3 * x] = static_cast<guchar>(in[x] >> 16);
            out[3 * x + 1] = static_cast<guchar>(in[x] >> 8);
            out[3 * x + 2] = static_cast<guchar>(in[x]);
        }
    }
    gtk_clipboard_set_image(SystemClipboard(), pixbuf);
    g_object_unref(pixbuf);
}

void GtkBackend::ClearClipboard() {
    if (open_) {
        gtk_clipboard_clear(SystemClipboard());
    }
}

// Only X11 has clipboard managers to hand the image to (GTK offers none on
// Wayland), and only an image the program still owns is worth handing over.
void GtkBackend::StoreClipboard() {
    if (!open_) {
        return;
    }
    GdkDisplay* display = gdk_display_get_default();
    if (!GDK_IS_X11_DISPLAY(display) || !gdk_display_supports_clipboard_persistence(display) ||
        !gdk_selection_owner_get_for_display(display, GDK_SELECTION_CLIPBOARD)) {
        return;
    }
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
    // The request comes from a window of its own, never shown, which the
    // answer is sent to.
    GdkWindowAttr attributes{};
    attributes.wclass = GDK_INPUT_ONLY;
    attributes.window_type = GDK_WINDOW_TOPLEVEL;
    attributes.override_redirect = TRUE;
    attributes.width = attributes.height = 1;
    GdkWindow* requestor = gdk_window_new(nullptr, &attributes, GDK_WA_NOREDIR);
    StoreWait wait;
    wait.requestor = GDK_WINDOW_XID(requestor);
    wait.managerSelection = XInternAtom(xdisplay, "CLIPBOARD_MANAGER", False);
    wait.lastHeardUs = g_get_monotonic_time();
    gdk_window_add_filter(nullptr, WatchStore, &wait);
    GdkAtom png = gdk_atom_intern_static_string("image/png");
    gdk_display_store_clipboard(display, requestor, GDK_CURRENT_TIME, &png, 1);

    const gint64 giveUpUs = wait.lastHeardUs + kStoreLimitUs;
    GMainContext* context = g_main_context_default();
    for (;;) {
        gint64 now = g_get_monotonic_time();
        gint64 quietUntil = wait.lastHeardUs + kStoreSilenceUs;
        gint64 until = quietUntil < giveUpUs ? quietUntil : giveUpUs;
        if (wait.answered || now >= until) {
            break;
        }
        // One iteration serves the manager's requests; the timeout wakes
        // it when nothing comes.
        bool woken = false;
        guint timer =
            g_timeout_add_full(G_PRIORITY_HIGH, static_cast<guint>((until - now + 999) / 1000),
                               WakeStoreWait, &woken, nullptr);
        g_main_context_iteration(context, TRUE);
        if (!woken) {
            g_source_remove(timer);
        }
    }
    gdk_window_remove_filter(nullptr, WatchStore, &wait);
    gdk_window_destroy(requestor);
    gdk_display_flush(display);
}

} // namespace layer

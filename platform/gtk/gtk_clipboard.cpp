// CF_BITMAP on the system clipboard: offered as an image, so GTK serves it
// as image/png (and the other formats GdkPixbuf can write) to whoever pastes.
#include "gtk_backend.h"

namespace layer {
namespace {

GtkClipboard* SystemClipboard() {
    return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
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
    GtkClipboard* clipboard = SystemClipboard();
    gtk_clipboard_set_image(clipboard, pixbuf);
    g_object_unref(pixbuf);
    // A clipboard manager may keep every format we offer after we quit.
    gtk_clipboard_set_can_store(clipboard, nullptr, 0);
}

void GtkBackend::ClearClipboard() {
    if (open_) {
        gtk_clipboard_clear(SystemClipboard());
    }
}

// GTK asks the clipboard manager (the owner of CLIPBOARD_MANAGER) to copy
// every format we offer, and waits until it has or until it gives up; with
// no manager running it returns at once.
void GtkBackend::StoreClipboard() {
    if (open_) {
        gtk_clipboard_store(SystemClipboard());
    }
}

} // namespace layer

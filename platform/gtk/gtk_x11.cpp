// Presenting on X11: images in X shared memory, put over a connection of
// our own without a round trip (see gtk_x11.h).
#include "gtk_x11.h"

#include <gdk/gdkx.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <vector>

namespace layer {

struct X11Image {
    GtkBackend* backend = nullptr;
    XShmSegmentInfo segment = {};
    XImage* image = nullptr;
    cairo_surface_t* surface = nullptr;
};

namespace {

// The connection the puts go over, opened with the first image.
struct Presenter {
    bool tried = false;
    Display* display = nullptr; // null: no shared memory, or no connection
    GC gc = nullptr;            // no graphics exposures; clipped per put
    unsigned long lastPut = 0;  // the serial of the last put; 0: none yet
    // GTK's connection: the serial its next request would have when it was
    // last flushed before a put. A flush reads the connection too (two
    // system calls), so one with nothing new to send is left out.
    unsigned long gtkFlushedAt = 0;
};

Presenter& ThePresenter() {
    static Presenter presenter;
    return presenter;
}

int gTrappedErrors = 0;
int TrapError(Display*, XErrorEvent*) {
    ++gTrappedErrors;
    return 0;
}

// Opens the presenting connection to the server GTK is connected to, with
// a GC for `window`'s screen and depth; false where there is none to have.
bool OpenPresenter(Display* gtkDisplay, Window window) {
    Presenter& p = ThePresenter();
    if (p.tried) {
        return p.display != nullptr;
    }
    p.tried = true;
    Display* display = XOpenDisplay(DisplayString(gtkDisplay));
    if (!display) {
        return false;
    }
    if (!XShmQueryExtension(display)) {
        XCloseDisplay(display);
        return false;
    }
    XGCValues values = {};
    values.graphics_exposures = False;
    p.gc = XCreateGC(display, window, GCGraphicsExposures, &values);
    p.display = display;
    return true;
}

// The server has processed the last put, as far as anything it sent back
// tells (Xlib keeps the serial of the last event, reply or error read).
bool PutsProcessed(const Presenter& p) {
    return p.lastPut == 0 || LastKnownRequestProcessed(p.display) >= p.lastPut;
}

void DestroyImage(void* data) {
    auto* image = static_cast<X11Image*>(data);
    Presenter& p = ThePresenter();
    if (!image->backend->displayLost) { // else the process ends at once
        FinishX11Puts();
        XShmDetach(p.display, &image->segment);
        XFlush(p.display);
    }
    shmdt(image->segment.shmaddr);
    image->image->data = nullptr; // not Xlib's to free
    XDestroyImage(image->image);
    delete image;
}

const cairo_user_data_key_t kImageKey = {};

} // namespace

X11Image* MakeX11Image(GtkBackend::Native* native, int width, int height) {
    GdkWindow* gdkWindow = gtk_widget_get_window(native->widget);
    if (!gdkWindow || width <= 0 || height <= 0 || width > 32767 || height > 32767) {
        return nullptr;
    }
    if (!OpenPresenter(GDK_WINDOW_XDISPLAY(gdkWindow), GDK_WINDOW_XID(gdkWindow))) {
        return nullptr;
    }
    Display* display = ThePresenter().display;
    GdkVisual* gdkVisual = gdk_window_get_visual(gdkWindow);
    Visual* visual = gdk_x11_visual_get_xvisual(gdkVisual);
    int depth = gdk_visual_get_depth(gdkVisual);
    if (depth != 24 || visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 ||
        visual->blue_mask != 0xFF) {
        return nullptr;
    }
    auto* image = new X11Image;
    image->backend = native->backend;
    image->image = XShmCreateImage(display, visual, unsigned(depth), ZPixmap, nullptr,
                                   &image->segment, unsigned(width), unsigned(height));
    if (!image->image || image->image->bits_per_pixel != 32 ||
        image->image->byte_order != LSBFirst || image->image->bytes_per_line != width * 4) {
        if (image->image) {
            XDestroyImage(image->image);
        }
        delete image;
        return nullptr;
    }
    size_t bytes = size_t(width) * size_t(height) * 4;
    image->segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    void* memory = image->segment.shmid >= 0 ? shmat(image->segment.shmid, nullptr, 0) : nullptr;
    if (memory == nullptr || memory == reinterpret_cast<void*>(-1)) {
        if (image->segment.shmid >= 0) {
            shmctl(image->segment.shmid, IPC_RMID, nullptr);
        }
        XDestroyImage(image->image);
        delete image;
        return nullptr;
    }
    image->segment.shmaddr = image->image->data = static_cast<char*>(memory);
    image->segment.readOnly = True; // the server only reads it
    // A server that cannot reach our memory (another machine's) says so
    // with an error: this one round trip per image tells.
    XSync(display, False);
    gTrappedErrors = 0;
    XErrorHandler previous = XSetErrorHandler(TrapError);
    XShmAttach(display, &image->segment);
    XSync(display, False);
    XSetErrorHandler(previous);
    bool attached = gTrappedErrors == 0;
    // Gone once both sides let go of it, whatever happens to the process.
    shmctl(image->segment.shmid, IPC_RMID, nullptr);
    if (!attached) {
        shmdt(memory);
        image->image->data = nullptr;
        XDestroyImage(image->image);
        delete image;
        return nullptr;
    }
    image->surface = cairo_image_surface_create_for_data(
        static_cast<unsigned char*>(memory), CAIRO_FORMAT_RGB24, width, height, width * 4);
    cairo_surface_set_user_data(image->surface, &kImageKey, image, DestroyImage);
    return image;
}

cairo_surface_t* X11Surface(X11Image* image) {
    return image->surface;
}

uint32_t* X11Pixels(X11Image* image) {
    return reinterpret_cast<uint32_t*>(image->segment.shmaddr);
}

X11Image* X11ImageOf(cairo_surface_t* surface) {
    return surface ? static_cast<X11Image*>(cairo_surface_get_user_data(surface, &kImageKey))
                   : nullptr;
}

void PutX11Image(GtkBackend::Native* native, X11Image* image, std::span<const NativeRect> rects) {
    Presenter& p = ThePresenter();
    int width = image->image->width, height = image->image->height;
    static std::vector<XRectangle> clip; // kept from one put to the next: no allocation
    clip.clear();
    int left = width, top = height, right = 0, bottom = 0;
    for (const NativeRect& r : rects) {
        int x0 = std::max(0, r.x), y0 = std::max(0, r.y);
        int x1 = std::min(width, r.x + r.width), y1 = std::min(height, r.y + r.height);
        if (x0 >= x1 || y0 >= y1) {
            continue;
        }
        clip.push_back(
            {short(x0), short(y0), (unsigned short)(x1 - x0), (unsigned short)(y1 - y0)});
        left = std::min(left, x0);
        top = std::min(top, y0);
        right = std::max(right, x1);
        bottom = std::max(bottom, y1);
    }
    if (clip.empty()) {
        return;
    }
    FinishX11Puts(); // never two puts of one image in flight
    // What GTK drew over its own connection (an expose) reaches the server
    // first. Requests it made since the last flush have serials of their own.
    Display* gtkDisplay = GDK_WINDOW_XDISPLAY(gtk_widget_get_window(native->widget));
    if (NextRequest(gtkDisplay) != p.gtkFlushedAt) {
        XFlush(gtkDisplay);
        p.gtkFlushedAt = NextRequest(gtkDisplay);
    }
    XSetClipRectangles(p.display, p.gc, 0, 0, clip.data(), int(clip.size()), YXBanded);
    XShmPutImage(p.display, GDK_WINDOW_XID(gtk_widget_get_window(native->widget)), p.gc,
                 image->image, left, top, left, top, unsigned(right - left), unsigned(bottom - top),
                 True);
    p.lastPut = NextRequest(p.display) - 1;
    XFlush(p.display);
}

void FinishX11Puts() {
    Presenter& p = ThePresenter();
    if (!p.display || PutsProcessed(p)) {
        return;
    }
    // The completion events that came meanwhile, read without blocking;
    // they say nothing more than their serial.
    XEventsQueued(p.display, QueuedAfterReading);
    if (!PutsProcessed(p)) {
        XSync(p.display, False);
    }
    // Dropped from Xlib's queue, read above: no further read of the socket.
    while (QLength(p.display) > 0) {
        XEvent e;
        XNextEvent(p.display, &e);
    }
}

} // namespace layer

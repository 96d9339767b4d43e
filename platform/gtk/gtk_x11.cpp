// Presenting on X11: images in X shared memory, put over a connection of
// our own without a round trip; cairo where there is no shared memory (see
// gtk_x11.h).
#include "gtk_x11.h"

#include <gdk/gdkx.h>

#include <cairo-xlib.h>

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>

namespace layer {
namespace {

// A GC for putting images: no graphics exposures (nothing reads them); null
// when the server made none.
GC MakePutGC(Display* display, ::Window window) {
    XGCValues values = {};
    values.graphics_exposures = False;
    return XCreateGC(display, window, GCGraphicsExposures, &values);
}

} // namespace

std::shared_ptr<X11Puts> X11Puts::Open(GdkDisplay* display) {
    Display* gtk = gdk_x11_display_get_xdisplay(display);
    if (!XShmQueryExtension(gtk)) {
        return nullptr;
    }
    Display* own = XOpenDisplay(DisplayString(gtk));
    if (!own) {
        return nullptr;
    }
    return std::shared_ptr<X11Puts>(new X11Puts(own, gtk));
}

X11Puts::~X11Puts() {
    if (lost_) {
        return; // the process ends at once; Xlib would only find the loss
    }
    if (gc_) {
        XFreeGC(display_, gc_);
    }
    XCloseDisplay(display_);
}

// The server has processed the last put, as far as anything it sent back
// tells (Xlib keeps the serial of the last event, reply or error read).
bool X11Puts::Processed() const {
    return lastPut_ == 0 || LastKnownRequestProcessed(display_) >= lastPut_;
}

void X11Puts::Put(GtkWidget* window, XImage* image, std::span<const NativeRect> rects) {
    ::Window xid = GDK_WINDOW_XID(gtk_widget_get_window(window));
    if (!gc_) {
        gc_ = MakePutGC(display_, xid);
    }
    if (!gc_) {
        return;
    }
    int width = image->width, height = image->height;
    clip_.clear();
    int left = width, top = height, right = 0, bottom = 0;
    for (const NativeRect& r : rects) {
        int x0 = std::max(0, r.x), y0 = std::max(0, r.y);
        int x1 = std::min(width, r.x + r.width), y1 = std::min(height, r.y + r.height);
        if (x0 >= x1 || y0 >= y1) {
            continue;
        }
        clip_.push_back(
            {short(x0), short(y0), (unsigned short)(x1 - x0), (unsigned short)(y1 - y0)});
        left = std::min(left, x0);
        top = std::min(top, y0);
        right = std::max(right, x1);
        bottom = std::max(bottom, y1);
    }
    if (clip_.empty()) {
        return;
    }
    Finish(); // never two puts of one image in flight
    // What GTK drew over its own connection (an expose) reaches the server
    // first. Requests it made since the last flush have serials of their own.
    if (NextRequest(gtk_) != gtkFlushedAt_) {
        XFlush(gtk_);
        gtkFlushedAt_ = NextRequest(gtk_);
    }
    XSetClipRectangles(display_, gc_, 0, 0, clip_.data(), int(clip_.size()), YXBanded);
    XShmPutImage(display_, xid, gc_, image, left, top, left, top, unsigned(right - left),
                 unsigned(bottom - top), True);
    lastPut_ = NextRequest(display_) - 1;
    XFlush(display_);
}

void X11Puts::Finish() {
    if (lost_ || Processed()) {
        return;
    }
    // The completion events that came meanwhile, read without blocking;
    // they say nothing more than their serial.
    XEventsQueued(display_, QueuedAfterReading);
    if (!Processed()) {
        XSync(display_, False);
    }
    // Dropped from Xlib's queue, read above: no further read of the socket.
    while (QLength(display_) > 0) {
        XEvent e;
        XNextEvent(display_, &e);
    }
}

namespace {

// An image in a segment the server has attached (over GTK's connection).
struct X11Image {
    std::shared_ptr<X11Puts> puts;
    std::shared_ptr<GtkLending> lending;
    Display* gtk = nullptr;
    XShmSegmentInfo segment = {};
    XImage* image = nullptr;
};

const cairo_user_data_key_t kImageKey = {};

X11Image* X11ImageOf(cairo_surface_t* surface) {
    return surface ? static_cast<X11Image*>(cairo_surface_get_user_data(surface, &kImageKey))
                   : nullptr;
}

// The last reference to the image surface went: the server lets go of the
// segment once it has read every put of it.
void DestroyImage(void* data) {
    auto* image = static_cast<X11Image*>(data);
    if (image->lending->DisplayThere()) { // else the process ends at once
        image->puts->Finish();
        XShmDetach(image->gtk, &image->segment);
        XFlush(image->gtk);
    }
    shmdt(image->segment.shmaddr);
    image->image->data = nullptr; // not Xlib's to free
    XDestroyImage(image->image);
    delete image;
}

// An image surface over a new segment the server has attached; null where
// there can be none.
cairo_surface_t* MakeSharedImage(GtkWidget* widget, const std::shared_ptr<X11Puts>& puts,
                                 const std::shared_ptr<GtkLending>& lending, int width,
                                 int height) {
    GdkWindow* gdkWindow = gtk_widget_get_window(widget);
    if (width <= 0 || height <= 0 || width > SHRT_MAX || height > SHRT_MAX) {
        return nullptr;
    }
    Display* gtk = GDK_WINDOW_XDISPLAY(gdkWindow);
    Visual* visual = gdk_x11_visual_get_xvisual(gdk_window_get_visual(gdkWindow));
    auto* image = new X11Image{puts, lending, gtk};
    image->image = XShmCreateImage(gtk, visual, 24, ZPixmap, nullptr, &image->segment,
                                   unsigned(width), unsigned(height));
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
    GdkDisplay* display = gtk_widget_get_display(widget);
    gdk_x11_display_error_trap_push(display);
    XShmAttach(gtk, &image->segment);
    bool attached = gdk_x11_display_error_trap_pop(display) == 0;
    // Gone once both sides let go of it, whatever happens to the process.
    shmctl(image->segment.shmid, IPC_RMID, nullptr);
    if (!attached) {
        shmdt(memory);
        image->image->data = nullptr;
        XDestroyImage(image->image);
        delete image;
        return nullptr;
    }
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        static_cast<unsigned char*>(memory), CAIRO_FORMAT_RGB24, width, height, width * 4);
    cairo_surface_set_user_data(surface, &kImageKey, image, DestroyImage);
    return surface;
}

// cairo draws the box around the changed rectangles onto the window.
class X11CairoPresenter : public Presenter {
  public:
    explicit X11CairoPresenter(GtkBackend::Native* native) : native_(native) {
        GdkWindow* gdkWindow = gtk_widget_get_window(native->widget);
        target_ = cairo_xlib_surface_create(
            GDK_WINDOW_XDISPLAY(gdkWindow), GDK_WINDOW_XID(gdkWindow),
            gdk_x11_visual_get_xvisual(gdk_window_get_visual(gdkWindow)), 1, 1);
    }
    ~X11CairoPresenter() override {
        if (!forgotten_) {
            cairo_surface_destroy(target_);
        }
    }

    cairo_surface_t* MakeImage(int width, int height) override {
        return WithPlainRows(
            cairo_surface_create_similar_image(target_, CAIRO_FORMAT_RGB24, width, height), width);
    }

    void Show(std::span<const NativeRect> rects) override {
        NativeRect box = BoxAround(rects);
        if (!image_ || box.width <= 0 || box.height <= 0) {
            return;
        }
        cairo_t* cr = cairo_create(target_);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, image_, 0, 0);
        cairo_rectangle(cr, box.x, box.y, box.width, box.height);
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_surface_flush(target_);
        gdk_display_flush(gtk_widget_get_display(native_->widget));
        // Waits until the X server has read the image: the core may write
        // the pixels next.
        cairo_surface_flush(image_);
    }

  protected:
    void Resized(int width, int height) override {
        cairo_xlib_surface_set_size(target_, width, height);
    }

    GtkBackend::Native* native_;
    cairo_surface_t* target_; // the X window, in its device pixels
};

// Images in shared memory (one it cannot have there goes through cairo).
class X11ShmPresenter final : public X11CairoPresenter {
  public:
    X11ShmPresenter(GtkBackend::Native* native, std::shared_ptr<X11Puts> puts,
                    std::shared_ptr<GtkLending> lending)
        : X11CairoPresenter(native), puts_(std::move(puts)), lending_(std::move(lending)) {}
    ~X11ShmPresenter() override {
        if (gc_ && !forgotten_) {
            XFreeGC(GDK_WINDOW_XDISPLAY(gtk_widget_get_window(native_->widget)), gc_);
        }
    }

    cairo_surface_t* MakeImage(int width, int height) override {
        cairo_surface_t* image = MakeSharedImage(native_->widget, puts_, lending_, width, height);
        return image ? image : X11CairoPresenter::MakeImage(width, height);
    }

    void Show(std::span<const NativeRect> rects) override {
        X11Image* image = X11ImageOf(image_);
        if (!image) {
            X11CairoPresenter::Show(rects);
            return;
        }
        NativeRect all = {0, 0, width(), height()};
        puts_->Put(native_->widget, image->image,
                   exposed_ ? std::span<const NativeRect>(&all, 1) : rects);
        exposed_ = false;
    }

    // Straight into the drawable GTK paints (its double buffer, mostly),
    // over GTK's connection, where the context's clip lies on it; done when
    // this returns, so that the core may draw again.
    void Draw(cairo_t* cr, int scale) override {
        exposed_ = true;
        X11Image* image = X11ImageOf(image_);
        cairo_surface_t* target = cairo_get_target(cr);
        Display* gtk = GDK_WINDOW_XDISPLAY(gtk_widget_get_window(native_->widget));
        if (!image || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_XLIB ||
            cairo_xlib_surface_get_display(target) != gtk || !EnsureGC(gtk)) {
            X11CairoPresenter::Draw(cr, scale);
            return;
        }
        // From the context's user space to the drawable's pixels: its
        // matrix, then the target's device scale and offset (GTK's double
        // buffer covers only the damaged area, offset to it).
        double scaleX = 1, scaleY = 1, offsetX = 0, offsetY = 0;
        cairo_surface_get_device_scale(target, &scaleX, &scaleY);
        cairo_surface_get_device_offset(target, &offsetX, &offsetY);
        auto onDrawable = [&](double* x, double* y) {
            cairo_user_to_device(cr, x, y);
            *x = *x * scaleX + offsetX;
            *y = *y * scaleY + offsetY;
        };
        double x0, y0, x1, y1;
        cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
        double originX = 0, originY = 0; // the window's top-left corner on the drawable
        onDrawable(&originX, &originY);
        onDrawable(&x0, &y0);
        onDrawable(&x1, &y1);
        int ox = int(originX), oy = int(originY);
        int left = std::max(0, int(x0) - ox), top = std::max(0, int(y0) - oy);
        int right = std::min(width(), int(x1 + 0.999) - ox);
        int bottom = std::min(height(), int(y1 + 0.999) - oy);
        if (left >= right || top >= bottom) {
            return;
        }
        cairo_surface_flush(target);
        XShmPutImage(gtk, cairo_xlib_surface_get_drawable(target), gc_, image->image, left, top,
                     left + ox, top + oy, unsigned(right - left), unsigned(bottom - top), False);
        XSync(gtk, False);
        cairo_surface_mark_dirty(target);
    }

  private:
    bool EnsureGC(Display* gtk) {
        if (!gc_) {
            gc_ = MakePutGC(gtk, GDK_WINDOW_XID(gtk_widget_get_window(native_->widget)));
        }
        return gc_ != nullptr;
    }

    std::shared_ptr<X11Puts> puts_;
    std::shared_ptr<GtkLending> lending_;
    GC gc_ = nullptr;      // exposes', on GTK's connection
    bool exposed_ = false; // GTK painted from the image since the last put
};

} // namespace

std::unique_ptr<Presenter> MakeX11ShmPresenter(GtkBackend::Native* native,
                                               std::shared_ptr<X11Puts> puts,
                                               std::shared_ptr<GtkLending> lending) {
    GdkVisual* gdkVisual = gdk_window_get_visual(gtk_widget_get_window(native->widget));
    Visual* visual = gdk_x11_visual_get_xvisual(gdkVisual);
    if (!puts || gdk_visual_get_depth(gdkVisual) != 24 || visual->red_mask != 0xFF0000 ||
        visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF) {
        return nullptr;
    }
    return std::make_unique<X11ShmPresenter>(native, std::move(puts), std::move(lending));
}

std::unique_ptr<Presenter> MakeX11CairoPresenter(GtkBackend::Native* native) {
    return std::make_unique<X11CairoPresenter>(native);
}

X11Puts* X11PutsOf(cairo_surface_t* image) {
    X11Image* x11 = X11ImageOf(image);
    return x11 ? x11->puts.get() : nullptr;
}

} // namespace layer

// Presenting on X11 from a shared-memory segment of each window's own, over
// GTK's connection (see gtk_x11.h).
#include "gtk_x11.h"

#include <gdk/gdkx.h>

#include <cairo-xlib.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace layer {
namespace {

// A window's copy of its image, in X shared memory the server has attached;
// in memory of ours (sent through the socket) while no segment of that size
// could be had.
class X11ShmPresenter final : public Presenter {
  public:
    X11ShmPresenter(GtkBackend::Native* native, GC gc, Visual* visual)
        : native_(native), display_(GDK_WINDOW_XDISPLAY(gtk_widget_get_window(native->widget))),
          window_(GDK_WINDOW_XID(gtk_widget_get_window(native->widget))), gc_(gc), visual_(visual) {
    }
    ~X11ShmPresenter() override {
        if (forgotten_) {
            DropImage(false);
            return;
        }
        DropImage(true);
        XFreeGC(display_, gc_);
        XFlush(display_);
    }

    bool Shared() const { return segment_.shmaddr != nullptr; }

    void Show(std::span<const NativeRect> rects) override {
        if (!image_) {
            return;
        }
        clip_.clear();
        int left = width(), top = height(), right = 0, bottom = 0;
        for (const NativeRect& r : rects) {
            int x0 = std::max(0, r.x), y0 = std::max(0, r.y);
            int x1 = std::min(width(), r.x + r.width), y1 = std::min(height(), r.y + r.height);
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
        XSetClipRectangles(display_, gc_, 0, 0, clip_.data(), int(clip_.size()), YXBanded);
        Put(window_, left, top, left, top, right - left, bottom - top);
        XFlush(display_);
    }

    // Straight into the drawable GTK paints (its double buffer, mostly),
    // where the context's clip lies on it; cairo is told it changed.
    void Draw(cairo_t* cr, int scale) override {
        cairo_surface_t* target = cairo_get_target(cr);
        if (!image_ || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_XLIB ||
            cairo_xlib_surface_get_display(target) != display_) {
            DrawThroughCairo(cr, scale);
            return;
        }
        double x0, y0, x1, y1;
        cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
        double originX = 0, originY = 0; // the window's top-left corner on the target
        cairo_user_to_device(cr, &originX, &originY);
        cairo_user_to_device(cr, &x0, &y0);
        cairo_user_to_device(cr, &x1, &y1);
        int ox = int(originX), oy = int(originY);
        int left = std::max(0, int(x0) - ox), top = std::max(0, int(y0) - oy);
        int right = std::min(width(), int(x1 + 0.999) - ox);
        int bottom = std::min(height(), int(y1 + 0.999) - oy);
        if (left >= right || top >= bottom) {
            return;
        }
        cairo_surface_flush(target);
        XSetClipMask(display_, gc_, None);
        Put(cairo_xlib_surface_get_drawable(target), left, top, left + ox, top + oy, right - left,
            bottom - top);
        cairo_surface_mark_dirty_rectangle(target, left + ox, top + oy, right - left, bottom - top);
    }

    void Forget() override { forgotten_ = true; }

    // The first image, in shared memory: false where it cannot be.
    bool Start(int width, int height) { return MakeShared(width, height); }

  protected:
    uint32_t* Remake(int width, int height) override {
        if (image_ && image_->width == width && image_->height == height) {
            return reinterpret_cast<uint32_t*>(image_->data); // Start's
        }
        DropImage(true);
        if (!MakeShared(width, height) && !MakeOwn(width, height)) {
            return nullptr;
        }
        return reinterpret_cast<uint32_t*>(image_->data);
    }

  private:
    void Put(Drawable to, int x, int y, int toX, int toY, int width, int height) {
        if (Shared()) {
            XShmPutImage(display_, to, gc_, image_, x, y, toX, toY, unsigned(width),
                         unsigned(height), False);
        } else {
            XPutImage(display_, to, gc_, image_, x, y, toX, toY, unsigned(width), unsigned(height));
        }
    }

    // Rarely: a context on something else than an X drawable of GTK's
    // connection.
    void DrawThroughCairo(cairo_t* cr, int scale) {
        if (!image_) {
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_paint(cr);
            return;
        }
        cairo_surface_t* source =
            cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(image_->data),
                                                CAIRO_FORMAT_RGB24, width(), height(), width() * 4);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_scale(cr, 1.0 / scale, 1.0 / scale);
        cairo_set_source_surface(cr, source, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
        cairo_surface_destroy(source);
    }

    bool Fits(const XImage* image, int width) const {
        return image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
               image->bytes_per_line == width * 4;
    }

    // XShmCreateImage keeps a pointer to the segment's record: segment_.
    bool MakeShared(int width, int height) {
        XShmSegmentInfo& segment = segment_;
        segment = {};
        XImage* image = XShmCreateImage(display_, visual_, 24, ZPixmap, nullptr, &segment,
                                        unsigned(width), unsigned(height));
        if (image && !Fits(image, width)) {
            XDestroyImage(image);
            image = nullptr;
        }
        size_t bytes = size_t(width) * size_t(height) * 4;
        segment.shmid = image ? shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600) : -1;
        void* memory = segment.shmid >= 0 ? shmat(segment.shmid, nullptr, 0) : nullptr;
        if (memory == nullptr || memory == reinterpret_cast<void*>(-1)) {
            if (segment.shmid >= 0) {
                shmctl(segment.shmid, IPC_RMID, nullptr);
            }
            if (image) {
                XDestroyImage(image);
            }
            segment = {};
            return false;
        }
        segment.shmaddr = image->data = static_cast<char*>(memory);
        segment.readOnly = True; // the server only reads it
        // A server that cannot reach our memory (another machine's) says so
        // with an error: this one round trip per image tells. GDK's trap
        // keeps the error to this call.
        GdkDisplay* gdkDisplay = gtk_widget_get_display(native_->widget);
        gdk_x11_display_error_trap_push(gdkDisplay);
        XShmAttach(display_, &segment);
        bool attached = gdk_x11_display_error_trap_pop(gdkDisplay) == 0;
        // Gone once both sides let go of it, whatever happens to the process.
        shmctl(segment.shmid, IPC_RMID, nullptr);
        if (!attached) {
            shmdt(memory);
            image->data = nullptr;
            XDestroyImage(image);
            segment = {};
            return false;
        }
        image_ = image;
        return true;
    }

    bool MakeOwn(int width, int height) {
        size_t bytes = size_t(width) * size_t(height) * 4;
        auto* memory = static_cast<char*>(std::calloc(bytes, 1));
        if (!memory) {
            return false;
        }
        XImage* image = XCreateImage(display_, visual_, 24, ZPixmap, 0, memory, unsigned(width),
                                     unsigned(height), 32, width * 4);
        if (!image || !Fits(image, width)) {
            if (image) {
                XDestroyImage(image); // frees the memory too
            } else {
                std::free(memory);
            }
            return false;
        }
        image_ = image;
        return true;
    }

    // The server lets go of a segment once it has done every put before
    // the detach: they are on the same connection.
    void DropImage(bool detach) {
        if (!image_) {
            return;
        }
        if (Shared()) {
            if (detach) {
                XShmDetach(display_, &segment_);
            }
            shmdt(segment_.shmaddr);
            image_->data = nullptr; // not Xlib's to free
        }
        XDestroyImage(image_);
        image_ = nullptr;
        segment_ = {};
    }

    GtkBackend::Native* native_;
    Display* display_;
    ::Window window_;
    GC gc_; // no graphics exposures; clipped per put
    Visual* visual_;
    XImage* image_ = nullptr;
    XShmSegmentInfo segment_ = {}; // of image_; shmaddr null: image_ in memory of ours
    std::vector<XRectangle> clip_; // kept from one put to the next: no allocation
    bool forgotten_ = false;
};

} // namespace

std::unique_ptr<Presenter> MakeX11ShmPresenter(GtkBackend::Native* native, int width, int height) {
    GdkWindow* gdkWindow = gtk_widget_get_window(native->widget);
    if (!gdkWindow || width <= 0 || height <= 0 || width > 32767 || height > 32767) {
        return nullptr;
    }
    Display* display = GDK_WINDOW_XDISPLAY(gdkWindow);
    GdkVisual* gdkVisual = gdk_window_get_visual(gdkWindow);
    Visual* visual = gdk_x11_visual_get_xvisual(gdkVisual);
    if (!XShmQueryExtension(display) || gdk_visual_get_depth(gdkVisual) != 24 ||
        visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF) {
        return nullptr;
    }
    XGCValues values = {};
    values.graphics_exposures = False;
    GC gc = XCreateGC(display, GDK_WINDOW_XID(gdkWindow), GCGraphicsExposures, &values);
    if (!gc) {
        return nullptr;
    }
    auto presenter = std::make_unique<X11ShmPresenter>(native, gc, visual);
    if (!presenter->Start(width, height)) {
        return nullptr; // its GC goes with it
    }
    return presenter;
}

} // namespace layer

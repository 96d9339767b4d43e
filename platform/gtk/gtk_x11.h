// Presenting on X11 from shared memory (gtk_x11.cpp): the memory the core
// draws a window's image into is an X shared-memory segment where the X
// server offers it, and a present asks the server to copy only the
// rectangles that changed (one ShmPutImage, clipped to them), without
// waiting for it to have done so.
//
// The puts go over a second connection to the server (X11Puts), which
// carries nothing else: each put asks for the server's completion event,
// and since the main loop never polls that connection, the event wakes
// nobody. It waits in the socket until the core next draws into an image
// (LentImage::Finish), which reads it without blocking: the server has long
// read the image by then, 100 ms later. Only a server that has not yet got
// that far makes the draw wait. Segments are attached and detached over
// GTK's connection, where GDK's error trap tells whether the server can
// reach our memory (Xlib's error handler is the whole process's); a put
// names its segment by id, as any client of the server may.
//
// Exposes are answered over GTK's connection too, from the same memory
// straight into the drawable GTK paints (cairo would copy the whole image
// through a shared-memory pool of its own, kept for the display's life);
// the two connections are not ordered with respect to each other, so the
// first put after an expose shows the whole image.
#pragma once

#include "gtk_backend.h"

#include <X11/Xlib.h>

#include <memory>
#include <span>
#include <vector>

namespace layer {

// The puts' connection: one per backend, opened with its first X11 window,
// closed once the backend and every image put over it have gone.
class X11Puts {
  public:
    // A connection to the server of GTK's `display`; null where there is
    // none to have or it offers no shared memory.
    static std::shared_ptr<X11Puts> Open(GdkDisplay* display);
    ~X11Puts();
    X11Puts(const X11Puts&) = delete;
    X11Puts& operator=(const X11Puts&) = delete;

    // Shows `rects` (disjoint, within the image, YXBanded) of `image` (a
    // segment's) on `window`; returns at once. A put while the last is
    // still being read first waits for it.
    void Put(GtkWidget* window, XImage* image, std::span<const NativeRect> rects);
    // Returns once the server no longer reads any image put: at once, mostly.
    void Finish();
    // The display is gone: the connection is left as it is.
    void Lose() { lost_ = true; }

  private:
    X11Puts(Display* display, Display* gtk) : display_(display), gtk_(gtk) {}
    bool Processed() const;

    Display* display_;
    Display* gtk_;
    GC gc_ = nullptr;           // no graphics exposures; clipped per put
    unsigned long lastPut_ = 0; // the serial of the last put; 0: none yet
    // GTK's connection: the serial its next request would have when it was
    // last flushed before a put. A flush reads the connection too (two
    // system calls), so one with nothing new to send is left out.
    unsigned long gtkFlushedAt_ = 0;
    std::vector<XRectangle> clip_; // kept from one put to the next: no allocation
    bool lost_ = false;
};

// The presenter of `native`'s X window from shared memory over `puts`:
// null where there can be none (the window's visual does not take the
// core's pixels as they are: 24-bit TrueColor, 32 bits a pixel, least
// significant byte first). An image it cannot have in shared memory (a
// server that cannot reach ours, as on another machine) it draws through
// cairo.
std::unique_ptr<Presenter> MakeX11ShmPresenter(GtkBackend::Native* native,
                                               std::shared_ptr<X11Puts> puts,
                                               std::shared_ptr<GtkLending> lending);
// Without shared memory: cairo draws onto the X window.
std::unique_ptr<Presenter> MakeX11CairoPresenter(GtkBackend::Native* native);

// The puts' connection of an image of the shared-memory presenter, which
// finishes its reading; null for any other image.
X11Puts* X11PutsOf(cairo_surface_t* image);

} // namespace layer

// Presenting on X11 (gtk_x11.cpp): a window's image lives in X shared memory
// where the X server offers it, and a present asks the server to copy only
// the rectangles that changed (one ShmPutImage, clipped to them), without
// waiting for it to have done so.
//
// The puts go over a second connection to the server of our own, which
// carries nothing else: each put asks for the server's completion event,
// and since the main loop never polls that connection, the event wakes
// nobody. It waits in the socket until the core next draws into an image
// (FinishPresent), which reads it without blocking: the server has long
// read the image by then, 100 ms later. Only a server that has not yet got
// that far makes the draw wait.
//
// Exposes are painted by GTK over its own connection, from the same memory;
// the two connections are not ordered with respect to each other, so the
// first put after an expose shows the whole image.
#pragma once

#include "gtk_backend.h"

#include <span>

namespace layer {

struct X11Image;

// An image of width x height pixels for `native`'s X window, in rows of
// `width` 0x00RRGGBB pixels, in shared memory the server has attached. Null
// where it cannot be: the server offers no shared memory or cannot reach
// ours (a remote display), or the window's visual does not take those
// pixels as they are (24-bit TrueColor, 32 bits a pixel, least significant
// byte first). The image surface (RGB24, over the same memory) is how GTK
// paints exposes from it; the image is freed when that surface is.
X11Image* MakeX11Image(GtkBackend::Native* native, int width, int height);
cairo_surface_t* X11Surface(X11Image* image);
uint32_t* X11Pixels(X11Image* image);
// The image whose memory `surface` is, or null.
X11Image* X11ImageOf(cairo_surface_t* surface);

// Shows `rects` (disjoint, within the image, YXBanded) of the image on the
// window. Returns at once; the server reads the image afterwards. A put of
// an image still being read first waits for it.
void PutX11Image(GtkBackend::Native* native, X11Image* image, std::span<const NativeRect> rects);
// Returns once the server no longer reads any image put: at once, mostly.
void FinishX11Puts();

} // namespace layer

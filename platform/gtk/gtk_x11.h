// Presenting on X11 from X shared memory (gtk_x11.cpp): each window keeps
// its image in a shared-memory segment of its own, which a present updates
// with the rectangles that changed and then asks the X server to copy onto
// the window (one ShmPutImage, clipped to them), without waiting for it.
//
// Everything goes over GTK's own connection, so the puts, GTK's drawing and
// the segments' attach and detach reach the server in the order they were
// made. No put asks for a completion event (it would wake the main loop):
// the segment changes only in a present, from one complete frame to the
// next, so a put the server reads late shows pixels of that newer frame at
// worst, which the newer frame's own put, right behind it, shows anyway.
// An expose is answered the same way, from the segment onto the drawable
// GTK paints (cairo would copy the image through a shared-memory pool of
// its own, kept for the display's life).
#pragma once

#include "gtk_backend.h"

#include <memory>

namespace layer {

// The X shared-memory presenter of `native`'s X window, with a first image
// of width x height: null where there can be none (the server offers no
// shared memory or cannot reach ours, as on another machine; or the
// window's visual does not take 0x00RRGGBB pixels as they are: 24-bit
// TrueColor, 32 bits a pixel, least significant byte first).
std::unique_ptr<Presenter> MakeX11ShmPresenter(GtkBackend::Native* native, int width, int height);

} // namespace layer

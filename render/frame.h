// The frame buffer: the off-screen bitmap that holds the last rendered frame,
// and the five operations around it. Device contexts never outlive a call.
#pragma once

#include <windows.h>

// A new frame bitmap of frameWidth x frameHeight, compatible with the window.
void CreateFrameBitmap(HWND window);
// One spin step, the frame cleared to black and the star drawn into it; the
// window is invalidated (no erase) so that WM_PAINT shows it.
void RenderFrame(HWND window);
// A new frame at the new client size, rendered at once.
void ResizeFrame(HWND window, WORD width, WORD height);
// The whole frame to the client area's origin.
void PaintFrame(HWND window);
// A copy of the frame (no new render) to the clipboard as CF_BITMAP.
void CopyFrameToClipboard(HWND window);

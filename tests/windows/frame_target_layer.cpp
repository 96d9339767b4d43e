// The frame's pixels on Linux: a bitmap of our layer, read back through
// layer.h. A memory DC and a compatible bitmap need no window or backend.
// At a frameTargetScale above 1 the bitmap is one of a window on a screen of
// that scale: its pixels are the device pixels, S x S for each of the frame's.
#include "frame_render.h"

#include <layer.h>

#include "gdi/gdi.h"

int frameTargetScale = 1;

static HBITMAP targetBitmap = NULL;
static HGDIOBJ targetPrevious = NULL;

HDC CreateFrameTarget(int width, int height) {
    layer::PixelTarget screen;
    screen.scale = frameTargetScale;
    HDC screenDC = layer::CreateTargetDC(screen);
    HDC dc = CreateCompatibleDC(screenDC);
    DeleteDC(screenDC);
    if (dc == NULL) {
        return NULL;
    }
    targetBitmap = CreateCompatibleBitmap(dc, width, height);
    if (targetBitmap == NULL) {
        DeleteDC(dc);
        return NULL;
    }
    targetPrevious = SelectObject(dc, targetBitmap);
    return dc;
}

bool ReadAndCloseFrameTarget(HDC dc, TestFrame* frame) {
    SelectObject(dc, targetPrevious);
    DeleteDC(dc);
    bool ok = layer::ReadBitmap(targetBitmap, &frame->width, &frame->height, &frame->pixels);
    DeleteObject(targetBitmap);
    targetBitmap = NULL;
    return ok;
}

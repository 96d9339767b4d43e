// The frame's pixels on Linux: a bitmap of our layer, read back through
// layer.h. A memory DC and a compatible bitmap need no window or backend.
#include "frame_render.h"

#include <layer.h>

static HBITMAP targetBitmap = NULL;
static HGDIOBJ targetPrevious = NULL;

HDC CreateFrameTarget(int width, int height) {
    HDC dc = CreateCompatibleDC(NULL);
    if (dc == NULL)
        return NULL;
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

// The frame's pixels on Windows: a top-down 32-bit DIB section, so the
// pixels can be read straight from its memory once GDI has finished.
#include "frame_render.h"

#include <cstring>

static void* targetBits = nullptr;
static HBITMAP targetBitmap = NULL;
static HGDIOBJ targetPrevious = NULL;
static int targetWidth = 0;
static int targetHeight = 0;

HDC CreateFrameTarget(int width, int height) {
    BITMAPINFO info;
    std::memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // negative: rows top to bottom
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = CreateCompatibleDC(NULL);
    if (dc == NULL) {
        return NULL;
    }
    targetBitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &targetBits, NULL, 0);
    if (targetBitmap == NULL) {
        DeleteDC(dc);
        return NULL;
    }
    targetPrevious = SelectObject(dc, targetBitmap);
    targetWidth = width;
    targetHeight = height;
    return dc;
}

bool ReadAndCloseFrameTarget(HDC dc, TestFrame* frame) {
    GdiFlush();
    // A 32-bit BI_RGB pixel is the DWORD 0x00RRGGBB (blue in the low byte).
    const uint32_t* bits = static_cast<const uint32_t*>(targetBits);
    frame->width = targetWidth;
    frame->height = targetHeight;
    frame->pixels.assign(bits, bits + static_cast<size_t>(targetWidth) * targetHeight);
    for (uint32_t& pixel : frame->pixels) {
        pixel &= 0x00FFFFFF;
    }
    SelectObject(dc, targetPrevious);
    DeleteDC(dc);
    DeleteObject(targetBitmap);
    targetBitmap = NULL;
    targetBits = nullptr;
    return true;
}

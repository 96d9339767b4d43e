// The clipboard: one CF_BITMAP. From SetClipboardData on, the clipboard owns
// the bitmap and frees (DeleteObject) the one it replaces, also on
// EmptyClipboard; the pixels go to the backend, which keeps its own copy for
// other programs.
#include "gdi/gdi.h"
#include "internal.h"

#include <algorithm>
#include <vector>

namespace layer {
namespace {

bool gOpen = false;
HBITMAP gBitmap = nullptr;

void FreeBitmap() {
    if (gBitmap) {
        DeleteObject(gBitmap);
    }
    gBitmap = nullptr;
}

} // namespace

void ResetClipboard() {
    FreeBitmap();
    gOpen = false;
}

} // namespace layer

using namespace layer;

BOOL WINAPI OpenClipboard(HWND owner) {
    (void)owner;
    if (gOpen) {
        return FALSE;
    }
    gOpen = true;
    return TRUE;
}

BOOL WINAPI EmptyClipboard(void) {
    if (!gOpen) {
        return FALSE;
    }
    FreeBitmap();
    TheBackend().ClearClipboard();
    return TRUE;
}

// Fails (NULL, the caller keeps the bitmap) without an open clipboard, for
// another format, or for a handle that is no live bitmap.
HANDLE WINAPI SetClipboardData(UINT format, HANDLE data) {
    auto bitmap = static_cast<HBITMAP>(data);
    PixelTarget pixels;
    if (!gOpen || format != CF_BITMAP || !BitmapTarget(bitmap, &pixels)) {
        return nullptr;
    }
    if (gBitmap != bitmap) {
        FreeBitmap();
    }
    gBitmap = bitmap;
    GiveObjectToSystem(bitmap);
    std::vector<uint32_t> rows(static_cast<size_t>(pixels.width) * pixels.height);
    for (int y = 0; y < pixels.height; ++y) {
        std::copy(pixels.pixels + static_cast<size_t>(y) * pixels.stridePixels,
                  pixels.pixels + static_cast<size_t>(y) * pixels.stridePixels + pixels.width,
                  rows.begin() + static_cast<size_t>(y) * pixels.width);
    }
    TheBackend().SetClipboardImage(rows.data(), pixels.width, pixels.height);
    return data;
}

HANDLE WINAPI GetClipboardData(UINT format) {
    if (!gOpen || format != CF_BITMAP) {
        return nullptr;
    }
    return gBitmap;
}

BOOL WINAPI CloseClipboard(void) {
    if (!gOpen) {
        return FALSE;
    }
    gOpen = false;
    return TRUE;
}

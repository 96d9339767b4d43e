// Painting: each window's outer pixel image (the frame the core draws, the
// client area the program draws), window DCs on the client part of it
// (GetDC, BeginPaint), the update region, WM_PAINT, and handing the image to
// the backend after a paint.
//
// The update region is kept as its bounding rectangle in client coordinates;
// BeginPaint's DC is clipped to it. Images are 0x00RRGGBB, rows top down, in
// device pixels: `imageScale` of them each way per screen pixel, and window
// DCs draw at that scale (gdi/gdi.h).
#include "gdi/gdi.h"
#include "internal.h"
#include "rect.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

namespace layer {
namespace {

struct WindowDC {
    HWND window;
    RECT paint; // BeginPaint's rectangle in client coordinates; empty for GetDC
    bool fromBeginPaint;
    // The window's image when the DC was handed out: a DC that outlived a
    // resize (or a change of scale) presents the whole client area.
    int imageWidth = 0, imageHeight = 0;
    // The image it draws into once its window no longer has it (resized or
    // destroyed while the DC was out), shared by the DCs that drew into it
    // then: it goes with the last of them, so no DC draws into freed memory.
    std::shared_ptr<WindowImage> retired;
};

// USER's table of the window DCs handed out and not yet given back, and of
// the screen's; a DC outlives its window (it is taken back after).
std::map<HDC, WindowDC> gWindowDCs;

// A plain bevel in greys: the outer two rings light at the top and left,
// dark at the bottom and right, the inner ring flat. Each ring is `scale`
// device pixels thick; light and dark meet on the device pixels' diagonal
// at the corners, as GDI draws the edges at device resolution.
uint32_t FramePixel(int x, int y, int width, int height, int scale) {
    int inset = std::min({x, y, width - 1 - x, height - 1 - y});
    int ring = inset / scale;
    if (ring >= 2) {
        return 0xC0C0C0;
    }
    bool light = (y == inset && x < width - 1 - inset) || (x == inset && y < height - 1 - inset);
    if (ring == 0) {
        return light ? 0xDFDFDF : 0x404040;
    }
    return light ? 0xFFFFFF : 0x808080;
}

// The frame's part of the image: whole rows at the top and the bottom, and
// between them the frame's columns at both ends of each row.
void DrawFrame(Window& w) {
    int width = w.imageWidth, height = w.imageHeight, f = w.frame * w.imageScale;
    auto paint = [&](int x, int y) {
        w.image[static_cast<size_t>(y) * width + x] = FramePixel(x, y, width, height, w.imageScale);
    };
    for (int y = 0; y < height; ++y) {
        bool wholeRow = y < f || y >= height - f;
        // Columns [0, left) and [right, width); they meet in a window
        // narrower than two frames.
        int left = wholeRow ? width : std::min(f, width);
        int right = wholeRow ? width : std::max(width - f, left);
        for (int x = 0; x < left; ++x) {
            paint(x, y);
        }
        for (int x = right; x < width; ++x) {
            paint(x, y);
        }
    }
}

// `clip` in client coordinates (screen pixels).
PixelTarget ClientTarget(Window& w, RECT clip) {
    int s = w.imageScale, f = w.frame * s;
    PixelTarget t;
    t.pixels = w.image.data() + static_cast<size_t>(f) * w.imageWidth + f;
    t.width = ClientWidth(w) * s;
    t.height = ClientHeight(w) * s;
    t.stridePixels = w.imageWidth;
    t.clip = {clip.left * s, clip.top * s, clip.right * s, clip.bottom * s};
    t.fill = &w.clientFill;
    t.scale = s;
    return t;
}

// What a window DC drew, in client device pixels: GDI's record of it row by
// row, so that giving it back presents only that: nothing for a GetDC DC
// taken only to make compatible memory DCs, and for a paint only the spans
// its drawing changed (a copy of a frame onto the last one moves only what
// differs), as a few rectangles.
void DrawnThrough(const Window& w, const WindowDC& record, HDC dc, std::vector<RECT>* out) {
    out->clear();
    const RowMarks* drawn = DrawnMarks(dc);
    if (record.imageWidth != w.imageWidth || record.imageHeight != w.imageHeight) {
        out->push_back({0, 0, ClientWidth(w) * w.imageScale, ClientHeight(w) * w.imageScale});
    } else if (drawn) {
        CoverMarks(*drawn, out);
    }
}

// Before a window DC draws into memory a backend lent: the display may still
// be reading it.
void FinishBeforeDrawing(void* lent) {
    static_cast<LentImage*>(lent)->Finish();
}

HDC HandOut(Window& w, PixelTarget target, RECT paint, bool fromBeginPaint) {
    if (LentImage* lent = w.image.lent()) {
        target.beforeDrawing = FinishBeforeDrawing;
        target.context = lent;
    }
    HDC dc = CreateTargetDC(target);
    if (!dc) {
        return nullptr;
    }
    WindowDC record{w.handle, paint, fromBeginPaint, w.imageWidth, w.imageHeight, nullptr};
    gWindowDCs[dc] = std::move(record);
    ++w.openDCs;
    return dc;
}

// The window's image goes to the DCs still drawing into it, which stop
// keeping its client KnownFill; the window has none until it makes another.
void RetireImage(Window& w) {
    std::shared_ptr<WindowImage> image;
    if (w.openDCs > 0) {
        image = std::make_shared<WindowImage>(std::move(w.image));
    }
    w.image = WindowImage();
    for (auto& [dc, record] : gWindowDCs) {
        if (record.window == w.handle && !record.retired) {
            ForgetKnownFill(dc);
            record.retired = image;
        }
    }
}

// Gives a window DC back; the part it drew reaches the backend.
bool GiveBack(HWND window, HDC dc) {
    auto it = gWindowDCs.find(dc);
    // A DC of a destroyed window (window cleared) is still taken back.
    if (it == gWindowDCs.end() || (it->second.window && it->second.window != window)) {
        return false;
    }
    WindowDC record = std::move(it->second);
    gWindowDCs.erase(it);
    Window* w = LookupWindow(window);
    if (!w) {
        DeleteDC(dc);
        return true;
    }
    std::vector<RECT>& drawn = w->drawnScratch;
    DrawnThrough(*w, record, dc, &drawn);
    DeleteDC(dc);
    --w->openDCs;
    if (!drawn.empty()) {
        int f = w->frame * w->imageScale;
        std::vector<NativeRect>& dirty = w->dirtyScratch;
        dirty.clear();
        for (const RECT& r : drawn) {
            dirty.push_back({r.left + f, r.top + f, r.right - r.left, r.bottom - r.top});
        }
        PresentWindow(*w, dirty);
    }
    return true;
}

} // namespace

WindowImage::WindowImage(HWND window, int width, int height) {
    size_t count = static_cast<size_t>(width) * height;
    Backend* backend = CurrentBackend();
    lent_ = backend && count > 0 ? backend->LendImage(window, width, height) : nullptr;
    if (lent_) {
        pixels_ = lent_->pixels();
        std::fill(pixels_, pixels_ + count, 0u);
    } else if (count > 0) {
        own_.assign(count, 0);
        pixels_ = own_.data();
    }
}

// After a size change: a new image, the old client pixels kept at the top
// left (black where new), the frame drawn anew. After a change of scale
// nothing is kept: the program draws it all again at the new one.
void RebuildImage(Window& w) {
    int s = w.scale, f = w.frame * s;
    int width = w.outer.width * s, height = w.outer.height * s;
    WindowImage image(w.handle, width, height);
    bool sameScale = w.imageScale == s;
    int copyW = sameScale ? std::min(w.imageWidth, width) - 2 * f : 0;
    int copyH = sameScale ? std::min(w.imageHeight, height) - 2 * f : 0;
    for (int y = f; y < f + copyH; ++y) {
        const uint32_t* from = w.image.data() + static_cast<size_t>(y) * w.imageWidth + f;
        std::copy(from, from + copyW, image.data() + static_cast<size_t>(y) * width + f);
    }
    RetireImage(w);
    KeepKnownFill(w.clientFill, {0, 0, std::max(copyW, 0), std::max(copyH, 0)});
    w.image = std::move(image);
    w.imageWidth = width;
    w.imageHeight = height;
    w.imageScale = s;
    DrawFrame(w);
}

void PresentWindow(Window& w, std::span<const NativeRect> dirty) {
    if (!w.visible || w.image.empty()) {
        return;
    }
    TheBackend().Present(w.handle, w.image.data(), w.imageWidth, w.imageHeight, w.imageWidth,
                         dirty);
}

void PresentAll(Window& w) {
    NativeRect all = {0, 0, w.imageWidth, w.imageHeight};
    PresentWindow(w, {&all, 1});
}

void ReleaseWindowDCs(HWND window) {
    if (Window* w = LookupWindow(window)) {
        RetireImage(*w);
    }
    // The DCs stay valid as DCs until given back; they no longer present.
    for (auto& [dc, record] : gWindowDCs) {
        if (record.window == window) {
            record.window = nullptr;
        }
    }
}

void NotifyVisible(HWND window, bool visible) {
    Window* w = LookupWindow(window);
    if (!w || w->onScreen == visible) {
        return;
    }
    w->onScreen = visible;
    if (visible) {
        InvalidateRect(window, nullptr, FALSE);
    }
}

bool MakePaintMessage(MSG* msg) {
    for (HWND window : AllWindows()) {
        Window* w = LookupWindow(window);
        if (w->visible && w->onScreen && w->invalid) {
            *msg = {};
            msg->hwnd = window;
            msg->message = WM_PAINT;
            msg->time = MessageTime();
            return true;
        }
    }
    return false;
}

} // namespace layer

using namespace layer;

// GetDC(NULL), the screen's DC, serves only to make compatible memory DCs and
// bitmaps: it has no pixels of its own.
HDC WINAPI GetDC(HWND window) {
    if (!window) {
        HDC dc = CreateTargetDC(PixelTarget{});
        if (dc) {
            gWindowDCs[dc] = {nullptr, {0, 0, 0, 0}, false, 0, 0, nullptr};
        }
        return dc;
    }
    Window* w = LookupWindow(window);
    if (!w) {
        return nullptr;
    }
    return HandOut(*w, ClientTarget(*w, {0, 0, 0, 0}), {0, 0, 0, 0}, false);
}

int WINAPI ReleaseDC(HWND window, HDC dc) {
    return GiveBack(window, dc) ? 1 : 0;
}

HDC WINAPI BeginPaint(HWND window, LPPAINTSTRUCT paint) {
    Window* w = LookupWindow(window);
    if (!w || !paint) {
        return nullptr;
    }
    *paint = {};
    RECT client = {0, 0, ClientWidth(*w), ClientHeight(*w)};
    RECT update = w->invalid ? Intersect(w->update, client) : RECT{0, 0, 0, 0};
    paint->fErase = w->erase;
    w->invalid = false;
    w->erase = false;
    w->update = {0, 0, 0, 0};
    // Nothing to paint: a DC that draws nowhere (an empty clip means "all").
    PixelTarget target = ClientTarget(*w, update);
    if (IsEmpty(update)) {
        update = {0, 0, 0, 0};
        target.width = target.height = 0;
    }
    paint->rcPaint = update;
    paint->hdc = HandOut(*w, target, update, true);
    return paint->hdc;
}

BOOL WINAPI EndPaint(HWND window, const PAINTSTRUCT* paint) {
    return paint && GiveBack(window, paint->hdc);
}

BOOL WINAPI InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
    if (!window) {
        for (HWND each : AllWindows()) {
            InvalidateRect(each, nullptr, erase);
        }
        return TRUE;
    }
    Window* w = LookupWindow(window);
    if (!w) {
        return FALSE;
    }
    RECT client = {0, 0, ClientWidth(*w), ClientHeight(*w)};
    RECT area = rect ? Intersect(*rect, client) : client;
    if (IsEmpty(area)) {
        return TRUE;
    }
    w->update = w->invalid ? Union(w->update, area) : area;
    w->invalid = true;
    w->erase = w->erase || erase;
    return TRUE;
}

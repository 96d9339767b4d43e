// PatBlt and BitBlt. Each call clips its rectangle once, to the destination's
// clip (and for BitBlt to the source's surface too), then fills or copies
// whole rows. A negative width or height reaches left or up from (x, y), as
// GDI normalises its rectangles; BitBlt moves the source rectangle the same
// way, so nothing is mirrored.
//
// Both use what is known of the pixels (KnownFill) to leave alone what would
// not change: clearing a frame to its background rewrites only what was
// drawn since, and copying such a frame onto a copy of the last one moves
// only what was drawn in either. A frame that is mostly background costs
// what its drawing covers, not its size.
#include "gdi_private.h"

#include <algorithm>
#include <cstring>

namespace {

using layer::gdi::DrawState;
using layer::gdi::Surface;

// A half-open rectangle in 64 bits, so that x + width never overflows.
struct Box {
    int64_t left, top, right, bottom;
};

Box Normalized(int64_t x, int64_t y, int64_t width, int64_t height) {
    Box b = {x, y, x + width, y + height};
    if (width < 0) {
        std::swap(b.left, b.right);
    }
    if (height < 0) {
        std::swap(b.top, b.bottom);
    }
    return b;
}

Box BoxOf(const RECT& r) {
    return Box{r.left, r.top, r.right, r.bottom};
}

Box Intersect(const Box& a, const Box& b) {
    return Box{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
}

bool IsEmpty(const Box& b) {
    return b.right <= b.left || b.bottom <= b.top;
}

bool IsWhole(const Box& b, const Surface& s) {
    return b.left == 0 && b.top == 0 && b.right == s.width && b.bottom == s.height;
}

// The smallest box holding both; an empty one adds nothing.
Box Hull(const Box& a, const Box& b) {
    if (IsEmpty(a)) {
        return b;
    }
    if (IsEmpty(b)) {
        return a;
    }
    return Box{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
               std::max(a.bottom, b.bottom)};
}

// `b` lies within a surface, so it fits a RECT.
RECT RectOf(const Box& b) {
    if (IsEmpty(b)) {
        return RECT{0, 0, 0, 0};
    }
    return RECT{int32_t(b.left), int32_t(b.top), int32_t(b.right), int32_t(b.bottom)};
}

// `b` lies within the surface.
void FillBox(const Surface& s, const Box& b, uint32_t pixel) {
    auto x0 = static_cast<int>(b.left);
    auto x1 = static_cast<int>(b.right);
    if (x0 == 0 && x1 == s.width && s.stridePixels == s.width) {
        // Whole rows without gaps (a whole frame): one run, as memset would.
        layer::gdi::FillRun(s.pixels + b.top * s.stridePixels,
                            size_t(b.bottom - b.top) * size_t(s.width), pixel);
        return;
    }
    for (int64_t y = b.top; y < b.bottom; ++y) {
        layer::gdi::FillSpan(s.pixels + y * s.stridePixels, x0, x1, pixel);
    }
}

// Copies the rows of `d` (destination coordinates) from the source at
// (sx, sy). Works on overlapping rectangles of one surface too.
void CopyBox(const Surface& dest, const Box& d, const Surface& src, int64_t sx, int64_t sy) {
    size_t bytes = size_t(d.right - d.left) * sizeof(uint32_t);
    int64_t rows = d.bottom - d.top;
    bool upward = dest.pixels == src.pixels && d.top > sy; // rows overlap downwards
    for (int64_t i = 0; i < rows; ++i) {
        int64_t row = upward ? rows - 1 - i : i;
        uint32_t* to = dest.pixels + (d.top + row) * dest.stridePixels + d.left;
        const uint32_t* from = src.pixels + (sy + row) * src.stridePixels + sx;
        std::memmove(to, from, bytes);
    }
}

} // namespace

BOOL WINAPI PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
    DrawState state;
    if (!layer::gdi::ReadDrawState(dc, &state)) {
        return FALSE;
    }
    uint32_t pixel = 0;
    if (rop == PATCOPY) {
        if (!state.brushPaints) {
            return TRUE; // the null brush paints nothing
        }
        pixel = state.brushPixel;
    } else if (rop != BLACKNESS) {
        return FALSE;
    }
    Box b = Intersect(Normalized(x, y, width, height), BoxOf(state.surface.clip));
    layer::KnownFill* fill = state.surface.fill;
    bool whole = fill != nullptr && IsWhole(b, state.surface);
    if (whole && fill->pixel == pixel) {
        b = Intersect(b, BoxOf(fill->marked)); // the rest has that colour already
    }
    if (!IsEmpty(b)) {
        FillBox(state.surface, b, pixel);
        layer::gdi::NoteDrawn(dc, b.left, b.top, b.right, b.bottom);
    }
    if (whole) {
        *fill = layer::KnownFill{pixel, RECT{0, 0, 0, 0}};
    }
    return TRUE;
}

BOOL WINAPI BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY,
                   DWORD rop) {
    if (rop == PATCOPY || rop == BLACKNESS) {
        return PatBlt(dest, x, y, width, height, rop); // these ignore the source
    }
    DrawState to, from;
    if (rop != SRCCOPY || !layer::gdi::ReadDrawState(dest, &to) ||
        !layer::gdi::ReadDrawState(src, &from)) {
        return FALSE;
    }
    Box d = Normalized(x, y, width, height);
    // The source's corner moves with the destination's when an extent is negative.
    int64_t sx = int64_t{srcX} + (d.left - x);
    int64_t sy = int64_t{srcY} + (d.top - y);
    // The source surface in destination coordinates: d.left meets sx.
    const Surface& s = from.surface;
    Box source = {d.left - sx, d.top - sy, d.left - sx + s.width, d.top - sy + s.height};
    d = Intersect(Intersect(d, BoxOf(to.surface.clip)), source);
    if (IsEmpty(d)) {
        return TRUE;
    }
    layer::KnownFill* toFill = to.surface.fill;
    const layer::KnownFill* fromFill = s.fill;
    bool known = toFill != nullptr && fromFill != nullptr && toFill != fromFill;
    // The source's marked part in destination coordinates.
    Box sourceMarked = {0, 0, 0, 0};
    if (known) {
        const RECT& m = fromFill->marked;
        sourceMarked = Intersect(Box{m.left + source.left, m.top + source.top,
                                     m.right + source.left, m.bottom + source.top},
                                 d);
    }
    Box copy = d;
    if (known && toFill->pixel == fromFill->pixel) {
        // Outside both marked parts the two hold the same colour already.
        copy = Intersect(d, Hull(sourceMarked, BoxOf(toFill->marked)));
    }
    if (!IsEmpty(copy)) {
        CopyBox(to.surface, copy, s, copy.left - source.left, copy.top - source.top);
        layer::gdi::NoteDrawn(dest, copy.left, copy.top, copy.right, copy.bottom);
    }
    if (known && IsWhole(d, to.surface)) {
        *toFill = layer::KnownFill{fromFill->pixel, RectOf(sourceMarked)};
    }
    return TRUE;
}

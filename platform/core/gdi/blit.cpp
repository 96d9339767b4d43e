// PatBlt and BitBlt. Each call clips its rectangle once, to the destination's
// clip (and for BitBlt to the source's surface too), then fills or copies
// whole rows. A negative width or height reaches left or up from (x, y), as
// GDI normalises its rectangles; BitBlt moves the source rectangle the same
// way, so nothing is mirrored.
//
// Coordinates come in the program's pixels and are multiplied by the
// surface's scale (gdi.h) at entry: a rectangle of a surface of
// scale S covers S times the device pixels each way. Between surfaces of
// different scales BitBlt resamples (CopyAcrossScales).
//
// Both use what is known of the pixels (KnownFill) to leave alone what would
// not change: clearing a frame to its background rewrites only what was
// drawn since, and copying such a frame onto a copy of the last one moves
// only what was drawn in either. A frame that is mostly background costs
// what its drawing covers, not its size.
#include "internal.h"

#include <algorithm>
#include <cstring>

namespace {

using layer::Intersect;
using layer::IsEmpty;
using layer::Union;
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

bool IsWhole(const Box& b, const Surface& s) {
    return b.left == 0 && b.top == 0 && b.right == s.width && b.bottom == s.height;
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
        // Whole rows without gaps (a whole frame): one run.
        layer::gdi::FillPixels(s.pixels + b.top * s.stridePixels,
                               size_t(b.bottom - b.top) * size_t(s.width), pixel);
        return;
    }
    for (int64_t y = b.top; y < b.bottom; ++y) {
        layer::gdi::FillPixels(s.pixels + y * s.stridePixels + x0, size_t(x1 - x0), pixel);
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

// Copies row `y` (destination coordinates) where the source, whose origin
// lies at (dx, dy), marks it, and fills with `pixel` where only the
// destination marks it: outside its marks the source is `pixel` too, so
// there a fill writes what a copy would, without reading. Columns within
// [x0, x1). The columns written go to `damage` (which may mark the row
// `toSpans` was read from) and are added to `written`.
void CopyMarkedRow(const Surface& dest, layer::RowSpans toSpans, const Surface& src,
                   const layer::RowSpans& fromSpans, int64_t dx, int64_t dy, int64_t y, int64_t x0,
                   int64_t x1, uint32_t pixel, const layer::gdi::Damage& damage, Box* written) {
    uint32_t* to = dest.pixels + y * dest.stridePixels;
    const uint32_t* from = src.pixels + (y - dy) * src.stridePixels - dx;
    auto note = [&](int64_t left, int64_t right) {
        damage.Span(int(y), int(left), int(right));
        *written = Union(*written, Box{left, y, right, y + 1});
    };
    // The source's spans, clipped to [x0, x1), in destination columns.
    int64_t copied[layer::RowSpans::kMost][2];
    int n = 0;
    for (int k = 0; k < fromSpans.count; ++k) {
        int64_t left = std::max(fromSpans.spans[k].left + dx, x0);
        int64_t right = std::min(fromSpans.spans[k].right + dx, x1);
        if (left < right) {
            std::memcpy(to + left, from + left, size_t(right - left) * sizeof(uint32_t));
            note(left, right);
            copied[n][0] = left;
            copied[n][1] = right;
            ++n;
        }
    }
    // The destination's spans, less what was copied (both left to right).
    int c = 0;
    for (int k = 0; k < toSpans.count; ++k) {
        int64_t left = std::max<int64_t>(toSpans.spans[k].left, x0);
        int64_t right = std::min<int64_t>(toSpans.spans[k].right, x1);
        while (left < right) {
            while (c < n && copied[c][1] <= left) {
                ++c;
            }
            int64_t stop = c < n ? std::min(right, copied[c][0]) : right;
            if (left < stop) {
                layer::gdi::FillPixels(to + left, size_t(stop - left), pixel);
                note(left, stop);
            }
            left = c < n ? std::max(stop, copied[c][1]) : right;
        }
    }
}

int64_t FloorDiv(int64_t n, int64_t d) {
    int64_t q = n / d;
    return n % d < 0 ? q - 1 : q;
}

// BitBlt between surfaces of different scales, as when a window moved to a
// screen of another scale before its program made its bitmaps anew: each
// device pixel of the destination takes the source's device pixel under
// its top-left corner. Rare and short-lived, so plain and per pixel.
void CopyAcrossScales(const DrawState& state, const Surface& from, Box logical, int64_t srcX,
                      int64_t srcY) {
    const Surface& to = state.surface;
    const int64_t st = to.scale, ss = from.scale;
    Box d =
        Intersect(Box{logical.left * st, logical.top * st, logical.right * st, logical.bottom * st},
                  BoxOf(to.clip));
    if (IsEmpty(d)) {
        return;
    }
    for (int64_t y = d.top; y < d.bottom; ++y) {
        int64_t fromY = srcY * ss + FloorDiv((y - logical.top * st) * ss, st);
        if (fromY < 0 || fromY >= from.height) {
            continue;
        }
        uint32_t* row = to.pixels + y * to.stridePixels;
        const uint32_t* fromRow = from.pixels + fromY * from.stridePixels;
        for (int64_t x = d.left; x < d.right; ++x) {
            int64_t fromX = srcX * ss + FloorDiv((x - logical.left * st) * ss, st);
            if (fromX >= 0 && fromX < from.width) {
                row[x] = fromRow[fromX];
            }
        }
    }
    state.damage.Box(RectOf(d));
}

// BitBlt of `d` (device pixels, clipped) onto `to`'s surface from `s`, of
// the same scale, whose origin lies at (source.left, source.top) of the
// destination, nothing kept: what the two KnownFills say leaves alone what
// would not change.
void CopyKnowing(const DrawState& to, const Surface& s, const Box& d, const Box& source) {
    layer::KnownFill* toFill = to.surface.fill;
    const layer::KnownFill* fromFill = s.fill;
    bool known = toFill != nullptr && fromFill != nullptr && toFill != fromFill;
    bool whole = known && IsWhole(d, to.surface);
    // A whole copy makes the destination's KnownFill anew (below).
    layer::gdi::Damage damage = whole ? to.damage.WithoutFill() : to.damage;
    if (known && toFill->pixel == fromFill->pixel) {
        // Outside the marked spans of either the two hold the same colour
        // already: row by row, what either marks (CopyMarkedRow).
        Box written = {0, 0, 0, 0};
        for (int64_t row = d.top; row < d.bottom; ++row) {
            CopyMarkedRow(to.surface, layer::MarkedColumns(*toFill, row), s,
                          layer::MarkedColumns(*fromFill, row - source.top), source.left,
                          source.top, row, d.left, d.right, fromFill->pixel, damage, &written);
        }
        damage.Spanned(RectOf(written));
    } else {
        CopyBox(to.surface, d, s, d.left - source.left, d.top - source.top);
        damage.Box(RectOf(d));
    }
    if (whole) {
        layer::CopyKnownFill(*toFill, *fromFill, source.left, source.top, RectOf(d));
    }
}

} // namespace

namespace layer::gdi {

void FillWhole(const DrawState& state, uint32_t pixel) {
    const Surface& s = state.surface;
    KnownFill* fill = s.fill;
    // The fill is made anew below: noted without it.
    Damage damage = state.damage.WithoutFill();
    if (fill->pixel == pixel) {
        // Only the marked spans may hold another colour.
        bool note = damage.KeepsRows();
        for (int64_t row = fill->marked.top; row < fill->marked.bottom; ++row) {
            const RowSpans& spans = MarkedColumns(*fill, row);
            for (int k = 0; k < spans.count; ++k) {
                const Span& span = spans.spans[k];
                FillPixels(s.pixels + row * s.stridePixels + span.left,
                           size_t(span.right - span.left), pixel);
            }
            for (int k = 0; note && k < spans.count; ++k) {
                damage.Span(int(row), spans.spans[k].left, spans.spans[k].right);
            }
        }
        damage.Spanned(fill->marked);
    } else {
        Box whole = {0, 0, s.width, s.height};
        FillBox(s, whole, pixel);
        damage.Box(RectOf(whole));
    }
    ResetKnownFill(*fill, pixel);
}

} // namespace layer::gdi

BOOL WINAPI PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
    DrawState state;
    if (!layer::gdi::ReadDrawState(dc, &state, true)) {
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
    const Surface& s = state.surface;
    const int64_t scale = s.scale;
    Box b =
        Intersect(Normalized(scale * x, scale * y, scale * width, scale * height), BoxOf(s.clip));
    bool whole = s.fill != nullptr && IsWhole(b, s);
    if (layer::gdi::Deferred* kept = state.deferred) {
        if (whole) {
            // A new frame: whatever the bitmap held or was to hold is gone.
            kept->active = true;
            kept->base = pixel;
            kept->polygons.clear();
            kept->points.clear();
            state.damage.WithoutFill().Box(RectOf(b));
            return TRUE;
        }
        layer::gdi::FlushDeferred(*kept, s);
    }
    if (whole) {
        layer::gdi::FillWhole(state, pixel);
    } else if (!IsEmpty(b)) {
        FillBox(s, b, pixel);
        state.damage.Box(RectOf(b));
    }
    return TRUE;
}

BOOL WINAPI BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY,
                   DWORD rop) {
    if (rop == PATCOPY || rop == BLACKNESS) {
        return PatBlt(dest, x, y, width, height, rop); // these ignore the source
    }
    DrawState to, from;
    // The destination first: when it is the source's own bitmap, reading it
    // does what was kept, and the source has nothing kept left.
    if (rop != SRCCOPY || !layer::gdi::ReadDrawState(dest, &to) ||
        !layer::gdi::ReadDrawState(src, &from, true)) {
        return FALSE;
    }
    layer::gdi::Deferred* kept =
        from.deferred != nullptr && from.deferred->active ? from.deferred : nullptr;
    if (to.surface.scale != from.surface.scale) {
        if (kept != nullptr) {
            layer::gdi::FlushDeferred(*kept, from.surface);
        }
        Box logical = Normalized(x, y, width, height);
        CopyAcrossScales(to, from.surface, logical, srcX + (logical.left - x),
                         srcY + (logical.top - y));
        return TRUE;
    }
    // From here on in device pixels.
    const int64_t scale = to.surface.scale;
    Box d = Normalized(scale * x, scale * y, scale * width, scale * height);
    // The source's corner moves with the destination's when an extent is negative.
    int64_t sx = scale * srcX + (d.left - scale * x);
    int64_t sy = scale * srcY + (d.top - scale * y);
    // The source surface in destination coordinates: d.left meets sx.
    const Surface& s = from.surface;
    Box source = {d.left - sx, d.top - sy, d.left - sx + s.width, d.top - sy + s.height};
    d = Intersect(Intersect(d, BoxOf(to.surface.clip)), source);
    if (IsEmpty(d)) {
        return TRUE;
    }
    if (kept != nullptr) {
        // The whole of a kept frame onto the whole of a surface its size
        // (PaintFrame's copy): drawn there instead of copied.
        bool ontoAll = to.surface.fill != nullptr && IsWhole(d, to.surface) && source.left == 0 &&
                       source.top == 0 && s.width == to.surface.width &&
                       s.height == to.surface.height;
        if (ontoAll) {
            layer::gdi::CopyDeferred(to, *kept);
            return TRUE;
        }
        layer::gdi::FlushDeferred(*kept, s);
    }
    CopyKnowing(to, s, d, source);
    return TRUE;
}

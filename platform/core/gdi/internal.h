// gdi/: the graphics half of the core, GDI in the platform's own terms:
// device contexts, bitmaps, brushes and pens, and the drawing calls the
// program makes. This header is what the folder's files share among
// themselves; what the rest of the core needs of GDI is in gdi.h.
//
//   objects.cpp  the handle table: stock objects, brushes, pens, bitmaps,
//                DCs, selection, deletion and the live-object count.
//                Start reading there.
//   blit.cpp     PatBlt and BitBlt on half-open, clipped rectangles.
//   polygon.cpp  Polygon: edges to spans under GDI's fill rules.
//   deferred.cpp drawing into a bitmap kept as a list until the pixels are
//                needed, and drawn then straight where they are needed.
//   known_fill.h what is known of a surface's pixels without reading them,
//                and the row marks a DC keeps of what it drew (inline).
//   gdi.h        what the rest of the core sees of all this.
//
// It needs nothing of the rest of the core.
//
// Pixels are 0x00RRGGBB (a COLORREF is 0x00BBGGRR and is converted once, when
// a brush or pen is made). Every rectangle is half-open: left and top inside,
// right and bottom outside. Everything runs on the program's one thread.
#pragma once

#include "gdi.h"
#include "rect.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace layer::gdi {

// Where a DC draws: the selected bitmap of a memory DC, or the caller's
// memory of a target DC. Here `clip` is always resolved: it lies within the
// surface and is never empty for a surface with pixels.
using Surface = PixelTarget;

// A polygon kept for later (Deferred), with what it is drawn with.
struct DeferredPolygon {
    uint32_t firstPoint = 0; // into Deferred::points
    int count = 0;
    bool brushPaints = false;
    uint32_t brushPixel = 0;
    bool penPaints = false;
    uint32_t penPixel = 0;
    int fillMode = ALTERNATE;
};

// Drawing into a bitmap that nothing has read yet, kept instead of done.
// A frame is cleared with a PatBlt of the whole bitmap, drawn with polygons,
// and read once, by the copy onto the window: kept, the frame is drawn once,
// straight into the window's image, instead of into the bitmap and then
// copied; and a frame that nothing reads (a hidden window's) costs no pixel.
//
// While `active`, the bitmap's pixels (and their KnownFill) are those of an
// earlier moment, and what it holds is: `base` everywhere, then `polygons`
// in order. Anything else that reads or writes the bitmap draws the list
// into it first (FlushDeferred), so no caller can tell.
struct Deferred {
    bool active = false;
    uint32_t base = 0;
    std::vector<DeferredPolygon> polygons;
    std::vector<POINT> points; // the program's points, as Polygon was given them
};

// Where a drawing call notes what it may have changed, for every record its
// DC keeps of that: the DC's drawn bounds (DrawnBounds), a target DC's drawn
// rows (DrawnMarks) and the marks of the surface's KnownFill (known_fill.h).
// A call notes through this and nothing else, so no record misses a change;
// ReadDrawState makes one for the call. Rectangles and spans come clipped, in the surface's
// device pixels.
class Damage {
  public:
    Damage() = default;
    // The records (none where null), their rows made ready down to `rows`,
    // the surface's height: from then on nothing moves them, as every mark
    // lies within the surface.
    Damage(RECT* bounds, RowMarks* drawnRows, KnownFill* fill, int rows)
        : bounds_(bounds), drawnRows_(drawnRows), fill_(fill),
          drawnRow_(drawnRows != nullptr ? StartRowMarks(*drawnRows, rows) : nullptr),
          fillRow_(fill != nullptr ? StartRowMarks(*fill, rows) : nullptr) {}

    // The same records less the surface's KnownFill: for a call that makes
    // the KnownFill anew itself (a fill or copy of the whole surface), or
    // whose drawing is kept and has not reached the pixels (Deferred).
    Damage WithoutFill() const {
        Damage d = *this;
        d.fill_ = nullptr;
        d.fillRow_ = nullptr;
        return d;
    }
    // The surface's KnownFill alone: for drawing whose marks the caller
    // notes in the other records afterwards, all at once (CopyDeferred).
    Damage OnlyFill() const {
        Damage d = *this;
        d.bounds_ = nullptr;
        d.drawnRows_ = nullptr;
        d.drawnRow_ = nullptr;
        return d;
    }

    // `r` may have changed.
    void Box(const RECT& r) const {
        if (IsEmpty(r)) {
            return;
        }
        Spanned(r);
        if (drawnRows_ != nullptr) {
            MarkBox(*drawnRows_, r);
        }
        if (fill_ != nullptr) {
            MarkBox(*fill_, r);
        }
    }
    // Columns [x0, x1) of row y may have changed, x0 < x1. A call that
    // notes spans then gives their bounding box (or a box holding it) to
    // Spanned, once.
    void Span(int y, int x0, int x1) const {
        // Out of the way of the polygon's row loop, where it is rare: a
        // polygon fills a bitmap, not a window's DC.
        if (drawnRow_ != nullptr) [[unlikely]] {
            MarkColumns(drawnRow_[y], x0, x1);
        }
        if (fillRow_ != nullptr) {
            MarkColumns(fillRow_[y], x0, x1);
        }
    }
    void Spanned(const RECT& r) const {
        if (IsEmpty(r)) {
            return;
        }
        if (bounds_ != nullptr) {
            *bounds_ = Union(*bounds_, r);
        }
        if (drawnRows_ != nullptr) {
            AddToMarked(*drawnRows_, r);
        }
        if (fill_ != nullptr) {
            AddToMarked(*fill_, r);
        }
    }
    // Whether Span marks anything: a caller may skip working out its spans.
    bool KeepsRows() const { return drawnRow_ != nullptr || fillRow_ != nullptr; }

  private:
    RECT* bounds_ = nullptr;
    RowMarks* drawnRows_ = nullptr;
    KnownFill* fill_ = nullptr;
    RowSpans* drawnRow_ = nullptr; // drawnRows_->rows, ready
    RowSpans* fillRow_ = nullptr;  // fill_->rows, ready
};

// Everything a drawing call needs of a DC, read in one look-up.
struct DrawState {
    Surface surface;
    Damage damage;
    bool brushPaints = false; // false for the null brush
    uint32_t brushPixel = 0;
    bool penPaints = false; // false for the null pen
    uint32_t penPixel = 0;
    int fillMode = ALTERNATE; // ALTERNATE or WINDING
    // The drawing kept for the bitmap the DC draws into, for a caller that
    // asked to see it (ReadDrawState); null for a target DC and otherwise.
    Deferred* deferred = nullptr;
};

// The state of `dc`; false when `dc` is no live DC. The bitmap of a memory
// DC has its kept drawing done first (FlushDeferred), unless the caller
// takes care of it itself (`keepDeferred`: then `out->deferred` is the
// bitmap's record, active or not). Valid until the next GDI object is made.
bool ReadDrawState(HDC dc, DrawState* out, bool keepDeferred = false);

// deferred.cpp. The kept drawing of `surface`'s bitmap done into it, and
// nothing kept any more.
void FlushDeferred(Deferred& kept, const Surface& surface);
// A polygon for the list, drawn as `state` says (its brush, pen and fill
// mode); false when it cannot be kept (the caller flushes and draws it).
bool KeepPolygon(Deferred& kept, const DrawState& state, const POINT* points, int count);
// BitBlt of the whole of a bitmap with kept drawing onto the whole of
// `to`'s surface, of the same size and scale, which keeps a KnownFill: the
// list drawn there directly, noted as a copy notes what it changed.
void CopyDeferred(const DrawState& to, const Deferred& kept);

// blit.cpp. PatBlt of the whole surface with `pixel`, which must keep a
// KnownFill.
void FillWhole(const DrawState& state, uint32_t pixel);
// polygon.cpp. The polygon filled and outlined as `state` says, and noted.
// False when it could not be (no memory).
bool DrawPolygon(const DrawState& state, const POINT* points, int count);
// Polygons of up to this many points fill without allocating.
inline constexpr int kSmallPolygon = 16;

// The one span filler: `count` pixels from `first` on. Every fill of GDI
// comes here: a polygon's rows, a PatBlt's rows, a whole frame at once.
//
// Up to 32 pixels, inline. A triangle's rows are mostly short and change
// length by a pixel or two from row to row, so a store loop, whose exit
// comes at a different count every row, would mispredict on nearly every
// row: a fixed set of 16-byte stores per size class instead, the last
// stores overlapping the first, so that neighbouring rows take the same
// branch. Longer runs go to the C library: black, which every frame is
// cleared with, is all zero bytes, for memset; other colours to wmemset,
// which on Linux fills 32-bit units (wchar_t) with the same vector code.
// On the star's faces (bench/gdi_bench's StarFaces, 400 x 400 to 3840 x
// 2160) the size classes measured 1.3 to 1.45 times faster than a store
// loop four pixels a step, and std::fill_n (as GCC 12 builds it at -O3) 2
// to 2.5 times slower; for whole frames up to 1920 x 1080 memset and
// wmemset were 1.5 to 4 times faster than std::fill_n.
inline void FillPixels(uint32_t* first, size_t count, uint32_t pixel) {
    static_assert(sizeof(wchar_t) == sizeof(uint32_t), "wmemset fills 32-bit pixels");
    if (count > 32) {
        if (pixel == 0) {
            std::memset(first, 0, count * sizeof(uint32_t));
        } else {
            std::wmemset(reinterpret_cast<wchar_t*>(first), static_cast<wchar_t>(pixel), count);
        }
        return;
    }
#if defined(__SSE2__)
    uint32_t* end = first + count;
    __m128i four = _mm_set1_epi32(static_cast<int>(pixel));
    auto store = [four](uint32_t* at) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), four); };
    if (count >= 16) {
        store(first);
        store(first + 4);
        store(first + 8);
        store(first + 12);
        store(end - 16);
        store(end - 12);
        store(end - 8);
        store(end - 4);
    } else if (count >= 8) {
        store(first);
        store(first + 4);
        store(end - 8);
        store(end - 4);
    } else if (count >= 4) {
        store(first);
        store(end - 4);
    } else if (count > 0) {
        first[0] = pixel; // 1 to 3 pixels: first, last and middle, some the same
        end[-1] = pixel;
        first[count >> 1] = pixel;
    }
#else
    std::fill_n(first, count, pixel);
#endif
}

} // namespace layer::gdi

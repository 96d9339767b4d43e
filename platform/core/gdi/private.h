// gdi/: the graphics half of the core, GDI in the platform's own terms:
// device contexts, bitmaps, brushes and pens, and the drawing calls the
// program makes. This header is what the folder's files share among
// themselves; what the rest of the core needs of GDI is in gdi_internal.h.
//
//   objects.cpp  the handle table: stock objects, brushes, pens, bitmaps,
//                DCs, selection, deletion and the live-object count.
//                Start reading there.
//   blit.cpp     PatBlt and BitBlt on half-open, clipped rectangles.
//   polygon.cpp  Polygon: edges to spans under GDI's fill rules.
//
// It needs nothing of the rest of the core.
//
// Pixels are 0x00RRGGBB (a COLORREF is 0x00BBGGRR and is converted once, when
// a brush or pen is made). Every rectangle is half-open: left and top inside,
// right and bottom outside. Everything runs on the program's one thread.
#pragma once

#include "gdi_internal.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <cwchar>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace layer::gdi {

// Where a DC draws: the selected bitmap of a memory DC, or the caller's
// memory of a target DC. Here `clip` is always resolved: it lies within the
// surface and is never empty for a surface with pixels.
using Surface = PixelTarget;

// Everything a drawing call needs of a DC, read in one look-up.
struct DrawState {
    Surface surface;
    bool brushPaints = false; // false for the null brush
    uint32_t brushPixel = 0;
    bool penPaints = false; // false for the null pen
    uint32_t penPixel = 0;
    int fillMode = ALTERNATE; // ALTERNATE or WINDING
};

// The state of `dc`; false when `dc` is no live DC.
bool ReadDrawState(HDC dc, DrawState* out);

// Adds a rectangle that a drawing call may have changed, already clipped to
// the DC's clip, to the DC's drawn bounds (see DrawnBounds) and to the marked
// part of its surface's KnownFill.
void NoteDrawn(HDC dc, int64_t left, int64_t top, int64_t right, int64_t bottom);
// Adds `r`, already clipped, to the DC's drawn bounds alone: for a caller
// that marks its surface's KnownFill itself, more finely than a rectangle.
void NoteDrawnBounds(HDC dc, const RECT& r);

// Fills `count` pixels from `first` on. Black, which every frame is cleared
// with, is all zero bytes: memset, whose large runs the C library does best.
// Other colours go to wmemset, which on Linux fills 32-bit units (wchar_t)
// with the same library's vector code.
inline void FillRun(uint32_t* first, size_t count, uint32_t pixel) {
    static_assert(sizeof(wchar_t) == sizeof(uint32_t), "wmemset fills 32-bit pixels");
    if (pixel == 0) {
        std::memset(first, 0, count * sizeof(uint32_t));
    } else {
        std::wmemset(reinterpret_cast<wchar_t*>(first), static_cast<wchar_t>(pixel), count);
    }
}

// Fills the half-open columns [x0, x1) of one row; x0 <= x1. Runs of a few
// dozen pixels, the common case in polygons, are cheaper inline than a
// library call: four pixels a store, the last store overlapping the one
// before it.
inline void FillSpan(uint32_t* row, int x0, int x1, uint32_t pixel) {
    uint32_t* p = row + x0;
    int n = x1 - x0;
    if (n >= 32) {
        FillRun(p, size_t(n), pixel);
        return;
    }
#if defined(__SSE2__)
    if (n >= 4) {
        __m128i four = _mm_set1_epi32(static_cast<int>(pixel));
        uint32_t* last = p + n - 4;
        for (; p < last; p += 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), four);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(last), four);
        return;
    }
#endif
    for (uint32_t* end = p + n; p != end; ++p) {
        *p = pixel;
    }
}

} // namespace layer::gdi

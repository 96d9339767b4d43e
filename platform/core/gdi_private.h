// What the GDI files of the core share among themselves.
//
//   gdi_objects.cpp  the handle table: stock objects, brushes, pens, bitmaps,
//                    DCs, selection, deletion and the live-object count.
//                    Start reading there.
//   gdi_blit.cpp     PatBlt and BitBlt on half-open, clipped rectangles.
//   gdi_polygon.cpp  Polygon: edges to spans under GDI's fill rules.
//
// Pixels are 0x00RRGGBB (a COLORREF is 0x00BBGGRR and is converted once, when
// a brush or pen is made). Every rectangle is half-open: left and top inside,
// right and bottom outside. Everything runs on the program's one thread.
#pragma once

#include "gdi_internal.h"

#include <windows.h>

#include <cstdint>

namespace layer::gdi {

// Where a DC draws: the selected bitmap of a memory DC, or the caller's
// memory of a target DC. `clip` lies within the surface and is never larger.
struct Surface {
    uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stridePixels = 0;
    RECT clip = {0, 0, 0, 0};
};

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

// Fills the half-open columns [x0, x1) of one row with `pixel`; x0 <= x1.
inline void FillSpan(uint32_t* row, int x0, int x1, uint32_t pixel) {
    for (uint32_t *p = row + x0, *end = row + x1; p != end; ++p) {
        *p = pixel;
    }
}

} // namespace layer::gdi

// What the rest of the core needs of GDI: DCs that draw into a window's
// pixels, a bitmap's pixels, and the live-object count.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace layer {

// What is known of a surface's pixels without reading them: every pixel
// outside the marked columns of its row is `pixel`. Drawing marks what it
// covers (MarkKnownFill); a fill or copy of the whole surface starts anew
// (ResetKnownFill). PatBlt and BitBlt use it to skip what would not change.
// Surface coordinates, half-open.
struct KnownFill {
    struct Span {
        int left = 0, right = 0; // empty when right <= left
    };
    uint32_t pixel = 0;
    RECT marked = {0, 0, 0, 0}; // holds every row's span; empty: none
    std::vector<Span> rows;     // by row; rows past its end have no span
};

// Marks `box` (within the surface) as perhaps no longer `pixel`.
void MarkKnownFill(KnownFill& fill, const RECT& box);
// Every pixel is `pixel`.
void ResetKnownFill(KnownFill& fill, uint32_t pixel);

// Memory the caller owns, 0x00RRGGBB pixels, rows top to bottom.
struct PixelTarget {
    uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stridePixels = 0;
    // Drawing is clipped to this half-open rectangle within the target
    // (a paint's update region); the whole target when empty.
    RECT clip = {0, 0, 0, 0};
    // The caller's record of the target's pixels, kept up to date by every
    // drawing call through the DC; none when null.
    KnownFill* fill = nullptr;
};

// A DC drawing straight into `target` (window DCs of GetDC and BeginPaint).
// Freed by DeleteDC; counted as a live object like any DC.
HDC CreateTargetDC(const PixelTarget& target);

// The bounding rectangle (target coordinates, half-open) of everything
// drawn through `dc` since it was made: empty (all zero) when nothing was.
// A window DC given back presents only this part.
RECT DrawnBounds(HDC dc);

// A target DC stops keeping its target's KnownFill (the target's memory went
// to another use while the DC was out).
void ForgetKnownFill(HDC dc);

// The pixels of a live bitmap; false when `bitmap` is no live bitmap. The
// caller may write them: nothing is assumed known of them afterwards.
bool BitmapTarget(HBITMAP bitmap, PixelTarget* out);

// Objects of other parts of the core (menus) count as live objects too.
void AddLiveObject();
void RemoveLiveObject();

} // namespace layer

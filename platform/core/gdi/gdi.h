// What the rest of the core needs of GDI: DCs that draw into a window's
// pixels (and keep its KnownFill, known_fill.h), a bitmap's pixels, and the
// live-object count.
#pragma once

#include "known_fill.h"

#include <windows.h>

#include <cstdint>
#include <vector>

namespace layer {

// The largest scale a surface may have: device pixels per logical pixel.
inline constexpr int kMaxScale = 8;

// Memory the caller owns, 0x00RRGGBB pixels, rows top to bottom.
//
// Scale: the program draws in its own (logical) pixels, and a surface of
// scale S holds S x S device pixels for each of them, as Windows' GDI
// scaling does for a program that knows nothing of the screen's DPI. The
// drawing calls multiply their coordinates by S at entry and draw the rest
// at device resolution (a polygon's edges as sharp as the screen allows).
// Everything below is in device pixels: the size, the stride, the clip.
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
    // Called before each drawing call through the DC writes (or reads) the
    // target: the display may still be reading memory it was shown from
    // (LentImage::Finish). None when null.
    void (*beforeDrawing)(void* context) = nullptr;
    void* context = nullptr;
    int scale = 1; // 1 to kMaxScale
};

// A DC drawing straight into `target` (window DCs of GetDC and BeginPaint).
// Freed by DeleteDC; counted as a live object like any DC.
HDC CreateTargetDC(const PixelTarget& target);

// The bounding rectangle (target coordinates, half-open) of everything
// drawn through `dc` since it was made: empty (all zero) when nothing was.
// A window DC given back presents only this part.
RECT DrawnBounds(HDC dc);
// The same, row by row, for a DC of CreateTargetDC (null for any other):
// the columns of each row that its drawing may have changed. A window DC
// given back presents these (CoverMarks, known_fill.h).
const RowMarks* DrawnMarks(HDC dc);

// A target DC stops keeping its target's KnownFill (the target's memory went
// to another use while the DC was out).
void ForgetKnownFill(HDC dc);

// The pixels of a live bitmap, in device pixels (its scale in `scale`);
// false when `bitmap` is no live bitmap. The caller may write them: nothing
// is assumed known of them afterwards.
bool BitmapTarget(HBITMAP bitmap, PixelTarget* out);

// Objects of other parts of the core (menus) count as live objects too.
void AddLiveObject();
void RemoveLiveObject();

// Tasks: as on Windows, the GDI objects a task made and still holds go
// when it ends. Every object made from now on belongs to `task` (a run's
// instance; nullptr: none, as for a test of the layer making its own).
void SetObjectTask(HINSTANCE task);
HINSTANCE ObjectTask(); // the task of SetObjectTask; its menus are its too
// The end of `task`: its memory DCs are deleted, then its brushes, pens and
// bitmaps, as DeleteObject deletes them (one still selected into a DC of
// another task goes when that DC lets go of it). Window DCs are left to
// their windows' records (user/paint.cpp), which take them back.
void FreeTaskObjects(HINSTANCE task);
// From now on `object` belongs to the system and no task's end frees it:
// the clipboard's bitmap.
void GiveObjectToSystem(HGDIOBJ object);

} // namespace layer

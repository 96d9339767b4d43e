// KnownFill: what is known of a surface's pixels without reading them.
// PatBlt and BitBlt use it to leave alone what would not change: clearing a
// frame to its background rewrites only what was drawn since, and copying
// such a frame onto a copy of the last one moves only what was drawn in
// either. A frame that is mostly background costs what its drawing covers,
// not its size.
//
// Invariants, in the surface's coordinates (columns and rows half-open):
//  1. Every pixel outside its row's marked columns is `pixel`. Row y's
//     marked columns are rows[y] (none when right <= left); a row at or past
//     the end of `rows` has none.
//  2. `marked` holds the marked columns of every row, and is empty only
//     when no row has any. Rows outside it have none.
// A mark says "perhaps no longer `pixel`": marks may be wider than what
// changed, and only the unmarked pixels are promised. Marks only grow,
// until a fill or a copy of the whole surface makes everything known again.
//
// Who keeps it true:
//  - every drawing call through a DC marks what it may have changed
//    (NoteDrawn in gdi/objects.cpp; Polygon marks row by row as it fills,
//    and its bounding box last, gdi/polygon.cpp);
//  - PatBlt of the whole surface starts it anew with its colour, BitBlt of
//    a whole surface onto another as the source's (CopyKnownFill,
//    gdi/blit.cpp);
//  - each bitmap keeps one, black when made; BitmapTarget, which hands the
//    pixels out to be written anyhow, marks the bitmap whole;
//  - each window keeps one for its client area; after a resize the pixels
//    it kept stay as known and the new ones are black (KeepKnownFill,
//    user/paint.cpp); a window DC whose image went away stops keeping it
//    (ForgetKnownFill).
// Everything here is inline: the row functions run once per filled row.
#pragma once

#include "rect.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace layer {

struct KnownFill {
    struct Span {
        int left = 0, right = 0; // columns; empty when right <= left
    };
    uint32_t pixel = 0;
    RECT marked = {0, 0, 0, 0};
    std::vector<Span> rows;
};

// The marked columns of row y; empty for a row that has none.
inline KnownFill::Span MarkedColumns(const KnownFill& fill, int64_t y) {
    if (y < fill.marked.top || y >= fill.marked.bottom || y >= int64_t(fill.rows.size())) {
        return {};
    }
    return fill.rows[size_t(y)];
}

// Columns [x0, x1) of the row `span` are marked too, x0 < x1.
inline void MarkColumns(KnownFill::Span& span, int x0, int x1) {
    bool none = span.right <= span.left;
    span.left = none ? x0 : std::min(span.left, x0);
    span.right = none ? x1 : std::max(span.right, x1);
}

// For a caller that marks row by row as it writes them: rows [0, rowsEnd)
// made ready for MarkColumns. Until the caller adds the bounding box of
// what it marked (AddToMarked), invariant 2 waits for it.
inline KnownFill::Span* StartRowMarks(KnownFill& fill, int rowsEnd) {
    if (fill.rows.size() < size_t(rowsEnd)) {
        fill.rows.resize(size_t(rowsEnd));
    }
    return fill.rows.data();
}

inline void AddToMarked(KnownFill& fill, const RECT& bounds) {
    fill.marked = Union(fill.marked, bounds);
}

// `box` (within the surface) may no longer be `pixel`.
inline void MarkKnownFill(KnownFill& fill, const RECT& box) {
    if (IsEmpty(box)) {
        return;
    }
    KnownFill::Span* rows = StartRowMarks(fill, box.bottom);
    for (int y = box.top; y < box.bottom; ++y) {
        MarkColumns(rows[y], box.left, box.right);
    }
    AddToMarked(fill, box);
}

// Every pixel is `pixel`.
inline void ResetKnownFill(KnownFill& fill, uint32_t pixel) {
    int end = std::min(int(fill.rows.size()), int(fill.marked.bottom));
    for (int y = std::max(0, int(fill.marked.top)); y < end; ++y) {
        fill.rows[size_t(y)] = {};
    }
    fill.marked = {0, 0, 0, 0};
    fill.pixel = pixel;
}

// After a copy of `from`'s surface onto the whole of `to`'s: `to` is known
// as `from` was, its marks moved by (dx, dy), where `from`'s origin lies in
// `to`, and cut to `within`, the part of `to` the copy covered.
inline void CopyKnownFill(KnownFill& to, const KnownFill& from, int64_t dx, int64_t dy,
                          const RECT& within) {
    ResetKnownFill(to, from.pixel);
    int64_t top = std::max<int64_t>(from.marked.top + dy, within.top);
    int64_t bottom = std::min<int64_t>(from.marked.bottom + dy, within.bottom);
    for (int64_t y = top; y < bottom; ++y) {
        KnownFill::Span span = MarkedColumns(from, y - dy);
        int64_t left = std::max<int64_t>(span.left + dx, within.left);
        int64_t right = std::min<int64_t>(span.right + dx, within.right);
        if (span.left < span.right && left < right) {
            MarkKnownFill(to, RECT{LONG(left), LONG(y), LONG(right), LONG(y + 1)});
        }
    }
}

// After the surface was made anew, black, with the old pixels of `kept` at
// their place: those stay as known as they were, the rest is black.
inline void KeepKnownFill(KnownFill& fill, const RECT& kept) {
    RECT marked = fill.pixel == 0 ? Intersect(fill.marked, kept) : kept;
    ResetKnownFill(fill, 0);
    MarkKnownFill(fill, marked);
}

} // namespace layer

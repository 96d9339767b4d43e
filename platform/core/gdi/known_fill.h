// KnownFill: what is known of a surface's pixels without reading them.
// PatBlt and BitBlt use it to leave alone what would not change: clearing a
// frame to its background rewrites only what was drawn since, and copying
// such a frame onto a copy of the last one moves only what was drawn in
// either. A frame that is mostly background costs what its drawing covers,
// not its size.
//
// Its marks are RowMarks: for each row, a few spans of columns. The same
// record keeps what a window DC drew (DrawnMarks, gdi.h), which is what a
// paint presents (CoverMarks turns it into rectangles).
//
// Invariants, in the surface's coordinates (columns and rows half-open):
//  1. Every pixel outside its row's marked columns is `pixel`. Row y's
//     marked columns are rows[y]: at most RowSpans::kMost spans, left to
//     right, each at least kJoinGap columns before the next (closer ones
//     are one span); a row at or past the end of `rows` has none.
//  2. `marked` holds the marked columns of every row, and is empty only
//     when no row has any. Rows outside it have none.
// A mark says "perhaps no longer `pixel`": marks may be wider than what
// changed, and only the unmarked pixels are promised. Marks only grow,
// until a fill or a copy of the whole surface makes everything known again.
//
// Who keeps it true:
//  - every drawing call through a DC notes what it may have changed in the
//    DC's Damage (gdi/internal.h), which marks it here: rectangles, or row
//    by row as Polygon and the copies write, then the rows' bounding box;
//  - PatBlt of the whole surface starts it anew with its colour, BitBlt of
//    a whole surface onto another as the source's (CopyKnownFill,
//    gdi/blit.cpp);
//  - each bitmap keeps one, black when made; BitmapTarget, which hands the
//    pixels out to be written anyhow, marks the bitmap whole; while a
//    bitmap keeps drawing for later (Deferred, gdi/internal.h) its KnownFill
//    describes its pixels as they are, and doing the kept drawing brings
//    both up to date together;
//  - each window keeps one for its client area; after a resize the pixels
//    it kept stay as known and the new ones are black (KeepKnownFill,
//    user/paint.cpp); a window DC whose image went away stops keeping it
//    (ForgetKnownFill).
//
// Why a few spans a row and not one: the star's arms leave black between
// them on most rows. At 1920 x 1080, one span a row covers 12.6 % of the
// frame's pixels for the copy of a frame onto the one before, four spans
// 7.0 %, while the pixels that change are 6.0 % (bench/gdi_bench's star,
// frames 1 to 72). Spans closer than kJoinGap are one: a separate fill or
// copy costs more than the few pixels between.
//
// Everything here is inline: the row functions run once per filled row.
#pragma once

#include "rect.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace layer {

struct Span {
    int left = 0, right = 0; // columns; empty when right <= left
};

inline constexpr int kJoinGap = 16; // columns: spans closer than this are one

// The marked columns of one row (invariant 1 above).
struct RowSpans {
    static constexpr int kMost = 4;
    int count = 0;
    Span spans[kMost];
};

struct RowMarks {
    RECT marked = {0, 0, 0, 0};
    std::vector<RowSpans> rows;
};

struct KnownFill : RowMarks {
    uint32_t pixel = 0;
};

// The marked columns of row y; none for a row that has none.
inline const RowSpans& MarkedColumns(const RowMarks& marks, int64_t y) {
    static const RowSpans none;
    if (y < marks.marked.top || y >= marks.marked.bottom || y >= int64_t(marks.rows.size())) {
        return none;
    }
    return marks.rows[size_t(y)];
}

// Columns [x0, x1) of `row` are marked too, x0 < x1. A span that would
// make one more than kMost joins the closest two.
inline void MarkColumns(RowSpans& row, int x0, int x1) {
    Span* s = row.spans;
    int n = row.count;
    int i = 0;
    while (i < n && s[i].right + kJoinGap <= x0) {
        ++i; // wholly to the left, far enough
    }
    if (i < n && s[i].left <= x1 + kJoinGap - 1) {
        // Joins span i, and those after it that it now comes near.
        s[i].left = std::min(s[i].left, x0);
        int right = std::max(s[i].right, x1);
        int j = i + 1;
        while (j < n && s[j].left < right + kJoinGap) {
            right = std::max(right, s[j].right);
            ++j;
        }
        s[i].right = right;
        if (j > i + 1) {
            std::copy(s + j, s + n, s + i + 1);
            row.count = n - (j - i - 1);
        }
        return;
    }
    if (n < RowSpans::kMost) {
        std::copy_backward(s + i, s + n, s + n + 1);
        s[i] = {x0, x1};
        row.count = n + 1;
        return;
    }
    // Full: of the kMost + 1 spans, the two with the smallest gap become one.
    Span all[RowSpans::kMost + 1];
    std::copy(s, s + i, all);
    all[i] = {x0, x1};
    std::copy(s + i, s + n, all + i + 1);
    int join = 0;
    for (int k = 1; k < n; ++k) {
        if (all[k + 1].left - all[k].right < all[join + 1].left - all[join].right) {
            join = k;
        }
    }
    all[join].right = all[join + 1].right;
    std::copy(all, all + join + 1, s);
    std::copy(all + join + 2, all + n + 1, s + join + 1);
}

// For a caller that marks row by row as it writes them: rows [0, rowsEnd)
// made ready for MarkColumns. Until the caller adds the bounding box of
// what it marked (AddToMarked), invariant 2 waits for it.
inline RowSpans* StartRowMarks(RowMarks& marks, int rowsEnd) {
    if (marks.rows.size() < size_t(rowsEnd)) {
        marks.rows.resize(size_t(rowsEnd));
    }
    return marks.rows.data();
}

inline void AddToMarked(RowMarks& marks, const RECT& bounds) {
    marks.marked = Union(marks.marked, bounds);
}

// `box` (within the surface) may no longer be `pixel`.
inline void MarkBox(RowMarks& marks, const RECT& box) {
    if (IsEmpty(box)) {
        return;
    }
    RowSpans* rows = StartRowMarks(marks, box.bottom);
    for (int y = box.top; y < box.bottom; ++y) {
        MarkColumns(rows[y], box.left, box.right);
    }
    AddToMarked(marks, box);
}

inline void MarkKnownFill(KnownFill& fill, const RECT& box) {
    MarkBox(fill, box);
}

// Nothing marked.
inline void ClearMarks(RowMarks& marks) {
    int end = std::min(int(marks.rows.size()), int(marks.marked.bottom));
    for (int y = std::max(0, int(marks.marked.top)); y < end; ++y) {
        marks.rows[size_t(y)].count = 0;
    }
    marks.marked = {0, 0, 0, 0};
}

// Every pixel is `pixel`.
inline void ResetKnownFill(KnownFill& fill, uint32_t pixel) {
    ClearMarks(fill);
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
    if (top >= bottom) {
        return;
    }
    RowSpans* rows = StartRowMarks(to, int(bottom));
    RECT bounds = {0, 0, 0, 0};
    for (int64_t y = top; y < bottom; ++y) {
        const RowSpans& spans = MarkedColumns(from, y - dy);
        for (int k = 0; k < spans.count; ++k) {
            int64_t left = std::max<int64_t>(spans.spans[k].left + dx, within.left);
            int64_t right = std::min<int64_t>(spans.spans[k].right + dx, within.right);
            if (left < right) {
                MarkColumns(rows[y], int(left), int(right));
                bounds = Union(bounds, RECT{LONG(left), LONG(y), LONG(right), LONG(y + 1)});
            }
        }
    }
    AddToMarked(to, bounds);
}

// After the surface was made anew, black, with the old pixels of `kept` at
// their place: those stay as known as they were, the rest is black.
inline void KeepKnownFill(KnownFill& fill, const RECT& kept) {
    RECT marked = fill.pixel == 0 ? Intersect(fill.marked, kept) : kept;
    ResetKnownFill(fill, 0);
    MarkKnownFill(fill, marked);
}

// Rectangles that cover every marked column, closely, for a display that
// takes a list of rectangles: rows in bands, each band the union of its
// rows' spans over all its rows, a band ending where going on would cover
// more than an eighth (and a few pixels) beyond the marks. The rectangles
// are disjoint, top to bottom, and within a band left to right (X11's
// YXBanded order). `out` is replaced.
inline void CoverMarks(const RowMarks& marks, std::vector<RECT>* out) {
    out->clear();
    constexpr int64_t kSlack = 256; // pixels a band may cover beyond the eighth
    auto widthOf = [](const Span* s, size_t n) {
        int64_t width = 0;
        for (size_t k = 0; k < n; ++k) {
            width += s[k].right - s[k].left;
        }
        return width;
    };
    std::vector<Span> band, next;
    int end = std::min(int(marks.marked.bottom), int(marks.rows.size()));
    int y = std::max(0, int(marks.marked.top));
    while (y < end) {
        const RowSpans& first = marks.rows[size_t(y)];
        if (first.count == 0) {
            ++y;
            continue;
        }
        band.assign(first.spans, first.spans + first.count);
        int64_t marked = widthOf(first.spans, size_t(first.count));
        int bottom = y + 1;
        for (; bottom < end && marks.rows[size_t(bottom)].count > 0; ++bottom) {
            const RowSpans& row = marks.rows[size_t(bottom)];
            // The union of the band's spans and the row's, both left to right.
            next.clear();
            size_t a = 0;
            int b = 0;
            while (a < band.size() || b < row.count) {
                bool fromBand =
                    b >= row.count || (a < band.size() && band[a].left <= row.spans[b].left);
                Span s = fromBand ? band[a++] : row.spans[b++];
                if (!next.empty() && s.left <= next.back().right) {
                    next.back().right = std::max(next.back().right, s.right);
                } else {
                    next.push_back(s);
                }
            }
            int64_t withRow = marked + widthOf(row.spans, size_t(row.count));
            int64_t covered = widthOf(next.data(), next.size()) * (bottom + 1 - y);
            if (covered > withRow + withRow / 8 + kSlack) {
                break;
            }
            band.swap(next);
            marked = withRow;
        }
        for (const Span& s : band) {
            out->push_back(RECT{s.left, y, s.right, bottom});
        }
        y = bottom;
    }
}

} // namespace layer

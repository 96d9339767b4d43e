// Polygon: the outline becomes edges, the edges become spans row by row, and
// one span filler (FillPixels, internal.h) writes them.
//
// Pixel rule, as GDI's: pixel (x, y) is painted when the integer point (x, y)
// lies inside the polygon. An edge counts on the rows yTop <= y < yBottom
// (horizontal edges on none), and within a row a span runs from
// ceil(left crossing) to ceil(right crossing) - 1. So top rows and left edges
// are in, bottom rows and right edges out, and polygons that share an edge
// paint each pixel along it exactly once. Crossings are exact: each edge
// keeps its crossing as an integer ceiling plus a remainder in units of 1/dy
// and steps it from row to row without rounding.
//
// Rows and columns are clipped once, up front, to the DC's clip; the points
// are 16-bit, and at most kMaxScale times that in device pixels, so all
// arithmetic fits in 64 bits wherever they lie.
//
// On a surface of scale S (gdi.h) the points are multiplied by S
// first and filled by the same rule at device resolution: Polygon at S on
// points p paints exactly what Polygon at 1 paints on points S p.
//
// With a pen other than the null pen the outline is drawn on top as 1-pixel
// lines (each from one point up to, not including, the next). Only the
// interior rule is exact to GDI; the program draws with the null pen.
//
// The DC's Damage gets, for each row filled, the columns filled on it, as
// the rows are written: the next whole-frame clear or copy then touches
// those columns only. The outline notes its bounding box.
#include "internal.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

namespace {

using layer::gdi::DrawState;
using layer::gdi::Surface;

using layer::gdi::kSmallPolygon;

// A corner in device pixels: the program's POINT (16-bit) times the
// surface's scale.
struct Point {
    int x = 0;
    int y = 0;
};

using layer::gdi::Damage;

struct Edge {
    int yTop = 0;    // first row the edge crosses
    int yBottom = 0; // first row it no longer crosses
    int xTop = 0;    // x of the upper end point
    int dx = 0;      // run from the upper to the lower end point
    int dy = 0;      // rise, > 0
    int winding = 0; // +1 when the outline runs downward along it, -1 upward
    // Crossing on the current row: exact x = x - rem / dy, 0 <= rem < dy.
    int x = 0;
    int rem = 0;
    // Per row: x += stepX, rem -= stepRem (dx = stepX * dy + stepRem).
    int stepX = 0;
    int stepRem = 0;
};

// ceil(n / d) for d > 0.
int64_t CeilDiv(int64_t n, int64_t d) {
    return n / d + (n % d > 0 ? 1 : 0);
}

// floor(n / d) for d > 0, in 32 bits: one division instruction.
int FloorDiv(int n, int d) {
    int q = n / d;
    return n % d < 0 ? q - 1 : q;
}

// Puts the edge's crossing on row `y` (yTop <= y < yBottom). On its top row,
// where almost every edge starts, the crossing is the end point itself; only
// an edge cut by the clip needs the 64-bit product and its division.
void StartEdge(Edge& e, int y) {
    e.x = e.xTop;
    e.rem = 0;
    if (y != e.yTop) {
        int64_t n = int64_t{y - e.yTop} * e.dx;
        int64_t q = CeilDiv(n, e.dy);
        e.x = static_cast<int>(e.xTop + q);
        e.rem = static_cast<int>(q * e.dy - n);
    }
    e.stepX = FloorDiv(e.dx, e.dy);
    e.stepRem = e.dx - e.stepX * e.dy;
}

// Without a branch: whether the remainder borrows changes from row to row
// with no pattern a predictor could learn, and star faces have short rows.
void StepEdge(Edge& e) {
    e.rem -= e.stepRem;
    int borrow = e.rem >> 31; // -1 when the remainder went below zero, else 0
    e.x += e.stepX - borrow;
    e.rem += e.dy & borrow;
}

// The edge from `upper` down to `lower` (upper.y < lower.y).
Edge EdgeBetween(Point upper, Point lower) {
    Edge e;
    e.yTop = upper.y;
    e.yBottom = lower.y;
    e.xTop = upper.x;
    e.dx = lower.x - upper.x;
    e.dy = lower.y - upper.y;
    return e;
}

// The non-horizontal edges of the closed outline, in `edges`; their count.
int BuildEdges(const Point* points, int count, Edge* edges) {
    int n = 0;
    for (int i = 0; i < count; ++i) {
        Point a = points[i];
        Point b = points[i + 1 < count ? i + 1 : 0];
        if (a.y == b.y) {
            continue;
        }
        int winding = a.y < b.y ? 1 : -1;
        if (b.y < a.y) {
            std::swap(a, b);
        }
        Edge& e = edges[n++];
        e = EdgeBetween(a, b);
        e.winding = winding;
    }
    return n;
}

// Fills the spans of one row between the sorted crossings of `active`.
void FillRow(const Surface& s, int y, Edge* const* active, int count, bool winding, uint32_t pixel,
             const Damage& damage) {
    uint32_t* row = s.pixels + int64_t{y} * s.stridePixels;
    int depth = 0;
    int start = 0;
    for (int i = 0; i < count; ++i) {
        const Edge& e = *active[i];
        int before = depth;
        depth = winding ? depth + e.winding : depth ^ 1;
        if (before == 0 && depth != 0) {
            start = e.x;
        } else if (before != 0 && depth == 0) {
            int x0 = std::max<int>(start, s.clip.left);
            int x1 = std::min<int>(e.x, s.clip.right);
            if (x0 < x1) {
                damage.Span(y, x0, x1);
                layer::gdi::FillPixels(row + x0, size_t(x1 - x0), pixel);
            }
        }
    }
}

// Scans the clip's rows from the top of the polygon to its bottom.
// `edges` holds `count` edges; `active` has room for as many pointers.
// What it fills goes to `damage`, row by row.
void FillEdges(const Surface& s, Edge* edges, int count, Edge** active, bool winding,
               uint32_t pixel, Damage damage) {
    std::sort(edges, edges + count, [](const Edge& a, const Edge& b) { return a.yTop < b.yTop; });
    int yEnd = s.clip.top;
    for (int i = 0; i < count; ++i) {
        yEnd = std::max(yEnd, edges[i].yBottom);
    }
    yEnd = std::min<int>(yEnd, s.clip.bottom);
    int next = 0;
    int live = 0;
    for (int y = count > 0 ? std::max<int>(edges[0].yTop, s.clip.top) : yEnd; y < yEnd; ++y) {
        for (; next < count && edges[next].yTop <= y; ++next) {
            if (edges[next].yBottom > y) {
                StartEdge(edges[next], y);
                active[live++] = &edges[next];
            }
        }
        // Drop finished edges, and keep the rest ordered by crossing:
        // an insertion sort, as the order barely changes from row to row.
        int kept = 0;
        for (int i = 0; i < live; ++i) {
            Edge* e = active[i];
            if (e->yBottom <= y) {
                continue;
            }
            int j = kept++;
            for (; j > 0 && active[j - 1]->x > e->x; --j) {
                active[j] = active[j - 1];
            }
            active[j] = e;
        }
        live = kept;
        FillRow(s, y, active, live, winding, pixel, damage);
        for (int i = 0; i < live; ++i) {
            StepEdge(*active[i]);
        }
    }
}

// Four ints in one vector register (GCC's and Clang's vector extension):
// arithmetic on it works lane by lane, and `>>` of a negative lane fills
// with ones, as on int.
using Lanes = int __attribute__((vector_size(16)));

// Rows [y0, y1) between two edges already started on row y0. With
// `ClipColumns` false the caller knows every row lies within the clip's
// columns, and the row loop skips the test. The two edges step as StepEdge
// steps one, side by side in lanes 0 (left) and 1 (right): one instruction
// per step for both, and locals the pixel stores cannot alias. On the
// star's faces at 400 x 400 to 3840 x 2160 the lanes take 8 to 15 % fewer
// instructions than two StepEdge calls, and the loop without the column
// test 10 to 15 % fewer than with it.
template <bool ClipColumns>
void FillBetween(const Surface& s, Edge& left, Edge& right, int y0, int y1, uint32_t pixel,
                 Damage damage) {
    Lanes x = {left.x, right.x}, rem = {left.rem, right.rem};
    const Lanes stepX = {left.stepX, right.stepX}, stepRem = {left.stepRem, right.stepRem},
                dy = {left.dy, right.dy};
    const int clipLeft = s.clip.left, clipRight = s.clip.right;
    const int64_t stride = s.stridePixels;
    uint32_t* row = s.pixels + y0 * stride;
    for (int y = y0; y < y1; ++y, row += stride) {
        int x0 = x[0], x1 = x[1];
        if constexpr (ClipColumns) {
            x0 = std::max(x0, clipLeft);
            x1 = std::min(x1, clipRight);
        }
        if (x0 < x1) {
            damage.Span(y, x0, x1);
            layer::gdi::FillPixels(row + x0, size_t(x1 - x0), pixel);
        }
        rem -= stepRem;
        Lanes borrow = rem >> 31; // -1 where the remainder went below zero, else 0
        x += stepX - borrow;
        rem += dy & borrow;
    }
    left.x = x[0];
    right.x = x[1];
    left.rem = rem[0];
    right.rem = rem[1];
}

// The program's case, without an edge list: with the corners sorted by y,
// the long edge from top to bottom faces the upper short edge down to the
// middle corner's row and the lower one from there on. Either fill mode
// gives the same pixels for a triangle. What it fills goes to `damage`, row
// by row. On the star's faces it takes 2.7 to 2.9 times fewer
// instructions than the edge list of FillEdges, and 2.5 to 3.9 times less
// time (bench/gdi_bench, StarFaces).
void FillTriangle(const Surface& s, const Point* points, uint32_t pixel, const Damage& damage) {
    Point a = points[0], b = points[1], c = points[2];
    if (b.y < a.y) {
        std::swap(a, b);
    }
    if (c.y < b.y) {
        std::swap(b, c);
    }
    if (b.y < a.y) {
        std::swap(a, b);
    }
    // > 0: the middle corner lies left of the long edge; 0: no area.
    int64_t side = int64_t{c.x - a.x} * (b.y - a.y) - int64_t{c.y - a.y} * (b.x - a.x);
    int top = std::max<int>(a.y, s.clip.top);
    int bottom = std::min<int>(c.y, s.clip.bottom);
    if (side == 0 || top >= bottom) {
        return;
    }
    // Every crossing, rounded up, lies within the corners' columns.
    bool clipColumns =
        std::min({a.x, b.x, c.x}) < s.clip.left || std::max({a.x, b.x, c.x}) > s.clip.right;
    auto fill = clipColumns ? FillBetween<true> : FillBetween<false>;
    Edge longEdge = EdgeBetween(a, c);
    StartEdge(longEdge, top);
    for (Edge shortEdge : {EdgeBetween(a, b), EdgeBetween(b, c)}) {
        int y0 = std::max(top, shortEdge.yTop), y1 = std::min(bottom, shortEdge.yBottom);
        if (y0 >= y1) {
            continue;
        }
        StartEdge(shortEdge, y0);
        if (side > 0) {
            fill(s, shortEdge, longEdge, y0, y1, pixel, damage);
        } else {
            fill(s, longEdge, shortEdge, y0, y1, pixel, damage);
        }
    }
}

bool Inside(const RECT& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// A 1-pixel line from a up to, not including, b.
void DrawLine(const Surface& s, Point a, Point b, uint32_t pixel) {
    int x = a.x, y = a.y;
    int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
    int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    int err = dx + dy;
    while (x != b.x || y != b.y) {
        if (Inside(s.clip, x, y)) {
            s.pixels[int64_t{y} * s.stridePixels + x] = pixel;
        }
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

// Fills the polygon; false when it could not (no memory).
bool FillPolygon(const DrawState& state, const Point* points, int count) {
    if (count == 3) {
        FillTriangle(state.surface, points, state.brushPixel, state.damage);
        return true;
    }
    Edge smallEdges[kSmallPolygon];
    Edge* smallActive[kSmallPolygon];
    std::unique_ptr<Edge[]> bigEdges;
    std::unique_ptr<Edge*[]> bigActive;
    Edge* edges = smallEdges;
    Edge** active = smallActive;
    if (count > kSmallPolygon) {
        bigEdges.reset(new (std::nothrow) Edge[size_t(count)]);
        bigActive.reset(new (std::nothrow) Edge*[size_t(count)]);
        if (bigEdges == nullptr || bigActive == nullptr) {
            return false;
        }
        edges = bigEdges.get();
        active = bigActive.get();
    }
    int n = BuildEdges(points, count, edges);
    FillEdges(state.surface, edges, n, active, state.fillMode == WINDING, state.brushPixel,
              state.damage);
    return true;
}

// The points' bounding box, clipped; empty when it lies outside the clip.
// Every pixel the fill paints lies in it with `edge` 0 (crossings round up
// to at most the right-most point, and bottom rows are out); the outline
// reaches the right and bottom columns too: `edge` 1.
RECT PointBounds(const RECT& clip, const Point* points, int count, int edge) {
    int64_t left = points[0].x, top = points[0].y, right = left, bottom = top;
    for (int i = 1; i < count; ++i) {
        left = std::min<int64_t>(left, points[i].x);
        right = std::max<int64_t>(right, points[i].x);
        top = std::min<int64_t>(top, points[i].y);
        bottom = std::max<int64_t>(bottom, points[i].y);
    }
    RECT r = {LONG(std::max<int64_t>(left, clip.left)), LONG(std::max<int64_t>(top, clip.top)),
              LONG(std::min<int64_t>(right + edge, clip.right)),
              LONG(std::min<int64_t>(bottom + edge, clip.bottom))};
    return r.right > r.left && r.bottom > r.top ? r : RECT{0, 0, 0, 0};
}

// The points in device pixels: multiplied by `scale`, into `small` (room
// for kSmallPolygon) or else `big`; null when no memory could be had.
const Point* DevicePoints(const POINT* points, int count, int scale, Point* small,
                          std::unique_ptr<Point[]>& big) {
    Point* out = small;
    if (count > kSmallPolygon) {
        big.reset(new (std::nothrow) Point[size_t(count)]);
        if (big == nullptr) {
            return nullptr;
        }
        out = big.get();
    }
    for (int i = 0; i < count; ++i) {
        out[i].x = points[i].x * scale;
        out[i].y = points[i].y * scale;
    }
    return out;
}

// The polygon filled and outlined as `state` says, its corners already in
// device pixels, and noted; false when it could not be (no memory).
bool DrawDevicePolygon(const DrawState& state, const Point* points, int count) {
    const Surface& s = state.surface;
    if (state.brushPaints) {
        if (!FillPolygon(state, points, count)) {
            return false;
        }
        // The fill's spans lie within the points' box; a DC counts the
        // box with the right and bottom edges, as an outline would reach.
        state.damage.Spanned(PointBounds(s.clip, points, count, 1));
    }
    if (state.penPaints) {
        for (int i = 0; i < count; ++i) {
            DrawLine(s, points[i], points[i + 1 < count ? i + 1 : 0], state.penPixel);
        }
        state.damage.Box(PointBounds(s.clip, points, count, 1));
    }
    return true;
}

} // namespace

namespace layer::gdi {

bool DrawPolygon(const DrawState& state, const POINT* program, int count) {
    Point smallPoints[kSmallPolygon];
    std::unique_ptr<Point[]> bigPoints;
    const Point* points = DevicePoints(program, count, state.surface.scale, smallPoints, bigPoints);
    return points != nullptr && DrawDevicePolygon(state, points, count);
}

} // namespace layer::gdi

BOOL WINAPI Polygon(HDC dc, const POINT* program, int count) {
    DrawState state;
    if (program == nullptr || count < 2 || !layer::gdi::ReadDrawState(dc, &state, true)) {
        return FALSE;
    }
    const layer::gdi::Surface& s = state.surface;
    Point smallPoints[kSmallPolygon];
    std::unique_ptr<Point[]> bigPoints;
    const Point* points = DevicePoints(program, count, s.scale, smallPoints, bigPoints);
    if (points == nullptr) {
        return FALSE;
    }
    layer::gdi::Deferred* kept = state.deferred;
    if (kept != nullptr && kept->active && !layer::gdi::KeepPolygon(*kept, state, program, count)) {
        layer::gdi::FlushDeferred(*kept, s);
    }
    if (kept != nullptr && kept->active) {
        // Kept: the DC drew there, the pixels are to come.
        if (state.brushPaints || state.penPaints) {
            state.damage.WithoutFill().Box(PointBounds(s.clip, points, count, 1));
        }
        return TRUE;
    }
    return DrawDevicePolygon(state, points, count) ? TRUE : FALSE;
}

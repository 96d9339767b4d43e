// Polygon's pixel rule: hand-checked pixel sets, shared edges, vertex order,
// degenerate outlines, both fill modes, clipping and far coordinates. Random
// outlines are checked against a point-by-point model of the same rule.
#include <windows.h>
#include <layer.h>
#include "gdi/gdi.h"
#include "gdi_canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// The shared canvas with the null pen, so Polygon paints its interior white
// (the default brush) and nothing else; its picture shows '#' for every
// painted pixel.
struct PolygonCanvas : Canvas {
    PolygonCanvas(int w, int h) : Canvas(w, h) { SelectObject(dc, GetStockObject(NULL_PEN)); }
    static char PaintedLetter(uint32_t pixel) { return pixel != 0 ? '#' : '.'; }
    std::vector<std::string> Picture() const { return Canvas::Picture(PaintedLetter); }
    int Painted() const {
        std::vector<uint32_t> p = Pixels();
        return int(std::count_if(p.begin(), p.end(), [](uint32_t v) { return v != 0; }));
    }
    std::vector<uint32_t> Draw(const std::vector<POINT>& points, int mode = ALTERNATE) {
        Clear();
        SetPolyFillMode(dc, mode);
        EXPECT_TRUE(Polygon(dc, points.data(), int(points.size())));
        return Pixels();
    }
};

// The rule, point by point: pixel (x, y) is painted when the integer point
// lies inside, counting the edges with min(y) <= y < max(y) whose exact
// crossing of row y lies at or left of x.
bool ModelInside(const std::vector<POINT>& pts, int x, int y, int mode) {
    int crossings = 0;
    int winding = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        POINT a = pts[i], b = pts[(i + 1) % pts.size()];
        if (a.y == b.y) {
            continue;
        }
        int dir = a.y < b.y ? 1 : -1;
        if (b.y < a.y) {
            std::swap(a, b);
        }
        if (y < a.y || y >= b.y) {
            continue;
        }
        // crossing = a.x + (y - a.y) * dx / dy <= x, with dy > 0
        int64_t lhs = int64_t{y - a.y} * (b.x - a.x);
        int64_t rhs = int64_t{x - a.x} * (b.y - a.y);
        if (lhs <= rhs) {
            ++crossings;
            winding += dir;
        }
    }
    return mode == WINDING ? winding != 0 : (crossings & 1) != 0;
}

std::vector<uint32_t> Model(const std::vector<POINT>& pts, int w, int h, int mode) {
    std::vector<uint32_t> p(size_t(w) * h, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            p[y * w + x] = ModelInside(pts, x, y, mode) ? 0xFFFFFF : 0;
        }
    }
    return p;
}

POINT P(int x, int y) {
    return POINT{int16_t(x), int16_t(y)};
}

struct PictureCase {
    const char* name;
    std::vector<POINT> points;
    std::vector<std::string> picture;
};

TEST(PolygonTest, SmallShapesPaintTheirHandCheckedPixels) {
    const PictureCase cases[] = {
        {"rectangle: top and left in, bottom and right out",
         {P(1, 1), P(4, 1), P(4, 3), P(1, 3)},
         {"......", ".###..", ".###..", "......"}},
        {"right triangle: right edge x = 4 - y is out",
         {P(0, 0), P(4, 0), P(0, 4)},
         {"####..", "###...", "##....", "#.....", "......"}},
        {"apex on top: the apex row alone is empty",
         {P(3, 0), P(6, 6), P(0, 6)},
         {"........", "...#....", "..##....", "..###...", ".####...", ".#####..", "........"}},
        {"one-pixel square", {P(2, 1), P(3, 1), P(3, 2), P(2, 2)}, {"....", "..#.", "...."}},
        {"sliver: crossings between pixels round up",
         {P(0, 0), P(7, 1), P(7, 3)},
         {"........", "...####.", ".....##.", "........"}},
    };
    for (const PictureCase& c : cases) {
        PolygonCanvas canvas(int(c.picture[0].size()), int(c.picture.size()));
        canvas.Draw(c.points);
        EXPECT_EQ(canvas.Picture(), c.picture) << c.name;
    }
}

TEST(PolygonTest, FirstFaceOfTheStarFillsItsKnownRows) {
    PolygonCanvas canvas(400, 400);
    canvas.Draw({P(200, 200), P(227, 220), P(243, 220)});
    std::vector<std::string> rows = canvas.Picture();
    EXPECT_EQ(canvas.Painted(), 152);
    for (int y = 0; y < 400; ++y) {
        size_t first = rows[y].find('#');
        if (y < 201 || y > 219) {
            EXPECT_EQ(first, std::string::npos) << "row " << y;
            continue;
        }
        size_t last = rows[y].rfind('#');
        EXPECT_EQ(rows[y].find('.', first), last + 1) << "row " << y << " is one span";
        if (y == 201) {
            EXPECT_EQ(first, 202u);
            EXPECT_EQ(last, 202u);
        }
        if (y == 219) {
            EXPECT_EQ(first, 226u);
            EXPECT_EQ(last, 240u);
        }
    }
    EXPECT_EQ(canvas.Pixels(), Model({P(200, 200), P(227, 220), P(243, 220)}, 400, 400, ALTERNATE));
}

TEST(PolygonTest, BrushColourBecomesTheRgbPixel) {
    PolygonCanvas canvas(4, 4);
    HBRUSH brush = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
    HGDIOBJ old = SelectObject(canvas.dc, brush);
    canvas.Draw({P(0, 0), P(4, 0), P(4, 4), P(0, 4)});
    EXPECT_EQ(canvas.Pixels()[5], 0x123456u);
    SelectObject(canvas.dc, old);
    EXPECT_TRUE(DeleteObject(brush));
}

// Random quads whose diagonal a-c separates b from d: the triangles abc and
// acd tile the quad abcd, so each of its pixels is painted exactly once.
TEST(PolygonTest, TrianglesSharingAnEdgeLeaveNoGapAndNoOverlap) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coord(-6, 45);
    PolygonCanvas first(40, 40), second(40, 40), whole(40, 40);
    int checked = 0;
    while (checked < 300) {
        POINT a = P(coord(rng), coord(rng)), b = P(coord(rng), coord(rng));
        POINT c = P(coord(rng), coord(rng)), d = P(coord(rng), coord(rng));
        auto side = [&](POINT p) {
            return int64_t{c.x - a.x} * (p.y - a.y) - int64_t{c.y - a.y} * (p.x - a.x);
        };
        if (!((side(b) > 0 && side(d) < 0) || (side(b) < 0 && side(d) > 0))) {
            continue;
        }
        ++checked;
        std::vector<uint32_t> p1 = first.Draw({a, b, c});
        std::vector<uint32_t> p2 = second.Draw({c, d, a});
        std::vector<uint32_t> q = whole.Draw({a, b, c, d});
        int wrong = 0;
        for (size_t i = 0; i < q.size(); ++i) {
            wrong += (p1[i] != 0) + (p2[i] != 0) != (q[i] != 0);
        }
        ASSERT_EQ(wrong, 0) << "quad (" << a.x << "," << a.y << ") (" << b.x << "," << b.y << ") ("
                            << c.x << "," << c.y << ") (" << d.x << "," << d.y << ")";
    }
}

// A fan of triangles around one point, covering a convex polygon.
TEST(PolygonTest, FanOfTrianglesPaintsEachPixelOnce) {
    const std::vector<POINT> outline = {P(20, 1),  P(33, 6), P(38, 19), P(31, 34),
                                        P(17, 38), P(4, 30), P(2, 15),  P(9, 4)};
    const POINT centre = P(19, 20);
    PolygonCanvas canvas(40, 40), whole(40, 40);
    std::vector<int> times(40 * 40, 0);
    for (size_t i = 0; i < outline.size(); ++i) {
        std::vector<uint32_t> p = canvas.Draw({centre, outline[i], outline[(i + 1) % 8]});
        for (size_t k = 0; k < p.size(); ++k) {
            times[k] += p[k] != 0;
        }
    }
    std::vector<uint32_t> q = whole.Draw(outline);
    for (size_t k = 0; k < q.size(); ++k) {
        ASSERT_EQ(times[k], q[k] != 0 ? 1 : 0) << "pixel " << k % 40 << "," << k / 40;
    }
}

TEST(PolygonTest, VertexOrderAndDirectionNeverChangeThePixels) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> coord(-5, 36);
    PolygonCanvas canvas(32, 32);
    for (int round = 0; round < 100; ++round) {
        std::vector<POINT> pts;
        int n = 3 + round % 4;
        for (int i = 0; i < n; ++i) {
            pts.push_back(P(coord(rng), coord(rng)));
        }
        for (int mode : {ALTERNATE, WINDING}) {
            std::vector<uint32_t> expected = canvas.Draw(pts, mode);
            for (int reversed = 0; reversed < 2; ++reversed) {
                std::vector<POINT> order = pts;
                if (reversed) {
                    std::reverse(order.begin(), order.end());
                }
                for (int r = 0; r < n; ++r) {
                    std::rotate(order.begin(), order.begin() + 1, order.end());
                    ASSERT_EQ(canvas.Draw(order, mode), expected)
                        << "round " << round << " rotation " << r << " reversed " << reversed;
                }
            }
        }
    }
}

TEST(PolygonTest, RandomOutlinesMatchThePointRule) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> coord(-10, 58);
    PolygonCanvas canvas(48, 48);
    for (int round = 0; round < 300; ++round) {
        std::vector<POINT> pts;
        int n = 3 + round % 7;
        for (int i = 0; i < n; ++i) {
            pts.push_back(P(coord(rng), coord(rng)));
        }
        for (int mode : {ALTERNATE, WINDING}) {
            ASSERT_EQ(canvas.Draw(pts, mode), Model(pts, 48, 48, mode))
                << "round " << round << " mode " << mode;
        }
    }
}

// Triangles, the program's only shape, near and far from the bitmap.
TEST(PolygonTest, RandomTrianglesMatchThePointRule) {
    std::mt19937 rng(13);
    std::uniform_int_distribution<int> near(-10, 58), far(-30000, 30000);
    PolygonCanvas canvas(48, 48);
    for (int round = 0; round < 1000; ++round) {
        std::vector<POINT> pts;
        for (int i = 0; i < 3; ++i) {
            bool wide = round % 5 == 0 && i == round % 3;
            pts.push_back(P(wide ? far(rng) : near(rng), wide ? far(rng) : near(rng)));
        }
        ASSERT_EQ(canvas.Draw(pts), Model(pts, 48, 48, ALTERNATE)) << "round " << round;
    }
}

// A triangle's rows are filled in size classes of overlapping stores: every
// length from 1 to past the largest class, at each alignment, each row
// exactly its own pixels and no neighbour, also where the bitmap's right
// edge cuts the rows.
TEST(PolygonTest, TriangleRowsOfEveryLengthPaintExactlyTheirPixels) {
    PolygonCanvas canvas(56, 44);
    for (int x = 0; x < 4; ++x) {
        // Row y spans [x, x + y): lengths 0 to 42.
        const std::vector<POINT> wedge = {P(x, 0), P(x, 43), P(x + 43, 43)};
        ASSERT_EQ(canvas.Draw(wedge), Model(wedge, 56, 44, ALTERNATE)) << "at x " << x;
        // Cut on the right: rows end at the bitmap's edge.
        const std::vector<POINT> cut = {P(30 + x, 0), P(30 + x, 43), P(73 + x, 43)};
        ASSERT_EQ(canvas.Draw(cut), Model(cut, 56, 44, ALTERNATE)) << "cut at x " << x;
    }
}

TEST(PolygonTest, ManyPointsTakeTheSameRule) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> coord(-4, 68);
    std::vector<POINT> pts;
    for (int i = 0; i < 200; ++i) {
        pts.push_back(P(coord(rng), coord(rng)));
    }
    PolygonCanvas canvas(64, 64);
    for (int mode : {ALTERNATE, WINDING}) {
        EXPECT_EQ(canvas.Draw(pts, mode), Model(pts, 64, 64, mode));
    }
}

TEST(PolygonTest, ZeroAreaOutlinesPaintNothing) {
    const std::vector<POINT> cases[] = {
        {P(1, 1), P(5, 5), P(9, 9)},          // collinear
        {P(3, 3), P(3, 3), P(3, 3)},          // one point
        {P(1, 2), P(8, 2), P(4, 2)},          // horizontal
        {P(4, 0), P(4, 9), P(4, 5)},          // vertical
        {P(1, 1), P(8, 8)},                   // two points
        {P(1, 1), P(8, 1), P(8, 8), P(8, 1)}, // a spike out and back
    };
    PolygonCanvas canvas(10, 10);
    for (size_t i = 0; i < std::size(cases); ++i) {
        for (int mode : {ALTERNATE, WINDING}) {
            canvas.Draw(cases[i], mode);
            EXPECT_EQ(canvas.Painted(), 0) << "case " << i << " mode " << mode;
        }
    }
}

TEST(PolygonTest, TwiceRoundIsEmptyUnderAlternateAndFullUnderWinding) {
    const std::vector<POINT> twice = {P(2, 2), P(8, 2), P(8, 8), P(2, 8),
                                      P(2, 2), P(8, 2), P(8, 8), P(2, 8)};
    PolygonCanvas canvas(10, 10);
    canvas.Draw(twice, ALTERNATE);
    EXPECT_EQ(canvas.Painted(), 0);
    canvas.Draw(twice, WINDING);
    EXPECT_EQ(canvas.Painted(), 36);
}

TEST(PolygonTest, RefusesTooFewPointsAndBadHandles) {
    PolygonCanvas canvas(4, 4);
    POINT one[] = {P(1, 1)};
    EXPECT_FALSE(Polygon(canvas.dc, one, 1));
    EXPECT_FALSE(Polygon(canvas.dc, one, 0));
    EXPECT_FALSE(Polygon(canvas.dc, one, -3));
    EXPECT_FALSE(Polygon(canvas.dc, nullptr, 3));
    POINT tri[] = {P(0, 0), P(4, 0), P(0, 4)};
    EXPECT_FALSE(Polygon(nullptr, tri, 3));
    EXPECT_FALSE(Polygon(reinterpret_cast<HDC>(canvas.bitmap), tri, 3));
    EXPECT_EQ(canvas.Painted(), 0);
}

TEST(PolygonTest, FivePointStarCentreFollowsTheFillMode) {
    // A pentagram drawn in one stroke; the centre is wound twice.
    const std::vector<POINT> star = {P(20, 2), P(31, 36), P(2, 15), P(38, 15), P(9, 36)};
    PolygonCanvas canvas(40, 40);
    auto at = [&](int x, int y) { return canvas.Pixels()[y * 40 + x] != 0; };
    canvas.Draw(star, ALTERNATE);
    EXPECT_FALSE(at(20, 21)) << "centre";
    EXPECT_TRUE(at(20, 8)) << "top point";
    EXPECT_TRUE(at(8, 16)) << "left point";
    EXPECT_EQ(canvas.Pixels(), Model(star, 40, 40, ALTERNATE));
    canvas.Draw(star, WINDING);
    EXPECT_TRUE(at(20, 21)) << "centre";
    EXPECT_TRUE(at(20, 8)) << "top point";
    EXPECT_EQ(canvas.Pixels(), Model(star, 40, 40, WINDING));
}

TEST(PolygonTest, FarCoordinatesAreClippedToTheBitmap) {
    PolygonCanvas canvas(50, 30);
    const std::vector<POINT> huge = {P(-30000, -30000), P(30000, -29000), P(-29000, 30000)};
    EXPECT_EQ(canvas.Draw(huge), Model(huge, 50, 30, ALTERNATE));
    EXPECT_EQ(canvas.Painted(), 50 * 30);
    // Its far corner cuts across the bitmap.
    const std::vector<POINT> corner = {P(-30000, 30000), P(30000, -29975), P(30000, 30000)};
    EXPECT_EQ(canvas.Draw(corner), Model(corner, 50, 30, ALTERNATE));
    EXPECT_GT(canvas.Painted(), 0);
    EXPECT_LT(canvas.Painted(), 50 * 30);
    const std::vector<POINT> outside[] = {
        {P(-30000, 5), P(-100, 5), P(-100, 20)},
        {P(60, 5), P(30000, 5), P(30000, 20)},
        {P(0, -30000), P(40, -30000), P(20, -1)},
        {P(0, 30), P(40, 30), P(20, 30000)},
    };
    for (const auto& pts : outside) {
        canvas.Draw(pts);
        EXPECT_EQ(canvas.Painted(), 0);
    }
}

TEST(PolygonTest, TargetClipLimitsTheFill) {
    std::vector<uint32_t> memory(20 * 10, 0);
    layer::PixelTarget target;
    target.pixels = memory.data();
    target.width = 16;
    target.height = 10;
    target.stridePixels = 20; // the last 4 pixels of each row are not the target's
    target.clip = RECT{4, 2, 30, 7};
    HDC dc = layer::CreateTargetDC(target);
    ASSERT_NE(dc, nullptr);
    SelectObject(dc, GetStockObject(NULL_PEN));
    POINT all[] = {P(-5, -5), P(40, -5), P(40, 40), P(-5, 40)};
    EXPECT_TRUE(Polygon(dc, all, 4));
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 20; ++x) {
            bool inClip = x >= 4 && x < 16 && y >= 2 && y < 7;
            EXPECT_EQ(memory[y * 20 + x], inClip ? 0xFFFFFFu : 0u) << x << "," << y;
        }
    }
    EXPECT_TRUE(DeleteDC(dc));
}

TEST(PolygonTest, PenOutlinesOnTopOfTheFill) {
    PolygonCanvas canvas(6, 5);
    SelectObject(canvas.dc, GetStockObject(NULL_BRUSH));
    SelectObject(canvas.dc, GetStockObject(WHITE_PEN));
    canvas.Draw({P(1, 1), P(4, 1), P(4, 3), P(1, 3)});
    EXPECT_EQ(canvas.Picture(),
              (std::vector<std::string>{"......", ".####.", ".#..#.", ".####.", "......"}));
}

// What Polygon fills is marked in the target's KnownFill row by row: each
// row's marks cover its painted columns and start and end on painted ones,
// no wider, and a whole clear to black then leaves nothing painted. Random
// triangles (the fast path) and quadrilaterals (the edge list), several to a
// frame so that rows share marks, some reaching past the target.
TEST(PolygonTest, MarksExactlyTheColumnsFilledOnEachRow) {
    const int width = 40, height = 30;
    std::vector<uint32_t> memory(size_t(width) * height, 0);
    layer::KnownFill fill;
    layer::PixelTarget target{memory.data(), width, height, width, {0, 0, 0, 0}, &fill};
    std::mt19937 rng(17);
    std::uniform_int_distribution<int> coord(-8, 48);
    for (int frame = 0; frame < 40; ++frame) {
        HDC dc = layer::CreateTargetDC(target);
        SelectObject(dc, GetStockObject(NULL_PEN));
        SetPolyFillMode(dc, frame % 2 == 0 ? ALTERNATE : WINDING);
        for (int shape = 0; shape < 3; ++shape) {
            std::vector<POINT> pts(size_t(3 + (frame + shape) % 2));
            for (POINT& p : pts) {
                p = P(coord(rng), coord(rng));
            }
            EXPECT_TRUE(Polygon(dc, pts.data(), int(pts.size())));
        }
        RECT drawn = layer::DrawnBounds(dc);
        for (int y = 0; y < height; ++y) {
            const uint32_t* row = &memory[size_t(y) * width];
            const layer::RowSpans& spans = layer::MarkedColumns(fill, y);
            // Every painted pixel lies in a mark, and every mark starts and
            // ends on a painted pixel.
            std::vector<bool> marked(size_t(width), false);
            for (int k = 0; k < spans.count; ++k) {
                const layer::Span& s = spans.spans[k];
                ASSERT_TRUE(s.left >= 0 && s.left < s.right && s.right <= width)
                    << "frame " << frame << " row " << y;
                EXPECT_NE(row[s.left], 0u) << "frame " << frame << " row " << y;
                EXPECT_NE(row[s.right - 1], 0u) << "frame " << frame << " row " << y;
                EXPECT_TRUE(k == 0 || spans.spans[k - 1].right < s.left) << "left to right";
                std::fill(marked.begin() + s.left, marked.begin() + s.right, true);
            }
            for (int x = 0; x < width; ++x) {
                if (row[x] != 0) {
                    EXPECT_TRUE(marked[size_t(x)]) << "frame " << frame << " at " << x << "," << y;
                    EXPECT_TRUE(x >= fill.marked.left && x < fill.marked.right);
                    EXPECT_TRUE(x >= drawn.left && x < drawn.right && y >= drawn.top &&
                                y < drawn.bottom);
                }
            }
        }
        EXPECT_TRUE(PatBlt(dc, 0, 0, width, height, BLACKNESS));
        EXPECT_EQ(std::count(memory.begin(), memory.end(), 0u), width * height)
            << "frame " << frame;
        DeleteDC(dc);
    }
}

// An outline marks at least the pixels it paints: a clear removes them all.
TEST(PolygonTest, ClearRemovesThePenOutline) {
    std::vector<uint32_t> memory(12 * 8, 0);
    layer::KnownFill fill;
    layer::PixelTarget target{memory.data(), 12, 8, 12, {0, 0, 0, 0}, &fill};
    HDC dc = layer::CreateTargetDC(target);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    SelectObject(dc, GetStockObject(WHITE_PEN));
    POINT pts[] = {P(1, 1), P(10, 2), P(4, 7)};
    EXPECT_TRUE(Polygon(dc, pts, 3));
    EXPECT_GT(std::count(memory.begin(), memory.end(), 0xFFFFFFu), 0);
    EXPECT_TRUE(PatBlt(dc, 0, 0, 12, 8, BLACKNESS));
    EXPECT_EQ(std::count(memory.begin(), memory.end(), 0u), 12 * 8);
    DeleteDC(dc);
}

} // namespace

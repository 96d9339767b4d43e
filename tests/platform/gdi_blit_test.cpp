// PatBlt and BitBlt: colours, raster operations, clipping to source,
// destination and target clip, negative extents and overlapping copies.
#include <windows.h>
#include <layer.h>
#include "gdi/gdi.h"
#include "gdi_canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::string>;

// Each case gets a fresh black 4 x 3 canvas, so a red letter marks a painted pixel. A negative
// extent reaches back from the start point, which itself stays out: x 3 with w -2 paints columns 1
// and 2. PatBlt must return true even where nothing is left to paint, and the INT_MIN and INT_MAX
// cases need the far edge worked out in more than an int, since 1 + INT_MAX does not fit.
TEST(PatBltTest, PatcopyPaintsTheBrushColourClippedToTheBitmap) {
    struct Case {
        const char* name;
        int x, y, w, h;
        Rows picture;
    };
    const Case cases[] = {
        {"inside", 1, 1, 2, 1, {"....", ".rr.", "...."}},
        {"over the edges", -2, 2, 100, 100, {"....", "....", "rrrr"}},
        {"negative extents reach left and up", 3, 2, -2, -2, {".rr.", ".rr.", "...."}},
        {"zero width", 1, 1, 0, 2, {"....", "....", "...."}},
        {"entirely outside", 4, 0, 3, 3, {"....", "....", "...."}},
        {"far outside", INT_MIN, INT_MIN, 5, 5, {"....", "....", "...."}},
        {"extent that overflows int", 1, 0, INT_MAX, 1, {".rrr", "....", "...."}},
        {"most negative extent", 2, 1, INT_MIN, 1, {"....", "rr..", "...."}},
    };
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    for (const Case& c : cases) {
        Canvas canvas(4, 3);
        SelectObject(canvas.dc, red);
        EXPECT_TRUE(PatBlt(canvas.dc, c.x, c.y, c.w, c.h, PATCOPY)) << c.name;
        EXPECT_EQ(canvas.Picture(), c.picture) << c.name;
    }
    // By now the canvases that had the brush selected are gone. A brush must not be deleted while
    // a live DC still holds it.
    DeleteObject(red);
}

// The calls build on one another: all white, then column 0 black, then a null brush fill that
// succeeds but changes nothing, then (2, 0) black, which gives ".#." over ".##". The picture is
// read again after the two refused operations to show that a failing call leaves the pixels alone.
TEST(PatBltTest, BlacknessIgnoresTheBrushAndTheNullBrushPaintsNothing) {
    Canvas canvas(3, 2);
    EXPECT_TRUE(PatBlt(canvas.dc, 0, 0, 3, 2, PATCOPY)); // default white brush
    EXPECT_TRUE(PatBlt(canvas.dc, 0, 0, 1, 2, BLACKNESS));
    SelectObject(canvas.dc, GetStockObject(NULL_BRUSH));
    EXPECT_TRUE(PatBlt(canvas.dc, 0, 0, 3, 2, PATCOPY));
    EXPECT_TRUE(PatBlt(canvas.dc, 2, 0, 1, 1, BLACKNESS));
    EXPECT_EQ(canvas.Picture(), (Rows{".#.", ".##"}));
    EXPECT_FALSE(PatBlt(canvas.dc, 0, 0, 3, 2, SRCCOPY)) << "needs a source";
    EXPECT_FALSE(PatBlt(canvas.dc, 0, 0, 3, 2, 0x00FF0062)) << "WHITENESS is not supported";
    EXPECT_EQ(canvas.Picture(), (Rows{".#.", ".##"}));
}

// The buffer is wider than the target: 5 columns in a stride of 6, prefilled with 7 so that black
// writes stand out. The clip's right edge of 9 must be cut to the width, which leaves columns 1 to
// 4 of rows 1 and 2. A 7 surviving in column 5 proves that the padding between rows is not
// written.
TEST(PatBltTest, TargetDcKeepsToItsClipAndStride) {
    std::vector<uint32_t> memory(6 * 3, 7);
    layer::PixelTarget target;
    target.pixels = memory.data();
    target.width = 5;
    target.height = 3;
    target.stridePixels = 6;
    target.clip = RECT{1, 1, 9, 3};
    HDC dc = layer::CreateTargetDC(target);
    ASSERT_NE(dc, nullptr);
    EXPECT_TRUE(PatBlt(dc, 0, 0, 100, 100, BLACKNESS));
    EXPECT_EQ(memory, (std::vector<uint32_t>{7, 7, 7, 7, 7, 7, //
                                             7, 0, 0, 0, 0, 7, //
                                             7, 0, 0, 0, 0, 7}));
    DeleteDC(dc);
}

// Clipping one side has to move the other along with it. With the source at (-1, -1) and the
// destination at (1, 1), source pixel (0, 0) belongs at (2, 2), so the red letter appears there
// and not at (1, 1). Negative extents step back from both start points and do not mirror the
// picture: 4 with w -3 fills columns 1 to 3, read from source columns 0 to 2 in their usual order.
TEST(BitBltTest, SrccopyCopiesTheOverlapOfSourceAndDestination) {
    struct Case {
        const char* name;
        int x, y, w, h, sx, sy;
        Rows picture;
    };
    // The source is 3 x 2: row 0 "r#g", row 1 "###".
    const Case cases[] = {
        {"whole", 1, 1, 3, 2, 0, 0, {".....", ".r#g.", ".###.", "....."}},
        {"part of the source", 0, 0, 2, 1, 1, 0, {"#g...", ".....", ".....", "....."}},
        {"source off its left and top", 1, 1, 3, 3, -1, -1, {".....", ".....", "..r#.", "..##."}},
        {"source off its right", 0, 3, 5, 1, 1, 1, {".....", ".....", ".....", "##..."}},
        {"destination off the edges", -1, 3, 3, 2, 0, 0, {".....", ".....", ".....", "#g..."}},
        {"negative extents", 4, 2, -3, -2, 3, 2, {".r#g.", ".###.", ".....", "....."}},
        {"source entirely outside", 0, 0, 3, 2, 3, 0, {".....", ".....", ".....", "....."}},
        {"far coordinates",
         INT_MAX,
         INT_MIN,
         INT_MAX,
         INT_MAX,
         INT_MIN,
         0,
         {".....", ".....", ".....", "....."}},
    };
    Canvas source(3, 2);
    PatBlt(source.dc, 0, 0, 3, 2, PATCOPY);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    SelectObject(source.dc, red);
    PatBlt(source.dc, 0, 0, 1, 1, PATCOPY);
    SelectObject(source.dc, green);
    PatBlt(source.dc, 2, 0, 1, 1, PATCOPY);
    // Selecting the stock brush releases green, as selecting green released red, so neither is
    // held by the DC when it is deleted.
    SelectObject(source.dc, GetStockObject(NULL_BRUSH));
    DeleteObject(red);
    DeleteObject(green);
    for (const Case& c : cases) {
        Canvas dest(5, 4);
        EXPECT_TRUE(BitBlt(dest.dc, c.x, c.y, c.w, c.h, source.dc, c.sx, c.sy, SRCCOPY)) << c.name;
        EXPECT_EQ(dest.Picture(), c.picture) << c.name;
    }
}

// A copy within one bitmap can overwrite pixels it has yet to read. Going down and right by one, a
// plain forward loop would put the 1 from (0, 0) into (1, 1) and then carry that 1 on to (2, 2),
// where the 18 of (1, 1) belongs. The cases overlap in several directions because no single loop
// order suits them all.
TEST(BitBltTest, OverlappingCopiesWithinOneBitmap) {
    struct Case {
        const char* name;
        int x, y, sx, sy;
    };
    const Case cases[] = {
        {"down and right", 1, 1, 0, 0},
        {"up and left", 0, 0, 1, 1},
        {"right along the row", 2, 0, 0, 0},
        {"left along the row", 0, 0, 2, 0},
        {"down", 0, 2, 0, 0},
    };
    for (const Case& c : cases) {
        Canvas canvas(6, 5), copy(6, 5);
        // Both canvases get the same numbers, and a row of 6 is shorter than the step of 16, so no
        // two pixels share a value and a pixel copied from the wrong place shows up.
        canvas.Number();
        copy.Number();
        // What the result must be: the copy made from an untouched original.
        std::vector<uint32_t> expected = canvas.Pixels();
        std::vector<uint32_t> original = copy.Pixels();
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                int tx = c.x + x, ty = c.y + y, fx = c.sx + x, fy = c.sy + y;
                // The 4 x 4 block may stick out of the 6 x 5 bitmap, and those pixels are dropped
                // as the blit must drop them. In the "down" case y = 3 gives row 5, which does not
                // exist. Offsets are never negative here, so the upper limits are enough.
                if (tx < 6 && ty < 5 && fx < 6 && fy < 5) {
                    expected[ty * 6 + tx] = original[fy * 6 + fx];
                }
            }
        }
        EXPECT_TRUE(BitBlt(canvas.dc, c.x, c.y, 4, 4, canvas.dc, c.sx, c.sy, SRCCOPY));
        EXPECT_EQ(canvas.Pixels(), expected) << c.name;
    }
}

TEST(BitBltTest, CopiesIntoATargetWithinItsClip) {
    Canvas source(4, 4);
    PatBlt(source.dc, 0, 0, 4, 4, PATCOPY);
    std::vector<uint32_t> memory(4 * 4, 5);
    layer::PixelTarget target;
    target.pixels = memory.data();
    target.width = 4;
    target.height = 4;
    target.stridePixels = 4;
    target.clip = RECT{0, 1, 2, 3};
    HDC dc = layer::CreateTargetDC(target);
    EXPECT_TRUE(BitBlt(dc, 0, 0, 4, 4, source.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(memory, (std::vector<uint32_t>{5, 5, 5, 5, 0xFFFFFF, 0xFFFFFF, 5, 5, //
                                             0xFFFFFF, 0xFFFFFF, 5, 5, 5, 5, 5, 5}));
    // And back out of a target: a window's pixels can be read.
    Canvas back(4, 4);
    // The clip held back writes to the target but does not limit reads from it: the 5s outside it
    // must come back as well.
    EXPECT_TRUE(BitBlt(back.dc, 0, 0, 4, 4, dc, 0, 0, SRCCOPY));
    EXPECT_EQ(back.Pixels(), memory);
    DeleteDC(dc);
}

TEST(BitBltTest, RefusesBadDcsAndOperations) {
    Canvas a(2, 2), b(2, 2);
    HBRUSH brush = CreateSolidBrush(0);
    EXPECT_FALSE(BitBlt(a.dc, 0, 0, 2, 2, nullptr, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(nullptr, 0, 0, 2, 2, b.dc, 0, 0, SRCCOPY));
    // A live handle of the wrong kind must be refused, not just a null one.
    EXPECT_FALSE(BitBlt(a.dc, 0, 0, 2, 2, reinterpret_cast<HDC>(brush), 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(a.dc, 0, 0, 2, 2, b.dc, 0, 0, 0x00EE0086)) << "SRCPAINT";
    DeleteObject(brush);
    // Operations that need no source take none.
    EXPECT_TRUE(BitBlt(a.dc, 0, 0, 2, 1, nullptr, 0, 0, PATCOPY));
    EXPECT_EQ(a.Picture(), (Rows{"##", ".."}));
}

TEST(BitBltTest, ACopyOfTheDefaultBitmapIsHarmless) {
    HDC empty = CreateCompatibleDC(nullptr); // holds only its 1x1 bitmap
    Canvas dest(3, 3);
    PatBlt(dest.dc, 0, 0, 3, 3, PATCOPY);
    EXPECT_TRUE(BitBlt(dest.dc, 0, 0, 3, 3, empty, 0, 0, SRCCOPY));
    EXPECT_TRUE(BitBlt(empty, 0, 0, 3, 3, dest.dc, 0, 0, SRCCOPY));
    std::vector<uint32_t> p = dest.Pixels();
    // The count starts at the second pixel, so 9 - 1 = 8 must still be white. The value of (0, 0)
    // is left open, as the 1x1 bitmap's content is not checked here.
    EXPECT_EQ(std::count(p.begin() + 1, p.end(), 0xFFFFFFu), 8) << "only (0, 0) is in reach";
    DeleteDC(empty);
}

// Whole-surface fills and copies skip what they know would not change; the
// pixels must come out as if nothing had been skipped.
TEST(KnownFillTest, WholeFillsAndCopiesLeaveEveryPixelRight) {
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    Canvas frame(4, 3), shown(4, 3);
    SelectObject(frame.dc, GetStockObject(WHITE_BRUSH));
    PatBlt(frame.dc, 1, 1, 2, 1, PATCOPY);
    EXPECT_TRUE(BitBlt(shown.dc, 0, 0, 4, 3, frame.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(shown.Picture(), (Rows{"....", ".##.", "...."}));
    // The next frame: cleared, drawn elsewhere, copied onto the last one.
    PatBlt(frame.dc, 0, 0, 4, 3, BLACKNESS);
    PatBlt(frame.dc, 3, 2, 1, 1, PATCOPY);
    // The frame is plain background at (1, 1) and (2, 1) now, but the destination still shows the
    // old spot there. A copy that looked at the source's marks alone would leave it standing.
    EXPECT_TRUE(BitBlt(shown.dc, 0, 0, 4, 3, frame.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(shown.Picture(), (Rows{"....", "....", "...#"}));
    // Another background colour: every pixel changes.
    SelectObject(frame.dc, red);
    PatBlt(frame.dc, 0, 0, 4, 3, PATCOPY);
    EXPECT_TRUE(BitBlt(shown.dc, 0, 0, 4, 3, frame.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(shown.Picture(), (Rows{"rrrr", "rrrr", "rrrr"}));
    // Pixels written past the GDI are not assumed to be background.
    frame.Number();
    // The fill colour is the same red as the last whole fill, so a fill that trusted its old
    // knowledge would skip pixels and leave the numbers in place.
    PatBlt(frame.dc, 0, 0, 4, 3, PATCOPY);
    EXPECT_EQ(frame.Picture(), (Rows{"rrrr", "rrrr", "rrrr"}));
    // A copy that covers only part of the destination, then a whole one.
    SelectObject(frame.dc, GetStockObject(WHITE_BRUSH));
    PatBlt(frame.dc, 0, 0, 4, 3, PATCOPY);
    // The destination was all red. This copy turns columns 0 and 1 white, which has to be noted,
    // or the whole red copy below could take them for red already and skip them.
    EXPECT_TRUE(BitBlt(shown.dc, 0, 0, 2, 3, frame.dc, 0, 0, SRCCOPY));
    SelectObject(frame.dc, red);
    PatBlt(frame.dc, 0, 0, 4, 3, PATCOPY);
    EXPECT_TRUE(BitBlt(shown.dc, 0, 0, 4, 3, frame.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(shown.Picture(), (Rows{"rrrr", "rrrr", "rrrr"}));
    DeleteObject(red);
}

// A target DC reports as drawn only what a whole copy really changed.
TEST(KnownFillTest, AWholeCopyOntoATargetReportsOnlyWhatDiffered) {
    std::vector<uint32_t> pixels(8 * 6, 0);
    // The record outlives the DCs made in the loop and carries what the target holds from one step
    // to the next.
    layer::KnownFill fill;
    layer::PixelTarget target{pixels.data(), 8, 6, 8, {0, 0, 0, 0}, &fill};
    Canvas frame(8, 6);
    SelectObject(frame.dc, GetStockObject(WHITE_BRUSH));
    struct Step {
        RECT spot;     // drawn into the cleared frame
        RECT expected; // the target DC's drawn bounds after the copy
    };
    // The expected bounds join the spot already on the target with the new one: {1, 1, 3, 2} and
    // {5, 3, 6, 5} give {1, 1, 6, 5}. A spot that repeats in the same place is still reported in
    // full.
    const Step steps[] = {
        {{1, 1, 3, 2}, {1, 1, 3, 2}},
        {{5, 3, 6, 5}, {1, 1, 6, 5}}, // the old spot goes, the new one comes
        {{5, 3, 6, 5}, {5, 3, 6, 5}},
        {{1, 3, 2, 4}, {1, 3, 6, 5}}, // one row shared, at other columns
    };
    for (const Step& step : steps) {
        PatBlt(frame.dc, 0, 0, 8, 6, BLACKNESS);
        PatBlt(frame.dc, step.spot.left, step.spot.top, step.spot.right - step.spot.left,
               step.spot.bottom - step.spot.top, PATCOPY);
        // A new DC per step starts with empty drawn bounds, so they describe this one copy. They
        // must be read before the DC is deleted.
        HDC dc = layer::CreateTargetDC(target);
        EXPECT_TRUE(BitBlt(dc, 0, 0, 8, 6, frame.dc, 0, 0, SRCCOPY));
        RECT drawn = layer::DrawnBounds(dc);
        EXPECT_EQ(drawn.left, step.expected.left);
        EXPECT_EQ(drawn.top, step.expected.top);
        EXPECT_EQ(drawn.right, step.expected.right);
        EXPECT_EQ(drawn.bottom, step.expected.bottom);
        DeleteDC(dc);
        EXPECT_EQ(pixels, frame.Pixels());
    }
}

// A copy from an offset into a larger source: what is known of the source
// moves with it, so the next copy still clears the old spot.
TEST(KnownFillTest, ACopyFromAnOffsetMovesWhatIsKnown) {
    // Source pixel (4, 3) less the offset (2, 2) lands on (2, 1). A mark recorded without that
    // shift would lie outside the 4 x 3 destination, and the second copy would not clear the old
    // spot.
    Canvas frame(6, 5), shown(4, 3);
    SelectObject(frame.dc, GetStockObject(WHITE_BRUSH));
    PatBlt(frame.dc, 4, 3, 1, 1, PATCOPY);
    EXPECT_TRUE(BitBlt(shown.dc, 0, 0, 4, 3, frame.dc, 2, 2, SRCCOPY));
    EXPECT_EQ(shown.Picture(), (Rows{"....", "..#.", "...."}));
    PatBlt(frame.dc, 0, 0, 6, 5, BLACKNESS);
    PatBlt(frame.dc, 2, 4, 2, 1, PATCOPY);
    EXPECT_TRUE(BitBlt(shown.dc, 0, 0, 4, 3, frame.dc, 2, 2, SRCCOPY));
    EXPECT_EQ(shown.Picture(), (Rows{"....", "....", "##.."}));
}

namespace known_fill {

using layer::RowSpans;
using layer::Span;

// Reads just the first count entries, in the order the row stores them, so a comparison also
// checks that the spans run left to right.
std::vector<std::pair<int, int>> SpansOf(const RowSpans& row) {
    std::vector<std::pair<int, int>> out;
    for (int k = 0; k < row.count; ++k) {
        out.emplace_back(row.spans[k].left, row.spans[k].right);
    }
    return out;
}

// A row keeps a few spans, left to right: marks closer than the join gap
// (16 columns) become one, and one span too many joins the closest two.
TEST(KnownFillTest, ARowKeepsAFewSpansJoiningTheClose) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> marks, expected;
    };
    // The gap runs from one span's exclusive right to the next one's left: 20 - 4 = 16 stays
    // apart, 19 - 4 = 15 joins. A row holds four spans at most. The mark {150, 152} lies 48
    // columns from both neighbours, and the tie goes to the left one, giving {100, 152}; {330,
    // 340} is 28 from {300, 302}, the smallest gap in its row.
    const Case cases[] = {
        {"one", {{0, 4}}, {{0, 4}}},
        {"a gap of 16 keeps two", {{0, 4}, {20, 24}}, {{0, 4}, {20, 24}}},
        {"a gap of 15 joins", {{0, 4}, {19, 24}}, {{0, 24}}},
        {"marked right to left", {{30, 34}, {0, 4}}, {{0, 4}, {30, 34}}},
        {"inside one", {{0, 40}, {10, 12}}, {{0, 40}}},
        {"bridging two", {{0, 4}, {40, 44}, {80, 84}, {30, 70}}, {{0, 4}, {30, 84}}},
        {"a fifth joins the closest",
         {{0, 2}, {100, 102}, {200, 202}, {300, 302}, {150, 152}},
         {{0, 2}, {100, 152}, {200, 202}, {300, 302}}},
        {"a fifth at the end",
         {{0, 2}, {100, 102}, {200, 202}, {300, 302}, {330, 340}},
         {{0, 2}, {100, 102}, {200, 202}, {300, 340}}},
    };
    for (const Case& c : cases) {
        RowSpans row;
        for (auto [left, right] : c.marks) {
            layer::MarkColumns(row, left, right);
        }
        EXPECT_EQ(SpansOf(row), c.expected) << c.what;
    }
}

// The rectangles a paint presents: exactly two spots as two rectangles, and
// for random marks, rectangles that cover every marked column once, in
// bands top to bottom and left to right within one, covering little more.
TEST(KnownFillTest, CoverMarksCoversTheMarksClosely) {
    layer::RowMarks marks;
    std::vector<RECT> rects;
    layer::MarkBox(marks, {10, 20, 15, 23});
    layer::MarkBox(marks, {300, 30, 305, 33});
    layer::MarkBox(marks, {600, 30, 605, 33});
    layer::CoverMarks(marks, &rects);
    auto same = [](const RECT& a, const RECT& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_TRUE(same(rects[0], {10, 20, 15, 23}));
    EXPECT_TRUE(same(rects[1], {300, 30, 305, 33}));
    EXPECT_TRUE(same(rects[2], {600, 30, 605, 33}));

    const int width = 900, height = 300;
    std::mt19937 rng(5);
    for (int round = 0; round < 20; ++round) {
        layer::ClearMarks(marks);
        std::uniform_int_distribution<int> x(0, width - 1), y(0, height - 1), size(1, 120);
        for (int i = 0; i < 30; ++i) {
            int left = x(rng), top = y(rng);
            layer::MarkBox(marks, {left, top, std::min(width, left + size(rng)),
                                   std::min(height, top + size(rng) / 4 + 1)});
        }
        // The vector still holds the previous rectangles, and the checks below rely on CoverMarks
        // replacing them rather than adding to them.
        layer::CoverMarks(marks, &rects);
        std::vector<int> covered(size_t(width) * height, 0);
        int64_t area = 0, marked = 0;
        int bands = 0;
        for (size_t i = 0; i < rects.size(); ++i) {
            const RECT& r = rects[i];
            ASSERT_TRUE(r.left < r.right && r.top < r.bottom && r.left >= 0 && r.right <= width);
            if (i > 0) {
                const RECT& p = rects[i - 1];
                // Neighbours in a band must have a gap between them, hence the strict comparison:
                // two that touch should have been one rectangle. Anything else has to start a band
                // at or below the bottom of the last.
                bool sameBand = p.top == r.top && p.bottom == r.bottom && p.right < r.left;
                EXPECT_TRUE(sameBand || r.top >= p.bottom) << "round " << round << " rect " << i;
            }
            bands += i == 0 || rects[i - 1].top != r.top;
            area += int64_t(r.right - r.left) * (r.bottom - r.top);
            for (int row = r.top; row < r.bottom; ++row) {
                for (int col = r.left; col < r.right; ++col) {
                    ++covered[size_t(row) * width + col];
                }
            }
        }
        for (int row = 0; row < height; ++row) {
            // These are the spans as the row keeps them, including short gaps already joined, so
            // marked can exceed the area of the boxes drawn.
            const RowSpans& spans = layer::MarkedColumns(marks, row);
            for (int k = 0; k < spans.count; ++k) {
                marked += spans.spans[k].right - spans.spans[k].left;
                for (int col = spans.spans[k].left; col < spans.spans[k].right; ++col) {
                    EXPECT_EQ(covered[size_t(row) * width + col], 1)
                        << "round " << round << " at " << col << "," << row;
                }
            }
        }
        // Covering unmarked pixels is allowed up to an eighth of the marked area plus 256 pixels a
        // band. With 8000 marked in 5 bands the limit is 8000 + 1000 + 1280 = 10280.
        EXPECT_LE(area, marked + marked / 8 + 256 * bands) << "round " << round;
    }
}

// A whole copy of a frame onto the one before writes only the columns that
// can differ: a pixel between two spots on one row is never touched (here it
// holds a mark written past the GDI, which a write would have undone).
TEST(KnownFillTest, AWholeCopyWritesOnlyColumnsThatCanDiffer) {
    const int width = 80, height = 3;
    std::vector<uint32_t> pixels(size_t(width) * height, 0);
    layer::KnownFill fill;
    layer::PixelTarget target{pixels.data(), width, height, width, {0, 0, 0, 0}, &fill};
    Canvas frame(width, height);
    SelectObject(frame.dc, GetStockObject(WHITE_BRUSH));
    const uint32_t sentinel = 0x123456;
    for (int step = 0; step < 3; ++step) {
        PatBlt(frame.dc, 0, 0, width, height, BLACKNESS);
        PatBlt(frame.dc, 2 + step, 1, 3, 1, PATCOPY);
        PatBlt(frame.dc, 60 - step, 0, 4, 2, PATCOPY);
        HDC dc = layer::CreateTargetDC(target);
        EXPECT_TRUE(BitBlt(dc, 0, 0, width, height, frame.dc, 0, 0, SRCCOPY));
        // Row 1 changed in two places: the drawn record has both, apart.
        const layer::RowMarks* drawn = layer::DrawnMarks(dc);
        ASSERT_NE(drawn, nullptr);
        // Each span joins the spot's old and new columns, as both can differ. In step 1 the left
        // spot moves from {2, 5} to {3, 6}, giving {2, 6}, and the right one from {60, 64} to {59,
        // 63}, giving {59, 64}. Step 0 has no old spots, so its terms for them drop out.
        std::vector<std::pair<int, int>> expected = {{2 + step - (step > 0), 5 + step},
                                                     {60 - step, 64 - step + (step > 0)}};
        EXPECT_EQ(SpansOf(layer::MarkedColumns(*drawn, 1)), expected) << "step " << step;
        EXPECT_EQ(layer::MarkedColumns(*drawn, 2).count, 0) << "step " << step;
        DeleteDC(dc);
        std::vector<uint32_t> want = frame.Pixels();
        if (step > 0) {
            // The frame is black at column 30 of row 1, so the sentinel planted after the previous
            // step survives only if the copy left that pixel alone.
            want[size_t(width) + 30] = sentinel;
        }
        EXPECT_EQ(pixels, want) << "step " << step;
        pixels[size_t(width) + 30] = sentinel;
    }
}

} // namespace known_fill

} // namespace

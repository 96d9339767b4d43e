// PatBlt and BitBlt: colours, raster operations, clipping to source,
// destination and target clip, negative extents and overlapping copies.
#include <windows.h>
#include <layer.h>
#include "gdi_internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// A memory DC with its own black bitmap.
struct Canvas {
    int width, height;
    HDC dc;
    HBITMAP bitmap;
    Canvas(int w, int h)
        : width(w), height(h), dc(CreateCompatibleDC(nullptr)),
          bitmap(CreateCompatibleBitmap(dc, w, h)) {
        SelectObject(dc, bitmap);
    }
    ~Canvas() {
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    std::vector<uint32_t> Pixels() const {
        std::vector<uint32_t> p;
        layer::ReadBitmap(bitmap, nullptr, nullptr, &p);
        return p;
    }
    // Rows of one letter per pixel: '.' black, '#' white, 'r' red, 'g' green,
    // '?' anything else.
    std::vector<std::string> Picture() const {
        std::vector<uint32_t> p = Pixels();
        std::vector<std::string> rows(height, std::string(width, '?'));
        for (int i = 0; i < width * height; ++i) {
            char& c = rows[i / width][i % width];
            switch (p[i]) {
            case 0x000000:
                c = '.';
                break;
            case 0xFFFFFF:
                c = '#';
                break;
            case 0xFF0000:
                c = 'r';
                break;
            case 0x00FF00:
                c = 'g';
                break;
            default:
                break;
            }
        }
        return rows;
    }
    // Each pixel gets its own value: x + 16 * y + 1.
    void Number() {
        layer::PixelTarget t;
        layer::BitmapTarget(bitmap, &t);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                t.pixels[y * width + x] = uint32_t(x + 16 * y + 1);
            }
        }
    }
};

using Rows = std::vector<std::string>;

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
    DeleteObject(red);
}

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
    SelectObject(source.dc, GetStockObject(NULL_BRUSH));
    DeleteObject(red);
    DeleteObject(green);
    for (const Case& c : cases) {
        Canvas dest(5, 4);
        EXPECT_TRUE(BitBlt(dest.dc, c.x, c.y, c.w, c.h, source.dc, c.sx, c.sy, SRCCOPY)) << c.name;
        EXPECT_EQ(dest.Picture(), c.picture) << c.name;
    }
}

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
        canvas.Number();
        copy.Number();
        // What the result must be: the copy made from an untouched original.
        std::vector<uint32_t> expected = canvas.Pixels();
        std::vector<uint32_t> original = copy.Pixels();
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                int tx = c.x + x, ty = c.y + y, fx = c.sx + x, fy = c.sy + y;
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
    EXPECT_TRUE(BitBlt(back.dc, 0, 0, 4, 4, dc, 0, 0, SRCCOPY));
    EXPECT_EQ(back.Pixels(), memory);
    DeleteDC(dc);
}

TEST(BitBltTest, RefusesBadDcsAndOperations) {
    Canvas a(2, 2), b(2, 2);
    HBRUSH brush = CreateSolidBrush(0);
    EXPECT_FALSE(BitBlt(a.dc, 0, 0, 2, 2, nullptr, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(nullptr, 0, 0, 2, 2, b.dc, 0, 0, SRCCOPY));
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
    EXPECT_TRUE(BitBlt(shown.dc, 0, 0, 4, 3, frame.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(shown.Picture(), (Rows{"....", "....", "...#"}));
    // Another background colour: every pixel changes.
    SelectObject(frame.dc, red);
    PatBlt(frame.dc, 0, 0, 4, 3, PATCOPY);
    EXPECT_TRUE(BitBlt(shown.dc, 0, 0, 4, 3, frame.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(shown.Picture(), (Rows{"rrrr", "rrrr", "rrrr"}));
    // Pixels written past the GDI are not assumed to be background.
    frame.Number();
    PatBlt(frame.dc, 0, 0, 4, 3, PATCOPY);
    EXPECT_EQ(frame.Picture(), (Rows{"rrrr", "rrrr", "rrrr"}));
    // A copy that covers only part of the destination, then a whole one.
    SelectObject(frame.dc, GetStockObject(WHITE_BRUSH));
    PatBlt(frame.dc, 0, 0, 4, 3, PATCOPY);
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
    layer::KnownFill fill;
    layer::PixelTarget target{pixels.data(), 8, 6, 8, {0, 0, 0, 0}, &fill};
    Canvas frame(8, 6);
    SelectObject(frame.dc, GetStockObject(WHITE_BRUSH));
    struct Step {
        RECT spot;     // drawn into the cleared frame
        RECT expected; // the target DC's drawn bounds after the copy
    };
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

} // namespace

// GDI objects: the live count, stock objects, selection and deletion rules,
// bitmap sizes, target DCs, and stale or wrong handles.
#include <windows.h>
#include <layer.h>
#include "gdi/gdi.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

namespace {

// The tests take a reading first and check differences from it, because objects made elsewhere in
// the process may still be alive and would upset a fixed number.
size_t Live() {
    return layer::LiveObjectCount();
}

TEST(GdiObjectsTest, EveryCreatedObjectIsCountedUntilFreed) {
    size_t before = Live();
    HDC dc = CreateCompatibleDC(nullptr);
    HDC second = CreateCompatibleDC(dc);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 8, 8);
    ASSERT_TRUE(dc && second && brush && bitmap);
    // Four is two DCs, one brush and one bitmap. The 1x1 bitmap, white brush and black pen that a
    // new memory DC starts with add nothing to the count.
    EXPECT_EQ(Live(), before + 4);
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteDC(second));
    EXPECT_EQ(Live(), before + 1);
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_EQ(Live(), before);

    // The rest of the core counts its objects (menus) here too.
    layer::AddLiveObject();
    EXPECT_EQ(Live(), before + 1);
    layer::RemoveLiveObject();
    EXPECT_EQ(Live(), before);
}

TEST(GdiObjectsTest, StockObjectsAreUncountedAndSurviveDeletion) {
    size_t before = Live();
    const int stock[] = {WHITE_BRUSH, BLACK_BRUSH, NULL_BRUSH, WHITE_PEN, BLACK_PEN, NULL_PEN};
    for (int id : stock) {
        HGDIOBJ object = GetStockObject(id);
        ASSERT_NE(object, nullptr) << id;
        EXPECT_EQ(GetStockObject(id), object) << "one handle per stock object";
        // Deleting a stock object reports success yet has no effect: the next lookup of the same
        // id must give the same handle.
        EXPECT_TRUE(DeleteObject(object)) << id;
        EXPECT_EQ(GetStockObject(id), object) << id;
    }
    // Ids outside the known range, below or above it, give null and not some neighbouring object.
    EXPECT_EQ(GetStockObject(-1), nullptr);
    EXPECT_EQ(GetStockObject(99), nullptr);
    EXPECT_EQ(Live(), before);

    // Still usable after all that: paint with the "deleted" black brush.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 2, 2);
    SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, 2, 2, PATCOPY); // the default white brush
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    EXPECT_TRUE(PatBlt(dc, 0, 0, 1, 1, PATCOPY));
    std::vector<uint32_t> pixels;
    layer::ReadBitmap(bitmap, nullptr, nullptr, &pixels);
    // Pixels come row by row from the top left. The white fill covered all four, then the black
    // brush took the one at (0,0), so just the first entry is 0.
    EXPECT_EQ(pixels, (std::vector<uint32_t>{0x000000, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}));
    DeleteDC(dc);
    DeleteObject(bitmap);
}

TEST(GdiObjectsTest, NewMemoryDcHoldsWhiteBrushBlackPenAndOneByOneBitmap) {
    size_t before = Live();
    HDC dc = CreateCompatibleDC(nullptr);
    // SelectObject returns the object it pushes out, so selecting something else of the same kind
    // is how the test reads a DC's defaults.
    EXPECT_EQ(SelectObject(dc, GetStockObject(NULL_BRUSH)), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(SelectObject(dc, GetStockObject(NULL_PEN)), GetStockObject(BLACK_PEN));
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 3, 3);
    auto original = static_cast<HBITMAP>(SelectObject(dc, bitmap));
    int width = 0, height = 0;
    // Passing null for the pixels asks for the size alone. The default bitmap can be read although
    // it has just been pushed out of the DC.
    ASSERT_TRUE(layer::ReadBitmap(original, &width, &height, nullptr));
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 1);
    // Putting the default bitmap back pushes out the test's own, so the DeleteObject below acts on
    // a bitmap that no DC holds.
    EXPECT_EQ(SelectObject(dc, original), bitmap);
    EXPECT_TRUE(DeleteObject(original)) << "stock: harmless";
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_EQ(Live(), before);
}

// DeleteObject of a selected object succeeds, as on Windows; the object keeps
// drawing until the DC lets go of it, which frees it, whichever way the DC
// lets go.
TEST(GdiObjectsTest, ADeletedSelectedObjectDrawsUntilDeselectedThenIsFreed) {
    for (bool byDeleteDc : {false, true}) {
        SCOPED_TRACE(byDeleteDc ? "deselected by DeleteDC" : "deselected by SelectObject");
        size_t before = Live();
        HDC dc = CreateCompatibleDC(nullptr);
        HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
        HBITMAP bitmap = CreateCompatibleBitmap(dc, 3, 1);
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
        // Only stock pens exist; deleting the selected one is harmless too.
        SelectObject(dc, GetStockObject(WHITE_PEN));

        EXPECT_TRUE(DeleteObject(brush));
        EXPECT_TRUE(DeleteObject(bitmap));
        EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_PEN)));
        // Three is the DC, the brush and the bitmap; the white pen is a stock object and is not
        // counted.
        EXPECT_EQ(Live(), before + 3) << "still selected, so still alive";
        // While a DC still holds the brush its handle stays known, so a second deletion succeeds.
        // Once the brush is freed, the same call at the end of the loop body fails.
        EXPECT_TRUE(DeleteObject(brush)) << "deleting it again changes nothing";

        // Brush, pen and bitmap all still draw: a filled triangle with a
        // white outline over the first column, then the brush over the last.
        POINT points[] = {{0, 0}, {0, 0}, {0, 1}};
        // The three points enclose no area, so the pen alone marks the surface. Point (0,1) lies
        // below the one-row bitmap and is clipped, which leaves the pixel at (0,0) white.
        EXPECT_TRUE(Polygon(dc, points, 3));
        EXPECT_TRUE(PatBlt(dc, 2, 0, 1, 1, PATCOPY));
        std::vector<uint32_t> pixels;
        ASSERT_TRUE(layer::ReadBitmap(bitmap, nullptr, nullptr, &pixels));
        // White comes from the pen, 0 is the untouched black middle, and the last is the brush.
        // Pixels hold red in the high byte and blue in the low one, the reverse of a COLORREF, so
        // RGB(0, 0, 255) reads back as 0x0000FF.
        EXPECT_EQ(pixels, (std::vector<uint32_t>{0xFFFFFF, 0, 0x0000FF}));

        // Gone to the caller: nothing selects it anew, into this DC or another.
        HDC other = CreateCompatibleDC(nullptr);
        EXPECT_EQ(SelectObject(other, brush), nullptr);
        // Refused even by the DC that still holds it. The failed call must leave the selection
        // alone, since the other branch below expects this brush to be the one pushed out.
        EXPECT_EQ(SelectObject(dc, brush), nullptr);
        DeleteDC(other);

        if (byDeleteDc) {
            EXPECT_TRUE(DeleteDC(dc));
            // Deleting the DC lets go of both objects at once, so the count drops by three in a
            // single step.
            EXPECT_EQ(Live(), before);
        } else {
            // The return value still names the deleted brush, but pushing it out has freed it: the
            // count falls to the DC and the bitmap. The handle is good for comparing and nothing
            // else.
            EXPECT_EQ(SelectObject(dc, oldBrush), brush);
            EXPECT_EQ(Live(), before + 2);
            EXPECT_EQ(SelectObject(dc, oldBitmap), bitmap);
            EXPECT_EQ(Live(), before + 1);
            EXPECT_TRUE(DeleteDC(dc));
            EXPECT_EQ(Live(), before);
        }
        EXPECT_FALSE(DeleteObject(brush)) << "freed: the handle is stale";
        EXPECT_FALSE(layer::ReadBitmap(bitmap, nullptr, nullptr, nullptr));
    }
}

// The common shape of real code: select a new brush, delete it at once,
// let the next selection push it out. Nothing may pile up.
TEST(GdiObjectsTest, CreateSelectDeleteCyclesLeaveNothingAlive) {
    size_t before = Live();
    HDC dc = CreateCompatibleDC(nullptr);
    for (int i = 0; i < 20000; ++i) {
        HBRUSH brush = CreateSolidBrush(RGB(i & 0xFF, 0, 0));
        HBITMAP bitmap = CreateCompatibleBitmap(dc, 1, 1);
        ASSERT_TRUE(brush && bitmap) << "cycle " << i;
        SelectObject(dc, brush);
        SelectObject(dc, bitmap);
        ASSERT_TRUE(DeleteObject(brush));
        ASSERT_TRUE(DeleteObject(bitmap));
        // The bound is the DC plus the brush and bitmap of this cycle. Selecting those two must
        // have freed the deleted pair of the cycle before, or the count would grow by two each
        // time round.
        ASSERT_LE(Live(), before + 3) << "cycle " << i;
    }
    // The last brush and bitmap are deleted but still selected, so they go with the DC.
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_EQ(Live(), before);
}

TEST(GdiObjectsTest, ABrushServesManyDcsButABitmapOnlyOne) {
    size_t before = Live();
    HDC a = CreateCompatibleDC(nullptr);
    HDC b = CreateCompatibleDC(nullptr);
    HBRUSH brush = CreateSolidBrush(RGB(9, 9, 9));
    HBITMAP bitmap = CreateCompatibleBitmap(a, 4, 4);
    EXPECT_NE(SelectObject(a, brush), nullptr);
    EXPECT_NE(SelectObject(b, brush), nullptr);
    EXPECT_TRUE(DeleteObject(brush));
    SelectObject(a, GetStockObject(WHITE_BRUSH));
    // Four is two DCs, the brush and the bitmap. A deleted brush has to outlive its first release,
    // so the core must know whether another DC still holds it, not just that one let go.
    EXPECT_EQ(Live(), before + 4) << "b still holds the brush";
    SelectObject(b, GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(Live(), before + 3) << "the last DC let go";

    EXPECT_NE(SelectObject(a, bitmap), nullptr);
    // The refusal must leave the bitmap in a: the next line selects it there again and gets the
    // bitmap itself back as the previous one.
    EXPECT_EQ(SelectObject(b, bitmap), nullptr) << "already in a";
    EXPECT_EQ(SelectObject(a, bitmap), bitmap) << "selecting it again where it is";
    DeleteDC(a);
    // Deleting a DC also ends its hold on the bitmap, otherwise the bitmap could not be selected
    // again.
    EXPECT_NE(SelectObject(b, bitmap), nullptr) << "free again once a is gone";
    DeleteDC(b);
    EXPECT_TRUE(layer::ReadBitmap(bitmap, nullptr, nullptr, nullptr))
        << "a DC going away does not take an undeleted bitmap with it";
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_EQ(Live(), before);
}

struct SizeCase {
    int width, height;
};

TEST(GdiObjectsTest, AbsurdOrNegativeBitmapSizesGiveNull) {
    HDC dc = CreateCompatibleDC(nullptr);
    // Read after the DC is made, so the DC is part of the baseline and the check after the loop
    // sees just what refused bitmaps might leave behind.
    size_t before = Live();
    const SizeCase cases[] = {
        {100000, 100000}, {INT_MAX, 2}, {2, INT_MAX}, {INT_MAX, INT_MAX}, {16385, 16385},
        {-1, 10},         {10, -1},     {-5, -5},     {INT_MIN, 1},       {1, INT_MIN},
    };
    // The cases cover sizes whose product overflows an int, such as INT_MAX x 2, and one just past
    // the limit: 16385 x 16385 is 268468225, a little over 2^28 = 268435456. A negative side is
    // refused even when the other is valid.
    for (const SizeCase& c : cases) {
        EXPECT_EQ(CreateCompatibleBitmap(dc, c.width, c.height), nullptr)
            << c.width << " x " << c.height;
    }
    EXPECT_EQ(Live(), before);
    DeleteDC(dc);
}

TEST(GdiObjectsTest, NewBitmapsAreBlackAndZeroSizesGiveOneByOne) {
    HDC dc = CreateCompatibleDC(nullptr);
    struct Case {
        int width, height, expectWidth, expectHeight;
    };
    // One zero side is enough to make both sides 1: 0 x 50 gives 1 x 1, not 1 x 50.
    const Case sizes[] = {{3, 2, 3, 2}, {0, 0, 1, 1}, {0, 50, 1, 1}, {50, 0, 1, 1}};
    for (const Case& c : sizes) {
        HBITMAP bitmap = CreateCompatibleBitmap(dc, c.width, c.height);
        ASSERT_NE(bitmap, nullptr) << c.width << " x " << c.height;
        int width = 0, height = 0;
        std::vector<uint32_t> pixels;
        ASSERT_TRUE(layer::ReadBitmap(bitmap, &width, &height, &pixels));
        EXPECT_EQ(width, c.expectWidth);
        EXPECT_EQ(height, c.expectHeight);
        EXPECT_EQ(pixels, std::vector<uint32_t>(size_t(width) * height, 0));
        // Drawing into it is harmless.
        HGDIOBJ old = SelectObject(dc, bitmap);
        // The rectangle runs from -10 to 90 both ways, past all four edges, so it must be clipped
        // to the bitmap and still report success.
        EXPECT_TRUE(PatBlt(dc, -10, -10, 100, 100, PATCOPY));
        // The old bitmap goes back first, so that the deletion frees this one at once and the DC
        // is ready for the next case.
        SelectObject(dc, old);
        EXPECT_TRUE(DeleteObject(bitmap));
    }
    DeleteDC(dc);
}

TEST(GdiObjectsTest, BitmapsNeedALiveDc) {
    size_t before = Live();
    HBRUSH brush = CreateSolidBrush(0);
    // Null is refused here, although CreateCompatibleDC accepts null and makes a DC from it.
    EXPECT_EQ(CreateCompatibleBitmap(nullptr, 4, 4), nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(reinterpret_cast<HDC>(brush), 4, 4), nullptr);
    // Null is a valid argument to this call, but a handle of another kind is not treated as if it
    // were null.
    EXPECT_EQ(CreateCompatibleDC(reinterpret_cast<HDC>(brush)), nullptr);
    DeleteObject(brush);
    EXPECT_EQ(Live(), before);
}

TEST(GdiObjectsTest, StaleAndForeignHandlesAreRefused) {
    size_t before = Live();
    HDC dc = CreateCompatibleDC(nullptr);
    HBRUSH brush = CreateSolidBrush(RGB(5, 5, 5));
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 2, 2);
    HDC deadDc = CreateCompatibleDC(nullptr);
    // No DC has selected the brush or the bitmap, so both are freed straight away and their
    // handles are stale from here on.
    DeleteObject(brush);
    DeleteObject(bitmap);
    DeleteDC(deadDc);

    // New objects take the freed slots; the old handles still name nothing.
    HBRUSH reused = CreateSolidBrush(RGB(6, 6, 6));
    HBITMAP reusedBitmap = CreateCompatibleBitmap(dc, 2, 2);
    HDC reusedDc = CreateCompatibleDC(nullptr);
    int local = 0;
    // Besides the three stale handles, these are values that were never handles: small, large, all
    // bits set, and the address of a local variable. A handle therefore has to be checked before
    // anything is read through it.
    const HGDIOBJ bad[] = {brush,
                           bitmap,
                           deadDc,
                           reinterpret_cast<HGDIOBJ>(1),
                           reinterpret_cast<HGDIOBJ>(uintptr_t{0xDEADBEEF}),
                           &local,
                           reinterpret_cast<HGDIOBJ>(~uintptr_t{0})};
    for (HGDIOBJ h : bad) {
        EXPECT_EQ(SelectObject(dc, h), nullptr);
        EXPECT_FALSE(DeleteObject(h));
        EXPECT_FALSE(DeleteDC(static_cast<HDC>(h)));
        EXPECT_FALSE(layer::ReadBitmap(static_cast<HBITMAP>(h), nullptr, nullptr, nullptr));
        // Here the object is valid and the DC is not; the first check in the loop has it the other
        // way round.
        EXPECT_EQ(SelectObject(static_cast<HDC>(h), reused), nullptr);
        EXPECT_FALSE(PatBlt(static_cast<HDC>(h), 0, 0, 1, 1, BLACKNESS));
        // Zero can stand for failure because ALTERNATE is 1 and WINDING is 2, so it is never a
        // previous mode.
        EXPECT_EQ(SetPolyFillMode(static_cast<HDC>(h), WINDING), 0);
        EXPECT_EQ(CreateCompatibleBitmap(static_cast<HDC>(h), 2, 2), nullptr);
    }
    EXPECT_FALSE(DeleteObject(nullptr));
    EXPECT_FALSE(DeleteDC(nullptr));
    EXPECT_EQ(SelectObject(nullptr, reused), nullptr);
    EXPECT_EQ(SelectObject(dc, nullptr), nullptr);

    // Objects of the wrong kind.
    EXPECT_FALSE(DeleteObject(dc)) << "a DC goes with DeleteDC";
    // The brush must survive being passed to the wrong delete call: it is deleted properly, with
    // success, further down.
    EXPECT_FALSE(DeleteDC(reinterpret_cast<HDC>(reused)));
    EXPECT_EQ(SelectObject(dc, reusedDc), nullptr);
    EXPECT_FALSE(layer::ReadBitmap(reinterpret_cast<HBITMAP>(reused), nullptr, nullptr, nullptr));

    // Four is dc and the three reused objects. It shows that none of the refused calls freed a
    // live object or left a new one behind.
    EXPECT_EQ(Live(), before + 4);
    EXPECT_TRUE(DeleteObject(reused));
    EXPECT_TRUE(DeleteObject(reusedBitmap));
    EXPECT_TRUE(DeleteDC(reusedDc));
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_FALSE(DeleteDC(dc)) << "twice";
    EXPECT_EQ(Live(), before);
}

// A program that leaks brushes runs out of handles, not memory: creation
// fails cleanly and works again once handles are given back.
TEST(GdiObjectsTest, AFullHandleTableGivesNull) {
    size_t before = Live();
    std::vector<HBRUSH> brushes;
    HBRUSH brush;
    // The cap keeps the loop finite should creation never fail. The two checks after it tell a
    // full table from a reached cap.
    while ((brush = CreateSolidBrush(0)) != nullptr && brushes.size() < 100000) {
        brushes.push_back(brush);
    }
    EXPECT_EQ(brush, nullptr);
    EXPECT_LT(brushes.size(), 100000u);
    EXPECT_EQ(Live(), before + brushes.size());
    // Brushes alone filled the table, yet a DC cannot be made either: the kinds share one supply
    // of handles.
    EXPECT_EQ(CreateCompatibleDC(nullptr), nullptr);
    // The table serves the whole process, so the brushes must all be given back or later tests
    // could not create anything.
    for (HBRUSH b : brushes) {
        EXPECT_TRUE(DeleteObject(b));
    }
    EXPECT_EQ(Live(), before);
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_NE(dc, nullptr);
    DeleteDC(dc);
}

TEST(GdiObjectsTest, SetPolyFillModeReturnsThePreviousMode) {
    HDC dc = CreateCompatibleDC(nullptr);
    // A new DC starts in ALTERNATE, which this first call returns.
    EXPECT_EQ(SetPolyFillMode(dc, WINDING), ALTERNATE);
    EXPECT_EQ(SetPolyFillMode(dc, WINDING), WINDING);
    // 0 and 3 lie just outside the two valid modes. Both return 0, and the last call shows that
    // WINDING stayed in force.
    EXPECT_EQ(SetPolyFillMode(dc, 0), 0);
    EXPECT_EQ(SetPolyFillMode(dc, 3), 0);
    EXPECT_EQ(SetPolyFillMode(dc, ALTERNATE), WINDING) << "a bad mode changes nothing";
    DeleteDC(dc);
}

TEST(GdiObjectsTest, TargetDcDrawsIntoTheCallersMemory) {
    size_t before = Live();
    // The buffer starts in a colour that is neither black nor white, so pixels the call leaves
    // alone can be told from painted ones. The vector owns this memory and must outlive the DC.
    std::vector<uint32_t> memory(4 * 3, 0x123456);
    layer::PixelTarget target;
    target.pixels = memory.data();
    target.width = 4;
    target.height = 3;
    target.stridePixels = 4;
    HDC dc = layer::CreateTargetDC(target);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(Live(), before + 1);
    // Five rows from row 1 would end at row 6, but the surface has three, so rows 1 and 2 are
    // painted, in columns 1 and 2.
    EXPECT_TRUE(PatBlt(dc, 1, 1, 2, 5, BLACKNESS));
    EXPECT_EQ(memory, (std::vector<uint32_t>{0x123456, 0x123456, 0x123456, 0x123456, //
                                             0x123456, 0, 0, 0x123456,               //
                                             0x123456, 0, 0, 0x123456}));
    // Memory DCs are made from a window's DC, as the program does.
    HDC memoryDc = CreateCompatibleDC(dc);
    EXPECT_NE(memoryDc, nullptr);
    EXPECT_TRUE(DeleteDC(memoryDc));
    // A bitmap cannot be selected into a window's DC.
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 2, 2);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(SelectObject(dc, bitmap), nullptr);
    // The refused bitmap does not spoil the DC: it still takes brushes, and like a memory DC it
    // started with the white one.
    EXPECT_EQ(SelectObject(dc, GetStockObject(NULL_BRUSH)), GetStockObject(WHITE_BRUSH));
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_EQ(Live(), before);
}

TEST(GdiObjectsTest, DrawnBoundsCoverWhatADcPaintedWithinItsClip) {
    std::vector<uint32_t> memory(40 * 30, 0);
    layer::PixelTarget target;
    target.pixels = memory.data();
    target.width = 40;
    target.height = 30;
    target.stridePixels = 40;
    // The clip is narrower than the surface: columns 30 to 39 exist in memory but must stay
    // unpainted and outside the bounds.
    target.clip = RECT{0, 0, 30, 30};
    HDC dc = layer::CreateTargetDC(target);
    ASSERT_NE(dc, nullptr);
    auto bounds = [&] {
        RECT r = layer::DrawnBounds(dc);
        return std::vector<int>{r.left, r.top, r.right, r.bottom};
    };
    EXPECT_EQ(bounds(), (std::vector<int>{0, 0, 0, 0}));
    // The null brush and pen paint nothing, so nothing is drawn.
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    SelectObject(dc, GetStockObject(NULL_PEN));
    POINT triangle[3] = {{20, 5}, {35, 12}, {24, 9}};
    EXPECT_TRUE(Polygon(dc, triangle, 3));
    // Painting with the null brush succeeds, and the bounds stay empty even though the rectangle
    // covers the whole surface.
    EXPECT_TRUE(PatBlt(dc, 0, 0, 40, 30, PATCOPY));
    EXPECT_EQ(bounds(), (std::vector<int>{0, 0, 0, 0}));
    // A polygon counts its points' box, clipped; blits add their rectangles.
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    EXPECT_TRUE(Polygon(dc, triangle, 3));
    // The points span x 20 to 35 and y 5 to 12. Right and bottom are exclusive, giving 36 and 13,
    // and the clip then cuts 36 down to 30.
    EXPECT_EQ(bounds(), (std::vector<int>{20, 5, 30, 13}));
    EXPECT_TRUE(PatBlt(dc, 2, 20, 3, 4, PATCOPY));
    // The blit covers x 2 to 5 and y 20 to 24. The bounds are one box round both shapes, so they
    // also take in the unpainted space between them.
    EXPECT_EQ(bounds(), (std::vector<int>{2, 5, 30, 24}));
    // Every painted pixel lies inside the bounds.
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            // Memory began at zero and the brush is white, so a nonzero pixel is a painted one.
            // The check runs one way: a pixel inside the bounds may be unpainted.
            if (memory[size_t(y) * 40 + x] != 0) {
                EXPECT_TRUE(x >= 2 && x < 30 && y >= 5 && y < 24) << x << "," << y;
            }
        }
    }
    EXPECT_TRUE(DeleteDC(dc));
}

TEST(GdiObjectsTest, TargetsThatMakeNoSenseAreRefused) {
    uint32_t pixel = 0;
    struct Case {
        uint32_t* pixels;
        int width, height, stride;
    };
    // In turn: a negative width, a negative height, a stride of 3 that is shorter than the row of
    // 4, and no memory behind a surface that has pixels.
    const Case bad[] = {
        {&pixel, -1, 1, 1}, {&pixel, 1, -1, 1}, {&pixel, 4, 1, 3}, {nullptr, 2, 2, 2}};
    for (const Case& c : bad) {
        layer::PixelTarget t;
        t.pixels = c.pixels;
        t.width = c.width;
        t.height = c.height;
        t.stridePixels = c.stride;
        EXPECT_EQ(layer::CreateTargetDC(t), nullptr) << c.width << "x" << c.height;
    }
    // A zero-sized window still gets a DC; drawing into it does nothing.
    layer::PixelTarget empty;
    HDC dc = layer::CreateTargetDC(empty);
    ASSERT_NE(dc, nullptr);
    EXPECT_TRUE(PatBlt(dc, 0, 0, 10, 10, PATCOPY));
    POINT tri[] = {{0, 0}, {9, 0}, {0, 9}};
    EXPECT_TRUE(Polygon(dc, tri, 3));
    EXPECT_TRUE(DeleteDC(dc));
}

TEST(GdiObjectsTest, BitmapTargetExposesTheBitmapsPixels) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 5, 4);
    layer::PixelTarget target;
    ASSERT_TRUE(layer::BitmapTarget(bitmap, &target));
    EXPECT_EQ(target.width, 5);
    EXPECT_EQ(target.height, 4);
    EXPECT_EQ(target.stridePixels, 5);
    // This writes straight into the bitmap's own storage, not a copy: row 2, column 3 at a stride
    // of 5 is index 13, and ReadBitmap must then see the new value.
    target.pixels[2 * 5 + 3] = 0xABCDEF;
    std::vector<uint32_t> pixels;
    layer::ReadBitmap(bitmap, nullptr, nullptr, &pixels);
    EXPECT_EQ(pixels[2 * 5 + 3], 0xABCDEFu);
    EXPECT_FALSE(layer::BitmapTarget(reinterpret_cast<HBITMAP>(dc), &target));
    DeleteObject(bitmap);
    // No DC holds the bitmap, so it was freed at once and its handle is refused. The pixel pointer
    // obtained earlier must not be used from here on.
    EXPECT_FALSE(layer::BitmapTarget(bitmap, &target));
    DeleteDC(dc);
}

} // namespace

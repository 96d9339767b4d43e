// Drawing kept for later: a whole-frame PatBlt of a bitmap and the polygons
// after it are done only when something reads the bitmap, and a whole copy
// onto a surface of its size draws them there. No caller may tell: the same
// calls, with the bitmap read after every one of them so that nothing is
// ever kept, leave every pixel the same; and so do they onto a target that
// keeps no KnownFill, where every copy is a plain copy of every pixel.
#include <windows.h>
#include <layer.h>
#include "gdi/gdi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 40, kHeight = 24;

// One 1x1 bitmap to read a pixel into: reading a bitmap does what it kept.
HDC OnePixel() {
    static HDC dc = [] {
        HDC d = CreateCompatibleDC(nullptr);
        SelectObject(d, CreateCompatibleBitmap(d, 1, 1));
        return d;
    }();
    return dc;
}

// A frame bitmap in its memory DC and a window-like target it is shown on,
// with the target's KnownFill, as a window's image keeps one; or, for the
// plain pipeline, without one.
enum class Way {
    Kept,  // as the program draws: whatever can be kept is
    Eager, // the frame read after every call, so nothing is ever kept
    Plain, // eager, onto a target that keeps no KnownFill
};

struct Pipeline {
    Way way;
    bool eager; // read the frame after every call
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP frame = CreateCompatibleBitmap(dc, kWidth, kHeight);
    std::vector<uint32_t> shown = std::vector<uint32_t>(size_t(kWidth) * kHeight, 0);
    layer::KnownFill fill;
    std::vector<HBRUSH> brushes;

    explicit Pipeline(Way w) : way(w), eager(w != Way::Kept) {
        SelectObject(dc, frame);
        SelectObject(dc, GetStockObject(NULL_PEN));
        for (COLORREF c : {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(0, 0, 0)}) {
            brushes.push_back(CreateSolidBrush(c));
        }
    }
    ~Pipeline() {
        DeleteDC(dc);
        DeleteObject(frame);
        for (HBRUSH b : brushes) {
            DeleteObject(b);
        }
    }
    void After() {
        if (eager) {
            BitBlt(OnePixel(), 0, 0, 1, 1, dc, 0, 0, SRCCOPY);
        }
    }
    std::vector<uint32_t> Frame() const {
        std::vector<uint32_t> p;
        layer::ReadBitmap(frame, nullptr, nullptr, &p);
        return p;
    }
    // A copy onto the target through a DC made for it, as a paint does; the
    // target's pixels that changed must lie in what the DC reports drawn.
    void Show(RECT clip, int x, int y, int srcX, int srcY, std::string* fault) {
        std::vector<uint32_t> before = shown;
        layer::PixelTarget t{shown.data(), kWidth, kHeight,
                             kWidth,       clip,   way == Way::Plain ? nullptr : &fill};
        HDC target = layer::CreateTargetDC(t);
        BitBlt(target, x, y, kWidth, kHeight, dc, srcX, srcY, SRCCOPY);
        const layer::RowMarks* drawn = layer::DrawnMarks(target);
        for (int row = 0; row < kHeight; ++row) {
            const layer::RowSpans& spans = layer::MarkedColumns(*drawn, row);
            for (int col = 0; col < kWidth; ++col) {
                size_t i = size_t(row) * kWidth + size_t(col);
                bool inDrawn = false;
                for (int k = 0; k < spans.count; ++k) {
                    inDrawn |= col >= spans.spans[k].left && col < spans.spans[k].right;
                }
                if (before[i] != shown[i] && !inDrawn) {
                    *fault = "changed but not reported drawn: " + std::to_string(col) + "," +
                             std::to_string(row);
                }
                if (way == Way::Plain) {
                    continue;
                }
                bool inKnown = false;
                const layer::RowSpans& marks = layer::MarkedColumns(fill, row);
                for (int k = 0; k < marks.count; ++k) {
                    inKnown |= col >= marks.spans[k].left && col < marks.spans[k].right;
                }
                if (!inKnown && shown[i] != fill.pixel) {
                    *fault = "unmarked pixel not the known colour: " + std::to_string(col) + "," +
                             std::to_string(row);
                }
            }
        }
        DeleteDC(target);
    }
};

// Random calls, the same for both pipelines: clears of the whole frame
// (kept), polygons with brushes, pens and fill modes (kept after a clear),
// and everything that must do what was kept first: a partial PatBlt, copies
// that are not whole or not from the origin or onto a clipped target, a
// copy of the frame onto itself, a brush deleted after its polygon.
TEST(KeptDrawingTest, EveryCallSequenceLeavesThePixelsOfDrawingAtOnce) {
    std::mt19937 random(12);
    Pipeline kept(Way::Kept), eager(Way::Eager), plain(Way::Plain);
    auto any = [&](int n) { return int(random() % uint32_t(n)); };
    for (int step = 0; step < 4000; ++step) {
        int what = any(100);
        int brush = any(4), x = any(kWidth) - 4, y = any(kHeight) - 4;
        int w = any(kWidth / 2) - 2, h = any(kHeight / 2) - 2;
        POINT points[6];
        int count = 3 + any(4);
        for (int i = 0; i < count; ++i) {
            points[i] = {int16_t(any(kWidth + 10) - 5), int16_t(any(kHeight + 10) - 5)};
        }
        int fillMode = any(2) ? ALTERNATE : WINDING;
        bool pen = any(8) == 0;
        DWORD rop = any(2) ? PATCOPY : BLACKNESS;
        RECT clip = any(4) == 0 ? RECT{any(10), any(8), 30 + any(10), 16 + any(8)} : RECT{};
        std::string fault;
        for (Pipeline* p : {&kept, &eager, &plain}) {
            if (what < 15) {
                SelectObject(p->dc, p->brushes[size_t(brush)]);
                PatBlt(p->dc, 0, 0, kWidth, kHeight, rop);
            } else if (what < 70) {
                SelectObject(p->dc, p->brushes[size_t(brush)]);
                SelectObject(p->dc, GetStockObject(pen ? WHITE_PEN : NULL_PEN));
                SetPolyFillMode(p->dc, fillMode);
                Polygon(p->dc, points, count);
            } else if (what < 74) {
                SelectObject(p->dc, p->brushes[size_t(brush)]);
                PatBlt(p->dc, x, y, w, h, PATCOPY);
            } else if (what < 90) {
                p->Show(clip, 0, 0, 0, 0, &fault); // mostly whole copies
            } else if (what < 94) {
                p->Show(RECT{}, x / 4, y / 4, x / 8, y / 8, &fault);
            } else if (what < 97) {
                BitBlt(p->dc, x, y, w, h, p->dc, 2, 1, SRCCOPY);
            } else {
                // A brush deleted after it drew: what was kept drew with it.
                HBRUSH passing = CreateSolidBrush(RGB(9, 99, 199));
                HGDIOBJ was = SelectObject(p->dc, passing);
                Polygon(p->dc, points, count);
                SelectObject(p->dc, was);
                DeleteObject(passing);
            }
            p->After();
            ASSERT_EQ(fault, "") << "step " << step << " way " << int(p->way);
        }
        ASSERT_EQ(kept.shown, eager.shown) << "step " << step << ", call " << what;
        // The oracle: a plain copy uses nothing known of the target.
        ASSERT_EQ(eager.shown, plain.shown) << "step " << step << ", call " << what;
        if (step % 16 == 0 || what >= 74) {
            ASSERT_EQ(kept.Frame(), eager.Frame()) << "step " << step << ", call " << what;
            ASSERT_EQ(plain.Frame(), eager.Frame()) << "step " << step << ", call " << what;
        }
    }
}

// What a bitmap keeps goes with it: deleting it, or deleting the DC and
// selecting it elsewhere, loses nothing and leaks nothing.
TEST(KeptDrawingTest, KeptDrawingFollowsTheBitmap) {
    size_t live = layer::LiveObjectCount();
    HDC first = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(first, 8, 4);
    SelectObject(first, bitmap);
    SelectObject(first, GetStockObject(WHITE_BRUSH));
    SelectObject(first, GetStockObject(NULL_PEN));
    PatBlt(first, 0, 0, 8, 4, BLACKNESS);
    POINT square[] = {{1, 1}, {3, 1}, {3, 3}, {1, 3}};
    Polygon(first, square, 4);
    DeleteDC(first); // kept, not yet drawn
    HDC second = CreateCompatibleDC(nullptr);
    SelectObject(second, bitmap);
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(layer::ReadBitmap(bitmap, nullptr, nullptr, &pixels));
    std::string picture;
    for (int i = 0; i < 32; ++i) {
        picture += pixels[size_t(i)] == 0xFFFFFF ? '#' : '.';
    }
    EXPECT_EQ(picture, "........"
                       ".##....."
                       ".##....."
                       "........");
    // Kept again, then deleted with its DC: nothing stays behind.
    PatBlt(second, 0, 0, 8, 4, PATCOPY);
    Polygon(second, square, 4);
    SelectObject(second, GetStockObject(NULL_BRUSH));
    DeleteDC(second);
    DeleteObject(bitmap);
    EXPECT_EQ(layer::LiveObjectCount(), live);
}

} // namespace

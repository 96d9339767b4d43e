// What a drawing call notes of what it changed: every call through a target
// DC, straight into the target, must leave each record the DC keeps true of
// every pixel it changed: the drawn bounds, the drawn rows (what a paint
// presents) and the target's KnownFill (what the next clear or copy skips).
#include <windows.h>
#include <layer.h>
#include "gdi/gdi.h"
#include "gdi_canvas.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 48, kHeight = 20;

bool InSpans(const layer::RowSpans& spans, int x) {
    for (int k = 0; k < spans.count; ++k) {
        if (x >= spans.spans[k].left && x < spans.spans[k].right) {
            return true;
        }
    }
    return false;
}

bool InRect(const RECT& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The first pixel a record misses, as text; empty when none does.
std::string Missed(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after, HDC dc,
                   const layer::KnownFill& fill) {
    const layer::RowMarks* drawn = layer::DrawnMarks(dc);
    RECT bounds = layer::DrawnBounds(dc);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            size_t i = size_t(y) * kWidth + size_t(x);
            std::string at = " at " + std::to_string(x) + "," + std::to_string(y);
            if (before[i] != after[i]) {
                if (!InRect(bounds, x, y)) {
                    return "changed outside the drawn bounds" + at;
                }
                if (!InSpans(layer::MarkedColumns(*drawn, y), x)) {
                    return "changed outside the drawn rows" + at;
                }
            }
            bool marked = InSpans(layer::MarkedColumns(fill, y), x);
            if (marked && !InRect(fill.marked, x, y)) {
                return "marked outside the KnownFill's marked rectangle" + at;
            }
            if (!marked && after[i] != fill.pixel) {
                return "unmarked but not the known colour" + at;
            }
        }
    }
    return "";
}

// What the calls copy from: a frame at the target's scale, and one at twice
// it (a bitmap made compatible with a DC of scale 2), each given a random
// spot now and then.
struct Sources {
    std::mt19937 random{26};
    Canvas frame{kWidth, kHeight};
    HDC twice = nullptr;
    HBITMAP twiceBitmap = nullptr;
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));

    Sources() {
        std::vector<uint32_t> memory(4);
        layer::PixelTarget scaled{memory.data(), 2, 2, 2, {0, 0, 0, 0}, nullptr};
        scaled.scale = 2;
        HDC model = layer::CreateTargetDC(scaled);
        twice = CreateCompatibleDC(model);
        DeleteDC(model);
        twiceBitmap = CreateCompatibleBitmap(twice, kWidth / 2, kHeight / 2);
        SelectObject(twice, twiceBitmap);
    }
    ~Sources() {
        DeleteDC(twice);
        DeleteObject(twiceBitmap);
        DeleteObject(red);
    }
    int Any(int n) { return int(random() % uint32_t(n)); }
    void Repaint() {
        frame.Clear();
        SelectObject(frame.dc, Any(2) ? red : GetStockObject(WHITE_BRUSH));
        PatBlt(frame.dc, Any(kWidth), Any(kHeight), Any(20), Any(8), PATCOPY);
        PatBlt(twice, 0, 0, kWidth, kHeight, BLACKNESS);
        SelectObject(twice, red);
        PatBlt(twice, Any(kWidth / 2), Any(kHeight / 2), Any(8), Any(4), PATCOPY);
    }
    // One random call through `dc`; which one it was.
    int DrawOnce(HDC dc) {
        SelectObject(dc, Any(2) ? red : GetStockObject(WHITE_BRUSH));
        int x = Any(kWidth + 8) - 4, y = Any(kHeight + 8) - 4;
        int w = Any(kWidth) - 8, h = Any(kHeight) - 6;
        int what = Any(9);
        switch (what) {
        case 0:
            PatBlt(dc, x, y, w, h, PATCOPY);
            break;
        case 1:
            PatBlt(dc, 0, 0, kWidth, kHeight, Any(2) ? PATCOPY : BLACKNESS);
            break;
        case 2:
        case 3: {
            POINT points[5];
            int count = 3 + Any(3);
            for (int i = 0; i < count; ++i) {
                points[i] = {int16_t(Any(kWidth + 10) - 5), int16_t(Any(kHeight + 10) - 5)};
            }
            SelectObject(dc, GetStockObject(Any(3) == 0 ? WHITE_PEN : NULL_PEN));
            if (Any(4) == 0) {
                SelectObject(dc, GetStockObject(NULL_BRUSH));
                SelectObject(dc, GetStockObject(WHITE_PEN));
            }
            SetPolyFillMode(dc, Any(2) ? ALTERNATE : WINDING);
            Polygon(dc, points, count);
            break;
        }
        case 4:
        case 5:
            BitBlt(dc, 0, 0, kWidth, kHeight, frame.dc, 0, 0, SRCCOPY);
            break;
        case 6:
            BitBlt(dc, x, y, w, h, frame.dc, Any(8), Any(4), SRCCOPY);
            break;
        case 7:
            BitBlt(dc, x, y, w, h, twice, Any(8), Any(4), SRCCOPY);
            break;
        default:
            BitBlt(dc, x, y, w, h, dc, Any(8), Any(4), SRCCOPY);
            break;
        }
        return what;
    }
};

// Random calls straight into a target, each through a DC of its own (as a
// paint takes one): fills of part and of all of it, polygons with a brush, a
// pen or both, copies from a frame at its scale and at twice it, whole or
// not, and a copy of the target onto itself.
TEST(DamageTest, EveryCallThroughATargetDcNotesAllItChanged) {
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight, 0);
    layer::KnownFill fill;
    Sources sources;
    for (int step = 0; step < 3000; ++step) {
        if (step % 7 == 0) {
            sources.Repaint();
        }
        std::vector<uint32_t> before = pixels;
        RECT clip = sources.Any(3) == 0 ? RECT{sources.Any(10), sources.Any(6),
                                               30 + sources.Any(18), 10 + sources.Any(10)}
                                        : RECT{};
        layer::PixelTarget target{pixels.data(), kWidth, kHeight, kWidth, clip, &fill};
        HDC dc = layer::CreateTargetDC(target);
        int what = sources.DrawOnce(dc);
        std::string missed = Missed(before, pixels, dc, fill);
        ASSERT_EQ(missed, "") << "step " << step << ", call " << what;
        DeleteDC(dc);
    }
}

} // namespace

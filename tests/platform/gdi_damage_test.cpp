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

// Random calls straight into a target, each through a DC of its own (as a
// paint takes one): fills of part and of all of it, polygons with a brush, a
// pen or both, copies from a frame at its scale and at twice it, whole or
// not, and a copy of the target onto itself.
TEST(DamageTest, EveryCallThroughATargetDcNotesAllItChanged) {
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight, 0);
    layer::KnownFill fill;
    Canvas frame(kWidth, kHeight);
    HDC twice = CreateCompatibleDC(nullptr);
    {
        // A DC of scale 2 to make the frame at twice the target's scale.
        layer::PixelTarget scaled{pixels.data(), kWidth, kHeight, kWidth, {0, 0, 0, 0}, nullptr};
        scaled.scale = 2;
        HDC model = layer::CreateTargetDC(scaled);
        DeleteDC(twice);
        twice = CreateCompatibleDC(model);
        DeleteDC(model);
    }
    HBITMAP twiceBitmap = CreateCompatibleBitmap(twice, kWidth / 2, kHeight / 2);
    SelectObject(twice, twiceBitmap);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    std::mt19937 random(26);
    auto any = [&](int n) { return int(random() % uint32_t(n)); };
    for (int step = 0; step < 3000; ++step) {
        // The frame and its twice-scale copy get a random picture now and then.
        if (step % 7 == 0) {
            frame.Clear();
            SelectObject(frame.dc, any(2) ? red : GetStockObject(WHITE_BRUSH));
            PatBlt(frame.dc, any(kWidth), any(kHeight), any(20), any(8), PATCOPY);
            PatBlt(twice, 0, 0, kWidth, kHeight, BLACKNESS);
            SelectObject(twice, red);
            PatBlt(twice, any(kWidth / 2), any(kHeight / 2), any(8), any(4), PATCOPY);
        }
        std::vector<uint32_t> before = pixels;
        RECT clip = any(3) == 0 ? RECT{any(10), any(6), 30 + any(18), 10 + any(10)} : RECT{};
        layer::PixelTarget target{pixels.data(), kWidth, kHeight, kWidth, clip, &fill};
        HDC dc = layer::CreateTargetDC(target);
        SelectObject(dc, any(2) ? red : GetStockObject(WHITE_BRUSH));
        int x = any(kWidth + 8) - 4, y = any(kHeight + 8) - 4;
        int w = any(kWidth) - 8, h = any(kHeight) - 6;
        int what = any(9);
        switch (what) {
        case 0:
            PatBlt(dc, x, y, w, h, PATCOPY);
            break;
        case 1:
            PatBlt(dc, 0, 0, kWidth, kHeight, any(2) ? PATCOPY : BLACKNESS);
            break;
        case 2:
        case 3: {
            POINT points[5];
            int count = 3 + any(3);
            for (int i = 0; i < count; ++i) {
                points[i] = {int16_t(any(kWidth + 10) - 5), int16_t(any(kHeight + 10) - 5)};
            }
            SelectObject(dc, GetStockObject(any(3) == 0 ? WHITE_PEN : NULL_PEN));
            if (any(4) == 0) {
                SelectObject(dc, GetStockObject(NULL_BRUSH));
                SelectObject(dc, GetStockObject(WHITE_PEN));
            }
            SetPolyFillMode(dc, any(2) ? ALTERNATE : WINDING);
            Polygon(dc, points, count);
            break;
        }
        case 4:
        case 5:
            BitBlt(dc, 0, 0, kWidth, kHeight, frame.dc, 0, 0, SRCCOPY);
            break;
        case 6:
            BitBlt(dc, x, y, w, h, frame.dc, any(8), any(4), SRCCOPY);
            break;
        case 7:
            BitBlt(dc, x, y, w, h, twice, any(8), any(4), SRCCOPY);
            break;
        default:
            BitBlt(dc, x, y, w, h, dc, any(8), any(4), SRCCOPY);
            break;
        }
        std::string missed = Missed(before, pixels, dc, fill);
        ASSERT_EQ(missed, "") << "step " << step << ", call " << what;
        DeleteDC(dc);
    }
    DeleteDC(twice);
    DeleteObject(twiceBitmap);
    DeleteObject(red);
}

} // namespace

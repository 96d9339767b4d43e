// GDI on a surface of scale S (the program's pixels on a scaled screen):
// every call at S on coordinates c paints what the same call at 1 paints on
// S c, bitmaps made compatible with a DC of scale S hold S x S device pixels
// for each pixel, and a copy between scales resamples.
#include <windows.h>
#include <layer.h>
#include "gdi/gdi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// Memory of width x height device pixels drawn at `scale`.
layer::PixelTarget Target(uint32_t* pixels, int width, int height, int scale) {
    layer::PixelTarget t;
    t.pixels = pixels;
    t.width = width;
    t.height = height;
    t.stridePixels = width;
    t.scale = scale;
    return t;
}

// A black device-pixel buffer of width x height (device pixels) behind a
// target DC of `scale`, as a window's client area is.
struct Device {
    int width, height;
    std::vector<uint32_t> pixels;
    HDC dc;
    Device(int w, int h, int scale)
        : width(w), height(h), pixels(size_t(w) * h, 0),
          dc(layer::CreateTargetDC(Target(pixels.data(), w, h, scale))) {
        SelectObject(dc, GetStockObject(NULL_PEN));
    }
    ~Device() { DeleteDC(dc); }
};

HBRUSH Red() {
    return CreateSolidBrush(RGB(255, 0, 0));
}

std::vector<uint32_t> BitmapPixels(HBITMAP bitmap, int* width = nullptr, int* height = nullptr) {
    std::vector<uint32_t> p;
    EXPECT_TRUE(layer::ReadBitmap(bitmap, width, height, &p));
    return p;
}

std::vector<POINT> Times(const std::vector<POINT>& points, int scale) {
    std::vector<POINT> out = points;
    for (POINT& p : out) {
        p.x *= scale;
        p.y *= scale;
    }
    return out;
}

// Random triangles and pentagons, some reaching off the surface, both fill
// modes: the scaled Polygon against Polygon on scaled points, pixel for pixel.
TEST(GdiScaleTest, PolygonAtScaleIsPolygonOnScaledPoints) {
    std::mt19937 rng(17);
    std::uniform_int_distribution<int> coordinate(-8, 40);
    for (int scale : {2, 3}) {
        for (int round = 0; round < 300; ++round) {
            int count = round % 2 ? 3 : 5;
            std::vector<POINT> points;
            for (int i = 0; i < count; ++i) {
                points.push_back({int16_t(coordinate(rng)), int16_t(coordinate(rng))});
            }
            int mode = round % 4 < 2 ? ALTERNATE : WINDING;
            Device scaled(32 * scale, 24 * scale, scale), plain(32 * scale, 24 * scale, 1);
            for (Device* d : {&scaled, &plain}) {
                SetPolyFillMode(d->dc, mode);
            }
            ASSERT_TRUE(Polygon(scaled.dc, points.data(), count));
            std::vector<POINT> device = Times(points, scale);
            ASSERT_TRUE(Polygon(plain.dc, device.data(), count));
            ASSERT_EQ(scaled.pixels, plain.pixels) << "scale " << scale << ", round " << round;
        }
    }
}

// Many points (no small buffer) and far ones (kept in range) scale too.
TEST(GdiScaleTest, LargeAndFarPolygonsScale) {
    std::vector<POINT> star;
    for (int i = 0; i < 40; ++i) {
        int r = i % 2 ? 6 : 15;
        double a = i * 3.14159265 / 20;
        star.push_back({int16_t(16 + std::lround(r * std::cos(a))),
                        int16_t(12 + std::lround(r * std::sin(a)))});
    }
    Device scaled(64, 48, 2), plain(64, 48, 1);
    ASSERT_TRUE(Polygon(scaled.dc, star.data(), int(star.size())));
    std::vector<POINT> device = Times(star, 2);
    ASSERT_TRUE(Polygon(plain.dc, device.data(), int(device.size())));
    EXPECT_EQ(scaled.pixels, plain.pixels);

    // A triangle with a corner 16000 pixels away (32000 device pixels, as
    // far as the reference's 16-bit points reach) cuts across the surface.
    const std::vector<POINT> far = {{-16000, 2}, {30, 2}, {30, 20}};
    Device scaledFar(64, 48, 2), plainFar(64, 48, 1);
    ASSERT_TRUE(Polygon(scaledFar.dc, far.data(), 3));
    device = Times(far, 2);
    ASSERT_TRUE(Polygon(plainFar.dc, device.data(), 3));
    EXPECT_EQ(scaledFar.pixels, plainFar.pixels);
}

// PatBlt and BitBlt rectangles, negative extents and clipped ones among them.
TEST(GdiScaleTest, RectanglesAreScaled) {
    struct Case {
        int x, y, width, height;
    };
    const Case cases[] = {{0, 0, 5, 4},   {3, 2, 4, 3}, {7, 6, -3, -2},
                          {-2, -3, 4, 5}, {9, 1, 9, 9}, {4, 4, 0, 3}};
    HBRUSH red = Red();
    for (int scale : {2, 3}) {
        for (const Case& c : cases) {
            Device scaled(12 * scale, 8 * scale, scale), plain(12 * scale, 8 * scale, 1);
            for (Device* d : {&scaled, &plain}) {
                SelectObject(d->dc, red);
            }
            ASSERT_TRUE(PatBlt(scaled.dc, c.x, c.y, c.width, c.height, PATCOPY));
            ASSERT_TRUE(PatBlt(plain.dc, c.x * scale, c.y * scale, c.width * scale,
                               c.height * scale, PATCOPY));
            EXPECT_EQ(scaled.pixels, plain.pixels) << "PatBlt " << c.x << "," << c.y;

            // The same rectangle copied from a patterned bitmap of the same
            // scale, its corner at (1, 2) of the source.
            HDC source = CreateCompatibleDC(scaled.dc);
            HBITMAP pattern = CreateCompatibleBitmap(scaled.dc, 12, 8);
            SelectObject(source, pattern);
            layer::PixelTarget bits;
            ASSERT_TRUE(layer::BitmapTarget(pattern, &bits));
            for (int i = 0; i < bits.width * bits.height; ++i) {
                bits.pixels[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
            }
            std::vector<uint32_t> sourceCopy(bits.pixels, bits.pixels + bits.width * bits.height);
            Device copied(12 * scale, 8 * scale, scale), plainCopied(12 * scale, 8 * scale, 1);
            ASSERT_TRUE(BitBlt(copied.dc, c.x, c.y, c.width, c.height, source, 1, 2, SRCCOPY));
            HDC plainSourceDC =
                layer::CreateTargetDC(Target(sourceCopy.data(), bits.width, bits.height, 1));
            ASSERT_TRUE(BitBlt(plainCopied.dc, c.x * scale, c.y * scale, c.width * scale,
                               c.height * scale, plainSourceDC, scale, 2 * scale, SRCCOPY));
            EXPECT_EQ(copied.pixels, plainCopied.pixels) << "BitBlt " << c.x << "," << c.y;
            DeleteDC(plainSourceDC);
            DeleteDC(source);
            DeleteObject(pattern);
        }
    }
    DeleteObject(red);
}

// Bitmaps and memory DCs take the scale of the DC they are compatible with.
TEST(GdiScaleTest, CompatibleBitmapsHoldDevicePixels) {
    Device window(30, 30, 3);
    HDC memory = CreateCompatibleDC(window.dc);
    struct Case {
        int width, height, deviceWidth, deviceHeight;
    };
    for (Case c : {Case{10, 4, 30, 12}, Case{0, 5, 3, 3}, Case{1, 1, 3, 3}}) {
        // Made from the window's DC and from a memory DC made from it alike.
        for (HDC dc : {window.dc, memory}) {
            HBITMAP bitmap = CreateCompatibleBitmap(dc, c.width, c.height);
            ASSERT_NE(bitmap, nullptr);
            int width = 0, height = 0;
            BitmapPixels(bitmap, &width, &height);
            EXPECT_EQ(width, c.deviceWidth);
            EXPECT_EQ(height, c.deviceHeight);
            DeleteObject(bitmap);
        }
    }
    // The limit of 2^28 pixels counts device pixels: 2^26 pixels are 9 times
    // that many at scale 3.
    EXPECT_EQ(CreateCompatibleBitmap(memory, 1 << 13, 1 << 13), nullptr);
    DeleteDC(memory);
}

// A frame drawn at scale 2 (a 2 x 2 bitmap of four colours) shown on a
// surface of scale 1 and of scale 3, as after a move to another screen and
// before the program makes its bitmap anew: each device pixel takes the
// source's pixel under its top-left corner.
TEST(GdiScaleTest, CopiesBetweenScalesResample) {
    Device two(4, 4, 2);
    HDC frameDC = CreateCompatibleDC(two.dc);
    HBITMAP frame = CreateCompatibleBitmap(two.dc, 2, 2); // 4 x 4 device pixels
    SelectObject(frameDC, frame);
    layer::PixelTarget bits;
    ASSERT_TRUE(layer::BitmapTarget(frame, &bits));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            bits.pixels[y * 4 + x] = uint32_t(y * 4 + x + 1);
        }
    }

    Device one(2, 2, 1);
    ASSERT_TRUE(BitBlt(one.dc, 0, 0, 2, 2, frameDC, 0, 0, SRCCOPY));
    EXPECT_EQ(one.pixels, (std::vector<uint32_t>{1, 3, 9, 11}));

    // At scale 3, one pixel in from the left: the source's first pixel
    // (device columns 0 and 1 of rows 0 and 1) spreads over device columns 3
    // to 5 and rows 0 to 2; the rest is clipped away.
    Device three(6, 3, 3);
    ASSERT_TRUE(BitBlt(three.dc, 1, 0, 2, 1, frameDC, 0, 0, SRCCOPY));
    EXPECT_EQ(three.pixels,
              (std::vector<uint32_t>{0, 0, 0, 1, 1, 2, 0, 0, 0, 1, 1, 2, 0, 0, 0, 5, 5, 6}));
    DeleteDC(frameDC);
    DeleteObject(frame);
}

} // namespace

// The GDI tests' drawing surface: a memory DC with its own black bitmap
// (white brush and black pen, a new DC's), read back as pixels or as a
// picture of one letter per pixel.
#pragma once

#include <windows.h>
#include <layer.h>
#include "gdi/gdi.h"

#include <cstdint>
#include <string>
#include <vector>

// '.' black, '#' white, 'r' red, 'g' green, '?' anything else.
inline char ColourLetter(uint32_t pixel) {
    switch (pixel) {
    case 0x000000:
        return '.';
    case 0xFFFFFF:
        return '#';
    case 0xFF0000:
        return 'r';
    case 0x00FF00:
        return 'g';
    default:
        return '?';
    }
}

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
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    void Clear() { PatBlt(dc, 0, 0, width, height, BLACKNESS); }
    std::vector<uint32_t> Pixels() const {
        std::vector<uint32_t> p;
        layer::ReadBitmap(bitmap, nullptr, nullptr, &p);
        return p;
    }
    // Rows top to bottom, a letter per pixel as `letter` gives it.
    std::vector<std::string> Picture(char (*letter)(uint32_t) = ColourLetter) const {
        std::vector<uint32_t> p = Pixels();
        std::vector<std::string> rows(size_t(height), std::string(size_t(width), '?'));
        for (int i = 0; i < width * height; ++i) {
            rows[size_t(i / width)][size_t(i % width)] = letter(p[size_t(i)]);
        }
        return rows;
    }
    // Each pixel gets its own value, x + 16 * y + 1, written past the GDI.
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

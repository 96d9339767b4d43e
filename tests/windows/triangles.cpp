// Random triangles for the fill comparison; see triangles.h.
#include "triangles.h"

#include "frame_render.h"

// A hash of (seed, index, corner value), so that every triangle stands on
// its own and the series is the same whatever the platform's libraries.
static uint32_t Mix(uint32_t seed, int index, int value) {
    // Unsigned arithmetic wraps by definition, so the products may overflow and still agree on
    // every platform.
    uint32_t h = seed * 0x9E3779B9u ^ static_cast<uint32_t>(index) * 0x85EBCA6Bu ^
                 static_cast<uint32_t>(value) * 0xC2B2AE35u;
    // The shifts fold high bits into the low ones, which the remainder in Pick depends on.
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

// Returns a value from low up to high - 1; high must be greater than low, or the remainder divides
// by zero.
static int Pick(uint32_t seed, int index, int value, int low, int high) {
    return low + static_cast<int>(Mix(seed, index, value) % static_cast<uint32_t>(high - low));
}

TestTriangle MakeTestTriangle(uint32_t seed, int index) {
    const int side = kTriangleFrameSide;
    TestTriangle t;
    bool tiny = index % 4 == 1;
    // With side 48, tiny corners fall in 20 to 27 and the others in -12 to 59, so those can lie
    // outside the frame.
    int low = tiny ? side / 2 - 4 : -side / 4;
    int high = tiny ? side / 2 + 4 : side + side / 4;
    for (int k = 0; k < 3; k++) {
        // The values 0 to 5 give each of the six coordinates its own hash.
        t.x[k] = Pick(seed, index, 2 * k, low, high);
        t.y[k] = Pick(seed, index, 2 * k + 1, low, high);
    }
    if (index % 4 == 2) {
        t.y[1] = t.y[0];
    }
    if (index % 4 == 3) {
        t.x[1] = t.x[0];
    }
    return t;
}

static bool DrawTriangle(const TestTriangle& t, TestFrame* frame) {
    HDC dc = CreateFrameTarget(kTriangleFrameSide, kTriangleFrameSide);
    if (dc == NULL) {
        return false;
    }
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    // PATCOPY paints with the selected brush, so the black one must be selected first.
    PatBlt(dc, 0, 0, kTriangleFrameSide, kTriangleFrameSide, PATCOPY);
    SelectObject(dc, GetStockObject(NULL_PEN));
    SetPolyFillMode(dc, WINDING);
    HBRUSH brush = CreateSolidBrush(RGB(255, 255, 255));
    SelectObject(dc, brush);
    POINT points[3];
    for (int k = 0; k < 3; k++) {
        points[k].x = static_cast<decltype(points[k].x)>(t.x[k]);
        points[k].y = static_cast<decltype(points[k].y)>(t.y[k]);
    }
    Polygon(dc, points, 3);
    // A brush cannot be deleted while selected into a DC, so a stock brush replaces it first.
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    DeleteObject(brush);
    return ReadAndCloseFrameTarget(dc, frame);
}

bool WriteTriangleFrames(uint32_t seed, int count, FILE* out) {
    TestFrame frame;
    for (int index = 0; index < count; index++) {
        // Stops at the first failure; frames already written stay in the output.
        if (!DrawTriangle(MakeTestTriangle(seed, index), &frame) || !WritePpm(out, frame)) {
            return false;
        }
    }
    return true;
}

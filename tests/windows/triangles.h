// Triangles filled by Polygon the way the face renderer fills its faces
// (null pen, solid brush, WINDING), each alone in a small black frame, so
// that the real GDI and our layer can be compared pixel by pixel at the
// corners, edges and clipping that the star only sometimes hits.
#pragma once

#include <cstdint>
#include <cstdio>

inline constexpr int kTriangleFrameSide = 48;

struct TestTriangle {
    int x[3];
    int y[3];
};

// Triangle `index` of the series `seed`; the same on every platform. By
// index % 4: anywhere in and around the frame (clipped at its sides), tiny
// (often degenerate), with a horizontal edge, with a vertical edge.
TestTriangle MakeTestTriangle(uint32_t seed, int index);

// Triangles 0 to count - 1 of the series, one frame each, appended to `out`
// as PPM images. False when a bitmap cannot be had or a write fails.
bool WriteTriangleFrames(uint32_t seed, int count, FILE* out);

// Small vector helpers shared by the scene tests.
#ifndef ORVELLE_TESTS_SCENE_GEOMETRY_H
#define ORVELLE_TESTS_SCENE_GEOMETRY_H

#include <math.h>

#include <gtest/gtest.h>

#include "scene.h"

// Builds edge vectors and face normals from vertices, and compares vertices coordinate by
// coordinate, within a tolerance or exactly.
inline Vertex Minus(Vertex a, Vertex b) {
    return Vertex{a.x - b.x, a.y - b.y, a.z - b.z};
}

inline Vertex Cross(Vertex a, Vertex b) {
    return Vertex{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline double Length(Vertex a) {
    return sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}

// Not scaled to unit length: the result is twice the triangle's area long, and swapping p1 and p2
// reverses it.
inline Vertex Normal(const Face& face) {
    return Cross(Minus(face.p1, face.p0), Minus(face.p2, face.p0));
}

// Published reference values carry nine decimals.
const double referenceTolerance = 1e-8;

inline void ExpectNear(Vertex expected, Vertex actual, double tolerance = referenceTolerance) {
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

// Compares with ==, so 0 and -0 count as equal while NaN fails even against itself.
inline void ExpectSame(Vertex expected, Vertex actual) {
    EXPECT_EQ(expected.x, actual.x);
    EXPECT_EQ(expected.y, actual.y);
    EXPECT_EQ(expected.z, actual.z);
}

#endif

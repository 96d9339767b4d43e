// Rotations, one crystal and the star at rest.
#include <math.h>
#include <string.h>

#include <gtest/gtest.h>

#include "geometry.h"
#include "scene.h"

namespace {

// Checks the in-place rotations, then one crystal in its own frame, then its tilt and azimuth, and
// last the eight crystals that ResetScene leaves in Scene.baseFaces. They share one layout of
// eight faces per crystal: faces 0 to 3 start at the root apex on the origin and faces 4 to 7 at
// the tip, so p0 of face 4 serves as the tip. Scene is global state, so each Star test resets it
// before reading.
const double beltHeight = 1.896048522586;
// Both heights follow from the edge lengths. A belt square of side 0.9 has its corners sqrt(0.405)
// from the axis, so the belt lies at sqrt(2 * 2 - 0.405) = 1.896049, and the tip sqrt(5 * 5 -
// 0.405) = 4.959335 above that.
const double tipHeight = 6.855383155377;

// Both coordinates must come from the old values: a rotation that writes x
// first and then uses it for the other coordinate fails the general cases.
TEST(Rotation, MatchesThePlaneFormulas) {
    struct Case {
        bool xz;
        Vertex in;
        double angle;
        Vertex out;
    };
    const double s = sin(0.3), c = cos(0.3);
    // The third case shows the overwrite error: x becomes 0.955336 + 3 * 0.295520 = 1.841897, and
    // z must be 2.866009 - 0.295520 = 2.570489. Taking the new x instead would give 2.321691. The
    // coordinate outside the plane passes through unchanged.
    const Case cases[] = {
        {true, {0, 0, 1}, 0.3, {s, 0, c}},  // +z turns towards +x
        {false, {1, 0, 0}, 0.3, {c, s, 0}}, // +x turns towards +y
        {true, {1, 2, 3}, 0.3, {1 * c + 3 * s, 2, 3 * c - 1 * s}},
        {false, {1, 2, 3}, 0.3, {1 * c - 2 * s, 1 * s + 2 * c, 3}},
        {true,
         {-4, 5, 0.5},
         -2.0,
         {-4 * cos(-2.0) + 0.5 * sin(-2.0), 5, 0.5 * cos(-2.0) + 4 * sin(-2.0)}},
        {false,
         {-4, 5, 0.5},
         -2.0,
         {-4 * cos(-2.0) - 5 * sin(-2.0), -4 * sin(-2.0) + 5 * cos(-2.0), 0.5}},
    };
    for (const Case& test : cases) {
        Vertex v = test.in;
        if (test.xz) {
            RotateXZ(&v, test.angle);
        } else {
            RotateXY(&v, test.angle);
        }
        SCOPED_TRACE(testing::Message() << (test.xz ? "XZ " : "XY ") << test.in.x << ","
                                        << test.in.y << "," << test.in.z);
        ExpectNear(test.out, v, 1e-15);
    }
}

// Exact comparison is possible here because sin(0) is exactly 0 and cos(0) exactly 1, and because
// products with a zero coordinate stay zero. A zero of either sign passes.
TEST(Rotation, ZeroAngleAndOriginAreFixedExactly) {
    const Vertex v = {0.960196020, -1.596596819, 7.25};
    Vertex a = v, b = v;
    RotateXZ(&a, 0.0);
    RotateXY(&b, 0.0);
    ExpectSame(v, a);
    ExpectSame(v, b);
    for (double angle : {0.1, 1.0, 3.1416, 6.2832, -2.5}) {
        Vertex origin = {0, 0, 0};
        RotateXZ(&origin, angle);
        RotateXY(&origin, angle);
        ExpectSame(Vertex{0, 0, 0}, origin);
    }
}

// Expected cross products of the crystal's faces in its own frame.
const Vertex crystalNormals[CRYSTAL_FACES] = {
    {+1.706443670, 0, -0.405}, {0, +1.706443670, -0.405}, {-1.706443670, 0, -0.405},
    {0, -1.706443670, -0.405}, {+4.463401170, 0, +0.405}, {0, +4.463401170, +0.405},
    {-4.463401170, 0, +0.405}, {0, -4.463401170, +0.405},
};

TEST(Crystal, EdgesApexesAndNormals) {
    Face faces[CRYSTAL_FACES] = {};
    BuildCrystal(faces);
    for (int f = 0; f < CRYSTAL_FACES; f++) {
        SCOPED_TRACE(f);
        const Face& face = faces[f];
        double apexEdge = f < 4 ? 2.0 : 5.0;
        EXPECT_NEAR(apexEdge, Length(Minus(face.p1, face.p0)), 1e-14);
        EXPECT_NEAR(apexEdge, Length(Minus(face.p2, face.p0)), 1e-14);
        EXPECT_NEAR(0.9, Length(Minus(face.p2, face.p1)), 1e-15);
        EXPECT_NEAR(beltHeight, face.p1.z, 1e-12);
        EXPECT_NEAR(beltHeight, face.p2.z, 1e-12);
        // The sign of the normal pins the order of p1 and p2, which the lengths above cannot:
        // swapping them would negate it. For face 0 the x part is 0.9 * 1.896049 = 1.706444.
        ExpectNear(crystalNormals[f], Normal(face), 1e-9);
    }
    for (int f = 0; f < 4; f++) {
        ExpectSame(Vertex{0, 0, 0}, faces[f].p0);
        ExpectNear(Vertex{0, 0, tipHeight}, faces[f + 4].p0, 1e-12);
        // Faces f and f + 4 share a belt edge, walked in opposite senses.
        ExpectSame(faces[f].p1, faces[f + 4].p2);
        ExpectSame(faces[f].p2, faces[f + 4].p1);
    }
}

TEST(Crystal, OverwritesEveryCoordinate) {
    Face clean[CRYSTAL_FACES] = {};
    Face dirty[CRYSTAL_FACES];
    for (Face& face : dirty) {
        // A coordinate that is read or left unwritten would carry NaN, 1e300 or -7 into the
        // result. The root apex needs this most, since in a zeroed array a missing write to it
        // would look right.
        face.p0 = face.p1 = face.p2 = Vertex{NAN, 1e300, -7};
    }
    BuildCrystal(clean);
    BuildCrystal(dirty);
    EXPECT_EQ(0, memcmp(clean, dirty, sizeof clean));
}

TEST(Crystal, OrientCarriesTheAxisToTiltAndAzimuth) {
    const double angles[][2] = {{0.0, 0.0}, {0.4, 1.3}, {2.9, -0.7}, {1.5707963, 3.5}};
    for (const auto& angle : angles) {
        double tilt = angle[0], azimuth = angle[1];
        Face faces[CRYSTAL_FACES] = {};
        BuildCrystal(faces);
        OrientCrystal(faces, tilt, azimuth);
        // The axis starts along +z, so the tilt in x-z moves it towards +x and the azimuth in x-y
        // then swings it round z. In the opposite order the azimuth would leave the axis where it
        // was.
        Vertex axis = {sin(tilt) * cos(azimuth), sin(tilt) * sin(azimuth), cos(tilt)};
        Vertex tip = faces[4].p0;
        SCOPED_TRACE(testing::Message() << tilt << " " << azimuth);
        ExpectNear(axis, Vertex{tip.x / tipHeight, tip.y / tipHeight, tip.z / tipHeight}, 1e-12);
        ExpectSame(Vertex{0, 0, 0}, faces[0].p0);
    }
}

TEST(Star, CrystalZeroAtRest) {
    ResetScene();
    const Vertex tip = {3.957956290, 3.957970828, 3.957944812};
    const Vertex b0 = {0.960196020, 1.596596819, 0.727256627};
    const Vertex b1 = {0.592774394, 1.229173843, 1.462104710};
    const Vertex b2 = {1.229171666, 0.592778909, 1.462104710};
    const Vertex b3 = {1.596593292, 0.960201885, 0.727256627};
    const Face expected[CRYSTAL_FACES] = {
        {{0, 0, 0}, b0, b3}, {{0, 0, 0}, b1, b0}, {{0, 0, 0}, b2, b1}, {{0, 0, 0}, b3, b2},
        {tip, b3, b0},       {tip, b0, b1},       {tip, b1, b2},       {tip, b2, b3},
    };
    for (int f = 0; f < CRYSTAL_FACES; f++) {
        SCOPED_TRACE(f);
        ExpectNear(expected[f].p0, Scene.baseFaces[f].p0);
        ExpectNear(expected[f].p1, Scene.baseFaces[f].p1);
        ExpectNear(expected[f].p2, Scene.baseFaces[f].p2);
    }
}

TEST(Star, EightAxesNearTheCubeCorners) {
    // Exact corners would have components of 0.577350269. These differ by up to about 0.00001, and
    // the 1e-9 tolerance below holds the star to these directions, not the ideal ones.
    const Vertex axes[STAR_CRYSTALS] = {
        {0.577350120, 0.577352241, 0.577348446},    {-0.577354362, 0.577348000, 0.577348446},
        {-0.577345879, -0.577356483, 0.577348446},  {0.577358603, -0.577343758, 0.577348446},
        {0.577347122, 0.577349242, -0.577354444},   {-0.577351363, 0.577345001, -0.577354444},
        {-0.577342880, -0.577353484, -0.577354444}, {0.577355604, -0.577340759, -0.577354444},
    };
    ResetScene();
    for (int c = 0; c < STAR_CRYSTALS; c++) {
        SCOPED_TRACE(c);
        Vertex tip = Scene.baseFaces[c * CRYSTAL_FACES + 4].p0;
        EXPECT_NEAR(tipHeight, Length(tip), 1e-12);
        ExpectNear(axes[c], Vertex{tip.x / tipHeight, tip.y / tipHeight, tip.z / tipHeight}, 1e-9);
        for (int f = 0; f < 4; f++) {
            ExpectSame(Vertex{0, 0, 0}, Scene.baseFaces[c * CRYSTAL_FACES + f].p0);
        }
    }
}

// The midpoint of root apex and tip lies inside the convex crystal, so an
// outward normal points away from it; culling in the renderer relies on it.
TEST(Star, EveryFaceIsWoundOutwards) {
    ResetScene();
    for (int i = 0; i < STAR_FACES; i++) {
        // Rounds down to the first face of the same crystal: face 13 gives 13 - 5 = 8, whose tip
        // is in face 12.
        int first = i - i % CRYSTAL_FACES;
        Vertex tip = Scene.baseFaces[first + 4].p0;
        Vertex inside = {tip.x / 2, tip.y / 2, tip.z / 2};
        const Face& face = Scene.baseFaces[i];
        Vertex n = Normal(face);
        Vertex out = Minus(face.p0, inside);
        // For an unrotated crystal this product is 0.405 * 3.427692 = 1.388 on lower and upper
        // faces alike, well clear of rounding error.
        EXPECT_GT(n.x * out.x + n.y * out.y + n.z * out.z, 0.0) << "face " << i;
        EXPECT_NEAR(Length(crystalNormals[i % CRYSTAL_FACES]), Length(n), 1e-9) << "face " << i;
    }
}

} // namespace

// The spin step: angles, wrapping, and poses built afresh from the rest.
#include <math.h>
#include <string.h>

#include <vector>

#include <gtest/gtest.h>

#include "geometry.h"
#include "scene.h"

namespace {

struct Pose {
    Face faces[STAR_FACES];
};

Pose CurrentPose() {
    Pose pose;
    memcpy(pose.faces, Scene.posedFaces, sizeof pose.faces);
    return pose;
}

bool SamePose(const Pose& a, const Pose& b) {
    return memcmp(a.faces, b.faces, sizeof a.faces) == 0;
}

TEST(Spin, FirstStepAfterReset) {
    ResetScene();
    StepSpin();
    EXPECT_EQ(5, Scene.spinXZ);
    EXPECT_EQ(6, Scene.spinXY);
    ExpectSame(Vertex{0, 0, 0}, Scene.posedFaces[0].p0);
    ExpectNear(Vertex{0.847449413, 1.694462094, 0.640802390}, Scene.posedFaces[0].p1);
    ExpectNear(Vertex{1.544473529, 1.127822061, 0.585336584}, Scene.posedFaces[0].p2);
    Vertex tip = Scene.posedFaces[4].p0;
    ExpectNear(Vertex{3.850642434, 4.384492322, 3.597924142}, tip);
    // Where the tip would be with the x-y rotation applied first.
    EXPECT_GT(Length(Minus(tip, Vertex{3.854106504, 4.350008601, 3.635872169})), 0.01);
}

// Every posed face is its resting face turned in x-z by 5 degrees, then in
// x-y by 6 degrees, degrees converted with 3.1416.
TEST(Spin, PosesEveryFaceFromItsRestingFace) {
    ResetScene();
    StepSpin();
    for (int i = 0; i < STAR_FACES; i++) {
        Face face = Scene.baseFaces[i];
        for (Vertex* v : {&face.p0, &face.p1, &face.p2}) {
            RotateXZ(v, 0.0872666667);
            RotateXY(v, 0.10472);
        }
        SCOPED_TRACE(i);
        ExpectNear(face.p0, Scene.posedFaces[i].p0, 1e-9);
        ExpectNear(face.p1, Scene.posedFaces[i].p1, 1e-9);
        ExpectNear(face.p2, Scene.posedFaces[i].p2, 1e-9);
    }
}

// An angle reaches exactly 360 and wraps on the following step, never to 0.
TEST(Spin, AnglesWrapAfterReaching360) {
    ResetScene();
    std::vector<int> xz, xy;
    for (int step = 1; step <= 720; step++) {
        StepSpin();
        xz.push_back(Scene.spinXZ);
        xy.push_back(Scene.spinXY);
        ASSERT_EQ(((step - 1) % 72 + 1) * 5, Scene.spinXZ) << "step " << step;
        ASSERT_EQ(((step - 1) % 60 + 1) * 6, Scene.spinXY) << "step " << step;
    }
    EXPECT_EQ((std::vector<int>{355, 360, 5}), std::vector<int>(xz.begin() + 70, xz.begin() + 73));
    EXPECT_EQ((std::vector<int>{354, 360, 6}), std::vector<int>(xy.begin() + 58, xy.begin() + 61));
    EXPECT_EQ(360, xz[359]);
    EXPECT_EQ(360, xy[359]);
}

TEST(Spin, WrapSubtracts360FromAnyAngleAbove) {
    ResetScene();
    Scene.spinXZ = 358;
    Scene.spinXY = 357;
    StepSpin();
    EXPECT_EQ(3, Scene.spinXZ);
    EXPECT_EQ(3, Scene.spinXY);
}

TEST(Spin, PosesRepeatEvery360Steps) {
    ResetScene();
    std::vector<Pose> first(360);
    for (int step = 0; step < 360; step++) {
        StepSpin();
        first[step] = CurrentPose();
    }
    for (int step = 0; step < 360; step++) {
        StepSpin();
        ASSERT_TRUE(SamePose(first[step], CurrentPose())) << "step " << step + 361;
    }
}

// 360 degrees convert to 6.2832, a little more than a full turn, so the pose
// at 360/360 is the rest turned by about 0.0000147 radians in each plane.
TEST(Spin, FullTurnIsSlightlyPastTheRest) {
    ResetScene();
    for (int step = 0; step < 360; step++) {
        StepSpin();
    }
    ASSERT_EQ(360, Scene.spinXZ);
    ASSERT_EQ(360, Scene.spinXY);
    double turn = 360 * 3.1416 / 180 - 2 * M_PI;
    for (int c = 0; c < STAR_CRYSTALS; c++) {
        Vertex rest = Scene.baseFaces[c * CRYSTAL_FACES + 4].p0;
        Vertex posed = Scene.posedFaces[c * CRYSTAL_FACES + 4].p0;
        double moved = Length(Minus(posed, rest));
        EXPECT_GT(moved, 0.0) << c;
        EXPECT_LT(moved, 2 * turn * Length(rest)) << c;
        Vertex expected = rest;
        RotateXZ(&expected, turn);
        RotateXY(&expected, turn);
        ExpectNear(expected, posed, 1e-12);
    }
}

// The renderer sorts posedFaces in place; the next step must not care.
TEST(Spin, StepIgnoresWhatPosedFacesHeld) {
    ResetScene();
    for (int step = 0; step < 10; step++) {
        StepSpin();
    }
    Pose clean = CurrentPose();

    ResetScene();
    for (int step = 0; step < 9; step++) {
        StepSpin();
    }
    for (int i = 0; i < STAR_FACES / 2; i++) {
        Face swap = Scene.posedFaces[i];
        Scene.posedFaces[i] = Scene.posedFaces[STAR_FACES - 1 - i];
        Scene.posedFaces[STAR_FACES - 1 - i] = swap;
    }
    Scene.posedFaces[7].p1 = Vertex{NAN, INFINITY, -1e300};
    StepSpin();
    EXPECT_TRUE(SamePose(clean, CurrentPose()));
}

TEST(Spin, ResetMidCycleKeepsThePoseUntilTheNextStep) {
    ResetScene();
    StepSpin();
    Pose firstStep = CurrentPose();
    for (int step = 0; step < 49; step++) {
        StepSpin();
    }
    Pose before = CurrentPose();
    ResetScene();
    EXPECT_EQ(0, Scene.spinXZ);
    EXPECT_EQ(0, Scene.spinXY);
    EXPECT_TRUE(SamePose(before, CurrentPose()));
    StepSpin();
    EXPECT_EQ(5, Scene.spinXZ);
    EXPECT_EQ(6, Scene.spinXY);
    EXPECT_TRUE(SamePose(firstStep, CurrentPose()));
}

} // namespace

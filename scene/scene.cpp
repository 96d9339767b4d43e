// The star: plane rotations, one crystal, the star of eight, and the spin
// step that poses it for each frame. Start reading at StepSpin.
#include "scene.h"

#include <math.h>

SceneRecord Scene;

// Crystal dimensions. The belt's half-diagonal squared is beltSide^2 / 2, so
// the edges come out exactly shortEdge, longEdge and beltSide long.
static const double shortEdge = 2.0; // root apex to each belt corner
static const double longEdge = 5.0;  // tip to each belt corner
static const double beltSide = 0.9;  // side of the square belt

// Orientation of crystals 0..7, radians. These are the values the star has
// always been built with; they point close to, not exactly at, the corners
// of a cube (arctan sqrt 2 would be 0.9553166181, pi/4 0.7853981634).
static const double crystalTilt[STAR_CRYSTALS] = {
    0.955318851, 0.955318851, 0.955318851, 0.955318851,
    2.186281148, 2.186281148, 2.186281148, 2.186281148,
};
static const double crystalAzimuth[STAR_CRYSTALS] = {
    0.7854, 2.3562, 3.927, 5.4978, 0.7854, 2.3562, 3.927, 5.4978,
};

// Degrees per step of the two spin angles.
static const int spinStepXZ = 5;
static const int spinStepXY = 6;

void RotateXY(Vertex* vertex, double angle) {
    double s = sin(angle);
    double c = cos(angle);
    double x = vertex->x * c - vertex->y * s;
    double y = vertex->x * s + vertex->y * c;
    vertex->x = x;
    vertex->y = y;
}

void RotateXZ(Vertex* vertex, double angle) {
    double s = sin(angle);
    double c = cos(angle);
    double x = vertex->x * c + vertex->z * s;
    double z = vertex->z * c - vertex->x * s;
    vertex->x = x;
    vertex->z = z;
}

static Vertex MakeVertex(double x, double y, double z) {
    Vertex vertex = {x, y, z};
    return vertex;
}

static Face MakeFace(Vertex p0, Vertex p1, Vertex p2) {
    Face face = {p0, p1, p2};
    return face;
}

void BuildCrystal(Face* faces) {
    double beltHalf = beltSide / 2;
    double beltHeight = sqrt(shortEdge * shortEdge - beltSide * beltSide / 2);
    double tipHeight = sqrt(longEdge * longEdge - beltSide * beltSide / 2) + beltHeight;

    Vertex root = MakeVertex(0, 0, 0);
    Vertex tip = MakeVertex(0, 0, tipHeight);
    // The belt corners follow one another turning +x towards +y.
    Vertex b0 = MakeVertex(+beltHalf, +beltHalf, beltHeight);
    Vertex b1 = MakeVertex(-beltHalf, +beltHalf, beltHeight);
    Vertex b2 = MakeVertex(-beltHalf, -beltHalf, beltHeight);
    Vertex b3 = MakeVertex(+beltHalf, -beltHalf, beltHeight);

    // Short pyramid, then long pyramid; faces f and f + 4 share a belt edge.
    faces[0] = MakeFace(root, b0, b3);
    faces[1] = MakeFace(root, b1, b0);
    faces[2] = MakeFace(root, b2, b1);
    faces[3] = MakeFace(root, b3, b2);
    faces[4] = MakeFace(tip, b3, b0);
    faces[5] = MakeFace(tip, b0, b1);
    faces[6] = MakeFace(tip, b1, b2);
    faces[7] = MakeFace(tip, b2, b3);
}

static void RotateFace(Face* face, double angleXZ, double angleXY) {
    Vertex* corners[3] = {&face->p0, &face->p1, &face->p2};
    for (int k = 0; k < 3; k++) {
        RotateXZ(corners[k], angleXZ);
        RotateXY(corners[k], angleXY);
    }
}

void OrientCrystal(Face* faces, double tilt, double azimuth) {
    for (int f = 0; f < CRYSTAL_FACES; f++) {
        RotateFace(&faces[f], tilt, azimuth);
    }
}

void BuildStar() {
    for (int c = 0; c < STAR_CRYSTALS; c++) {
        BuildCrystal(&Scene.baseFaces[c * CRYSTAL_FACES]);
    }
    for (int c = 0; c < STAR_CRYSTALS; c++) {
        OrientCrystal(&Scene.baseFaces[c * CRYSTAL_FACES], crystalTilt[c], crystalAzimuth[c]);
    }
}

void ResetScene() {
    BuildStar();
    Scene.spinXZ = 0;
    Scene.spinXY = 0;
}

// Advances a spin angle; it reaches 360 and wraps only on the step after.
static int16_t AdvanceSpin(int16_t degrees, int step) {
    int next = degrees + step;
    if (next > 360) {
        next -= 360;
    }
    return (int16_t)next;
}

// Whole degrees to radians, with the 3.1416 the star has always spun by.
static double DegreesToRadians(int16_t degrees) {
    return (double)degrees * 3.1416 / 180;
}

void StepSpin() {
    Scene.spinXZ = AdvanceSpin(Scene.spinXZ, spinStepXZ);
    Scene.spinXY = AdvanceSpin(Scene.spinXY, spinStepXY);
    double angleXZ = DegreesToRadians(Scene.spinXZ);
    double angleXY = DegreesToRadians(Scene.spinXY);

    // Each pose starts again from the star at rest, so poses never accumulate.
    for (int i = 0; i < STAR_FACES; i++) {
        Scene.posedFaces[i] = Scene.baseFaces[i];
        RotateFace(&Scene.posedFaces[i], angleXZ, angleXY);
    }
}

// The star of eight crystals: its records and the functions that build and
// pose it. Start reading StepSpin in scene.cpp, which poses one frame; the
// star itself comes from ResetScene.
//
// Coordinates are unitless doubles with the star's centre at the origin:
// x is the screen's horizontal axis, z its vertical axis (downwards on the
// screen) and y is depth, larger y nearer the viewer. Every face is wound so
// that (p1 - p0) x (p2 - p0) points out of its crystal. Nothing here touches
// the platform.
#ifndef ORVELLE_SCENE_H
#define ORVELLE_SCENE_H

#include <stdint.h>

// Faces in the star: 8 crystals of 8 faces; face index = crystal * 8 + face.
#define CRYSTAL_FACES 8
#define STAR_CRYSTALS 8
#define STAR_FACES (CRYSTAL_FACES * STAR_CRYSTALS)

struct Vertex {
    double x;
    double y;
    double z;
};

// One triangle; the order of the corners gives its front side.
struct Face {
    Vertex p0;
    Vertex p1;
    Vertex p2;
};

struct SceneRecord {
    Face baseFaces[STAR_FACES];  // the star at rest, built by ResetScene
    Face posedFaces[STAR_FACES]; // the star at the current angles, rewritten by StepSpin
    int16_t spinXZ;              // whole degrees, 5 per step, 5 to 360 once stepped
    int16_t spinXY;              // whole degrees, 6 per step, 6 to 360 once stepped
};

// The one scene of the process; all zero until ResetScene.
extern SceneRecord Scene;

// Plane rotations by an angle in radians, in place.
void RotateXY(Vertex* vertex, double angle); // turns +x towards +y; z unchanged
void RotateXZ(Vertex* vertex, double angle); // turns +z towards +x; y unchanged

// Writes one crystal, axis +z and root apex at the origin, into faces[0..7].
void BuildCrystal(Face* faces);
// Turns the crystal in faces[0..7] so that its axis leaves +z by tilt
// radians, towards the direction azimuth radians from +x towards +y.
void OrientCrystal(Face* faces, double tilt, double azimuth);
// Fills Scene.baseFaces with the eight crystals pointing at a cube's corners.
void BuildStar();

// Builds the star at rest and sets both angles to 0; posedFaces keep their pose.
void ResetScene();
// Advances the angles by one step and poses all 64 faces afresh from the rest.
void StepSpin();

#endif

// DrawFaces: painter's algorithm over the 64 posed faces. Depth is y (larger
// is nearer); the eye sits at y = 30 looking toward -y; x goes to columns and
// z to rows. Every double-to-integer conversion truncates toward zero, which
// is what a C++ cast does.
#include "faces.h"

#include <math.h>
#include <stdlib.h>

#include "appstate.h"
#include "scene.h"
#include "shade.h"

static const double kEyeDistance = 30.0;
static const double kScaleDivisor = 0.5;
static const double kBrightnessFactor = 256.0;
static const int kTintOrigin = 4;

// The sum of the three depths, added in this order: the sort key and the
// source of the depth tint.
static double DepthKey(const Face* face) {
    return face->p0.y + face->p1.y + face->p2.y;
}

int CompareFaceDepth(const void* a, const void* b) {
    double keyA = DepthKey((const Face*)a);
    double keyB = DepthKey((const Face*)b);
    if (keyA < keyB) {
        return -1;
    }
    if (keyA > keyB) {
        return 1;
    }
    return 0;
}

// Where the frame's centre is and how many pixels one unit of x/d spans.
struct FrameGeometry {
    double halfW;
    double halfH;
    double scale;
};

static FrameGeometry MeasureFrame(void) {
    // The size is taken as unsigned pixel counts; an odd side rounds down.
    WORD width = (WORD)AppState.frameWidth;
    WORD height = (WORD)AppState.frameHeight;
    WORD side = width < height ? width : height;
    FrameGeometry geometry;
    geometry.halfW = (double)(WORD)(width / 2);
    geometry.halfH = (double)(WORD)(height / 2);
    geometry.scale = (double)side / kScaleDivisor;
    return geometry;
}

// Perspective: divide by the distance to the eye, then scale, then centre.
static void ProjectVertex(const Vertex* p, const FrameGeometry* geometry, POINT* point) {
    double d = kEyeDistance - p->y;
    point->x = (int)(p->x / d * geometry->scale + geometry->halfW);
    point->y = (int)(p->z / d * geometry->scale + geometry->halfH);
}

// The shade-table cell of a face: row by how squarely its normal faces the
// viewer, column by its depth (near faces untinted).
static COLORREF FaceColor(double nx, double ny, double nz, double depthKey) {
    double length = sqrt(nx * nx + ny * ny + nz * nz);
    int brightness = (int)(ny / length * kBrightnessFactor);
    if (brightness < 0) {
        brightness = 0;
    }
    if (brightness > 255) {
        brightness = 255;
    }
    int column = kTintOrigin - (int)depthKey;
    if (column < 0) {
        column = 0;
    }
    if (column > 7) {
        column = 7;
    }
    const ShadeCell& cell = ShadeTable[brightness][column];
    return RGB(cell.red, cell.green, cell.blue);
}

// One face: skipped when turned away (normal's y below 0), else filled with
// a brush that lives only for this triangle.
static void DrawFace(HDC dc, const Face* face, const FrameGeometry* geometry) {
    double e1x = face->p1.x - face->p0.x, e1y = face->p1.y - face->p0.y;
    double e1z = face->p1.z - face->p0.z;
    double e2x = face->p2.x - face->p0.x, e2y = face->p2.y - face->p0.y;
    double e2z = face->p2.z - face->p0.z;
    double nx = e1y * e2z - e1z * e2y;
    double ny = e1z * e2x - e1x * e2z;
    double nz = e1x * e2y - e1y * e2x;
    if (ny < 0) {
        return;
    }
    // Degenerate triangles and vertices at or behind the eye have no
    // sensible colour or projection; the star produces neither.
    if (nx == 0 && ny == 0 && nz == 0) {
        return;
    }
    if (face->p0.y >= kEyeDistance || face->p1.y >= kEyeDistance || face->p2.y >= kEyeDistance) {
        return;
    }

    HBRUSH brush = CreateSolidBrush(FaceColor(nx, ny, nz, DepthKey(face)));
    SelectObject(dc, brush);
    POINT points[3];
    ProjectVertex(&face->p0, geometry, &points[0]);
    ProjectVertex(&face->p1, geometry, &points[1]);
    ProjectVertex(&face->p2, geometry, &points[2]);
    Polygon(dc, points, 3);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    DeleteObject(brush);
}

void DrawFaces(HDC dc) {
    qsort(Scene.posedFaces, STAR_FACES, sizeof(Face), CompareFaceDepth);
    SelectObject(dc, GetStockObject(NULL_PEN));
    SetPolyFillMode(dc, WINDING);
    FrameGeometry geometry = MeasureFrame();
    for (int i = 0; i < STAR_FACES; i++) {
        DrawFace(dc, &Scene.posedFaces[i], &geometry);
    }
}

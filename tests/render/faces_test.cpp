// The face renderer on a memory DC with chosen scenes: projection, colour
// lookup, back-face culling, depth order and the brush discipline.
#include <gtest/gtest.h>

#include <windows.h>

#include <layer.h>

#include <stdint.h>
#include <vector>

#include "appstate.h"
#include "faces.h"
#include "scene.h"
#include "shade.h"

namespace {

// A frame bitmap selected into a memory DC, cleared to black, with
// AppState's frame size set to match, as RenderFrame hands it over.
struct Canvas {
    HDC dc;
    HBITMAP bitmap;
    int width;
    int height;

    Canvas(int w, int h) : width(w), height(h) {
        dc = CreateCompatibleDC(NULL);
        bitmap = CreateCompatibleBitmap(dc, w, h);
        SelectObject(dc, bitmap);
        PatBlt(dc, 0, 0, w, h, BLACKNESS);
        AppState.frameWidth = (short)w;
        AppState.frameHeight = (short)h;
    }
    ~Canvas() {
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    std::vector<uint32_t> Pixels() const {
        int w = 0, h = 0;
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(layer::ReadBitmap(bitmap, &w, &h, &pixels));
        return pixels;
    }
    uint32_t At(int x, int y) const { return Pixels()[(size_t)y * width + x]; }
};

// 0x00RRGGBB, as the layer reads pixels back.
uint32_t Pixel(int r, int g, int b) {
    return (uint32_t)(r << 16 | g << 8 | b);
}

Face MakeFace(Vertex p0, Vertex p1, Vertex p2) {
    Face face = {p0, p1, p2};
    return face;
}

// The third face of the star at rest looks away from the viewer.
Face TurnedAway() {
    ResetScene();
    return Scene.baseFaces[2];
}

// Every posed face turned away except `shown` in slot `slot`.
void PoseOnly(const Face& shown, int slot = 0) {
    Face away = TurnedAway();
    for (int i = 0; i < STAR_FACES; i++) {
        Scene.posedFaces[i] = away;
    }
    Scene.posedFaces[slot] = shown;
}

// The image one flat triangle gives when drawn the way GDI fills it.
std::vector<uint32_t> Triangle(int w, int h, POINT a, POINT b, POINT c, COLORREF color) {
    Canvas expected(w, h);
    SelectObject(expected.dc, GetStockObject(NULL_PEN));
    SetPolyFillMode(expected.dc, WINDING);
    HBRUSH brush = CreateSolidBrush(color);
    SelectObject(expected.dc, brush);
    POINT points[3] = {a, b, c};
    Polygon(expected.dc, points, 3);
    SelectObject(expected.dc, GetStockObject(NULL_BRUSH));
    DeleteObject(brush);
    return expected.Pixels();
}

POINT Pt(int x, int y) {
    POINT p;
    p.x = x;
    p.y = y;
    return p;
}

class FacesTest : public ::testing::Test {
  protected:
    void SetUp() override { BuildShadeTable(0, 87, 129); } // "Mercury"
};

// The first face of the star at rest, in three frame sizes: the points
// truncate (243, not 244), the colour is row 67, column 2.
TEST_F(FacesTest, FirstFaceAtRestLandsOnItsPixels) {
    struct Case {
        int w, h;
        POINT p0, p1, p2;
    } cases[] = {
        {400, 400, Pt(200, 200), Pt(227, 220), Pt(243, 220)},
        {640, 480, Pt(320, 240), Pt(352, 264), Pt(372, 264)},
        {401, 300, Pt(200, 150), Pt(220, 165), Pt(232, 165)},
    };
    ResetScene();
    Face first = Scene.baseFaces[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        std::vector<uint32_t> expected = Triangle(c.w, c.h, c.p0, c.p1, c.p2, 0x00523E16);
        Canvas canvas(c.w, c.h);
        PoseOnly(first);
        DrawFaces(canvas.dc);
        EXPECT_EQ(expected, canvas.Pixels());
        // The triangle's inside carries red 22, green 62, blue 82.
        EXPECT_EQ(Pixel(22, 62, 82),
                  canvas.At((c.p0.x + c.p1.x + c.p2.x) / 3, (c.p0.y + c.p1.y + c.p2.y + 2) / 3));
    }
}

// One spin step on: brightness 72, column 2, points truncated from
// 223.95, 218.11, 242.79 and 216.22.
TEST_F(FacesTest, FirstFaceAfterOneStep) {
    ResetScene();
    StepSpin();
    Face first = Scene.posedFaces[0];
    std::vector<uint32_t> expected =
        Triangle(400, 400, Pt(200, 200), Pt(223, 218), Pt(242, 216), RGB(20, 63, 84));
    Canvas canvas(400, 400);
    PoseOnly(first, 40);
    DrawFaces(canvas.dc);
    EXPECT_EQ(expected, canvas.Pixels());
}

// A face turned away leaves the frame as the caller left it and costs no
// brush; so does a whole star of them.
TEST_F(FacesTest, FacesTurnedAwayAreNotDrawn) {
    Canvas canvas(64, 64);
    SelectObject(canvas.dc, GetStockObject(WHITE_BRUSH));
    PatBlt(canvas.dc, 0, 0, 64, 64, PATCOPY);
    std::vector<uint32_t> before = canvas.Pixels();
    PoseOnly(TurnedAway());
    size_t live = layer::LiveObjectCount();
    DrawFaces(canvas.dc);
    EXPECT_EQ(live, layer::LiveObjectCount());
    EXPECT_EQ(before, canvas.Pixels());
}

// A big triangle parallel to the screen at depth `key` (the sum of its three
// y), tilted just enough for the sum to be exact: brightness 255 whatever
// the key, so only the column varies. Its corners project inside 400 x 400.
Face FrontalAtDepth(double a, double b) {
    return MakeFace(Vertex{-4, a, -4}, Vertex{-4, a, 4}, Vertex{4, b, -4});
}

TEST_F(FacesTest, DepthPicksTheTintColumn) {
    // Row 255 is the same grey in every scheme; column j is j/16 of the way
    // from 250 towards 20.
    const int grey[8] = {250, 235, 221, 206, 192, 178, 163, 149};
    struct Case {
        double a, b; // the key is 2a + b
        int column;
    } cases[] = {
        {1.3335, 1.332, 1},   // 3.999
        {0.3335, 0.332, 4},   // 0.999
        {0.25, 0.0, 4},       // 0.5
        {-0.25, 0.0, 4},      // -0.5
        {-0.3335, -0.332, 4}, // -0.999
        {-0.5, 0.0, 5},       // -1.0
        {-1.0, -1.0, 7},      // -3.0
        {-1.5, -2.0, 7},      // -5.0
        {2.0, 2.0, 0},        // 6.0
        {3.5, 3.0, 0},        // 10.0
        {1.0, 0.5, 2},        // 2.5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << 2 * c.a + c.b);
        Canvas canvas(400, 400);
        PoseOnly(FrontalAtDepth(c.a, c.b));
        DrawFaces(canvas.dc);
        int g = grey[c.column];
        EXPECT_EQ(Pixel(g, g, g), canvas.At(180, 180));
    }
}

// A face seen exactly edge-on (normal's y is 0) is still drawn, in row 0:
// off-centre, perspective gives it some area.
TEST_F(FacesTest, EdgeOnFaceIsDrawnInTheDimmestRow) {
    Canvas canvas(400, 400);
    // The plane x = 1: corners at (226, 200), (232, 200), (226, 333).
    PoseOnly(MakeFace(Vertex{1, 0, 0}, Vertex{1, 5, 0}, Vertex{1, 0, 5}));
    DrawFaces(canvas.dc);
    // Depth key 5 gives column 0: row 0 is (50, 50, 50).
    EXPECT_EQ(Pixel(50, 50, 50), canvas.At(227, 210));
    EXPECT_EQ(Pixel(0, 0, 0), canvas.At(240, 210));
}

// Far faces first, so nearer ones paint over them; the array keeps the
// order it was sorted into.
TEST_F(FacesTest, NearerFacesPaintOverFartherOnes) {
    Canvas canvas(400, 400);
    Face away = TurnedAway();
    for (int i = 0; i < STAR_FACES; i++) {
        Scene.posedFaces[i] = away;
    }
    Scene.posedFaces[3] = FrontalAtDepth(2.0, 2.0);    // near: column 0
    Scene.posedFaces[60] = FrontalAtDepth(-1.0, -1.0); // far: column 7
    Scene.posedFaces[30] = FrontalAtDepth(-1.0, -1.0);
    DrawFaces(canvas.dc);
    EXPECT_EQ(Pixel(250, 250, 250), canvas.At(180, 180));
    for (int i = 1; i < STAR_FACES; i++) {
        const Face& f = Scene.posedFaces[i - 1];
        const Face& g = Scene.posedFaces[i];
        EXPECT_LE(f.p0.y + f.p1.y + f.p2.y, g.p0.y + g.p1.y + g.p2.y) << "at " << i;
    }
}

// The posed star is drawn with one brush at a time and none left behind;
// the frame's centre is the star's centre.
TEST_F(FacesTest, WholeStarLeavesNoObjectsAndIsSorted) {
    ResetScene();
    StepSpin();
    Canvas canvas(300, 401);
    size_t live = layer::LiveObjectCount();
    DrawFaces(canvas.dc);
    EXPECT_EQ(live, layer::LiveObjectCount());
    for (int i = 1; i < STAR_FACES; i++) {
        const Face& f = Scene.posedFaces[i - 1];
        const Face& g = Scene.posedFaces[i];
        EXPECT_LE(f.p0.y + f.p1.y + f.p2.y, g.p0.y + g.p1.y + g.p2.y);
    }
    // Every root apex projects to (150, 200): the star is lit around it,
    // the corners stay black.
    std::vector<uint32_t> pixels = canvas.Pixels();
    int lit = 0;
    for (int y = 198; y <= 202; y++) {
        for (int x = 148; x <= 152; x++) {
            lit += pixels[(size_t)y * 300 + x] != 0;
        }
    }
    EXPECT_GT(lit, 12);
    EXPECT_EQ(0u, pixels[0]);
    EXPECT_EQ(0u, pixels.back());
}

// The comparator compares; a difference cast to int would call 0.3 and
// 0.1 equal.
TEST(CompareFaceDepthTest, OrdersByTheSumOfDepths) {
    Face nearer = MakeFace(Vertex{0, 0.1, 0}, Vertex{0, 0.1, 0}, Vertex{0, 0.1, 0});  // 0.3
    Face farther = MakeFace(Vertex{0, 0.1, 0}, Vertex{0, 0.0, 0}, Vertex{0, 0.0, 0}); // 0.1
    Face same = MakeFace(Vertex{5, 0.3, 1}, Vertex{0, 0.0, 2}, Vertex{0, 0.0, 3});    // 0.3
    EXPECT_EQ(1, CompareFaceDepth(&nearer, &farther));
    EXPECT_EQ(-1, CompareFaceDepth(&farther, &nearer));
    EXPECT_EQ(0, CompareFaceDepth(&nearer, &nearer));
    EXPECT_EQ(1, CompareFaceDepth(&same, &farther));
    Face big = MakeFace(Vertex{0, 1e300, 0}, Vertex{0, 0, 0}, Vertex{0, 0, 0});
    Face small = MakeFace(Vertex{0, -1e300, 0}, Vertex{0, 0, 0}, Vertex{0, 0, 0});
    EXPECT_EQ(1, CompareFaceDepth(&big, &small));
    EXPECT_EQ(-1, CompareFaceDepth(&small, &big));
}

} // namespace

// The program on a scaled screen: it keeps thinking in its own pixels (its
// window rectangle, its settings, the mouse), while the screen shows its
// window at device resolution: the frame 3 S device pixels, the star drawn
// at S times the pixels, not enlarged.
#include "program.h"

namespace program {
namespace {

using headless::Headless;

Headless ScaledScreen(int scale) {
    headless::Options options;
    options.scale = scale;
    return Headless(options);
}

// The device pixels of a window's client area on the headless screen.
Image DeviceClient(const Headless& h, HWND window, int scale) {
    headless::NativeRect r = h.WindowRect(window);
    return ScreenArea(h, (r.x + kFrame) * scale, (r.y + kFrame) * scale,
                      (r.width - 2 * kFrame) * scale, (r.height - 2 * kFrame) * scale);
}

// S x S blocks of the image that hold more than one colour: none for an
// image of the program's pixels merely enlarged.
int MixedBlocks(const Image& image, int scale) {
    int mixed = 0;
    for (int y = 0; y + scale <= image.height; y += scale) {
        for (int x = 0; x + scale <= image.width; x += scale) {
            bool same = true;
            for (int dy = 0; dy < scale; dy++) {
                for (int dx = 0; dx < scale; dx++) {
                    same = same && image.At(x + dx, y + dy) == image.At(x, y);
                }
            }
            mixed += same ? 0 : 1;
        }
    }
    return mixed;
}

// At each scale: the window is 400 x 400 of the program's pixels and 400 S
// device pixels; the frame's three rings are S device pixels each; the
// client area is the frame drawn at device resolution; a drag by the
// program's pixels moves it by as many; Copy gives the device pixels the
// user sees; and the settings keep the program's pixels.
TEST_F(ProgramTest, ScaledScreenShowsTheWindowAtDeviceResolution) {
    for (int scale : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        Restart();
        Headless h = ScaledScreen(scale);
        HWND window = NULL;
        headless::NativeRect start, dragged;
        int imageWidth = 0, imageHeight = 0;
        std::vector<uint32_t> top, bottom; // a column of the frame, across it
        Image client;
        h.At(150, [&] {
            window = h.TopWindow();
            start = h.WindowRect(window);
            imageWidth = h.Find(window)->imageWidth;
            imageHeight = h.Find(window)->imageHeight;
            for (int y = 0; y < 3 * scale + 1; y++) {
                top.push_back(h.ScreenPixel(200 * scale, y));
                bottom.push_back(h.ScreenPixel(200 * scale, 400 * scale - 1 - y));
            }
            client = DeviceClient(h, window, scale);
        });
        h.Press(160, 200, 200);
        h.Move(170, 300, 250);
        h.Release(180, 300, 250);
        h.At(190, [&] { dragged = h.WindowRect(window); });
        h.Key(200, 'C', 'c');
        QuitAt(h, 300);
        ASSERT_EQ(0, Run(h));

        EXPECT_EQ((headless::NativeRect{0, 0, 400, 400}), start);
        EXPECT_EQ(400 * scale, imageWidth);
        EXPECT_EQ(400 * scale, imageHeight);
        std::vector<uint32_t> wantTop, wantBottom;
        for (uint32_t light : {0xDFDFDFu, 0xFFFFFFu, 0xC0C0C0u}) {
            wantTop.insert(wantTop.end(), scale, light);
        }
        for (uint32_t dark : {0x404040u, 0x808080u, 0xC0C0C0u}) {
            wantBottom.insert(wantBottom.end(), scale, dark);
        }
        wantTop.push_back(client.At(200 * scale - kFrame * scale, 0));
        wantBottom.push_back(client.At(200 * scale - kFrame * scale, client.height - 1));
        EXPECT_EQ(wantTop, top);
        EXPECT_EQ(wantBottom, bottom);

        EXPECT_EQ(394 * scale, client.width);
        int step = StepShown(client, IDM_MERCURY, 40, scale);
        EXPECT_EQ(3, step) << "the shown frame is the star drawn at the device's pixels";
        if (scale > 1) {
            EXPECT_GT(MixedBlocks(client, scale), 100) << "the star's edges are enlarged pixels";
        }

        EXPECT_EQ((headless::NativeRect{100, 50, 400, 400}), dragged);
        int width = 0, height = 0;
        ASSERT_TRUE(h.Clipboard(&width, &height, nullptr));
        EXPECT_EQ(394 * scale, width);
        EXPECT_EQ(394 * scale, height);
        EXPECT_EQ((std::vector<std::string>{"[Prefs]", "ColorID=1", "Top=50", "Left=100",
                                            "SizeY=400", "SizeX=400"}),
                  SettingsLines());
    }
}

// Settings written at one scale open at the same place and size in the
// program's pixels at another: the same size to the eye.
TEST_F(ProgramTest, SettingsOpenTheSameWindowAtAnotherScale) {
    WriteSettings("[Prefs]\nColorID=3\nTop=30\nLeft=60\nSizeY=500\nSizeX=300\n");
    for (int scale : {2, 1, 3}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        Headless h = ScaledScreen(scale);
        headless::NativeRect rect;
        int imageWidth = 0;
        h.At(50, [&] {
            rect = h.WindowRect(h.TopWindow());
            imageWidth = h.Find(h.TopWindow())->imageWidth;
        });
        QuitAt(h, 100);
        ASSERT_EQ(0, Run(h));
        EXPECT_EQ((headless::NativeRect{60, 30, 300, 500}), rect);
        EXPECT_EQ(300 * scale, imageWidth);
    }
}

// The screen's scale changes while the program runs (the window moved to a
// screen of another scale): the window keeps its size in the program's
// pixels, and the next frame is drawn whole at the new scale, the old
// bitmap given back (Run counts what is left).
TEST_F(ProgramTest, AChangeOfScaleRedrawsAtTheNewOne) {
    Headless h;
    HWND window = NULL;
    headless::NativeRect rect;
    Image client;
    h.At(150, [&] {
        window = h.TopWindow();
        h.SetScale(2);
    });
    h.At(160, [&] {
        rect = h.WindowRect(window);
        client = DeviceClient(h, window, 2);
    });
    h.At(260, [&] { h.SetScale(1); });
    QuitAt(h, 300);
    ASSERT_EQ(0, Run(h));
    EXPECT_EQ((headless::NativeRect{0, 0, 400, 400}), rect);
    EXPECT_NE(-1, StepShown(client, IDM_MERCURY, 40, 2));
}

} // namespace
} // namespace program

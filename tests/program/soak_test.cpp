// A long run: 100,000 frames leave no GDI object or menu behind. The window
// is small (a 10 x 10 client area) so the run takes seconds.
#include "program.h"

namespace program {
namespace {

using headless::Headless;

TEST_F(ProgramTest, HundredThousandFramesLeakNothing) {
    const uint64_t frames = 100000;
    WriteSettings("[Prefs]\nSizeX=16\nSizeY=16\n");
    headless::Options options;
    options.limitMs = (frames + 100) * headless::kTickMs;
    Headless h(options);
    size_t liveAtStart = 0, liveAtEnd = 0;
    int presentsAtStart = 0, presentsAtEnd = 0;
    HWND window = NULL;
    h.At(50, [&] {
        window = h.TopWindow();
        liveAtStart = layer::LiveObjectCount();
        presentsAtStart = h.Find(window)->presents;
    });
    h.At(50 + frames * headless::kTickMs, [&] {
        liveAtEnd = layer::LiveObjectCount();
        presentsAtEnd = h.Find(window)->presents;
    });
    QuitAt(h, 60 + frames * headless::kTickMs);
    ASSERT_EQ(0, Run(h));
    EXPECT_EQ(liveAtStart, liveAtEnd);
    EXPECT_GE(presentsAtEnd - presentsAtStart, (int)frames); // every frame reached the screen
}

} // namespace
} // namespace program

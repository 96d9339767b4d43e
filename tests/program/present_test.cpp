// The program on a display that reads a presented image after Present has
// returned, as X shared memory is read: frames, a resize and a scheme change
// never write an image the display is still reading, and the frames shown
// are the reference frames.
#include "program.h"

namespace program {
namespace {

using headless::Button;
using headless::Headless;

TEST_F(ProgramTest, NoFrameIsDrawnIntoAnImageTheDisplayReads) {
    headless::Options options;
    options.readsAfterPresent = true;
    Headless h(options);
    HWND window = NULL;
    Image before, resized, recoloured;
    h.At(150, [&] {
        window = h.TopWindow();
        before = ClientOnScreen(h, window);
    });
    h.Press(160, 398, 398);
    h.Move(170, 398 - 94, 398 - 194);
    h.Release(180, 398 - 94, 398 - 194);
    h.At(190, [&] { resized = ClientOnScreen(h, window); });
    h.AnswerMenu(IDM_MARS, 20);
    h.Press(200, 100, 100, Button::Right);
    h.Release(205, 100, 100, Button::Right);
    h.At(350, [&] { recoloured = ClientOnScreen(h, window); });
    int writes = -1, finishes = 0;
    h.At(390, [&] {
        writes = h.Find(window)->writesWhileRead;
        finishes = h.Find(window)->finishes;
    });
    QuitAt(h, 400);
    ASSERT_EQ(0, Run(h));

    EXPECT_EQ(0, writes);
    EXPECT_GE(finishes, 3);
    int step = StepShown(before, IDM_MERCURY);
    ASSERT_EQ(3, step);
    EXPECT_EQ(ReferenceFrame(step + 1, 300, 200, IDM_MERCURY), resized);
    EXPECT_GT(StepShown(recoloured, IDM_MARS), step + 1);
}

} // namespace
} // namespace program

// The program while nobody can see its window (minimised, covered, on
// another workspace): no tick, no wake-up; seen again, the star moves on by
// one step from where it stood. Keys still work meanwhile.
#include "program.h"

namespace program {
namespace {

using headless::Headless;

TEST_F(ProgramTest, AnUnseenWindowSleepsAndMovesOnByOneStepWhenSeen) {
    Headless h;
    HWND window = NULL;
    Image before, copied, justSeen, later;
    int wakeUps = -1, wakeUpsUnseen = -1;
    h.At(150, [&] {
        window = h.TopWindow();
        before = ClientOnScreen(h, window);
        h.SetSeen(window, false);
        wakeUps = h.DeadlineWakeUps();
    });
    h.Key(30'000, 'C', 'c'); // Copy: the frame last shown
    h.At(30'010, [&] { ASSERT_TRUE(h.Clipboard(&copied.width, &copied.height, &copied.pixels)); });
    h.At(59'999, [&] { wakeUpsUnseen = h.DeadlineWakeUps(); });
    h.At(60'000, [&] { h.SetSeen(window, true); });
    h.At(60'001, [&] { justSeen = ClientOnScreen(h, window); });
    h.At(60'150, [&] {
        later = ClientOnScreen(h, window);
        h.SetSeen(window, false);
    });
    QuitAt(h, 61'000); // Alt+q while unseen
    ASSERT_EQ(0, Run(h));

    int step = StepShown(before, IDM_MERCURY);
    ASSERT_NE(-1, step);
    EXPECT_EQ(wakeUps, wakeUpsUnseen);
    EXPECT_EQ(before, copied);
    EXPECT_EQ(ReferenceFrame(step + 1, before.width, before.height, IDM_MERCURY), justSeen);
    EXPECT_EQ(ReferenceFrame(step + 2, before.width, before.height, IDM_MERCURY), later);
    EXPECT_TRUE(SettingsExist());
}

} // namespace
} // namespace program

// The headless backend itself: the composited screen, the virtual clock and
// its loud failures when a run could never end.
#include "headless_fixture.h"

namespace {

// Drives the headless backend through ordinary window calls and through its own scripting calls,
// then reads back pixels, time and pending steps. The fixture fixes the screen at 64 x 48, which
// the row stride of 64 in the pixel indexes relies on. Windows painted in one stock colour show
// which one a screen pixel came from. The death tests share the fixture under an alias, as
// googletest runs suites named *DeathTest first.
class HeadlessBackendTest : public HeadlessTest {
  protected:
    headless::Options MakeOptions() override {
        headless::Options options;
        options.screenWidth = 64;
        options.screenHeight = 48;
        return options;
    }

    // A shown window whose client area is one colour.
    HWND Solid(int x, int y, int width, int height, int stock) {
        HWND w = CreateTestWindow(x, y, width, height, 0);
        ShowWindow(w, SW_SHOW);
        HDC dc = GetDC(w);
        SelectObject(dc, GetStockObject(stock));
        PatBlt(dc, 0, 0, width, height, PATCOPY);
        ReleaseDC(w, dc);
        return w;
    }
};

TEST_F(HeadlessBackendTest, TheScreenIsBlackWithShownWindowsOnTop) {
    HWND below = Solid(10, 10, 20, 20, WHITE_BRUSH);
    HWND above = Solid(20, 20, 20, 20, BLACK_BRUSH);
    std::vector<uint32_t> screen = backend->Screen();
    ASSERT_EQ(screen.size(), 64u * 48u);
    // Indexes are y * 64 + x: (5, 5) lies outside both windows, (15, 15) only in the white one,
    // (25, 25) in both.
    EXPECT_EQ(screen[5 * 64 + 5], 0u);
    EXPECT_EQ(screen[15 * 64 + 15], 0xFFFFFFu);
    EXPECT_EQ(screen[25 * 64 + 25], 0u); // the later window covers the first
    EXPECT_EQ(backend->ScreenPixel(25, 25), 0u);
    EXPECT_EQ(backend->TopWindow(), above);
    ShowWindow(above, SW_HIDE);
    EXPECT_EQ(backend->ScreenPixel(25, 25), 0xFFFFFFu);
    EXPECT_EQ(backend->TopWindow(), below);
    // Off-screen parts are simply not on the screen.
    SetWindowPos(below, below, 50, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(backend->ScreenPixel(63, 47), 0xFFFFFFu);
    // An unchecked index, 47 * 64 - 1, would hit the white pixel (63, 46), so 0 shows the bounds
    // are tested.
    EXPECT_EQ(backend->ScreenPixel(-1, 47), 0u);
}

TEST_F(HeadlessBackendTest, TheVirtualClockJumpsToWhatIsDue) {
    EXPECT_EQ(backend->NowMs(), 0u);
    std::vector<uint64_t> ran;
    backend->At(300, [&] { ran.push_back(backend->NowMs()); });
    backend->At(100, [&] { ran.push_back(backend->NowMs()); });
    // The added 1 tells this step from the other at 100.
    backend->At(100, [&] { ran.push_back(backend->NowMs() + 1); }); // same time: in order
    backend->WaitEvents(50);
    EXPECT_EQ(backend->NowMs(), 50u);
    EXPECT_TRUE(ran.empty());
    backend->WaitEvents(layer::kNoDeadline);
    backend->WaitEvents(layer::kNoDeadline);
    EXPECT_EQ(ran, (std::vector<uint64_t>{100, 101}));
    // The wait ends at the step due at 300, not at its deadline of 1000.
    backend->WaitEvents(1000);
    EXPECT_EQ(ran.back(), 300u);
    backend->WaitEvents(10); // never backwards
    EXPECT_EQ(backend->NowMs(), 300u);
    EXPECT_EQ(backend->PendingSteps(), 0u);
}

using HeadlessDeathTest = HeadlessBackendTest;

TEST_F(HeadlessDeathTest, WaitingForeverFailsLoudly) {
    EXPECT_DEATH(
        {
            MSG msg;
            GetMessage(&msg, nullptr, 0, 0); // no timer, nothing scripted
        },
        "nothing scripted");
}

TEST_F(HeadlessDeathTest, AScriptedMenuChoiceMustBeInTheMenu) {
    layer::MenuView menu;
    layer::MenuView item;
    item.text = "Mars";
    item.id = 103;
    menu.children.push_back(item);
    // Queuing the answer succeeds; only opening the menu, which offers just 103, must die.
    backend->AnswerMenu(104);
    EXPECT_DEATH(backend->OpenPopupMenu(nullptr, menu, 0, 0), "no enabled command");
}

} // namespace

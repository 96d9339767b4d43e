// Moving the borderless window with the left button, and resizing it by its
// thick frame.
#include "program.h"

namespace program {
namespace {

using headless::Button;
using headless::Headless;

// The point under the cursor stays under it while the window follows.
TEST_F(ProgramTest, DraggingKeepsThePointUnderTheCursor) {
    Headless h;
    HWND window = NULL;
    std::vector<headless::NativeRect> rects;
    h.At(50, [&] { window = h.TopWindow(); });
    h.Press(100, 120, 90);
    const int path[][2] = {{170, 130}, {40, 20}, {10, 5}, {900, 700}};
    uint64_t ms = 110;
    for (const auto& p : path) {
        h.Move(ms, p[0], p[1]);
        h.At(ms + 1, [&] { rects.push_back(h.WindowRect(window)); });
        ms += 10;
    }
    h.Release(ms, 900, 700);
    // After the release, moves no longer drag.
    h.Move(ms + 10, 950, 750);
    h.At(ms + 20, [&] { rects.push_back(h.WindowRect(window)); });
    QuitAt(h, 400);
    ASSERT_EQ(0, Run(h));

    ASSERT_EQ(5u, rects.size());
    for (size_t i = 0; i < 4; i++) {
        SCOPED_TRACE(testing::Message() << "move " << i);
        EXPECT_EQ(path[i][0] - 120, rects[i].x);
        EXPECT_EQ(path[i][1] - 90, rects[i].y);
        EXPECT_EQ(400, rects[i].width);
        EXPECT_EQ(400, rects[i].height);
    }
    EXPECT_EQ(780, rects[4].x);
    EXPECT_EQ(610, rects[4].y);
}

// A move with the left button down that no press in this window started
// takes the corner to the cursor: the grab offset is still 0, 0. (The
// message comes as the platform would send it, e.g. to a window that
// appeared under a held button.)
TEST_F(ProgramTest, MoveWithoutPressJumpsTheCornerToTheCursor) {
    Headless h;
    HWND window = NULL;
    headless::NativeRect rect;
    h.At(100, [&] {
        window = h.TopWindow();
        PostMessage(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(147, 117));
    });
    h.At(110, [&] { rect = h.WindowRect(window); });
    QuitAt(h, 200);
    ASSERT_EQ(0, Run(h));
    // Client (147, 117) is screen (150, 120) inside the 3-pixel frame.
    EXPECT_EQ(150, rect.x);
    EXPECT_EQ(120, rect.y);
}

// Dragging the bottom-right frame corner to a 300 x 200 client area: a new
// frame of that size, centred there, one spin step further on.
TEST_F(ProgramTest, ResizeRendersAFrameOfTheNewSize) {
    Headless h;
    HWND window = NULL;
    Image before, after;
    RECT client = {};
    h.At(150, [&] {
        window = h.TopWindow();
        before = ClientOnScreen(h, window);
    });
    h.Press(160, 398, 398);
    h.Move(170, 398 - 94, 398 - 194);
    h.Release(180, 398 - 94, 398 - 194);
    h.At(190, [&] {
        GetClientRect(window, &client);
        after = ClientOnScreen(h, window);
    });
    QuitAt(h, 250);
    ASSERT_EQ(0, Run(h));

    EXPECT_EQ(300, client.right);
    EXPECT_EQ(200, client.bottom);
    int step = StepShown(before, IDM_MERCURY);
    ASSERT_EQ(3, step);
    EXPECT_EQ(ReferenceFrame(step + 1, 300, 200, IDM_MERCURY), after);
}

// The two stuck drags of a desktop: the left button held, then the popup
// menu (right button) or the information box (i) takes the pointer, and the
// left release goes to it. Afterwards plain moves leave the window where it
// is, and a drag right after still moves it.
TEST_F(ProgramTest, NoDragAfterAMenuOrTheBoxTookTheRelease) {
    for (bool withMenu : {true, false}) {
        SCOPED_TRACE(withMenu ? "menu" : "information box");
        Restart();
        Headless h;
        HWND window = NULL;
        headless::NativeRect held, afterModal, afterMoves, afterDrag;
        h.At(50, [&] { window = h.TopWindow(); });
        h.Press(100, 200, 200);
        h.Move(110, 210, 205);
        h.At(115, [&] { held = h.WindowRect(window); });
        if (withMenu) {
            h.AnswerMenu(0, 100); // closed with nothing chosen (Escape)
            h.Press(120, 210, 205, Button::Right);
        } else {
            h.AnswerMessageBox(IDOK, 100); // closed with Return
            h.Key(120, 'I', 'i');
        }
        h.Release(130, 212, 206); // over the menu or the box
        if (withMenu) {
            h.Release(140, 212, 206, Button::Right);
        }
        h.At(250, [&] { afterModal = h.WindowRect(window); });
        h.Move(260, 300, 300);
        h.Move(270, 350, 320);
        h.At(280, [&] { afterMoves = h.WindowRect(window); });
        h.Press(300, 350, 320);
        h.Move(310, 370, 350);
        h.Release(320, 370, 350);
        h.At(330, [&] { afterDrag = h.WindowRect(window); });
        QuitAt(h, 400);
        ASSERT_EQ(0, Run(h));
        EXPECT_EQ(10, held.x);
        EXPECT_EQ(5, held.y);
        EXPECT_EQ(10, afterModal.x);
        EXPECT_EQ(5, afterModal.y);
        EXPECT_EQ(10, afterMoves.x);
        EXPECT_EQ(5, afterMoves.y);
        EXPECT_EQ(30, afterDrag.x);
        EXPECT_EQ(35, afterDrag.y);
    }
}

// Shrunk by the frame as far as it goes, by the layer or by a window
// manager: the smallest window is 38 x 38, a 32 x 32 star in the frame, and
// is saved so.
TEST_F(ProgramTest, ShrinkingByTheFrameStopsAtTheMinimumWithTheStar) {
    for (bool windowManager : {false, true}) {
        SCOPED_TRACE(windowManager ? "window manager" : "no window manager");
        Restart();
        Headless h;
        h.SetWindowManagerResizes(windowManager);
        headless::NativeRect rect;
        Image client;
        h.Press(100, 398, 398); // the bottom-right corner
        h.Move(110, 200, 150);
        h.Move(120, -50, -50);
        h.Release(130, -50, -50);
        h.At(250, [&] {
            rect = h.WindowRect(h.TopWindow());
            client = ClientOnScreen(h, h.TopWindow());
        });
        QuitAt(h, 300);
        ASSERT_EQ(0, Run(h));
        EXPECT_EQ(0, rect.x);
        EXPECT_EQ(0, rect.y);
        EXPECT_EQ(38, rect.width);
        EXPECT_EQ(38, rect.height);
        EXPECT_NE(-1, StepShown(client, IDM_MERCURY));
        EXPECT_EQ((std::vector<std::string>{"[Prefs]", "ColorID=1", "Top=0", "Left=0", "SizeY=38",
                                            "SizeX=38"}),
                  SettingsLines());
    }
}

// While the information box pauses the star, ticks change nothing; a
// resize (here by the program's own call, since the box keeps the user's
// hands off the window) still renders, one step on.
TEST_F(ProgramTest, PausedTicksChangeNothingButAResizeRenders) {
    Headless h;
    HWND window = NULL;
    std::vector<Image> frames;
    auto capture = [&] { frames.push_back(ClientOnScreen(h, window)); };
    h.At(150, [&] {
        window = h.TopWindow();
        capture();
    });
    h.AnswerMessageBox(IDOK, 700);
    h.Key(160, 'I', 'i');
    h.At(250, capture);
    h.At(450, capture);
    h.At(460, [&] { SetWindowPos(window, NULL, 0, 0, 306, 206, SWP_NOMOVE | SWP_NOZORDER); });
    h.At(470, capture);
    h.At(750, capture);
    QuitAt(h, 1000);
    ASSERT_EQ(0, Run(h));

    ASSERT_EQ(5u, frames.size());
    int step = StepShown(frames[0], IDM_MERCURY);
    ASSERT_EQ(3, step);
    EXPECT_EQ(frames[0], frames[1]);
    EXPECT_EQ(frames[0], frames[2]);
    EXPECT_EQ(ReferenceFrame(step + 1, 300, 200, IDM_MERCURY), frames[3]);
    EXPECT_EQ(frames[3], frames[4]);
}

} // namespace
} // namespace program

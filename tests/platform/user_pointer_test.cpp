// The pointer: mouse messages carry the buttons the backend reports with each
// event, so a release that went elsewhere leaves nothing held; a popup menu,
// a message box or a lost grab end the capture and a sizing drag; and the
// pointer's shape over the frame and inside the window.
#include "headless_fixture.h"
#include "one_menu.h"

namespace {

using layer::Button;
using layer::Cursor;

class PointerTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        layer::InstallResources(&kOneMenu);
    }
    void TearDown() override {
        layer::InstallResources(nullptr);
        HeadlessTest::TearDown();
    }

    // A drag as the program does it: capture on the left press, released on
    // the left release.
    void CaptureOnLeftPress() {
        onMessage = [this](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
            if (m == WM_LBUTTONDOWN) {
                SetCapture(h);
            }
            if (m == WM_LBUTTONUP) {
                ReleaseCapture();
            }
            if (m == WM_RBUTTONDOWN && menu) {
                TrackPopupMenu(menu, TPM_RIGHTBUTTON, 0, 0, 0, h, nullptr);
            }
            if (m == WM_KEYDOWN) {
                MessageBox(h, "text", "caption", MB_OK);
            }
            return false;
        };
    }

    std::vector<WPARAM> MoveButtons() const {
        std::vector<WPARAM> held;
        for (const Received& r : Only(WM_MOUSEMOVE)) {
            held.push_back(r.wParam);
        }
        return held;
    }

    HMENU menu = nullptr;
};

TEST_F(PointerTest, EveryMessageCarriesTheButtonsTheBackendReports) {
    HWND w = CreateTestWindow(100, 100, 200, 200);
    ShowWindow(w, SW_SHOW);
    CaptureOnLeftPress();
    backend->Press(10, 150, 150);
    backend->Press(20, 150, 150, Button::Right);
    backend->Move(30, 160, 150);
    backend->Release(40, 160, 150, Button::Right);
    backend->Move(50, 170, 150);
    backend->DropRelease(60); // the left release went to another program
    backend->Move(70, 180, 150);
    Pump(100);
    EXPECT_EQ(Only(WM_RBUTTONDOWN)[0].wParam, static_cast<WPARAM>(MK_LBUTTON | MK_RBUTTON));
    EXPECT_EQ(Only(WM_RBUTTONUP)[0].wParam, static_cast<WPARAM>(MK_LBUTTON));
    EXPECT_EQ(MoveButtons(), (std::vector<WPARAM>{MK_LBUTTON | MK_RBUTTON, MK_LBUTTON, 0}));
}

// The stuck drag of a desktop, both ways: the left button held, a popup menu
// (right button) or a message box (a key) opens and the left release goes
// to it. Afterwards moves carry no button, and the capture is gone.
TEST_F(PointerTest, AMenuOrABoxTakesThePointerAndTheCapture) {
    for (bool withMenu : {true, false}) {
        SCOPED_TRACE(withMenu ? "menu" : "box");
        received.clear();
        HWND w = CreateTestWindow(100, 100, 200, 200);
        ShowWindow(w, SW_SHOW);
        menu = withMenu ? GetSubMenu(LoadMenu(nullptr, "MENU"), 0) : nullptr;
        CaptureOnLeftPress();
        uint64_t t = backend->NowMs();
        HWND captureWhileOpen = w;
        bool grabbedWhileOpen = true;
        backend->Press(t + 10, 150, 150);
        backend->Move(t + 20, 155, 150);
        if (withMenu) {
            backend->AnswerMenu(0, 100);
            backend->Press(t + 30, 155, 150, Button::Right);
        } else {
            backend->AnswerMessageBox(IDOK, 100);
            backend->Key(t + 30, 'I', 'i');
        }
        backend->Release(t + 40, 155, 150);
        backend->Release(t + 50, 155, 150, Button::Right);
        backend->At(t + 60, [&] {
            captureWhileOpen = GetCapture();
            grabbedWhileOpen = backend->Find(w)->captured;
        });
        backend->Move(t + 200, 170, 160);
        Pump(t + 300);
        EXPECT_EQ(captureWhileOpen, nullptr);
        EXPECT_FALSE(grabbedWhileOpen);
        EXPECT_EQ(Count(WM_LBUTTONUP), 0); // the release never reached the window
        ASSERT_FALSE(MoveButtons().empty());
        EXPECT_EQ(MoveButtons().back(), 0u);
        DestroyWindow(w);
    }
}

// A lost grab ends the capture and a sizing drag by the frame; so does a
// move that reports the left button up (its release went elsewhere).
TEST_F(PointerTest, ALostGrabOrAnUnseenReleaseEndsCaptureAndSizing) {
    HWND w = CreateTestWindow(100, 100, 200, 200);
    ShowWindow(w, SW_SHOW);
    SetCapture(w);
    layer::NotifyPointerLost(w);
    EXPECT_EQ(GetCapture(), nullptr);

    for (bool lostGrab : {true, false}) {
        SCOPED_TRACE(lostGrab ? "lost grab" : "unseen release");
        uint64_t t = backend->NowMs();
        backend->Press(t + 10, 299, 200); // the right edge
        backend->Move(t + 20, 319, 200);
        if (lostGrab) {
            backend->At(t + 30, [&] { layer::NotifyPointerLost(w); });
        } else {
            backend->DropRelease(t + 30);
        }
        backend->Move(t + 40, 359, 200);
        Pump(t + 50);
        RECT r;
        GetWindowRect(w, &r);
        EXPECT_EQ(r.right, 320);
        EXPECT_FALSE(backend->Find(w)->captured);
        SetWindowPos(w, nullptr, 0, 0, 200, 200, SWP_NOMOVE | SWP_NOZORDER);
    }
}

// As Windows shapes it: the sizing arrows over the 3-pixel frame, the
// diagonals in the corners and 16 pixels along the edges from each corner,
// the class cursor (the arrow) inside.
TEST_F(PointerTest, TheCursorShowsWhatAPressWouldDo) {
    WNDCLASS wc = {};
    wc.lpfnWndProc = DefWindowProc;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = "WithArrow";
    ASSERT_TRUE(RegisterClass(&wc));
    HWND w = CreateWindow("WithArrow", "", WS_POPUP | WS_THICKFRAME, 100, 100, 200, 200, nullptr,
                          nullptr, nullptr, nullptr);
    ShowWindow(w, SW_SHOW);
    struct Case {
        const char* where;
        int x, y;
        Cursor cursor;
    } cases[] = {
        {"inside", 200, 200, Cursor::Arrow},
        {"left edge", 100, 200, Cursor::SizeWE},
        {"right edge", 299, 200, Cursor::SizeWE},
        {"top edge", 200, 100, Cursor::SizeNS},
        {"bottom edge", 200, 299, Cursor::SizeNS},
        {"just inside the top edge", 200, 103, Cursor::Arrow},
        {"top-left corner", 100, 100, Cursor::SizeNWSE},
        {"bottom-right corner", 299, 299, Cursor::SizeNWSE},
        {"top-right corner", 299, 100, Cursor::SizeNESW},
        {"bottom-left corner", 100, 299, Cursor::SizeNESW},
        {"left edge near the top", 101, 115, Cursor::SizeNWSE},
        {"left edge below the grip", 101, 116, Cursor::SizeWE},
        {"top edge near the right", 284, 102, Cursor::SizeNESW},
    };
    for (const Case& c : cases) {
        uint64_t t = backend->NowMs();
        backend->Move(t + 10, c.x, c.y);
        Pump(t + 20);
        EXPECT_EQ(backend->Find(w)->cursor, c.cursor) << c.where;
    }

    // While the window holds the capture the shape stays; over a disabled
    // window (a box is open) the frame sizes nothing: the arrow.
    SetCapture(w);
    backend->Move(backend->NowMs() + 10, 100, 200);
    Pump(backend->NowMs() + 20);
    EXPECT_EQ(backend->Find(w)->cursor, Cursor::SizeNESW);
    ReleaseCapture();
    EnableWindow(w, FALSE);
    backend->Move(backend->NowMs() + 10, 100, 201);
    Pump(backend->NowMs() + 20);
    EXPECT_EQ(backend->Find(w)->cursor, Cursor::Arrow);
    EnableWindow(w, TRUE);

    // A window manager's resize shows its own shape: the core asks for none.
    backend->SetWindowManagerResizes(true);
    backend->Move(backend->NowMs() + 10, 299, 200);
    Pump(backend->NowMs() + 20);
    int changes = backend->Find(w)->cursorChanges;
    uint64_t t = backend->NowMs();
    backend->Press(t + 10, 299, 200);
    backend->Move(t + 20, 250, 150);
    backend->Release(t + 30, 250, 150);
    Pump(t + 40);
    EXPECT_EQ(backend->Find(w)->cursorChanges, changes);
}

// A class without a cursor leaves the shape inside to the program.
TEST_F(PointerTest, WithoutAClassCursorTheShapeInsideIsLeftAlone) {
    HWND w = CreateTestWindow(100, 100, 200, 200); // the fixture's class has none
    ShowWindow(w, SW_SHOW);
    backend->Move(10, 100, 200);
    backend->Move(20, 200, 200);
    Pump(30);
    EXPECT_EQ(backend->Find(w)->cursor, Cursor::SizeWE);
    EXPECT_EQ(backend->Find(w)->cursorChanges, 1);
}

} // namespace

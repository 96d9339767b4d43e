// RunProgram starts WinMain as Windows starts a task: a first run has no
// previous instance; the task's windows and classes end with it, so a later
// run in the same process registers its class again; a run started while
// another is on gets that one's instance as hPrevInstance. What a task made
// and still holds (DCs, bitmaps, brushes, menus) goes when it ends.
#include "headless_fixture.h"
#include "one_menu.h"

#include <layer.h>
#include <resource_table.h>

namespace {

struct Start {
    HINSTANCE instance;
    HINSTANCE previous;
    bool registered;
    int cmdShow;
};
std::vector<Start> starts;
std::function<void(HWND)> whileRunning; // called from the first WM_TIMER

LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER) {
        KillTimer(window, 1);
        if (whileRunning) {
            whileRunning(window);
        }
        DestroyWindow(window);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(42);
        return 0;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

const layer::ResourceTable kNoResources = {nullptr, 0};

class ProgramRunTest : public HeadlessTest {
  protected:
    void TearDown() override {
        starts.clear();
        whileRunning = nullptr;
        HeadlessTest::TearDown();
    }
};

TEST_F(ProgramRunTest, EachRunIsATaskOfItsOwn) {
    EXPECT_EQ(layer::RunProgram(backend.get(), &kNoResources, SW_SHOWNORMAL), 42);
    EXPECT_EQ(layer::RunProgram(backend.get(), &kNoResources, SW_SHOW), 42);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0].previous, nullptr);
    EXPECT_EQ(starts[1].previous, nullptr);
    EXPECT_TRUE(starts[0].registered);
    EXPECT_TRUE(starts[1].registered); // the first run's class ended with it
    EXPECT_NE(starts[0].instance, starts[1].instance);
    EXPECT_EQ(starts[1].cmdShow, SW_SHOW);
    EXPECT_TRUE(backend->Windows().empty());
}

TEST_F(ProgramRunTest, ASecondInstanceWhileTheFirstRuns) {
    whileRunning = [this](HWND) {
        if (starts.size() == 1) {
            EXPECT_EQ(layer::RunProgram(backend.get(), &kNoResources, SW_SHOWNORMAL), 42);
        }
    };
    EXPECT_EQ(layer::RunProgram(backend.get(), &kNoResources, SW_SHOWNORMAL), 42);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[1].previous, starts[0].instance);
    EXPECT_FALSE(starts[1].registered); // it used the first one's class
}

// What a run leaves is freed with it, as the end of a task frees it on
// Windows: its DCs, bitmaps, brushes and menus, also those of a run inside
// it, each at its own end. What was made outside the run stays, and so does
// the bitmap the run gave the clipboard, which the system keeps. A brush of
// the run still selected into a DC made outside goes when that DC lets go.
TEST_F(ProgramRunTest, ATaskFreesWhatItLeavesWhenItEnds) {
    size_t before = layer::LiveObjectCount();
    HDC outside = CreateCompatibleDC(nullptr);
    HBITMAP clipped = nullptr;
    size_t liveBeforeSecond = 0, liveAfterSecond = 0;
    whileRunning = [&](HWND window) {
        if (starts.size() == 2) { // the second run, inside the first
            CreateSolidBrush(RGB(7, 8, 9));
            LoadMenu(nullptr, "MENU");
            return;
        }
        HDC dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, CreateCompatibleBitmap(dc, 8, 8));
        CreateSolidBrush(RGB(1, 2, 3));
        LoadMenu(nullptr, "MENU"); // the menu and its popup
        SelectObject(outside, CreateSolidBrush(RGB(4, 5, 6)));
        clipped = CreateCompatibleBitmap(dc, 4, 3);
        ASSERT_TRUE(OpenClipboard(window));
        EmptyClipboard();
        ASSERT_NE(nullptr, SetClipboardData(CF_BITMAP, clipped));
        CloseClipboard();
        liveBeforeSecond = layer::LiveObjectCount();
        EXPECT_EQ(layer::RunProgram(backend.get(), &kOneMenu, SW_SHOWNORMAL), 42);
        liveAfterSecond = layer::LiveObjectCount();
    };
    EXPECT_EQ(layer::RunProgram(backend.get(), &kOneMenu, SW_SHOWNORMAL), 42);
    EXPECT_EQ(liveBeforeSecond, before + 8); // with the DC made outside
    EXPECT_EQ(liveAfterSecond, liveBeforeSecond);
    // The DC made outside, the brush it still holds, the clipboard's bitmap.
    EXPECT_EQ(layer::LiveObjectCount(), before + 3);
    int width = 0, height = 0;
    EXPECT_TRUE(layer::ReadBitmap(clipped, &width, &height, nullptr));
    EXPECT_EQ(4, width);
    EXPECT_EQ(3, height);
    SelectObject(outside, GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(layer::LiveObjectCount(), before + 2);
    DeleteDC(outside);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(layer::LiveObjectCount(), before);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR cmdLine, int cmdShow) {
    EXPECT_STREQ(cmdLine, "");
    bool registered = false;
    if (!previous) {
        WNDCLASS wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = instance;
        wc.lpszClassName = "MyWin";
        if (!RegisterClass(&wc)) {
            return 0;
        }
        registered = true;
    }
    starts.push_back({instance, previous, registered, cmdShow});
    HWND window = CreateWindow("MyWin", "ORVELLE", WS_POPUP | WS_THICKFRAME, 0, 0, 100, 100,
                               nullptr, nullptr, instance, nullptr);
    ShowWindow(window, cmdShow);
    UpdateWindow(window);
    SetTimer(window, 1, 100, nullptr);
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return static_cast<int>(msg.wParam);
}

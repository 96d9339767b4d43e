// RunProgram starts WinMain as Windows starts a task: a first run has no
// previous instance; the task's windows and classes end with it, so a later
// run in the same process registers its class again; a run started while
// another is on gets that one's instance as hPrevInstance.
#include "headless_fixture.h"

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
        if (whileRunning)
            whileRunning(window);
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

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR cmdLine, int cmdShow) {
    EXPECT_STREQ(cmdLine, "");
    bool registered = false;
    if (!previous) {
        WNDCLASS wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = instance;
        wc.lpszClassName = "MyWin";
        if (!RegisterClass(&wc))
            return 0;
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

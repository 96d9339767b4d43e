// The end of a session as a backend reports it: every window is asked, then
// told, then the task is over (its windows gone without WM_DESTROY, every
// message loop ended with the exit code of the reason).
#include "headless_fixture.h"

#include <optional>
#include <tuple>
#include <vector>

namespace {

class SessionTest : public HeadlessTest {};

constexpr LPARAM kForcedLogOff = static_cast<LPARAM>(ENDSESSION_LOGOFF | ENDSESSION_CRITICAL);

TEST_F(SessionTest, EveryWindowIsAskedThenToldThenGoesWithoutWmDestroy) {
    const struct {
        layer::SessionEnd reason;
        int exitCode;
    } cases[] = {{layer::SessionEnd::Requested, 0}, {layer::SessionEnd::DisplayLost, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exitCode);
        received.clear();
        HWND first = CreateTestWindow(0, 0, 100, 100);
        HWND second = CreateTestWindow(200, 0, 100, 100);
        ShowWindow(first, SW_SHOW);
        ShowWindow(second, SW_SHOW);
        EXPECT_EQ(TRUE, SendMessage(second, WM_QUERYENDSESSION, 0, 0)); // the default answer
        // The first window refuses, and reports the end once more while it
        // is told: neither changes anything.
        onMessage = [&](HWND window, UINT message, WPARAM, LPARAM, LRESULT* result) {
            if (message == WM_ENDSESSION) {
                layer::NotifySessionEnd(layer::SessionEnd::Requested);
            }
            if (window != first || message != WM_QUERYENDSESSION) {
                return false;
            }
            *result = FALSE;
            return true;
        };
        received.clear();
        backend->EndSession(backend->NowMs() + 100, c.reason);
        EXPECT_FALSE(Pump(backend->NowMs() + 1000)); // ended by WM_QUIT
        EXPECT_EQ(c.exitCode, quitCode);

        std::vector<std::tuple<HWND, UINT, WPARAM, LPARAM>> ending;
        for (const Received& r : received) {
            if (r.message == WM_QUERYENDSESSION || r.message == WM_ENDSESSION ||
                r.message == WM_DESTROY) {
                ending.emplace_back(r.window, r.message, r.wParam, r.lParam);
            }
        }
        EXPECT_EQ(ending, (std::vector<std::tuple<HWND, UINT, WPARAM, LPARAM>>{
                              {first, WM_QUERYENDSESSION, 0, kForcedLogOff},
                              {second, WM_QUERYENDSESSION, 0, kForcedLogOff},
                              {first, WM_ENDSESSION, TRUE, kForcedLogOff},
                              {second, WM_ENDSESSION, TRUE, kForcedLogOff}}));
        EXPECT_FALSE(IsWindow(first));
        EXPECT_FALSE(IsWindow(second));
        EXPECT_TRUE(backend->Windows().empty());
        onMessage = nullptr;
        layer::ResetMessages(); // as the end of a run does
    }
}

// The program's last work on a window (its save on WM_DESTROY, or on
// WM_ENDSESSION when asked to end) may wait, on a settings folder another
// program keeps locked: by then the window is off the screen, while the
// program still reads its rectangle. A lost display is not asked to hide.
TEST_F(SessionTest, WindowsLeaveTheScreenBeforeTheLastWork) {
    enum class End { Destroy, Requested, DisplayLost };
    const struct {
        End end;
        UINT message;
        bool shownThen;
    } cases[] = {{End::Destroy, WM_DESTROY, false},
                 {End::Requested, WM_ENDSESSION, false},
                 {End::DisplayLost, WM_ENDSESSION, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.end));
        HWND w = CreateTestWindow(10, 20, 100, 80);
        ShowWindow(w, SW_SHOW);
        std::optional<bool> shown;
        RECT rect{};
        onMessage = [&](HWND window, UINT message, WPARAM, LPARAM, LRESULT*) {
            if (window == w && message == c.message && !shown) {
                shown = backend->Windows().at(w).visible;
                EXPECT_TRUE(GetWindowRect(w, &rect));
            }
            return false;
        };
        if (c.end == End::Destroy) {
            DestroyWindow(w);
        } else {
            backend->EndSession(backend->NowMs() + 100, c.end == End::Requested
                                                            ? layer::SessionEnd::Requested
                                                            : layer::SessionEnd::DisplayLost);
            EXPECT_FALSE(Pump(backend->NowMs() + 1000));
        }
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(*shown, c.shownThen);
        EXPECT_EQ(rect.left, 10);
        EXPECT_EQ(rect.bottom - rect.top, 80);
        onMessage = nullptr;
        layer::ResetMessages();
    }
}

// A session that ends while a message box is open ends the box's loop and
// the outer one, with the session's exit code whatever is posted after it.
TEST_F(SessionTest, EndsNestedLoopsWithTheSessionsExitCode) {
    HWND w = CreateTestWindow(0, 0, 100, 100);
    ShowWindow(w, SW_SHOW);
    int boxResult = -1;
    onMessage = [&](HWND window, UINT message, WPARAM, LPARAM, LRESULT*) {
        if (message != WM_USER) {
            return false;
        }
        boxResult = MessageBox(window, "text", "caption", MB_OK);
        PostQuitMessage(7);
        return true;
    };
    backend->AnswerMessageBox(IDOK, 60 * 1000);
    PostMessage(w, WM_USER, 0, 0);
    backend->EndSession(500, layer::SessionEnd::DisplayLost);
    EXPECT_FALSE(Pump(10 * 1000));
    EXPECT_EQ(0, boxResult); // ended by WM_QUIT, not by its button
    EXPECT_EQ(1, quitCode);
    EXPECT_EQ(500u, backend->NowMs());
    EXPECT_EQ(0, Count(WM_DESTROY));
}

} // namespace

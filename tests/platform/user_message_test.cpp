// The message queue and timers: what GetMessage returns in which order, no
// pile-up of timer ticks, no ticks for a window nobody can see, mouse
// messages with capture, key messages and the characters TranslateMessage
// makes, and no input for a disabled window.
#include "headless_fixture.h"

namespace {

class MessageTest : public HeadlessTest {
  protected:
    // Messages of the given kinds, in the order received.
    std::vector<UINT> Kinds(std::initializer_list<UINT> wanted) const {
        std::vector<UINT> out;
        for (const Received& r : received) {
            for (UINT m : wanted) {
                if (r.message == m) {
                    out.push_back(m);
                }
            }
        }
        return out;
    }

    std::vector<uint64_t> TickTimes() const {
        std::vector<uint64_t> times;
        for (const Received& r : Only(WM_TIMER)) {
            times.push_back(r.atMs);
        }
        return times;
    }
};

int16_t X(LPARAM l) {
    return static_cast<int16_t>(LOWORD(l));
}
int16_t Y(LPARAM l) {
    return static_cast<int16_t>(HIWORD(l));
}

TEST_F(MessageTest, PostedBeforePaintBeforeTimer) {
    HWND w = CreateTestWindow(0, 0, 100, 100);
    ShowWindow(w, SW_SHOW); // invalid from now on
    SetTimer(w, 1, 10, nullptr);
    PostMessage(w, WM_USER, 0, 0);
    onMessage = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (m == WM_PAINT) { // posted while painting: still before the late timer
            PostMessage(h, WM_USER + 1, 0, 0);
        }
        return false;
    };
    backend->Spend(50); // busy: the timer is 40 ms late when the loop comes back
    Pump(55);
    EXPECT_EQ(Kinds({WM_USER, WM_USER + 1, WM_PAINT, WM_TIMER}),
              (std::vector<UINT>{WM_USER, WM_PAINT, WM_USER + 1, WM_TIMER}));
    EXPECT_EQ(TickTimes(), (std::vector<uint64_t>{50}));
}

TEST_F(MessageTest, InputComesBeforePaintAndTimerDueAtTheSameTime) {
    HWND w = CreateTestWindow(0, 0, 100, 100);
    ShowWindow(w, SW_SHOW);
    Pump(1);
    SetTimer(w, 1, 99, nullptr); // due at 100
    backend->At(100, [&] { InvalidateRect(w, nullptr, FALSE); });
    backend->Key(100, 'A', 'a');
    Pump(150);
    EXPECT_EQ(Kinds({WM_KEYDOWN, WM_PAINT, WM_TIMER}),
              (std::vector<UINT>{WM_PAINT, WM_KEYDOWN, WM_PAINT, WM_TIMER}));
}

// A tick that keeps the program busy for 3.5 periods: the ticks missed
// meanwhile come as one, and the timer goes on from then.
TEST_F(MessageTest, TimerTicksDoNotPileUp) {
    HWND w = CreateTestWindow(0, 0, 100, 100);
    SetTimer(w, 1, 100, nullptr);
    onMessage = [&](HWND, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (m == WM_TIMER && Count(WM_TIMER) == 1) {
            backend->Spend(350);
        }
        return false;
    };
    Pump(1000);
    EXPECT_EQ(TickTimes(), (std::vector<uint64_t>{100, 450, 550, 650, 750, 850, 950}));
    for (const Received& r : Only(WM_TIMER)) {
        EXPECT_EQ(r.wParam, 1u);
    }
}

TEST_F(MessageTest, TimersKeepTheirPeriodsAndDie) {
    HWND w = CreateTestWindow(0, 0, 100, 100);
    SetTimer(w, 1, 100, nullptr);
    SetTimer(w, 2, 250, nullptr);
    Pump(501);
    EXPECT_EQ(TickTimes(), (std::vector<uint64_t>{100, 200, 250, 300, 400, 500, 500}));
    received.clear();
    EXPECT_TRUE(KillTimer(w, 1));
    EXPECT_FALSE(KillTimer(w, 1));
    SetTimer(w, 2, 50, nullptr); // replaces the old one, from now (501)
    Pump(602);
    EXPECT_EQ(TickTimes(), (std::vector<uint64_t>{551, 601}));
}

std::vector<uint64_t> TicksOf(const std::vector<Received>& ticks, HWND window) {
    std::vector<uint64_t> times;
    for (const Received& r : ticks) {
        if (r.window == window) {
            times.push_back(r.atMs);
        }
    }
    return times;
}

// The timers of a window nobody can see are held: no tick while it is
// unseen, one at once when it is seen again (the missed ones coalesce), and
// the period from then on. Another window's timer and a thread timer go on.
// A window seen again before its tick was due keeps its schedule.
TEST_F(MessageTest, AnUnseenWindowsTimersWaitUntilItIsSeen) {
    static int threadTicks;
    threadTicks = 0;
    HWND hidden = CreateTestWindow(0, 0, 100, 100);
    HWND shown = CreateTestWindow(200, 0, 100, 100);
    HWND blinking = CreateTestWindow(400, 0, 100, 100);
    for (HWND w : {hidden, shown, blinking}) {
        SetTimer(w, 1, 100, nullptr);
    }
    SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR, DWORD) { ++threadTicks; });
    backend->Unseen(150, hidden);
    backend->Seen(1030, hidden);
    backend->Unseen(310, blinking);
    backend->Seen(390, blinking);
    Pump(1250);
    EXPECT_EQ(TicksOf(Only(WM_TIMER), hidden), (std::vector<uint64_t>{100, 1030, 1130, 1230}));
    EXPECT_EQ(TicksOf(Only(WM_TIMER), shown).size(), 12u);
    EXPECT_EQ(
        TicksOf(Only(WM_TIMER), blinking),
        (std::vector<uint64_t>{100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200}));
    EXPECT_EQ(threadTicks, 12);
}

// With every timer held, GetMessage sleeps without a deadline: a minute
// unseen costs no wake-up, and the first tick comes when the window is seen.
TEST_F(MessageTest, NothingWakesTheLoopWhileEveryTimerIsHeld) {
    HWND w = CreateTestWindow(0, 0, 100, 100);
    SetTimer(w, 1, 100, nullptr);
    int before = -1, during = -1;
    backend->Unseen(150, w);
    backend->At(151, [&] { before = backend->DeadlineWakeUps(); });
    backend->At(60'000, [&] { during = backend->DeadlineWakeUps(); });
    backend->Seen(60'001, w);
    Pump(60'150);
    EXPECT_EQ(before, during);
    EXPECT_EQ(TickTimes(), (std::vector<uint64_t>{100, 60'001, 60'101}));
    // A timer set or killed while unseen: held, or gone for good.
    received.clear();
    backend->Unseen(60'200, w);
    backend->At(60'210, [&] {
        SetTimer(w, 2, 50, nullptr);
        KillTimer(w, 1);
    });
    backend->Seen(61'000, w);
    Pump(61'060);
    EXPECT_EQ(Kinds({WM_TIMER}), (std::vector<UINT>{WM_TIMER, WM_TIMER}));
    EXPECT_EQ(TickTimes(), (std::vector<uint64_t>{61'000, 61'050}));
    for (const Received& r : Only(WM_TIMER)) {
        EXPECT_EQ(r.wParam, 2u);
    }
}

TEST_F(MessageTest, ATimerProcedureIsCalledByDispatchMessage) {
    static int calls;
    calls = 0;
    UINT_PTR id = SetTimer(nullptr, 0, 100, [](HWND, UINT m, UINT_PTR, DWORD) {
        EXPECT_EQ(m, static_cast<UINT>(WM_TIMER));
        ++calls;
    });
    EXPECT_NE(id, 0u);
    Pump(350);
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(KillTimer(nullptr, id));
}

TEST_F(MessageTest, QuitEndsGetMessageWithTheExitCode) {
    HWND w = CreateTestWindow(0, 0, 100, 100);
    SetTimer(w, 1, 100, nullptr);
    PostMessage(w, WM_USER, 0, 0);
    PostQuitMessage(3);
    EXPECT_FALSE(Pump(1000));
    EXPECT_EQ(quitCode, 3);
    EXPECT_EQ(Count(WM_USER), 1); // what was posted before comes first
    EXPECT_EQ(Count(WM_TIMER), 0);
}

// Window at 100,100, client area from 103,103.
TEST_F(MessageTest, CapturedMouseMessagesMayHaveNegativeCoordinates) {
    HWND w = CreateTestWindow(100, 100, 200, 200);
    ShowWindow(w, SW_SHOW);
    onMessage = [](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (m == WM_LBUTTONDOWN) {
            SetCapture(h);
        }
        if (m == WM_LBUTTONUP) {
            ReleaseCapture();
        }
        return false;
    };
    backend->Press(10, 150, 150);
    backend->Move(20, 50, 60);
    backend->Release(30, 40, 30);
    backend->Move(40, 20, 20);   // no capture, outside: nothing
    backend->Move(50, 101, 150); // no capture, on the frame: nothing
    Pump(100);
    auto mouse = Kinds({WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP});
    ASSERT_EQ(mouse, (std::vector<UINT>{WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP}));
    Received down = Only(WM_LBUTTONDOWN)[0], move = Only(WM_MOUSEMOVE)[0],
             up = Only(WM_LBUTTONUP)[0];
    EXPECT_EQ(X(down.lParam), 47);
    EXPECT_EQ(Y(down.lParam), 47);
    EXPECT_EQ(down.wParam, static_cast<WPARAM>(MK_LBUTTON));
    EXPECT_EQ(X(move.lParam), -53);
    EXPECT_EQ(Y(move.lParam), -43);
    EXPECT_EQ(move.wParam, static_cast<WPARAM>(MK_LBUTTON));
    EXPECT_EQ(X(up.lParam), -63);
    EXPECT_EQ(Y(up.lParam), -73);
    EXPECT_EQ(up.wParam, 0u);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(MessageTest, WithoutCaptureOnlyTheClientAreaGetsPointerMessages) {
    HWND w = CreateTestWindow(100, 100, 200, 200);
    ShowWindow(w, SW_SHOW);
    backend->Press(10, 150, 150);   // client: a press; the backend's grab holds
    backend->Move(20, 350, 150);    // outside: nothing
    backend->Release(30, 350, 150); // outside: nothing
    backend->Press(40, 200, 200, layer::Button::Right);
    backend->Release(50, 200, 200, layer::Button::Right);
    Pump(100);
    EXPECT_EQ(Kinds({WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP}),
              (std::vector<UINT>{WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_RBUTTONUP}));
    EXPECT_EQ(Only(WM_RBUTTONDOWN)[0].wParam, static_cast<WPARAM>(MK_RBUTTON));
    EXPECT_EQ(X(Only(WM_RBUTTONDOWN)[0].lParam), 97);
}

TEST_F(MessageTest, TranslateMessageMakesTheCharacterTyped) {
    HWND w = CreateTestWindow(0, 0, 100, 100);
    ShowWindow(w, SW_SHOW);
    backend->Key(10, 'C', 3);         // Ctrl+C
    backend->Key(20, 'Q', 'q', true); // Alt+q
    backend->Key(30, VK_SHIFT, 0);    // types nothing
    Pump(100);
    auto keys = Kinds({WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_SYSCHAR});
    EXPECT_EQ(keys, (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSCHAR,
                                       WM_SYSKEYUP, WM_KEYDOWN, WM_KEYUP}));
    EXPECT_EQ(Only(WM_KEYDOWN)[0].wParam, static_cast<WPARAM>('C'));
    EXPECT_EQ(Only(WM_CHAR)[0].wParam, 3u);
    Received sysChar = Only(WM_SYSCHAR)[0];
    EXPECT_EQ(sysChar.wParam, static_cast<WPARAM>('q'));
    EXPECT_TRUE(static_cast<DWORD>(sysChar.lParam) & (1u << 29));
    EXPECT_TRUE(static_cast<DWORD>(Only(WM_SYSKEYDOWN)[0].lParam) & (1u << 29));
    EXPECT_FALSE(static_cast<DWORD>(Only(WM_KEYDOWN)[0].lParam) & (1u << 29));
    EXPECT_TRUE(static_cast<DWORD>(Only(WM_KEYUP)[0].lParam) & (1u << 31));
}

// A dead key that did not combine with the next key: its accent is typed
// first, both before anything queued after the key.
TEST_F(MessageTest, AnAccentComesBeforeTheCharacterOfItsKey) {
    HWND w = CreateTestWindow(0, 0, 100, 100);
    ShowWindow(w, SW_SHOW);
    backend->At(10, [&] {
        layer::NotifyKey(w, 'C', 'c', false, true, '^');
        layer::NotifyKey(w, 'C', 0, false, false);
    });
    Pump(100);
    auto chars = Only(WM_CHAR);
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_EQ(chars[0].wParam, static_cast<WPARAM>('^'));
    EXPECT_EQ(chars[1].wParam, static_cast<WPARAM>('c'));
    EXPECT_EQ(Kinds({WM_KEYDOWN, WM_CHAR, WM_KEYUP}),
              (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_CHAR, WM_KEYUP}));
}

TEST_F(MessageTest, ADisabledWindowGetsNoInput) {
    HWND w = CreateTestWindow(100, 100, 200, 200);
    ShowWindow(w, SW_SHOW);
    SetTimer(w, 1, 100, nullptr);
    EXPECT_FALSE(EnableWindow(w, FALSE));
    EXPECT_FALSE(IsWindowEnabled(w));
    backend->Press(10, 150, 150);
    backend->Release(20, 150, 150);
    backend->Key(30, 'A', 'a');
    backend->At(40, [&] { EnableWindow(w, TRUE); });
    backend->Key(50, 'B', 'b');
    Pump(250);
    EXPECT_EQ(Count(WM_LBUTTONDOWN) + Count(WM_LBUTTONUP), 0);
    ASSERT_EQ(Count(WM_CHAR), 1);
    EXPECT_EQ(Only(WM_CHAR)[0].wParam, static_cast<WPARAM>('b'));
    EXPECT_EQ(Count(WM_TIMER), 2); // timers are no input
}

} // namespace

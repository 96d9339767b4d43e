// Timers: SetTimer and KillTimer, and the WM_TIMER that GetMessage makes for
// the timer due first. A timer that is late by several periods fires once and
// is then scheduled from now, so ticks never pile up; one that is on time is
// scheduled a period after its last deadline, so it does not drift.
//
// The timers of a window that nobody can see (the backend says so through
// NotifyVisible) are held: they make no WM_TIMER and set no deadline, so a
// program whose only window is hidden sleeps until something happens. Once
// the window can be seen again, a timer whose time came meanwhile fires at
// once, a single time, as any late timer does. Windows itself goes on
// ticking for a hidden window; here, as in a browser's background page, an
// unseen window costs nothing, and nothing it shows tells the difference.
#include "internal.h"

#include <algorithm>
#include <vector>

namespace layer {
namespace {

struct Timer {
    HWND window;
    UINT_PTR id;
    uint64_t periodMs;
    uint64_t dueMs;
    TIMERPROC proc;
};

std::vector<Timer> gTimers;
UINT_PTR gNextThreadTimerId = 1;

constexpr UINT kMinimumPeriodMs = 10; // as Windows raises a smaller period

Timer* FindTimer(HWND window, UINT_PTR id) {
    for (Timer& t : gTimers) {
        if (t.window == window && t.id == id) {
            return &t;
        }
    }
    return nullptr;
}

// A window's timer waits while the window cannot be seen; a thread timer
// never does.
bool Held(const Timer& t) {
    if (!t.window) {
        return false;
    }
    const Window* w = LookupWindow(t.window);
    return w && !w->onScreen;
}

} // namespace

bool MakeTimerMessage(uint64_t now, MSG* msg) {
    Timer* due = nullptr;
    for (Timer& t : gTimers) {
        if (t.dueMs <= now && !Held(t) && (!due || t.dueMs < due->dueMs)) {
            due = &t;
        }
    }
    if (!due) {
        return false;
    }
    due->dueMs += due->periodMs;
    if (due->dueMs <= now) {
        due->dueMs = now + due->periodMs;
    }
    *msg = {};
    msg->hwnd = due->window;
    msg->message = WM_TIMER;
    msg->wParam = static_cast<WPARAM>(due->id);
    msg->time = static_cast<DWORD>(now);
    return true;
}

uint64_t NextTimerDeadline() {
    uint64_t next = kNoDeadline;
    for (const Timer& t : gTimers) {
        if (!Held(t)) {
            next = std::min(next, t.dueMs);
        }
    }
    return next;
}

void KillTimersOf(HWND window) {
    std::erase_if(gTimers, [window](const Timer& t) { return t.window == window; });
}

TIMERPROC TimerProcOf(HWND window, UINT_PTR id) {
    Timer* t = FindTimer(window, id);
    return t ? t->proc : nullptr;
}

void ResetTimers() {
    gTimers.clear();
    gNextThreadTimerId = 1;
}

} // namespace layer

using namespace layer;

UINT_PTR WINAPI SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
    if (window && !LookupWindow(window)) {
        return 0;
    }
    if (!window && !proc) {
        return 0; // a thread timer needs a procedure: no window to post to
    }
    if (!window) {
        // A thread timer gets a new id unless it names one of its own.
        if (!id || !FindTimer(nullptr, id)) {
            id = gNextThreadTimerId++;
        }
    }
    uint64_t period = std::max(elapseMs, kMinimumPeriodMs);
    uint64_t due = TheBackend().NowMs() + period;
    if (Timer* t = FindTimer(window, id)) {
        *t = {window, id, period, due, proc};
    } else {
        gTimers.push_back({window, id, period, due, proc});
    }
    return id ? id : 1;
}

BOOL WINAPI KillTimer(HWND window, UINT_PTR id) {
    auto before = gTimers.size();
    std::erase_if(gTimers, [&](const Timer& t) { return t.window == window && t.id == id; });
    return gTimers.size() != before;
}

// The message queue: posted messages and input in one FIFO, the quit flag,
// and GetMessage, which makes WM_PAINT and WM_TIMER only when nothing else
// waits and otherwise sleeps in the backend until the next timer is due.
#include "internal.h"

#include <deque>

namespace layer {
namespace {

struct Queued {
    MSG msg;
    unsigned ch;     // the character a key message types, for TranslateMessage
    unsigned accent; // and before it, a dead key's accent that did not combine
};

std::deque<Queued> gQueue;
bool gQuit = false;
int gQuitCode = 0;
bool gQuitForGood = false; // EndAllLoops: WM_QUIT stays posted
// The key message GetMessage returned last, and the character it types.
Queued gLastKey = {};

void Stamp(MSG* msg) {
    msg->time = MessageTime();
    msg->pt = {0, 0};
}

bool IsKeyDown(UINT message) {
    return message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
}

bool TakeQueued(MSG* msg) {
    if (gQueue.empty()) {
        return false;
    }
    Queued q = gQueue.front();
    gQueue.pop_front();
    *msg = q.msg;
    if (IsKeyDown(q.msg.message)) {
        gLastKey = q;
    }
    return true;
}

bool TakeQuit(MSG* msg) {
    if (!gQuit) {
        return false;
    }
    gQuit = gQuitForGood;
    *msg = {};
    msg->message = WM_QUIT;
    msg->wParam = static_cast<WPARAM>(gQuitCode);
    Stamp(msg);
    return true;
}

} // namespace

DWORD MessageTime() {
    Backend* backend = CurrentBackend();
    return backend ? static_cast<DWORD>(backend->NowMs()) : 0;
}

bool IsInputMessage(UINT message) {
    return (message >= WM_KEYDOWN && message <= WM_SYSCHAR) ||
           (message >= WM_MOUSEMOVE && message <= WM_RBUTTONUP);
}

void PostInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam, unsigned ch,
               unsigned accent) {
    Queued q = {};
    q.msg.hwnd = window;
    q.msg.message = message;
    q.msg.wParam = wParam;
    q.msg.lParam = lParam;
    Stamp(&q.msg);
    q.ch = ch;
    q.accent = ch ? accent : 0;
    // Moves are coalesced as Windows does: only the latest position counts.
    if (message == WM_MOUSEMOVE && !gQueue.empty()) {
        MSG& last = gQueue.back().msg;
        if (last.message == WM_MOUSEMOVE && last.hwnd == window && last.wParam == wParam) {
            last = q.msg;
            return;
        }
    }
    gQueue.push_back(q);
}

void DropMessagesFor(HWND window) {
    std::erase_if(gQueue, [window](const Queued& q) { return q.msg.hwnd == window; });
    if (gLastKey.msg.hwnd == window) {
        gLastKey = {};
    }
}

bool NextMessage(MSG* msg, const bool* stop) {
    Backend& backend = TheBackend();
    for (;;) {
        if (stop && *stop) {
            return false;
        }
        if (TakeQueued(msg) || TakeQuit(msg)) {
            return true;
        }
        // Let input that is already there overtake paint and timers.
        backend.WaitEvents(backend.NowMs());
        if (stop && *stop) {
            return false;
        }
        if (TakeQueued(msg) || TakeQuit(msg)) {
            return true;
        }
        if (MakePaintMessage(msg)) {
            return true;
        }
        if (MakeTimerMessage(backend.NowMs(), msg)) {
            return true;
        }
        backend.WaitEvents(NextTimerDeadline());
    }
}

void EndAllLoops(int exitCode) {
    gQueue.clear();
    gLastKey = {};
    gQuit = gQuitForGood = true;
    gQuitCode = exitCode;
}

void ResetMessages() {
    gQueue.clear();
    gQuit = gQuitForGood = false;
    gQuitCode = 0;
    gLastKey = {};
}

} // namespace layer

using namespace layer;

BOOL WINAPI PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window && !LookupWindow(window)) {
        return FALSE;
    }
    PostInput(window, message, wParam, lParam, 0);
    return TRUE;
}

LRESULT WINAPI SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = LookupWindow(window);
    if (!w || !w->proc) {
        return 0;
    }
    return w->proc(window, message, wParam, lParam);
}

// The program reads every window's messages (no filter); a filter is taken
// as Windows documents it only in that messages outside it are not returned
// before those inside it, which the one caller never needs. So it is ignored.
BOOL WINAPI GetMessage(LPMSG msg, HWND window, UINT /*filterMin*/, UINT /*filterMax*/) {
    if (!msg || (window && !LookupWindow(window))) {
        return -1;
    }
    NextMessage(msg);
    return msg->message != WM_QUIT;
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
    if (!msg || !IsKeyDown(msg->message)) {
        return FALSE;
    }
    const MSG& last = gLastKey.msg;
    if (gLastKey.ch == 0 || last.hwnd != msg->hwnd || last.message != msg->message ||
        last.wParam != msg->wParam || last.lParam != msg->lParam) {
        return FALSE;
    }
    // The characters come next, before anything queued after the key.
    Queued q = gLastKey;
    q.msg.message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    q.ch = q.accent = 0;
    q.msg.wParam = gLastKey.ch;
    gQueue.push_front(q);
    if (gLastKey.accent) {
        q.msg.wParam = gLastKey.accent;
        gQueue.push_front(q);
    }
    gLastKey = {};
    return TRUE;
}

LRESULT WINAPI DispatchMessage(const MSG* msg) {
    if (!msg) {
        return 0;
    }
    // LPARAM is too narrow for a TIMERPROC here, so the timer table keeps it.
    if (msg->message == WM_TIMER) {
        if (TIMERPROC proc = TimerProcOf(msg->hwnd, msg->wParam)) {
            proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
            return 0;
        }
    }
    Window* w = LookupWindow(msg->hwnd);
    if (!w || !w->proc) {
        return 0;
    }
    if (IsInputMessage(msg->message) && !w->enabled) {
        return 0;
    }
    return w->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// After EndAllLoops the task's exit code is settled: a nested loop that
// posts WM_QUIT again for the outer one keeps it.
void WINAPI PostQuitMessage(int exitCode) {
    if (gQuitForGood) {
        return;
    }
    gQuit = true;
    gQuitCode = exitCode;
}

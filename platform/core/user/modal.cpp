// Modal calls: TrackPopupMenu and MessageBox open the backend's menu or box
// and run a nested message loop until the backend reports the end, so the
// program's timers and paints go on meanwhile. Both take the pointer: the
// mouse capture and a sizing drag end when they open, and a button held then
// is released over them, never to the window that saw it pressed. A menu
// swallows all input while it is open; a box disables its owner, which then
// gets no input and cannot be resized. WM_QUIT ends a nested loop and is
// posted again for the outer one, as Windows does.
#include "internal.h"

namespace layer {
namespace {

struct MenuRun {
    bool done = false;
    unsigned command = 0;
};

struct BoxRun {
    bool done = false;
    int result = 0;
};

MenuRun* gMenu = nullptr; // the popup menu open now, if any
BoxRun* gBox = nullptr;   // the innermost message box open now

// True when WM_QUIT ended the loop.
bool RunUntil(const bool* done, bool dropInput) {
    MSG msg;
    while (NextMessage(&msg, done)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return true;
        }
        if (dropInput && IsInputMessage(msg.message)) {
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return false;
}

} // namespace

void NotifyMenuDone(unsigned commandId) {
    if (gMenu) {
        gMenu->done = true;
        gMenu->command = commandId;
    }
}

void NotifyMessageBoxDone(int result) {
    if (gBox) {
        gBox->done = true;
        gBox->result = result;
    }
}

} // namespace layer

using namespace layer;

// The choice is posted as WM_COMMAND to the owner: it arrives after the call
// returns, as the program expects.
BOOL WINAPI TrackPopupMenu(HMENU menu, UINT /*flags*/, int x, int y, int /*reserved*/, HWND owner,
                           const RECT* /*rect*/) {
    if (gMenu || !IsMenu(menu) || !IsWindow(owner)) {
        return FALSE;
    }
    MenuRun run;
    gMenu = &run;
    YieldPointer();
    TheBackend().OpenPopupMenu(owner, ViewOfMenu(menu), x, y);
    bool quit = RunUntil(&run.done, true);
    gMenu = nullptr;
    if (!quit && run.command != 0 && IsWindow(owner)) {
        PostMessage(owner, WM_COMMAND, run.command, 0);
    }
    return TRUE;
}

// Returns the backend's result (IDOK for the one OK button), 0 when WM_QUIT
// ended the box.
int WINAPI MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    BoxRun run;
    BoxRun* outer = gBox;
    gBox = &run;
    bool disabled = IsWindow(owner) && IsWindowEnabled(owner);
    if (disabled) {
        EnableWindow(owner, FALSE);
    }
    YieldPointer();
    TheBackend().OpenMessageBox(owner, text ? text : "", caption ? caption : "Error", type);
    bool quit = RunUntil(&run.done, false);
    gBox = outer;
    if (disabled && IsWindow(owner)) {
        EnableWindow(owner, TRUE);
    }
    return quit ? 0 : run.result;
}

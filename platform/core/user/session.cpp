// The end of a session: a backend reports that the process must end (it was
// asked to, or its display is gone) and the core ends the task as Windows
// does at a forced log-off. The windows are asked (WM_QUERYENDSESSION),
// hidden, told (WM_ENDSESSION with TRUE), and then the task is over: its windows go
// without WM_DESTROY, and every message loop ends with the exit code, so
// WinMain returns it.
#include "internal.h"

namespace layer {
namespace {

bool gEnding = false;

} // namespace

void NotifySessionEnd(SessionEnd reason) {
    if (gEnding) {
        return; // a second signal while the windows are being told
    }
    gEnding = true;
    // Forced: the answer to the query cannot keep the process, so every
    // window is told that the session does end, whatever the others said.
    const LPARAM why = static_cast<LPARAM>(ENDSESSION_LOGOFF | ENDSESSION_CRITICAL);
    std::vector<HWND> windows = AllWindows();
    for (HWND window : windows) {
        SendMessage(window, WM_QUERYENDSESSION, 0, why);
    }
    // The windows leave the screen before the program saves, so that a save
    // that waits (a settings folder another program keeps locked) leaves no
    // frozen window behind. A lost display shows nothing any more, and its
    // backend must not be asked.
    if (reason == SessionEnd::Requested) {
        for (HWND window : windows) {
            ShowWindow(window, SW_HIDE); // no-op for a window gone meanwhile
        }
    }
    for (HWND window : windows) {
        SendMessage(window, WM_ENDSESSION, TRUE, why); // no-op for a window gone meanwhile
    }
    DropAllWindows();
    EndAllLoops(reason == SessionEnd::DisplayLost ? 1 : 0);
    gEnding = false;
}

} // namespace layer

// MainWndProc routes each of the eleven messages the program handles to a
// small handler below; everything else goes to DefWindowProc. Mouse
// positions arrive in lParam as two signed 16-bit halves, in client pixels.
#include "wndproc.h"

#include "appstate.h"
#include "frame.h"
#include "resource.h"
#include "scene.h"
#include "scheme.h"
#include "settings.h"

static const char kInfoText[] = " ORVELLE    version 1.1\n"
                                "\n"
                                "         Program : ORVELLE developers\n"
                                " Color Direction : ORVELLE developers\n"
                                "Technical Advice : ORVELLE developers\n"
                                "\n"
                                "Copyright (c) the ORVELLE developers.\n"
                                "Free to use, copy and share.\n"
                                "Provided as is, without any warranty.\n"
                                "E-mail: none yet\n"
                                "HomePage : none yet (see the README)\n";

// The cursor of a mouse message, in screen pixels.
static POINT CursorOnScreen(HWND window, LPARAM lParam) {
    POINT cursor;
    cursor.x = (short)LOWORD(lParam);
    cursor.y = (short)HIWORD(lParam);
    ClientToScreen(window, &cursor);
    return cursor;
}

// The frame, the colours, the star at rest and the first frame (one step on).
static void OnCreate(HWND window) {
    CreateFrameBitmap(window);
    SelectScheme(AppState.schemeId);
    ResetScene();
    RenderFrame(window);
}

// The window is going: remember it, then end the message loop.
static void OnDestroy(HWND window) {
    SaveSettings(window);
    PostQuitMessage(0);
}

// Log-off or shutdown: the system ends the program without WM_DESTROY, so
// the settings are saved here once the session really ends.
static void OnEndSession(HWND window, WPARAM wParam) {
    if (wParam) {
        SaveSettings(window);
    }
}

// Every size type: the frame follows the client area.
static void OnSize(HWND window, LPARAM lParam) {
    ResizeFrame(window, LOWORD(lParam), HIWORD(lParam));
}

static void OnPaint(HWND window) {
    PaintFrame(window);
}

// The animation: one frame per tick, unless paused by the information box.
static void OnTimer(HWND window) {
    if (AppState.animating) {
        RenderFrame(window);
    }
}

// A drag starts: remember where the cursor holds the window.
static void OnLButtonDown(HWND window, LPARAM lParam) {
    RECT rect;
    GetWindowRect(window, &rect);
    POINT cursor = CursorOnScreen(window, lParam);
    AppState.grabX = (short)(cursor.x - rect.left);
    AppState.grabY = (short)(cursor.y - rect.top);
    SetCapture(window);
}

// While the left button is down the window's corner follows the cursor at
// the grab offset, so the point under the cursor stays under it.
static void OnMouseMove(HWND window, WPARAM wParam, LPARAM lParam) {
    if (!(wParam & MK_LBUTTON)) {
        return;
    }
    POINT cursor = CursorOnScreen(window, lParam);
    SetWindowPos(window, window, cursor.x - AppState.grabX, cursor.y - AppState.grabY, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
}

static void OnLButtonUp(void) {
    ReleaseCapture();
}

// The popup menu at the cursor; its choice comes back as WM_COMMAND.
static void OnRButtonDown(HWND window, LPARAM lParam) {
    POINT cursor = CursorOnScreen(window, lParam);
    TrackPopupMenu(AppState.popupMenu, TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, window, NULL);
}

// The star stands still while the box is open; painting goes on.
static void ShowInfo(HWND window) {
    AppState.animating = 0;
    MessageBox(window, kInfoText, "ORVELLE Message", MB_ICONINFORMATION);
    AppState.animating = 1;
}

// Menu items and accelerators alike: only the id counts.
static void OnCommand(HWND window, WPARAM wParam) {
    WORD id = LOWORD(wParam);
    if (id >= IDM_FIRST_SCHEME && id <= IDM_LAST_SCHEME) {
        SelectScheme(id);
    } else if (id == IDM_QUIT) {
        SendMessage(window, WM_CLOSE, 0, 0); // DefWindowProc destroys the window
    } else if (id == IDM_COPY) {
        CopyFrameToClipboard(window);
    } else if (id == IDM_INFO) {
        ShowInfo(window);
    }
}

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        OnCreate(window);
        return 0;
    case WM_DESTROY:
        OnDestroy(window);
        return 0;
    case WM_ENDSESSION:
        OnEndSession(window, wParam);
        return 0;
    case WM_SIZE:
        OnSize(window, lParam);
        return 0;
    case WM_PAINT:
        OnPaint(window);
        return 0;
    case WM_TIMER:
        OnTimer(window);
        return 0;
    case WM_LBUTTONDOWN:
        OnLButtonDown(window, lParam);
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(window, wParam, lParam);
        return 0;
    case WM_LBUTTONUP:
        OnLButtonUp();
        return 0;
    case WM_RBUTTONDOWN:
        OnRButtonDown(window, lParam);
        return 0;
    case WM_COMMAND:
        OnCommand(window, wParam);
        return 0;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

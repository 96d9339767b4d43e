// ORVELLE: a star of eight crystals spinning in a borderless window.
//
// Start reading here. WinMain registers the window class, loads the popup
// menu and the accelerators, reads the settings, creates the window and runs
// the message loop; everything after that happens in MainWndProc
// (wndproc.cpp). The star lives in scene/, the drawing in render/.
#include <windows.h>

#include "appstate.h"
#include "resource.h"
#include "settings.h"
#include "wndproc.h"

static const UINT kTimerId = 1;
static const UINT kTimerMs = 100;

// The class "MyWin": no class styles, no background brush (the frame bitmap
// covers the client area) and no menu bar.
static BOOL RegisterMainClass(HINSTANCE instance) {
    WNDCLASS wc;
    wc.style = 0;
    wc.lpfnWndProc = MainWndProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = instance;
    wc.hIcon = LoadIcon(instance, MAKEINTRESOURCE(IDI_ORVELLE));
    wc.hCursor = LoadCursor(NULL, IDC_ARROW);
    wc.hbrBackground = NULL;
    wc.lpszMenuName = NULL;
    wc.lpszClassName = "MyWin";
    return RegisterClass(&wc) != 0;
}

// Fetches every message of the task; keys of the accelerator table become
// commands of the main window. Returns the exit code WM_QUIT carries.
static int RunMessageLoop(HWND window, HACCEL accelerators) {
    MSG msg = {};
    while (GetMessage(&msg, NULL, 0, 0) > 0) {
        if (!TranslateAccelerator(window, accelerators, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    return (int)msg.wParam;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE prevInstance, LPSTR cmdLine, int cmdShow) {
    (void)cmdLine;
    // A second instance uses the class the first one registered. Without
    // the class (or, below, the window) there is nothing to run: the exit
    // code says so.
    if (prevInstance == NULL && !RegisterMainClass(instance)) {
        return 1;
    }
    AppState.popupMenu = GetSubMenu(LoadMenu(instance, "MYMENU"), 0);
    HACCEL accelerators = LoadAccelerators(instance, "MYMENU");
    LoadSettings();

    // WM_CREATE renders the first frame during this call.
    HWND window = CreateWindow("MyWin", "ORVELLE", WS_POPUP | WS_THICKFRAME, AppState.windowLeft,
                               AppState.windowTop, AppState.frameWidth, AppState.frameHeight, NULL,
                               NULL, instance, NULL);
    if (window == NULL) {
        return 1;
    }
    ShowWindow(window, cmdShow); // brings the first WM_SIZE
    UpdateWindow(window);
    SetTimer(window, kTimerId, kTimerMs, NULL);
    return RunMessageLoop(window, accelerators);
}

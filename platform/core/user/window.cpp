// Windows of the USER half: classes, creation and destruction, showing,
// geometry (outer rectangle with the sizing frame, client area inside it),
// enabling, DefWindowProc, and what the backend reports about a native
// window. Painting and DCs live in paint.cpp, pointer and keys in input.cpp.
//
// Start with CreateWindow. A window with WS_THICKFRAME has a sizing frame of
// kThickFrame pixels on each side; the window rectangle includes it. Such a
// window is never smaller than its minimum tracking size (LimitOuterSize).
#include "internal.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>

namespace layer {
namespace {

constexpr int kThickFrame = 3;
// The client area a sizing window keeps at the least: an icon's size
// (32 x 32). Anything smaller is frame and little else: there is nothing to
// see, to grab or to click, and a size once stored would come back so.
// Windows keeps a minimum tracking size for the same reason (about 136 x 39
// outer at 96 dpi today, its width set by a caption's buttons, which this
// kind of window lacks).
constexpr int kMinTrackClient = 32;

struct WindowClass {
    std::string name;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
};

std::map<std::string, WindowClass> gClasses; // by lower-cased name
std::map<HWND, std::unique_ptr<Window>> gWindows;
std::vector<IconBytes> gIcons; // HICON n is gIcons[n - 1]
uintptr_t gNextHandle = 0x10000;

std::string ClassKey(LPCSTR name) {
    std::string key = name;
    for (char& c : key) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return key;
}

const WindowClass* FindClass(LPCSTR name) {
    if (!name || IS_INTRESOURCE(name)) {
        return nullptr;
    }
    auto it = gClasses.find(ClassKey(name));
    return it == gClasses.end() ? nullptr : &it->second;
}

// Where CW_USEDEFAULT puts a window: the screen's corner, half its size.
NativeRect DefaultPlacement(int x, int y, int width, int height) {
    NativeRect screen = TheBackend().ScreenRect();
    if (x == CW_USEDEFAULT) {
        x = screen.x;
        y = screen.y;
    }
    if (width == CW_USEDEFAULT) {
        width = screen.width / 2;
        height = screen.height / 2;
    }
    return {x, y, width, height};
}

int MinimumOuterSize(const Window& w) {
    return w.frame ? kMinTrackClient + 2 * w.frame : 0;
}

// Gone without telling the program: the end of a task.
void DropWindow(HWND window) {
    ForgetPointerState(window);
    KillTimersOf(window);
    DropMessagesFor(window);
    ReleaseWindowDCs(window);
    if (Backend* backend = CurrentBackend()) {
        backend->DestroyNativeWindow(window);
    }
    gWindows.erase(window);
}

void SendSize(HWND window) {
    Window* w = LookupWindow(window);
    if (!w) {
        return;
    }
    w->shownOnce = true;
    SendMessage(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(ClientWidth(*w), ClientHeight(*w)));
}

} // namespace

HICON RegisterIcon(IconBytes bytes) {
    for (size_t i = 0; i < gIcons.size(); ++i) {
        if (gIcons[i].data == bytes.data) {
            return reinterpret_cast<HICON>(i + 1);
        }
    }
    gIcons.push_back(bytes);
    return reinterpret_cast<HICON>(gIcons.size());
}

// LoadCursor(NULL, IDC_ARROW); icons are numbered from 1, far below it.
HCURSOR ArrowCursorHandle() {
    return reinterpret_cast<HCURSOR>(0x3FFF0);
}

bool CursorOfHandle(HCURSOR handle, Cursor* cursor) {
    if (!handle || handle != ArrowCursorHandle()) {
        return false;
    }
    *cursor = Cursor::Arrow;
    return true;
}

IconBytes IconBytesOf(HICON icon) {
    auto n = reinterpret_cast<uintptr_t>(icon);
    return n >= 1 && n <= gIcons.size() ? gIcons[n - 1] : IconBytes{};
}

Window* LookupWindow(HWND window) {
    auto it = gWindows.find(window);
    return it == gWindows.end() ? nullptr : it->second.get();
}

std::vector<HWND> AllWindows() {
    std::vector<HWND> all;
    for (auto& [handle, w] : gWindows) {
        all.push_back(handle);
    }
    return all;
}

int ClientWidth(const Window& w) {
    return std::max(0, w.outer.width - 2 * w.frame);
}
int ClientHeight(const Window& w) {
    return std::max(0, w.outer.height - 2 * w.frame);
}

// As Windows limits a sizing window: no smaller than its minimum tracking
// size, no larger than the screen plus the frame, so a stored size of 32000
// opens screen-sized. Without a frame: any size from 0 up to the screen's.
NativeRect LimitOuterSize(const Window& w, NativeRect outer) {
    NativeRect screen = TheBackend().ScreenRect();
    int minimum = MinimumOuterSize(w), frames = 2 * w.frame;
    outer.width = std::clamp(outer.width, minimum, std::max(minimum, screen.width + frames));
    outer.height = std::clamp(outer.height, minimum, std::max(minimum, screen.height + frames));
    return outer;
}

void ApplyOuterRect(HWND window, NativeRect outer, bool tellBackend) {
    Window* w = LookupWindow(window);
    if (!w) {
        return;
    }
    NativeRect old = w->outer;
    bool moved = old.x != outer.x || old.y != outer.y;
    bool sized = old.width != outer.width || old.height != outer.height;
    if (!moved && !sized) {
        return;
    }
    w->outer = outer;
    if (sized) {
        RebuildImage(*w);
        InvalidateRect(window, nullptr, TRUE);
    }
    if (tellBackend) {
        TheBackend().MoveNativeWindow(window, outer);
    }
    if (sized) {
        PresentAll(*w);
    }
    if (moved) {
        SendMessage(window, WM_MOVE, 0,
                    MAKELPARAM(Clamp16(outer.x + w->frame), Clamp16(outer.y + w->frame)));
    }
    if (sized) {
        SendSize(window);
    }
}

void EndInstance(HINSTANCE instance) {
    for (HWND window : AllWindows()) {
        if (LookupWindow(window)->instance == instance) {
            DropWindow(window);
        }
    }
    std::erase_if(gClasses, [instance](const auto& c) { return c.second.instance == instance; });
    DestroyMenusOf(instance);
    FreeTaskObjects(instance);
}

void DropAllWindows() {
    for (HWND window : AllWindows()) {
        DropWindow(window);
    }
}

void ResetUser() {
    DropAllWindows();
    gClasses.clear();
    ResetMessages();
    ResetTimers();
    ResetInput();
    ResetClipboard();
}

void NotifyConfigured(HWND window, NativeRect outer) {
    Window* w = LookupWindow(window);
    if (!w) {
        return;
    }
    NativeRect limited = LimitOuterSize(*w, outer);
    bool differs = limited.width != outer.width || limited.height != outer.height;
    if (differs && limited == w->outer) {
        // Already so here: the native window is asked back to it all the same.
        TheBackend().MoveNativeWindow(window, limited);
        return;
    }
    ApplyOuterRect(window, limited, differs);
}

void NotifyScaleChanged(HWND window) {
    Window* w = LookupWindow(window);
    if (!w) {
        return;
    }
    int scale = std::clamp(TheBackend().WindowScale(window), 1, kMaxScale);
    if (scale == w->scale) {
        return;
    }
    w->scale = scale;
    RebuildImage(*w);
    InvalidateRect(window, nullptr, TRUE);
    PresentAll(*w);
    if (w->shownOnce) {
        SendSize(window);
    }
}

// The window manager's close button: WM_CLOSE, as the system menu's Close
// sends it; a disabled window (a modal box is open) cannot be closed.
void NotifyCloseRequest(HWND window) {
    Window* w = LookupWindow(window);
    if (w && w->enabled) {
        PostMessage(window, WM_CLOSE, 0, 0);
    }
}

} // namespace layer

using namespace layer;

UINT WINAPI RegisterClass(const WNDCLASS* wc) {
    if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) || !wc->lpfnWndProc) {
        return 0;
    }
    std::string key = ClassKey(wc->lpszClassName);
    if (gClasses.count(key)) {
        return 0;
    }
    gClasses[key] = {wc->lpszClassName, wc->lpfnWndProc, wc->hInstance, wc->hIcon, wc->hCursor};
    return 0xC000 + static_cast<UINT>(gClasses.size());
}

// WM_CREATE's lParam would be a CREATESTRUCT pointer, which a 32-bit LPARAM
// cannot hold here; it is 0.
HWND WINAPI CreateWindow(LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width,
                         int height, HWND /*parent*/, HMENU /*menu*/, HINSTANCE instance,
                         LPVOID /*param*/) {
    const WindowClass* cls = FindClass(className);
    if (!cls) {
        return nullptr;
    }
    auto w = std::make_unique<Window>();
    HWND handle = reinterpret_cast<HWND>(gNextHandle += 4);
    w->handle = handle;
    w->proc = cls->proc;
    w->instance = instance;
    w->style = style;
    w->title = title ? title : "";
    w->frame = (style & WS_THICKFRAME) ? kThickFrame : 0;
    w->classCursor = cls->cursor;
    w->outer = LimitOuterSize(*w, DefaultPlacement(x, y, width, height));
    Window& created = *w;
    gWindows[handle] = std::move(w);
    if (!TheBackend().CreateNativeWindow(handle, created.outer, created.title.c_str(),
                                         IconBytesOf(cls->icon))) {
        gWindows.erase(handle);
        return nullptr;
    }
    created.scale = std::clamp(TheBackend().WindowScale(handle), 1, kMaxScale);
    if (created.frame) {
        TheBackend().SetNativeMinimumSize(handle, MinimumOuterSize(created),
                                          MinimumOuterSize(created));
    }
    RebuildImage(created); // after the native window: its memory may come from there
    if (SendMessage(handle, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    if ((style & WS_VISIBLE) && LookupWindow(handle)) {
        ShowWindow(handle, SW_SHOW);
    }
    return LookupWindow(handle) ? handle : nullptr;
}

// Every command but SW_HIDE shows the window in its normal place and size:
// there is no minimized or maximized state.
BOOL WINAPI ShowWindow(HWND window, int cmdShow) {
    Window* w = LookupWindow(window);
    if (!w) {
        return FALSE;
    }
    bool wasVisible = w->visible;
    if (cmdShow == SW_HIDE) {
        if (wasVisible) {
            w->visible = false;
            ForgetPointerState(window);
            TheBackend().ShowNativeWindow(window, false);
        }
        return wasVisible;
    }
    if (!wasVisible) {
        w->visible = true;
        InvalidateRect(window, nullptr, TRUE);
        PresentAll(*w);
        TheBackend().ShowNativeWindow(window, true);
    }
    if (!w->shownOnce) {
        SendSize(window);
    }
    return wasVisible;
}

BOOL WINAPI UpdateWindow(HWND window) {
    Window* w = LookupWindow(window);
    if (!w) {
        return FALSE;
    }
    if (w->visible && w->invalid) {
        SendMessage(window, WM_PAINT, 0, 0);
    }
    return TRUE;
}

BOOL WINAPI DestroyWindow(HWND window) {
    Window* w = LookupWindow(window);
    if (!w || w->destroying) {
        return FALSE;
    }
    w->destroying = true;
    // Gone from the screen first, as on Windows: what the program does on
    // WM_DESTROY (save its settings, which may wait on a locked folder)
    // never leaves a frozen window behind.
    ShowWindow(window, SW_HIDE);
    ForgetPointerState(window);
    SendMessage(window, WM_DESTROY, 0, 0);
    DropWindow(window);
    return TRUE;
}

BOOL WINAPI IsWindow(HWND window) {
    return LookupWindow(window) != nullptr;
}

// What the program relies on: WM_CLOSE destroys the window, WM_PAINT
// validates it, WM_QUERYENDSESSION agrees that the session may end;
// everything else is done and answered with 0.
LRESULT WINAPI DefWindowProc(HWND window, UINT message, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    if (message == WM_QUERYENDSESSION) {
        return TRUE;
    }
    if (message == WM_CLOSE) {
        DestroyWindow(window);
    } else if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        if (BeginPaint(window, &ps)) {
            EndPaint(window, &ps);
        }
    }
    return 0;
}

BOOL WINAPI GetWindowRect(HWND window, LPRECT rect) {
    Window* w = LookupWindow(window);
    if (!w || !rect) {
        return FALSE;
    }
    *rect = {w->outer.x, w->outer.y, w->outer.x + w->outer.width, w->outer.y + w->outer.height};
    return TRUE;
}

BOOL WINAPI GetClientRect(HWND window, LPRECT rect) {
    Window* w = LookupWindow(window);
    if (!w || !rect) {
        return FALSE;
    }
    *rect = {0, 0, ClientWidth(*w), ClientHeight(*w)};
    return TRUE;
}

// POINT has 16-bit coordinates; a result beyond them is clamped.
BOOL WINAPI ClientToScreen(HWND window, LPPOINT point) {
    Window* w = LookupWindow(window);
    if (!w || !point) {
        return FALSE;
    }
    point->x = Clamp16(point->x + w->outer.x + w->frame);
    point->y = Clamp16(point->y + w->outer.y + w->frame);
    return TRUE;
}

// There is one level of windows and no z-order to keep: insertAfter and the
// z-order flags are accepted and change nothing.
BOOL WINAPI SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    (void)insertAfter;
    Window* w = LookupWindow(window);
    if (!w) {
        return FALSE;
    }
    NativeRect outer = w->outer;
    if (!(flags & SWP_NOMOVE)) {
        outer.x = x;
        outer.y = y;
    }
    if (!(flags & SWP_NOSIZE)) {
        outer.width = cx;
        outer.height = cy;
    }
    ApplyOuterRect(window, LimitOuterSize(*w, outer), true);
    return TRUE;
}

BOOL WINAPI EnableWindow(HWND window, BOOL enable) {
    Window* w = LookupWindow(window);
    if (!w) {
        return FALSE;
    }
    bool wasDisabled = !w->enabled;
    w->enabled = enable != FALSE;
    if (!w->enabled) {
        ForgetPointerState(window);
    }
    return wasDisabled;
}

BOOL WINAPI IsWindowEnabled(HWND window) {
    Window* w = LookupWindow(window);
    return w && w->enabled;
}

// Pointer and keyboard input from the backend: mouse capture, the mouse and
// key messages it becomes, the pointer's shape, and resizing by the sizing
// frame.
//
// The backend reports pointer positions relative to the window's outer
// top-left corner. Mouse messages carry client coordinates as signed 16-bit
// halves of lParam, and in wParam the buttons (and Shift and Ctrl) that the
// backend reports held with the event: the core keeps no record of its own,
// since a release that goes elsewhere (to a menu, a box or another program
// holding the pointer) would leave it stale. Without capture, pointer events
// outside the client area reach no program: a left press on the frame starts
// a resize instead, which the window manager does when it can and the core
// does otherwise.
#include "internal.h"

#include <algorithm>

namespace layer {
namespace {

// Along an edge, this many pixels from a corner also size the other edge,
// so that the 3-pixel corner square is not the only diagonal grip.
constexpr int kCornerGrip = 16;

struct Sizing {
    HWND window = nullptr;
    unsigned edge = 0;
    int startX = 0, startY = 0; // the press, screen coordinates
    NativeRect start;
};

constexpr WPARAM kHeldMask = MK_LBUTTON | MK_RBUTTON | MK_SHIFT | MK_CONTROL;

HWND gCapture = nullptr;
Sizing gSizing;
bool gCtrl = false, gShift = false;

// Which edges a point (outer coordinates) of the frame sizes; 0 off the frame.
unsigned FrameEdge(const Window& w, int x, int y) {
    int width = w.outer.width, height = w.outer.height, f = w.frame;
    if (f == 0 || x < 0 || y < 0 || x >= width || y >= height) {
        return 0;
    }
    bool left = x < f, right = x >= width - f, top = y < f, bottom = y >= height - f;
    if (!left && !right && !top && !bottom) {
        return 0;
    }
    if (left || right) {
        top = top || y < kCornerGrip;
        bottom = bottom || y >= height - kCornerGrip;
    }
    if (top || bottom) {
        left = left || x < kCornerGrip;
        right = right || x >= width - kCornerGrip;
    }
    // A window too small for two grips: the nearer edge wins.
    if (left && right) {
        if (x < width / 2) {
            right = false;
        } else {
            left = false;
        }
    }
    if (top && bottom) {
        if (y < height / 2) {
            bottom = false;
        } else {
            top = false;
        }
    }
    unsigned edges = 0;
    if (left) {
        edges |= kEdgeLeft;
    }
    if (top) {
        edges |= kEdgeTop;
    }
    if (right) {
        edges |= kEdgeRight;
    }
    if (bottom) {
        edges |= kEdgeBottom;
    }
    return edges;
}

// The sizing arrow for the edges a point of the frame sizes.
Cursor SizingCursor(unsigned edge) {
    bool across = edge & (kEdgeLeft | kEdgeRight), upDown = edge & (kEdgeTop | kEdgeBottom);
    if (across && upDown) {
        return edge == (kEdgeLeft | kEdgeTop) || edge == (kEdgeRight | kEdgeBottom)
                   ? Cursor::SizeNWSE
                   : Cursor::SizeNESW;
    }
    return across ? Cursor::SizeWE : Cursor::SizeNS;
}

// The pointer's shape over a point (outer coordinates), as Windows picks it
// without capture: the sizing arrows over the frame, the class cursor inside
// (none: the program shapes it itself), the arrow over a disabled window,
// which cannot be sized.
void ShowCursorAt(Window& w, int x, int y) {
    Cursor cursor = Cursor::Arrow;
    unsigned edge = w.enabled ? FrameEdge(w, x, y) : 0;
    if (edge) {
        cursor = SizingCursor(edge);
    } else if (w.enabled && !CursorOfHandle(w.classCursor, &cursor)) {
        return;
    }
    if (w.cursorShown && w.cursor == cursor) {
        return;
    }
    w.cursor = cursor;
    w.cursorShown = true;
    TheBackend().SetNativeCursor(w.handle, cursor);
}

void EndSizing() {
    HWND window = gSizing.window;
    gSizing = {};
    if (window && window != gCapture && LookupWindow(window)) {
        TheBackend().SetNativeCapture(window, false);
    }
}

// The new outer rectangle follows the pointer; the opposite edges stay put,
// also where the size limits stop the dragged edge.
void FollowSizing(int screenX, int screenY) {
    Window* w = LookupWindow(gSizing.window);
    if (!w) {
        return;
    }
    int dx = screenX - gSizing.startX, dy = screenY - gSizing.startY;
    NativeRect start = gSizing.start, r = start;
    unsigned edge = gSizing.edge;
    if (edge & kEdgeLeft) {
        r.width -= dx;
    }
    if (edge & kEdgeRight) {
        r.width += dx;
    }
    if (edge & kEdgeTop) {
        r.height -= dy;
    }
    if (edge & kEdgeBottom) {
        r.height += dy;
    }
    r = LimitOuterSize(*w, r);
    if (edge & kEdgeLeft) {
        r.x = start.x + start.width - r.width;
    }
    if (edge & kEdgeTop) {
        r.y = start.y + start.height - r.height;
    }
    ApplyOuterRect(gSizing.window, r, true);
}

void StartSizing(Window& w, unsigned edge, int x, int y) {
    if (TheBackend().BeginNativeResize(w.handle, edge, x, y)) {
        return;
    }
    gSizing = {w.handle, edge, w.outer.x + x, w.outer.y + y, w.outer};
    TheBackend().SetNativeCapture(w.handle, true);
}

// A mouse message at a screen point to the capture window, else to the
// window reported if the point is in its client area.
void DeliverPointer(HWND reported, UINT message, int screenX, int screenY, WPARAM held) {
    Window* w = LookupWindow(gCapture ? gCapture : reported);
    if (!w || !w->enabled) {
        return;
    }
    int x = screenX - w->outer.x - w->frame, y = screenY - w->outer.y - w->frame;
    bool inside = x >= 0 && y >= 0 && x < ClientWidth(*w) && y < ClientHeight(*w);
    if (!gCapture && !inside) {
        return;
    }
    PostInput(w->handle, message, held & kHeldMask, MAKELPARAM(Clamp16(x), Clamp16(y)), 0);
}

} // namespace

bool KeyHeld(unsigned vk) {
    if (vk == VK_CONTROL) {
        return gCtrl;
    }
    if (vk == VK_SHIFT) {
        return gShift;
    }
    return false;
}

void ForgetPointerState(HWND window) {
    if (gSizing.window == window) {
        EndSizing();
    }
    if (gCapture == window) {
        ReleaseCapture();
    }
}

// A popup menu or a message box takes the pointer, as on Windows: the
// capture and a sizing drag end (the release of a button held now goes to
// the menu or the box).
void YieldPointer() {
    if (gSizing.window) {
        EndSizing();
    }
    if (gCapture) {
        ReleaseCapture();
    }
}

void ResetInput() {
    gCapture = nullptr;
    gSizing = {};
    gCtrl = gShift = false;
}

void NotifyMouseMove(HWND window, int x, int y, unsigned held) {
    Window* w = LookupWindow(window);
    if (!w) {
        return;
    }
    int screenX = w->outer.x + x, screenY = w->outer.y + y;
    if (gSizing.window) {
        if (held & MK_LBUTTON) {
            FollowSizing(screenX, screenY);
            return;
        }
        EndSizing(); // its release went elsewhere
    }
    if (!gCapture) {
        ShowCursorAt(*w, x, y);
    }
    DeliverPointer(window, WM_MOUSEMOVE, screenX, screenY, held);
}

void NotifyMouseButton(HWND window, Button button, bool down, int x, int y, unsigned held) {
    Window* w = LookupWindow(window);
    if (!w) {
        return;
    }
    int screenX = w->outer.x + x, screenY = w->outer.y + y;
    WPARAM bit = button == Button::Left ? MK_LBUTTON : MK_RBUTTON;
    held = down ? (held | bit) : (held & ~bit);
    if (gSizing.window) {
        if (button == Button::Left && !down) {
            FollowSizing(screenX, screenY);
            EndSizing();
        }
        return;
    }
    if (!gCapture) {
        ShowCursorAt(*w, x, y);
    }
    if (!gCapture && down && w->enabled) {
        if (unsigned edge = FrameEdge(*w, x, y)) {
            if (button == Button::Left) {
                StartSizing(*w, edge, x, y);
            }
            return;
        }
    }
    UINT message = button == Button::Left ? (down ? WM_LBUTTONDOWN : WM_LBUTTONUP)
                                          : (down ? WM_RBUTTONDOWN : WM_RBUTTONUP);
    DeliverPointer(window, message, screenX, screenY, held);
}

void NotifyPointerLost(HWND window) {
    ForgetPointerState(window);
}

// lParam: repeat count 1; bit 29 with Alt; bits 30 and 31 on a release.
void NotifyKey(HWND window, unsigned vk, unsigned ch, bool alt, bool down, unsigned accent) {
    if (vk == VK_CONTROL) {
        gCtrl = down;
    }
    if (vk == VK_SHIFT) {
        gShift = down;
    }
    Window* w = LookupWindow(window);
    if (!w || !w->enabled) {
        return;
    }
    UINT message = alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    DWORD lParam = 1;
    if (alt) {
        lParam |= 1u << 29;
    }
    if (!down) {
        lParam |= (1u << 30) | (1u << 31);
    }
    PostInput(window, message, vk, static_cast<LPARAM>(lParam), down ? ch : 0, down ? accent : 0);
}

} // namespace layer

using namespace layer;

HWND WINAPI SetCapture(HWND window) {
    HWND previous = gCapture;
    if (!LookupWindow(window)) {
        return previous;
    }
    gCapture = window;
    if (previous && previous != window && LookupWindow(previous)) {
        TheBackend().SetNativeCapture(previous, false);
    }
    TheBackend().SetNativeCapture(window, true);
    return previous;
}

BOOL WINAPI ReleaseCapture(void) {
    HWND window = gCapture;
    gCapture = nullptr;
    if (window && LookupWindow(window)) {
        TheBackend().SetNativeCapture(window, false);
    }
    return TRUE;
}

HWND WINAPI GetCapture(void) {
    return gCapture;
}

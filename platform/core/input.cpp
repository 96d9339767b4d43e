// Pointer and keyboard input from the backend: mouse capture, the mouse and
// key messages it becomes, and resizing by the sizing frame.
//
// The backend reports pointer positions relative to the window's outer
// top-left corner. Mouse messages carry client coordinates as signed 16-bit
// halves of lParam. Without capture, pointer events outside the client area
// reach no program: a left press on the frame starts a resize instead, which
// the window manager does when it can and the core does otherwise.
#include "user_internal.h"

#include <algorithm>

namespace layer {
namespace {

// Along an edge, this many pixels from a corner also size the other edge,
// so that the 3-pixel corner square is not the only diagonal grip.
constexpr int kCornerGrip = 16;

constexpr unsigned kLeft = 1, kTop = 2, kRight = 4, kBottom = 8; // Backend edge bits

struct Sizing {
    HWND window = nullptr;
    unsigned edge = 0;
    int startX = 0, startY = 0; // the press, screen coordinates
    NativeRect start;
};

HWND gCapture = nullptr;
WPARAM gButtons = 0; // MK_LBUTTON / MK_RBUTTON held, as the program sees them
Sizing gSizing;
bool gCtrl = false, gShift = false;

int16_t Clamp16(int v) {
    return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

// Which edges a point (outer coordinates) of the frame sizes; 0 off the frame.
unsigned FrameEdge(const Window& w, int x, int y) {
    int width = w.outer.width, height = w.outer.height, f = w.frame;
    if (f == 0 || x < 0 || y < 0 || x >= width || y >= height)
        return 0;
    bool left = x < f, right = x >= width - f, top = y < f, bottom = y >= height - f;
    if (!left && !right && !top && !bottom)
        return 0;
    if (left || right) {
        top = top || y < kCornerGrip;
        bottom = bottom || y >= height - kCornerGrip;
    }
    if (top || bottom) {
        left = left || x < kCornerGrip;
        right = right || x >= width - kCornerGrip;
    }
    // A window too small for two grips: the nearer edge wins.
    if (left && right)
        (x < width / 2 ? right : left) = false;
    if (top && bottom)
        (y < height / 2 ? bottom : top) = false;
    return (left ? kLeft : 0) | (top ? kTop : 0) | (right ? kRight : 0) | (bottom ? kBottom : 0);
}

void EndSizing() {
    HWND window = gSizing.window;
    gSizing = {};
    if (window && window != gCapture && LookupWindow(window))
        TheBackend().SetNativeCapture(window, false);
}

// The new outer rectangle follows the pointer; the opposite edges stay put,
// also where the size limits stop the dragged edge.
void FollowSizing(int screenX, int screenY) {
    Window* w = LookupWindow(gSizing.window);
    if (!w)
        return;
    int dx = screenX - gSizing.startX, dy = screenY - gSizing.startY;
    NativeRect start = gSizing.start, r = start;
    unsigned edge = gSizing.edge;
    if (edge & kLeft)
        r.width -= dx;
    if (edge & kRight)
        r.width += dx;
    if (edge & kTop)
        r.height -= dy;
    if (edge & kBottom)
        r.height += dy;
    r = LimitOuterSize(*w, r);
    if (edge & kLeft)
        r.x = start.x + start.width - r.width;
    if (edge & kTop)
        r.y = start.y + start.height - r.height;
    ApplyOuterRect(gSizing.window, r, true);
}

void StartSizing(Window& w, unsigned edge, int x, int y) {
    if (TheBackend().BeginNativeResize(w.handle, edge, x, y))
        return;
    gSizing = {w.handle, edge, w.outer.x + x, w.outer.y + y, w.outer};
    TheBackend().SetNativeCapture(w.handle, true);
}

// A mouse message at a screen point to the capture window, else to the
// window reported if the point is in its client area.
void DeliverPointer(HWND reported, UINT message, int screenX, int screenY) {
    Window* w = LookupWindow(gCapture ? gCapture : reported);
    if (!w || !w->enabled)
        return;
    int x = screenX - w->outer.x - w->frame, y = screenY - w->outer.y - w->frame;
    bool inside = x >= 0 && y >= 0 && x < ClientWidth(*w) && y < ClientHeight(*w);
    if (!gCapture && !inside)
        return;
    PostInput(w->handle, message, gButtons, MAKELPARAM(Clamp16(x), Clamp16(y)), 0);
}

} // namespace

bool KeyHeld(unsigned vk) {
    if (vk == VK_CONTROL)
        return gCtrl;
    if (vk == VK_SHIFT)
        return gShift;
    return false;
}

void ForgetPointerState(HWND window) {
    if (gSizing.window == window)
        EndSizing();
    if (gCapture == window)
        ReleaseCapture();
}

void ResetInput() {
    gCapture = nullptr;
    gButtons = 0;
    gSizing = {};
    gCtrl = gShift = false;
}

void NotifyMouseMove(HWND window, int x, int y) {
    Window* w = LookupWindow(window);
    if (!w)
        return;
    int screenX = w->outer.x + x, screenY = w->outer.y + y;
    if (gSizing.window) {
        FollowSizing(screenX, screenY);
        return;
    }
    DeliverPointer(window, WM_MOUSEMOVE, screenX, screenY);
}

void NotifyMouseButton(HWND window, Button button, bool down, int x, int y) {
    Window* w = LookupWindow(window);
    if (!w)
        return;
    int screenX = w->outer.x + x, screenY = w->outer.y + y;
    if (gSizing.window) {
        if (button == Button::Left && !down) {
            FollowSizing(screenX, screenY);
            EndSizing();
        }
        return;
    }
    if (!gCapture && down && w->enabled) {
        if (unsigned edge = FrameEdge(*w, x, y)) {
            if (button == Button::Left)
                StartSizing(*w, edge, x, y);
            return;
        }
    }
    WPARAM bit = button == Button::Left ? MK_LBUTTON : MK_RBUTTON;
    gButtons = down ? (gButtons | bit) : (gButtons & ~bit);
    UINT message = button == Button::Left ? (down ? WM_LBUTTONDOWN : WM_LBUTTONUP)
                                          : (down ? WM_RBUTTONDOWN : WM_RBUTTONUP);
    DeliverPointer(window, message, screenX, screenY);
}

// lParam: repeat count 1; bit 29 with Alt; bits 30 and 31 on a release.
void NotifyKey(HWND window, unsigned vk, unsigned ch, bool alt, bool down) {
    if (vk == VK_CONTROL)
        gCtrl = down;
    if (vk == VK_SHIFT)
        gShift = down;
    Window* w = LookupWindow(window);
    if (!w || !w->enabled)
        return;
    UINT message = alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    DWORD lParam = 1;
    if (alt)
        lParam |= 1u << 29;
    if (!down)
        lParam |= (1u << 30) | (1u << 31);
    PostInput(window, message, vk, static_cast<LPARAM>(lParam), down ? ch : 0);
}

} // namespace layer

using namespace layer;

HWND WINAPI SetCapture(HWND window) {
    HWND previous = gCapture;
    if (!LookupWindow(window))
        return previous;
    gCapture = window;
    if (previous && previous != window && LookupWindow(previous))
        TheBackend().SetNativeCapture(previous, false);
    TheBackend().SetNativeCapture(window, true);
    return previous;
}

BOOL WINAPI ReleaseCapture(void) {
    HWND window = gCapture;
    gCapture = nullptr;
    if (window && LookupWindow(window))
        TheBackend().SetNativeCapture(window, false);
    return TRUE;
}

HWND WINAPI GetCapture(void) {
    return gCapture;
}

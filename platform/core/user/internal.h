// user/: the windowing half of the core, USER in the platform's own terms:
// what the program calls for windows, messages and its task, and what the
// backend reports (backend.h's Notify* calls). This header is what the
// folder's files share; nothing here is seen by the program, and tests of
// the layer may use the reset calls at the end.
//
//   window.cpp     classes, CreateWindow and DestroyWindow, showing, the
//                  outer rectangle with its sizing frame and the client
//                  area inside it. Start reading there.
//   paint.cpp      each window's pixel image, window DCs, the update
//                  region, WM_PAINT, presenting to the backend
//   input.cpp      mouse capture, mouse and key messages, the pointer's
//                  shape, resizing by the sizing frame
//   message.cpp    the queue, GetMessage, SendMessage, DispatchMessage
//   timer.cpp      SetTimer, KillTimer, WM_TIMER
//   modal.cpp      TrackPopupMenu and MessageBox: nested message loops
//   menu.cpp       menus and the icons and cursors of the resources
//   accel.cpp      accelerator tables
//   resources.cpp  the installed resource table and the look-up in it
//   clipboard.cpp  CF_BITMAP
//   program.cpp    RunProgram: a task started and ended as Windows does
//   session.cpp    the end of a session (NotifySessionEnd)
//   reachable.cpp  KeepReachable, for backends placing a window
//
// It draws through gdi/ (gdi/gdi.h); gdi/ and profile/ know nothing of
// it.
//
// Coordinates: a window's `outer` rectangle is in screen pixels and includes
// its sizing frame; client coordinates start inside the frame. Both are the
// program's (logical) pixels; only the window's image is in device pixels,
// `scale` of them each way per screen pixel (backend.h).
#pragma once

#include "backend.h"
#include "gdi/gdi.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <span>
#include <utility>
#include <vector>

namespace layer {

// A window's outer image, all black when made: in memory the backend lends
// (LentImage) when it offers some, else in the core's own.
class WindowImage {
  public:
    WindowImage() = default;
    WindowImage(HWND window, int width, int height);
    WindowImage(WindowImage&& other) noexcept
        : pixels_(std::exchange(other.pixels_, nullptr)), lent_(std::move(other.lent_)),
          own_(std::move(other.own_)) {} // its buffer, and so pixels_, stay valid
    WindowImage& operator=(WindowImage&& other) noexcept {
        pixels_ = std::exchange(other.pixels_, nullptr);
        lent_ = std::move(other.lent_);
        own_ = std::move(other.own_);
        return *this;
    }

    uint32_t* data() { return pixels_; }
    bool empty() const { return pixels_ == nullptr; }
    uint32_t& operator[](size_t i) { return pixels_[i]; }
    LentImage* lent() { return lent_.get(); } // null: the core's own memory

  private:
    uint32_t* pixels_ = nullptr;
    std::unique_ptr<LentImage> lent_;
    std::vector<uint32_t> own_;
};

struct Window {
    HWND handle = nullptr;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    DWORD style = 0;
    std::string title;
    NativeRect outer;
    int frame = 0; // sizing frame thickness on each side, 0 without WS_THICKFRAME
    int scale = 1; // device pixels per screen pixel (Backend::WindowScale)
    bool visible = false;
    bool onScreen = true;   // false while the backend says nobody can see it
    bool shownOnce = false; // the first show sends the first WM_SIZE
    bool enabled = true;
    bool destroying = false;
    HCURSOR classCursor = nullptr; // shown over the client area; none: left alone
    Cursor cursor = Cursor::Arrow; // the shape last asked of the backend
    bool cursorShown = false;

    // The outer pixel image (frame and client area), outer.width x
    // outer.height times imageScale, in device pixels.
    WindowImage image;
    int imageWidth = 0, imageHeight = 0, imageScale = 1;
    int openDCs = 0;      // window DCs handed out and not yet given back
    KnownFill clientFill; // of the client part of `image`
    // What a DC given back drew, kept from one paint to the next: no
    // allocation (paint.cpp).
    std::vector<RECT> drawnScratch;
    std::vector<NativeRect> dirtyScratch;

    // Update region as its bounding rectangle, client coordinates.
    bool invalid = false;
    bool erase = false;
    RECT update = {0, 0, 0, 0};
};

// A coordinate as the 16-bit halves of lParam and POINT carry it: clamped,
// not wrapped, so a point far off the screen stays on its side.
inline int16_t Clamp16(int v) {
    return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

// The installed backend (backend.cpp); aborts with a clear message when
// there is none.
Backend& TheBackend();

// window.cpp
Window* LookupWindow(HWND window);
std::vector<HWND> AllWindows(); // creation order
int ClientWidth(const Window& w);
int ClientHeight(const Window& w);
// Moves and/or resizes to `outer` (already limited), telling the backend
// unless the change came from it; a size change sends WM_SIZE.
void ApplyOuterRect(HWND window, NativeRect outer, bool tellBackend);
NativeRect LimitOuterSize(const Window& w, NativeRect outer);

// paint.cpp
void RebuildImage(Window& w); // after a size or scale change: keep, re-frame
// `dirty`: disjoint rectangles in image (device) pixels (Backend::Present).
void PresentWindow(Window& w, std::span<const NativeRect> dirty);
void PresentAll(Window& w);
void ReleaseWindowDCs(HWND window); // the window is going away
// WM_PAINT for the first visible window with an update region.
bool MakePaintMessage(MSG* msg);

// message.cpp
// ch: the character a key-down types (TranslateMessage makes it WM_CHAR or
// WM_SYSCHAR), accent: a character typed before it (a dead key's), 0 for none.
void PostInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam, unsigned ch,
               unsigned accent = 0);
// Blocks until a message is there (posted, input, quit, paint, timer);
// false, with no message, as soon as `stop` is set (by a backend's report).
bool NextMessage(MSG* msg, const bool* stop = nullptr);
bool IsInputMessage(UINT message);
void DropMessagesFor(HWND window);
DWORD MessageTime();

// timer.cpp
// The timers of a window that cannot be seen (Window::onScreen) are held:
// they make no message and no deadline (kNoDeadline when all are).
bool MakeTimerMessage(uint64_t now, MSG* msg);
uint64_t NextTimerDeadline();
void KillTimersOf(HWND window);
TIMERPROC TimerProcOf(HWND window, UINT_PTR id); // nullptr: the window procedure gets it

// The cursors LoadCursor gives (window.cpp): the system's arrow only.
HCURSOR ArrowCursorHandle();
bool CursorOfHandle(HCURSOR handle, Cursor* cursor); // false for no cursor

// Loaded icons (window.cpp): one handle per icon resource, and its bytes
// (empty for no icon).
HICON RegisterIcon(IconBytes bytes);
IconBytes IconBytesOf(HICON icon);

// menu.cpp
// A copy of a menu for the backend to show; the root is the menu itself.
MenuView ViewOfMenu(HMENU menu);
bool IsMenu(HMENU menu);
void DestroyMenusOf(HINSTANCE task); // the task ends

// input.cpp
bool KeyHeld(unsigned vk);            // VK_CONTROL or VK_SHIFT, as the key messages left them
void ForgetPointerState(HWND window); // capture, sizing drag: the window is gone or disabled
void YieldPointer();                  // a menu or box takes the pointer: capture, sizing end

// For tests and the end of a run: what Windows does when a task ends. The
// windows and classes of one instance go, and the menus and GDI objects it
// made and still holds. Or everything of USER (ResetUser).
void EndInstance(HINSTANCE instance);
// Every window goes, without a message to its procedure (the task is over).
void DropAllWindows();
// From now on every message loop ends: the queue is emptied and GetMessage
// returns WM_QUIT with `exitCode`, however often it is called, until
// ResetMessages.
void EndAllLoops(int exitCode);
void ResetUser();
void ResetMessages();
void ResetTimers();
void ResetInput();
void ResetClipboard();

} // namespace layer

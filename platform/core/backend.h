// The one contract between the layer's core and a backend (headless for
// tests, GTK for the desktop). The core owns windows, messages, timers and
// GDI; a backend only shows what the core gives it and reports what the user
// does. A backend calls the Notify* functions below from inside WaitEvents or
// from inside a modal call it runs; never from another thread.
//
// The core itself sits in the folders beside this file, one per half of the
// platform. In each, <folder>/internal.h is what the folder's own files
// share (it opens with the list of them), and <folder>/<folder>.h, where the
// folder has one, is all the rest of the core may see of it:
//   gdi/      device contexts, bitmaps, brushes, pens, PatBlt, BitBlt,
//             Polygon (gdi/internal.h; seen through gdi/gdi.h)
//   user/     windows, messages, timers, input, menus, accelerators, modal
//             calls, the clipboard, resources, the task (user/internal.h)
//   profile/  profile (INI) files (profile/internal.h)
// user/ draws through gdi/ (gdi/gdi.h); gdi/ and profile/ need nothing
// of the others. resource_table.h is the format of the program's resources.
//
// Conventions: rectangles are x, y, width, height in screen pixels; pointer
// positions are relative to the window's outer top-left corner (frame
// included); pixels are 32-bit 0x00RRGGBB, rows top to bottom.
//
// Screen pixels are the program's own (logical) pixels, as the toolkit
// counts them on a scaled screen. A window's image is in device pixels: on a
// screen of scale S (WindowScale) it holds S x S of them for each of its
// screen pixels, and Present's sizes and dirty rectangle count those.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace layer {

struct NativeRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const NativeRect&) const = default;
};

// A menu as the backend shows it: the core's menu, copied for one popup.
struct MenuView {
    std::string text;   // as in the resource: "&" mnemonics, "\t" before a key hint
    unsigned id = 0;    // command id; 0 for a popup or a separator
    unsigned flags = 0; // MF_POPUP, MF_SEPARATOR, MF_CHECKED, MF_GRAYED
    std::vector<MenuView> children;
};

// An icon resource: the bytes of the .ico file as the resource script names it.
struct IconBytes {
    const unsigned char* data = nullptr;
    size_t size = 0;
};

inline constexpr uint64_t kNoDeadline = UINT64_MAX;

// The pointer shapes the core asks for: the arrow, and the sizing arrows
// over the frame (west-east, north-south, and the two diagonals).
enum class Cursor { Arrow, SizeWE, SizeNS, SizeNWSE, SizeNESW };

// The edges of a window's frame a resize moves, as bits: one edge, or the
// two of a corner (kEdgeLeft | kEdgeTop), never two opposite ones.
enum Edge : unsigned {
    kEdgeLeft = 1,
    kEdgeTop = 2,
    kEdgeRight = 4,
    kEdgeBottom = 8,
};

// Memory a backend lends for a window's outer image (Backend::LendImage),
// which its display may go on reading after Present returns, as X shared
// memory is read. Every rule of the lending is here:
// - The core draws the image into pixels() and presents it from there.
//   Before it writes them again after a present it calls Finish(), which
//   returns once the display reads them no more (at once, mostly). A
//   backend never has two presents of one image in flight: the next
//   Present of an image still being read finishes the last first.
// - The core gives the memory back by deleting the LentImage: perhaps while
//   a present of it is still being read (the backend frees it once it is
//   not), perhaps after its window, or the backend that lent it, went (a
//   window DC not yet given back keeps its window's image): then only the
//   memory goes, and nothing is asked of the display.
class LentImage {
  public:
    LentImage() = default;
    virtual ~LentImage() = default;
    LentImage(const LentImage&) = delete;
    LentImage& operator=(const LentImage&) = delete;

    // width x height 0x00RRGGBB pixels in rows of `width`, any content.
    uint32_t* pixels() const { return pixels_; }
    virtual void Finish() {}

  protected:
    uint32_t* pixels_ = nullptr; // set by the backend's kind
};

class Backend {
  public:
    // A backend still installed when it goes is uninstalled (UseBackend):
    // from then on the core asks nothing of it and gives it nothing back.
    virtual ~Backend();

    // The area windows are kept in (the screen, or the union of monitors).
    virtual NativeRect ScreenRect() = 0;
    // Monotonic clock in milliseconds; the virtual clock for headless tests.
    virtual uint64_t NowMs() = 0;
    // Handle native events (reporting them through Notify*) until at least
    // one was handled or the clock reaches deadlineMs. Sleeps meanwhile.
    virtual void WaitEvents(uint64_t deadlineMs) = 0;

    virtual bool CreateNativeWindow(HWND window, NativeRect outer, const char* title,
                                    IconBytes icon) = 0;
    virtual void DestroyNativeWindow(HWND window) = 0;
    // A window hidden is off the screen when this returns (the request is
    // on its way to the display): the core hides a window before the
    // program's last work on it (WM_DESTROY, WM_ENDSESSION), which may wait.
    virtual void ShowNativeWindow(HWND window, bool visible) = 0;
    virtual void MoveNativeWindow(HWND window, NativeRect outer) = 0;
    // Device pixels per screen pixel where the window is (1 to 8): the
    // window's image is made that much larger each way. A backend reports a
    // change through NotifyScaleChanged.
    virtual int WindowScale(HWND /*window*/) { return 1; }
    // The window's whole outer image (frame and client area), of the size of
    // its outer rectangle times its scale. `dirty` (image pixels) covers
    // every pixel that changed since the last call: disjoint rectangles
    // within the image, top to bottom (rows in bands: rectangles of one band
    // share their rows and go left to right, as X11's YXBanded), often a few
    // dozen for a frame; the whole image when it is new. A backend may show
    // more than `dirty` (its bounding box, say), never less.
    //
    // `pixels` are those of the window's LentImage, or the core's own
    // memory when the backend lent none (then they are read only during the
    // call).
    virtual void Present(HWND window, const uint32_t* pixels, int width, int height,
                         int stridePixels, std::span<const NativeRect> dirty) = 0;
    // Memory for a window's outer image of width x height pixels that
    // Present can show without copying it (LentImage); null, the default,
    // keeps the image in the core's own memory.
    virtual std::unique_ptr<LentImage> LendImage(HWND /*window*/, int /*width*/, int /*height*/) {
        return nullptr;
    }
    virtual void SetNativeCapture(HWND window, bool captured) = 0;
    // The pointer's shape while it is over the window; the backend keeps it
    // until told otherwise (while a grab of its own, such as a window
    // manager's resize, shows another).
    virtual void SetNativeCursor(HWND /*window*/, Cursor /*cursor*/) {}
    // The smallest outer size the window may take, for a window manager
    // that resizes it (a size hint); the core keeps to it itself.
    virtual void SetNativeMinimumSize(HWND /*window*/, int /*width*/, int /*height*/) {}
    // Lets a window manager resize the window from a press at (x, y) on its
    // frame, moving `edges` (Edge bits). False: the core resizes.
    virtual bool BeginNativeResize(HWND /*window*/, unsigned /*edges*/, int /*x*/, int /*y*/) {
        return false;
    }

    // Modal calls: open, then the core runs its own loop (timers and paint go
    // on) until the backend reports the end through NotifyMenuDone or
    // NotifyMessageBoxDone.
    virtual void OpenPopupMenu(HWND owner, const MenuView& menu, int screenX, int screenY) = 0;
    virtual void OpenMessageBox(HWND owner, const char* text, const char* caption,
                                unsigned type) = 0;

    // The system clipboard: the backend keeps its own copy of the pixels.
    virtual void SetClipboardImage(const uint32_t* pixels, int width, int height) = 0;
    virtual void ClearClipboard() = 0;
};

// The backend registry (backend.cpp): the one backend the core talks to,
// one per process at a time. RunProgram installs the one it is given; a
// test of the layer may install one itself. nullptr uninstalls.
void UseBackend(Backend* backend);
Backend* CurrentBackend(); // nullptr while none is installed

// For backends: where to show a window whose rectangle `outer` lies wholly
// outside every one of `areas` (the screen's monitors, or the page: a place
// stored on a larger screen, or on a monitor since unplugged), so that it can
// still be found: moved wholly into the area whose centre is nearest to its
// own, to that area's top-left corner when larger. A rectangle overlapping
// some area stays exactly as it is, and so does one with no area to go to
// (areas of no size do not count). The backend tells the core of a move
// through NotifyConfigured, so that the new place is the one the program
// keeps (user/reachable.cpp).
NativeRect KeepReachable(NativeRect outer, const std::vector<NativeRect>& areas);

enum class Button { Left, Right };

// held: what the native event says is down once it has happened, as
// MK_LBUTTON | MK_RBUTTON | MK_SHIFT | MK_CONTROL. It is the truth about the
// buttons: a release may go elsewhere (to a menu, a box or another program
// that took the pointer) and never be reported, and the core keeps no record
// of its own that could miss it.
void NotifyMouseMove(HWND window, int x, int y, unsigned held);
void NotifyMouseButton(HWND window, Button button, bool down, int x, int y, unsigned held);
// Another grab took the pointer from the window (another program, or a
// popup of the backend): its mouse capture and any sizing drag end.
void NotifyPointerLost(HWND window);
// vk: the virtual key; ch: the character the key typed with its modifiers
// (Ctrl+C is 3), in the program's character set (Windows-1252), 0 if none;
// alt: Alt was held (AltGr is not Alt); accent: the character of a dead
// key before this one that did not combine with it, typed first (0: none).
void NotifyKey(HWND window, unsigned vk, unsigned ch, bool alt, bool down, unsigned accent = 0);
// The window manager or the user moved or resized the native window.
void NotifyConfigured(HWND window, NativeRect outer);
// The window's scale (WindowScale) changed: it moved to a screen of another
// scale, or the screen's scale was changed. The core makes the image anew at
// the new scale and sends WM_SIZE, so that the program makes its bitmaps
// anew too (its size in screen pixels is the same).
void NotifyScaleChanged(HWND window);
// The native window can be seen again, or no longer (unmapped, iconified,
// on another workspace, fully covered). While it cannot, the update region
// is kept but no WM_PAINT is made for it, and its timers are held (no
// WM_TIMER, no deadline: an unseen window wakes nobody); when it can again,
// its whole client area is repainted (and presented as the paint goes), and
// a timer due meanwhile fires once at once. A backend reports "cannot be
// seen" only when it will also report the change back, without a wake-up
// of the core's to look. Until the repaint, the backend shows
// what was presented last: Present hands over the image even while the
// window cannot be seen, and a backend answers exposes from its own copy or
// from the memory it lent.
// A window counts as seen until a backend says otherwise.
void NotifyVisible(HWND window, bool visible);
void NotifyCloseRequest(HWND window);
void NotifyMenuDone(unsigned commandId); // 0: nothing chosen
void NotifyMessageBoxDone(int result);

// Why the session ends.
enum class SessionEnd {
    Requested,   // the process was asked to end (SIGTERM, SIGHUP, SIGINT)
    DisplayLost, // the connection to the display is gone
};
// The session ends now, and nothing can keep the process: the core ends the
// task as Windows does at a forced log-off. Every top-level window gets
// WM_QUERYENDSESSION, then (for Requested, hidden first: ShowNativeWindow
// false, so none stays on the screen while the program saves)
// WM_ENDSESSION(TRUE) (lParam ENDSESSION_LOGOFF | ENDSESSION_CRITICAL), so
// the program can save its state; then the task's windows go without
// WM_DESTROY and every message loop of the task ends (its GetMessage returns
// FALSE, WM_QUIT's wParam 0 for Requested, 1 for DisplayLost), so WinMain
// returns that as the exit code. Of the backend, the sequence itself calls
// only that ShowNativeWindow and DestroyNativeWindow (the program's
// handlers call what they call): a backend whose display is gone
// (DisplayLost) must only forget there. A second call while the first runs
// is ignored.
void NotifySessionEnd(SessionEnd reason);

} // namespace layer

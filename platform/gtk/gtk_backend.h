// The desktop backend: the layer's windows as GTK 3 windows on X11, or as
// layer surfaces on Wayland (gtk_wayland.h).
//
// Start reading GtkBackend below, then gtk_backend.cpp (the window, its
// pixels and the main loop), gtk_x11.h (presenting on X11 from shared
// memory), gtk_x11_window.cpp (the X11 window's place, and what the window
// manager is told of it), gtk_input.cpp (pointer and key events into
// Notify*), gtk_keys.h (what a key types, by Windows' rules), gtk_menu.cpp
// (TrackPopupMenu as a GtkMenu), gtk_dialog.cpp (MessageBox as a GtkDialog)
// and gtk_clipboard.cpp (CF_BITMAP as an image). A program's
// entry opens it (Open) and runs the program on it (layer::RunProgram);
// ORVELLE's is app/linux/main.cpp.
//
// Every window is undecorated: the core draws the sizing frame into the
// image it presents, and that image is shown 1:1 in device pixels. Window
// rectangles are in GDK's application pixels, as the layer's are: X11
// root-window pixels divided by GDK's window scale.
#pragma once

#include "backend.h"

#include <gtk/gtk.h>

#include <cairo.h>

#include <deque>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace layer {

struct WaylandSurface; // gtk_wayland.h

class GtkBackend;
class X11Puts; // gtk_x11.h

// What the images a backend lent need of it, shared with them: the core may
// give them back after the backend went.
struct GtkLending {
    const GtkBackend* backend = nullptr;                // null once it went
    bool lost = false;                                  // the display was lost before it went
    std::map<const uint32_t*, cairo_surface_t*> images; // lent now, by their pixels
    // The display may still be asked things and given things back (GTK's
    // connection stays open as long as the process runs).
    bool DisplayThere() const;
};

// Memory lent for a window's image: an image surface over it (cairo's own,
// or over X shared memory), which a window showing it keeps a reference to,
// so that it stays until the last of them lets go. Finish: the X server no
// longer reads it (gtk_x11.h); nothing to wait for otherwise.
class GtkLentImage final : public LentImage {
  public:
    // Takes over the reference to `surface` (RGB24, rows of exactly its
    // width).
    GtkLentImage(cairo_surface_t* surface, std::shared_ptr<GtkLending> lending);
    ~GtkLentImage() override;
    void Finish() override;

  private:
    cairo_surface_t* surface_;
    std::shared_ptr<GtkLending> lending_;
};

// The smallest rectangle holding all of `rects` ({0, 0, 0, 0} for none).
NativeRect BoxAround(std::span<const NativeRect> rects);

// How a window's image reaches the display: one per window, chosen when the
// window is made, for its display path (X shared memory: gtk_x11.h; cairo
// onto the X window; Wayland buffers: gtk_wayland.h). It lends the memory
// the core draws the image into, and shows and answers exposes from it.
class Presenter {
  public:
    Presenter() = default;
    virtual ~Presenter() {
        if (image_ && !forgotten_) {
            cairo_surface_destroy(image_);
        }
    }
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // An image surface of width x height (RGB24, rows of exactly `width`
    // pixels) for the core to draw into; null where there can be none.
    virtual cairo_surface_t* MakeImage(int width, int height) = 0;
    // From now on the window shows `image`, one of MakeImage's; true when
    // it showed another (or none) until now.
    bool Use(cairo_surface_t* image);
    // Shows `rects` of the image (disjoint, within it, YXBanded).
    virtual void Show(std::span<const NativeRect> rects) = 0;
    // An expose: paints GTK's context (application pixels, `scale` device
    // pixels each way) from the image.
    virtual void Draw(cairo_t* cr, int scale);
    // The display is gone: from now on nothing is asked of it or given back
    // to it, also when the presenter goes.
    void Forget() { forgotten_ = true; }

    int width() const { return image_ ? cairo_image_surface_get_width(image_) : 0; }
    int height() const { return image_ ? cairo_image_surface_get_height(image_) : 0; }

  protected:
    // The image in use has a size other than the last one's.
    virtual void Resized(int /*width*/, int /*height*/) {}
    // `image` (a new RGB24 image surface) if the core can draw into it: made,
    // in rows of exactly `width` pixels; otherwise it is given back and this
    // is null.
    static cairo_surface_t* WithPlainRows(cairo_surface_t* image, int width);

    cairo_surface_t* image_ = nullptr; // shown; a reference of ours
    bool forgotten_ = false;
};

class GtkBackend final : public Backend {
  public:
    GtkBackend() = default;
    ~GtkBackend() override;
    GtkBackend(const GtkBackend&) = delete;
    GtkBackend& operator=(const GtkBackend&) = delete;

    // Connects to the display as the program `name` (the window manager's
    // class of its windows, the name in the backend's messages on stderr),
    // which users know as `displayName`; false when there is no display to
    // connect to. Before it connects it sets up what the layer's windows
    // rely on (see gtk_backend.cpp). Windows can be made only once it did.
    bool Open(const char* name, const char* displayName);
    // Hands the clipboard image to a clipboard manager, if one runs, so that
    // a copied frame can still be pasted after the program has ended.
    void StoreClipboard();

    NativeRect ScreenRect() override;
    uint64_t NowMs() override;
    void WaitEvents(uint64_t deadlineMs) override;

    bool CreateNativeWindow(HWND window, NativeRect outer, const char* title,
                            IconBytes icon) override;
    void DestroyNativeWindow(HWND window) override;
    void ShowNativeWindow(HWND window, bool visible) override;
    void MoveNativeWindow(HWND window, NativeRect outer) override;
    int WindowScale(HWND window) override;
    void Present(HWND window, const uint32_t* pixels, int width, int height, int stridePixels,
                 std::span<const NativeRect> dirty) override;
    std::unique_ptr<LentImage> LendImage(HWND window, int width, int height) override;
    void SetNativeCapture(HWND window, bool captured) override;
    void SetNativeCursor(HWND window, Cursor cursor) override;
    void SetNativeMinimumSize(HWND window, int width, int height) override;
    bool BeginNativeResize(HWND window, unsigned edge, int x, int y) override;

    void OpenPopupMenu(HWND owner, const MenuView& menu, int screenX, int screenY) override;
    void OpenMessageBox(HWND owner, const char* text, const char* caption, unsigned type) override;

    void SetClipboardImage(const uint32_t* pixels, int width, int height) override;
    void ClearClipboard() override;

    // X11's own part of a window (gtk_x11_window.cpp).
    struct X11Place {
        // The rectangles asked of the X server and not yet answered by a
        // configure event, oldest first.
        struct Request {
            NativeRect rect;
            unsigned long serial = 0; // of the request that asked it
            bool correction = false;  // the core's answer to a configure, not the program's wish
        };
        std::deque<Request> pendingMoves;
        NativeRect asked;         // where the window was to appear when shown
        bool shownBefore = false; // mapped once already
        bool reparented = false;  // in a frame of the window manager's
        int border = 0;           // the X border a window manager gave it (X's pixels)
        bool reporting = false;   // telling the core of a configure now
        bool askedWhileReporting = false;
        bool wantPending = false; // `wanted` is to be asked once no correction is on its way
        NativeRect wanted;
        guint verifyTimer = 0; // asks the X server where the window is, if no answer came
    };

    // One native window; the GTK signal handlers get it as their user data.
    struct Native {
        GtkBackend* backend = nullptr;
        HWND hwnd = nullptr;
        GtkWidget* widget = nullptr;
        // Where the core believes the window is: what it last asked for, or
        // what the window manager last reported.
        NativeRect outer;
        // How its image reaches the display, chosen for the path when the
        // window is made.
        std::unique_ptr<Presenter> presenter;
        bool mapped = false;
        bool iconified = false;
        bool obscured = false;
        bool elsewhere = false; // on a workspace not shown (gtk_workspace.cpp)
        bool captured = false;
        bool cursorSet = false;
        Cursor cursor = Cursor::Arrow;
        // Each display path's own part, set when the window is made: one of
        // them. X11: its place as asked of the X server and as the window
        // manager reports it (gtk_x11_window.cpp). Wayland: the layer
        // surface (gtk_wayland.h).
        std::unique_ptr<X11Place> x11;
        WaylandSurface* wayland = nullptr;

        // Somebody can see it: mapped, not iconified, not fully covered, on
        // the workspace shown. Nothing is drawn to it otherwise, and the
        // core holds its timers.
        bool Seen() const { return mapped && !iconified && !obscured && !elsewhere; }
    };

    // The last button press on one of our windows: GtkMenu and the window
    // manager's resize both want the event that started them.
    GdkEvent* lastPress = nullptr;
    // A dead key waiting for the key it combines with (its keysym; 0: none).
    guint deadKey = 0;
    // A window placement the core has not heard of yet (reported from the
    // next WaitEvents, as if the window manager had moved the window).
    std::deque<std::pair<HWND, NativeRect>> deferredConfigures;

    Native* Find(HWND window);
    bool WindowManagerRunning();
    // Shows `rects` of the window's image (disjoint, YXBanded) if it is seen.
    void PaintImage(Native* native, std::span<const NativeRect> rects);

    // The end of the session (gtk_session.cpp): watched from Open; a signal
    // is reported from WaitEvents, a lost display where Xlib finds it.
    bool displayLost = false; // the X connection is gone: X and GTK are left alone
    bool endAsked = false;    // SIGTERM, SIGHUP or SIGINT came
    void WatchSessionEnd();
    // Reports a signal that came; true when it did.
    bool ReportSessionEnd();
    void SayDisplayLost(); // the one line on stderr

    // The connection X11's puts go over (gtk_x11.h), opened with the first
    // window; null where there is none to have.
    std::shared_ptr<X11Puts> X11PutsConnection();

  private:
    std::map<HWND, std::unique_ptr<Native>> windows_;
    std::shared_ptr<GtkLending> lending_ = std::make_shared<GtkLending>();
    std::shared_ptr<X11Puts> x11Puts_;
    bool x11PutsTried_ = false;
    std::map<Cursor, GdkCursor*> cursors_; // made once, on first use
    std::vector<GPollFD> pollFds_ = std::vector<GPollFD>(8);
    bool open_ = false;
    std::string displayName_;
    bool wayland_ = false; // the display is Wayland: windows are layer surfaces
};

// gtk_x11_window.cpp: the X11 window's place. What the window manager is
// told of the window before it is shown; its configure events as it sends
// them (watched from realize on); a move or resize asked of it; where it was
// put once shown.
void SetX11Hints(GtkBackend::Native* native);
void WatchX11Configure(GtkBackend::Native* native);
void ForgetX11Window(GtkBackend::Native* native);
void RequestX11Place(GtkBackend::Native* native, NativeRect outer);
void PlaceX11Mapped(GtkBackend::Native* native);

// gtk_input.cpp: the pointer and key events of one window, reported through
// Notify*.
void ConnectInput(GtkBackend::Native* native);
// gtk_backend.cpp: one of the states Seen() reads is now `value`; a change
// of Seen() goes to the core (NotifyVisible).
void ReportSeenState(GtkBackend::Native* native, bool GtkBackend::Native::*state, bool value);

// gtk_workspace.cpp, X11: follows whether the window is on the workspace
// shown (Native::elsewhere), from creation until UnwatchWorkspace.
void WatchWorkspace(GtkBackend::Native* native);
void UnwatchWorkspace(GtkBackend::Native* native);

// The buttons (and Shift and Ctrl) held after a pointer event with `state`
// (GDK's, from before the event); `button` 0 for a motion.
unsigned HeldAfter(guint state, guint button, bool press);

// The screen pixel under a pointer position as GDK gives it: in application
// pixels, a device position divided by the scale (and so a fraction on a
// scaled screen); the pixel it lies in, also left of or above the origin.
int PixelUnder(double position);

// gtk_menu.cpp: "&" mnemonics in GTK's "_" form.
std::string GtkMnemonicText(const std::string& text);

} // namespace layer

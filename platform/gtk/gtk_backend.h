// The desktop backend: the layer's windows as GTK 3 windows on X11.
//
// Start reading GtkBackend below, then gtk_backend.cpp (the window, its
// pixels and the main loop), gtk_input.cpp (GDK events into Notify*),
// gtk_menu.cpp (TrackPopupMenu as a GtkMenu), gtk_dialog.cpp (MessageBox as
// a GtkDialog) and gtk_clipboard.cpp (CF_BITMAP as an image). main.cpp is
// the program's entry on Linux.
//
// Every window is undecorated: the core draws the sizing frame into the
// image it presents, and that image is shown 1:1 in device pixels. Window
// rectangles are in the same X11 root-window pixels as the layer's.
#pragma once

#include "backend.h"

#include <gtk/gtk.h>

#include <cairo.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace layer {

class GtkBackend final : public Backend {
  public:
    GtkBackend() = default;
    ~GtkBackend() override;
    GtkBackend(const GtkBackend&) = delete;
    GtkBackend& operator=(const GtkBackend&) = delete;

    // Connects to the display; false when there is none to connect to.
    bool Open();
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
    void Present(HWND window, const uint32_t* pixels, int width, int height, int stridePixels,
                 NativeRect dirty) override;
    uint32_t* AllocateImageMemory(HWND window, int width, int height) override;
    void FreeImageMemory(uint32_t* pixels) override;
    void SetNativeCapture(HWND window, bool captured) override;
    bool BeginNativeResize(HWND window, unsigned edge, int x, int y) override;

    void OpenPopupMenu(HWND owner, const MenuView& menu, int screenX, int screenY) override;
    void OpenMessageBox(HWND owner, const char* text, const char* caption, unsigned type) override;

    void SetClipboardImage(const uint32_t* pixels, int width, int height) override;
    void ClearClipboard() override;

    // One native window; the GTK signal handlers get it as their user data.
    struct Native {
        GtkBackend* backend = nullptr;
        HWND hwnd = nullptr;
        GtkWidget* widget = nullptr;
        // Where the core believes the window is: what it last asked for, or
        // what the window manager last reported.
        NativeRect outer;
        // Rectangles asked of the X server and not yet confirmed by a
        // configure event, oldest first.
        std::deque<NativeRect> pendingMoves;
        // The window itself as a cairo target, and the presented image: the
        // core's own image when it lives in memory from AllocateImageMemory,
        // else a copy made once per size (shared memory where the X server
        // offers it).
        cairo_surface_t* target = nullptr;
        cairo_surface_t* image = nullptr;
        int imageWidth = 0;
        int imageHeight = 0;
        bool mapped = false;
        bool iconified = false;
        bool obscured = false;
        bool captured = false;
        bool stale = false; // presents were skipped while it could not be seen
    };

    // The last button press on one of our windows: GtkMenu and the window
    // manager's resize both want the event that started them.
    GdkEvent* lastPress = nullptr;
    // A window placement the core has not heard of yet (reported from the
    // next WaitEvents, as if the window manager had moved the window).
    std::deque<std::pair<HWND, NativeRect>> deferredConfigures;

    Native* Find(HWND window);
    bool WindowManagerRunning();
    void PaintImage(Native* native, NativeRect area);

    // The end of the session (gtk_session.cpp): watched from Open; a signal
    // is reported from WaitEvents, a lost display where Xlib finds it.
    bool displayLost = false; // the X connection is gone: X and GTK are left alone
    bool endAsked = false;    // SIGTERM, SIGHUP or SIGINT came
    void WatchSessionEnd();
    // Reports a signal that came; true when it did.
    bool ReportSessionEnd();
    void SayDisplayLost(); // the one line on stderr

  private:
    void EnsureImage(Native* native, int width, int height);
    void PresentInPlace(Native* native, cairo_surface_t* image, int width, int height,
                        NativeRect dirty);
    void ReleaseSurfaces(Native* native);

    std::map<HWND, std::unique_ptr<Native>> windows_;
    // Images of AllocateImageMemory by their pixels, until given back.
    std::map<const uint32_t*, cairo_surface_t*> imageMemory_;
    std::vector<GPollFD> pollFds_ = std::vector<GPollFD>(8);
    bool open_ = false;
    std::string displayName_;
};

// gtk_input.cpp: the GDK events of one window, reported through Notify*.
void ConnectInput(GtkBackend::Native* native);
// The virtual key and the typed character of a key event.
void TranslateKey(const GdkEventKey* event, unsigned* vk, unsigned* ch);

// gtk_menu.cpp: "&" mnemonics in GTK's "_" form.
std::string GtkMnemonicText(const std::string& text);

// A window rectangle that lies entirely outside `monitors`, moved into the
// nearest one; any other rectangle unchanged.
NativeRect KeepReachable(NativeRect outer, const std::vector<NativeRect>& monitors);

} // namespace layer

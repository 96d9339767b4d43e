// The browser backend: the layer's windows as elements of a web page, for
// a program compiled to WebAssembly by Emscripten.
//
// Start reading WebBackend below, then web_backend.cpp (the C++ side: the
// window image, the event queue, the settings file kept in local storage)
// and web_page.js (the page side: elements, pointer and keys, the box, the
// clipboard, waiting), with web_menu.js (the menu). A program's entry opens
// it (Open) and runs the program on it (layer::RunProgram); ORVELLE's is
// app/web/main.cpp.
//
// The screen is the page's viewport and the layer's pixels are the page's
// CSS pixels, as on the desktop they are the toolkit's logical pixels: a
// window of 400 x 400 is 400 x 400 CSS pixels at any devicePixelRatio or
// zoom, and its rectangles, pointer positions and stored place count those.
// The window's scale (WindowScale) is the ratio where it is whole: the
// canvas then holds the screen's own pixels, drawn by the core at that scale
// as on a HiDPI desktop. At a fractional ratio it is the next whole number,
// and the browser shows the canvas at the window's CSS size without
// smoothing (web_page.js, OrvellePage.scale).
//
// Blocking: the core's waits (WaitEvents, and so GetMessage and the nested
// loops of TrackPopupMenu and MessageBox) end in one asynchronous import,
// which Asyncify unwinds to the browser's event loop and rewinds when an
// event or the deadline comes. The page's event handlers only queue events;
// WaitEvents reports them to the core, as the contract asks. The one call
// into the program from outside a wait's return is the page's end
// (pagehide), which comes while the program sleeps inside WaitEvents.
#pragma once

#include "backend.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace layer {

// A profile file as the profile functions see it, in Emscripten's memory
// file system, and the same text kept in the page's local storage under the
// file's name, which survives reloads. Load puts the stored text into the
// file before the program runs; Sync stores the file whenever it changed.
class SettingsMirror {
  public:
    SettingsMirror() = default; // keeps nothing
    // `folder` is the layer's Windows directory ($XDG_CONFIG_HOME).
    SettingsMirror(std::string folder, std::string name);
    void Load();
    // Cheap when nothing changed (one stat); stores the file's text when it
    // did. A file that went is not a change: the stored text stays.
    void Sync();
    // Another page of the same origin stored new text: the file takes it.
    void TakeStored();
    const std::string& Name() const { return name_; }

  private:
    // What tells a change: the profile replaces the file by a rename (a new
    // inode), or rewrites it in place (a new size or time).
    struct Stamp {
        bool exists = false;
        uint64_t inode = 0;
        int64_t size = 0;
        int64_t mtimeNs = 0;
        bool operator==(const Stamp&) const = default;
    };
    Stamp Current() const;
    void WriteFile(const std::string* text); // nullptr: no stored text, no file

    std::string folder_;
    std::string name_;
    std::string path_;
    Stamp synced_;
};

class WebBackend final : public Backend {
  public:
    WebBackend() = default;
    ~WebBackend() override;
    WebBackend(const WebBackend&) = delete;
    WebBackend& operator=(const WebBackend&) = delete;

    // Sets up the page for the program `name` (the name in its messages),
    // which users know as `displayName` (the page's title and its notice
    // after the end), and the layer's profile folder in the memory file
    // system, where `settingsFile` is kept in local storage. Call it once,
    // before the program runs.
    void Open(const char* name, const char* displayName, const char* settingsFile);
    // After the program's end: the last settings stored, the notice shown.
    void Close(int exitCode);
    // The page is going away (a reload, the tab closed): the session ends
    // (NotifySessionEnd), so that the program saves what it keeps, and that
    // is stored before the page goes.
    void PageClosing();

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
    void SetNativeCapture(HWND window, bool captured) override;
    void SetNativeCursor(HWND window, Cursor cursor) override;

    void OpenPopupMenu(HWND owner, const MenuView& menu, int screenX, int screenY) override;
    void OpenMessageBox(HWND owner, const char* text, const char* caption, unsigned type) override;

    void SetClipboardImage(const uint32_t* pixels, int width, int height) override;
    void ClearClipboard() override;

  private:
    struct Native {
        int id = 0; // the element's number in the page
        NativeRect outer;
        int shownWidth = 0; // the canvas's size, once something was put on it
        int shownHeight = 0;
    };
    Native* Find(HWND window);
    HWND WindowOf(int id) const;
    // Reports every queued page event to the core; false when there was none.
    bool DrainEvents();
    // Reports one page event to the core: a record as orvelle_next_event
    // gives it, [kind, window, values...].
    void ReportEvent(const int* record);

    std::map<HWND, Native> windows_;
    // What the core has not heard of yet, reported from the next wait: a
    // window placed elsewhere than asked (KeepReachable), a window made
    // while the page is hidden.
    std::vector<std::pair<HWND, NativeRect>> deferredConfigures_;
    std::vector<HWND> deferredUnseen_;
    int nextId_ = 1;
    bool pageShown_ = true;      // the page, as document visibility has it
    bool iconSet_ = false;       // the page's icon is the first window's
    std::vector<uint32_t> rgba_; // a dirty rectangle of an image, as the canvas takes it
    SettingsMirror settings_;
};

// Pixels 0x00RRGGBB to the canvas's bytes R, G, B, A (opaque): `width` x
// `height` pixels from rows of `stridePixels`, packed into `out`.
void ToCanvasBytes(const uint32_t* pixels, int stridePixels, int width, int height, uint32_t* out);

} // namespace layer

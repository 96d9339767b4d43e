// The browser backend's C++ side. The page side is web_page.js; the two meet
// in the orvelle_* calls declared below (each documented where web_page.js
// defines it) and in the event records the page queues.
#include "web_backend.h"

#include <emscripten.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

extern "C" {
// web_page.js
void orvelle_page_open(const char* displayName);
void orvelle_page_icon(const unsigned char* data, int size);
void orvelle_page_ended(int exitCode);
void orvelle_screen_size(int* size);
int orvelle_page_scale();
int orvelle_wait(double timeoutMs); // asynchronous: Asyncify sleeps here
int orvelle_next_event(int* record);
void orvelle_window_create(int id, int x, int y, int width, int height, const char* title);
void orvelle_window_destroy(int id);
void orvelle_window_show(int id, int visible);
void orvelle_window_cursor(int id, int cursor);
void orvelle_window_move(int id, int x, int y, int width, int height);
void orvelle_window_put(int id, const uint32_t* rgba, int x, int y, int width, int height,
                        int imageWidth, int imageHeight);
void orvelle_menu_item(int level, const char* text, unsigned id, unsigned flags);
void orvelle_menu_open(int owner, int x, int y);
void orvelle_box_open(int owner, const char* text, const char* caption, unsigned type);
void orvelle_clipboard_put(const uint32_t* rgba, int width, int height);
// malloc'd bytes, their number in *size; nullptr when nothing is stored
char* orvelle_storage_get(const char* key, size_t* size);
void orvelle_storage_set(const char* key, const char* bytes, size_t size);
void orvelle_storage_watch(const char* key);
void orvelle_storage_units(const char* key);
}

namespace layer {
namespace {

// Event records from the page: kind, window id, then up to six values.
// Positions are outer coordinates; `held` is MK_LBUTTON | MK_RBUTTON |
// MK_SHIFT | MK_CONTROL as the event has them once it happened.
enum EventKind {
    kNone = 0,
    kPointerMove = 1, // x, y, held
    kPointerButton,   // button (0 left, 2 right), down, x, y, held
    kPointerLost,     // the browser took the pointer away (pointercancel)
    kKey,             // vk, ch, alt, down
    kMenuDone,        // command id, 0 for none
    kBoxDone,         // result
    kVisibility,      // visible
    kStorage,         // the stored settings changed in another page
    kScale,           // the page's scale changed (a zoom, another monitor)
};
constexpr int kRecordSize = 8;

WebBackend* gWebBackend = nullptr;

// The layer's Windows directory in Emscripten's memory file system.
constexpr const char* kProfileFolder = "/settings";

std::string ReadWhole(const std::string& path, bool* ok) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    *ok = static_cast<bool>(in) || in.eof();
    return text.str();
}

void AddMenuItems(const std::vector<MenuView>& items, int level) {
    for (const MenuView& item : items) {
        orvelle_menu_item(level, item.text.c_str(), item.id, item.flags);
        AddMenuItems(item.children, level + 1);
    }
}

} // namespace

void ToCanvasBytes(const uint32_t* pixels, int stridePixels, int width, int height, uint32_t* out) {
    // Little-endian: 0xAABBGGRR as a word is the bytes R, G, B, A.
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = pixels + static_cast<size_t>(y) * stridePixels;
        for (int x = 0; x < width; ++x) {
            uint32_t p = row[x];
            *out++ = 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
        }
    }
}

// --- SettingsMirror ----------------------------------------------------------

SettingsMirror::SettingsMirror(std::string folder, std::string name)
    : folder_(std::move(folder)), name_(std::move(name)), path_(folder_ + "/" + name_) {}

SettingsMirror::Stamp SettingsMirror::Current() const {
    struct stat info {};
    if (path_.empty() || stat(path_.c_str(), &info) != 0) {
        return {};
    }
    return {true, static_cast<uint64_t>(info.st_ino), static_cast<int64_t>(info.st_size),
            static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

void SettingsMirror::WriteFile(const std::string* text) {
    mkdir(folder_.c_str(), 0700);
    if (!text) {
        unlink(path_.c_str());
    } else {
        std::string temporary = path_ + ".stored";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << *text;
        }
        std::rename(temporary.c_str(), path_.c_str());
    }
    synced_ = Current();
}

void SettingsMirror::Load() {
    if (name_.empty()) {
        return;
    }
    orvelle_storage_watch(name_.c_str());
    orvelle_storage_units(name_.c_str());
    size_t size = 0;
    char* stored = orvelle_storage_get(name_.c_str(), &size);
    if (stored) {
        std::string text(stored, size); // NUL bytes and all
        std::free(stored);
        WriteFile(&text);
    } else {
        WriteFile(nullptr);
    }
}

void SettingsMirror::TakeStored() {
    Sync(); // a write of ours not yet stored goes first
    Load();
}

void SettingsMirror::Sync() {
    Stamp now = Current();
    if (now == synced_) {
        return;
    }
    synced_ = now;
    if (!now.exists) {
        return; // nothing the program wrote; the stored text stays
    }
    bool ok = false;
    std::string text = ReadWhole(path_, &ok);
    if (ok) {
        orvelle_storage_set(name_.c_str(), text.data(), text.size());
    }
}

// --- WebBackend ---------------------------------------------------------------

WebBackend::~WebBackend() {
    if (gWebBackend == this) {
        gWebBackend = nullptr;
    }
}

void WebBackend::Open(const char* name, const char* displayName, const char* settingsFile) {
    gWebBackend = this;
    // The profile functions' folder; the name their messages start with.
    setenv("XDG_CONFIG_HOME", kProfileFolder, 1);
    static std::string programName;
    programName = name;
    program_invocation_short_name = programName.data();
    orvelle_page_open(displayName);
    settings_ = SettingsMirror(kProfileFolder, settingsFile);
    settings_.Load();
}

void WebBackend::Close(int exitCode) {
    settings_.Sync();
    orvelle_page_ended(exitCode);
}

void WebBackend::PageClosing() {
    NotifySessionEnd(SessionEnd::Requested);
    settings_.Sync();
}

WebBackend::Native* WebBackend::Find(HWND window) {
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : &it->second;
}

HWND WebBackend::WindowOf(int id) const {
    for (const auto& [window, native] : windows_) {
        if (native.id == id) {
            return window;
        }
    }
    return nullptr;
}

NativeRect WebBackend::ScreenRect() {
    int size[2] = {0, 0};
    orvelle_screen_size(size);
    return {0, 0, size[0], size[1]};
}

// Every window is on the one page, at its scale.
int WebBackend::WindowScale(HWND) {
    return orvelle_page_scale();
}

uint64_t WebBackend::NowMs() {
    return static_cast<uint64_t>(emscripten_get_now());
}

void WebBackend::ReportEvent(const int* e) {
    HWND window = WindowOf(e[1]);
    auto held = static_cast<unsigned>(e[4]);
    switch (e[0]) {
    case kPointerMove:
        if (window) {
            NotifyMouseMove(window, e[2], e[3], held);
        }
        break;
    case kPointerButton:
        if (window) {
            NotifyMouseButton(window, e[2] == 2 ? Button::Right : Button::Left, e[3] != 0, e[4],
                              e[5], static_cast<unsigned>(e[6]));
        }
        break;
    case kPointerLost:
        if (window) {
            NotifyPointerLost(window);
        }
        break;
    case kKey:
        if (window) {
            NotifyKey(window, static_cast<unsigned>(e[2]), static_cast<unsigned>(e[3]), e[4] != 0,
                      e[5] != 0);
        }
        break;
    case kMenuDone:
        NotifyMenuDone(static_cast<unsigned>(e[2]));
        break;
    case kBoxDone:
        NotifyMessageBoxDone(e[2]);
        break;
    case kVisibility:
        pageShown_ = e[2] != 0;
        for (const auto& entry : windows_) {
            NotifyVisible(entry.first, pageShown_);
        }
        break;
    case kStorage:
        settings_.TakeStored();
        break;
    case kScale: {
        std::vector<HWND> all;
        for (const auto& entry : windows_) {
            all.push_back(entry.first);
        }
        // (NotifyScaleChanged sends WM_SIZE, whose handler may make or
        // destroy windows.)
        for (HWND each : all) {
            if (Find(each)) {
                NotifyScaleChanged(each);
            }
        }
        break;
    }
    default:
        break;
    }
}

bool WebBackend::DrainEvents() {
    bool any = !deferredConfigures_.empty() || !deferredUnseen_.empty();
    for (const auto& [window, outer] : std::exchange(deferredConfigures_, {})) {
        NotifyConfigured(window, outer);
    }
    for (HWND window : std::exchange(deferredUnseen_, {})) {
        NotifyVisible(window, pageShown_);
    }
    int e[kRecordSize];
    while (orvelle_next_event(e) != kNone) {
        any = true;
        ReportEvent(e);
    }
    return any;
}

// The settings file is looked at on every wait: the program writes it from
// its message handlers, which all run between two waits.
void WebBackend::WaitEvents(uint64_t deadlineMs) {
    settings_.Sync();
    if (DrainEvents()) {
        return;
    }
    uint64_t now = NowMs();
    if (deadlineMs <= now) {
        return;
    }
    // While the page is hidden no deadline wakes the program: it does no
    // work until the page is shown again (or some other event comes).
    double timeout = deadlineMs == kNoDeadline ? -1.0 : static_cast<double>(deadlineMs - now);
    orvelle_wait(timeout);
    DrainEvents();
}

bool WebBackend::CreateNativeWindow(HWND window, NativeRect outer, const char* title,
                                    IconBytes icon) {
    // The page shows one icon: the first window's.
    if (!iconSet_ && icon.data && icon.size > 0) {
        orvelle_page_icon(icon.data, static_cast<int>(icon.size));
        iconSet_ = true;
    }
    Native native;
    native.id = nextId_++;
    native.outer = KeepReachable(outer, {ScreenRect()});
    windows_[window] = native;
    orvelle_window_create(native.id, native.outer.x, native.outer.y, native.outer.width,
                          native.outer.height, title ? title : "");
    if (native.outer != outer) {
        deferredConfigures_.emplace_back(window, native.outer);
    }
    if (!pageShown_) {
        deferredUnseen_.push_back(window);
    }
    return true;
}

void WebBackend::DestroyNativeWindow(HWND window) {
    std::erase_if(deferredConfigures_, [window](const auto& d) { return d.first == window; });
    std::erase(deferredUnseen_, window);
    if (Native* native = Find(window)) {
        orvelle_window_destroy(native->id);
        windows_.erase(window);
    }
}

void WebBackend::ShowNativeWindow(HWND window, bool visible) {
    if (Native* native = Find(window)) {
        orvelle_window_show(native->id, visible ? 1 : 0);
    }
}

void WebBackend::MoveNativeWindow(HWND window, NativeRect outer) {
    Native* native = Find(window);
    if (!native) {
        return;
    }
    native->outer = outer;
    orvelle_window_move(native->id, outer.x, outer.y, outer.width, outer.height);
}

void WebBackend::Present(HWND window, const uint32_t* pixels, int width, int height,
                         int stridePixels, std::span<const NativeRect> dirty) {
    Native* native = Find(window);
    if (!native || !pixels || width <= 0 || height <= 0) {
        return;
    }
    // A canvas of another size starts empty: it gets the whole image.
    NativeRect whole{0, 0, width, height};
    if (width != native->shownWidth || height != native->shownHeight) {
        dirty = std::span<const NativeRect>(&whole, 1);
    }
    for (const NativeRect& r : dirty) {
        int x0 = std::clamp(r.x, 0, width), y0 = std::clamp(r.y, 0, height);
        int x1 = std::clamp(r.x + r.width, x0, width);
        int y1 = std::clamp(r.y + r.height, y0, height);
        if (x1 == x0 || y1 == y0) {
            continue;
        }
        rgba_.resize(static_cast<size_t>(x1 - x0) * (y1 - y0));
        ToCanvasBytes(pixels + static_cast<size_t>(y0) * stridePixels + x0, stridePixels, x1 - x0,
                      y1 - y0, rgba_.data());
        orvelle_window_put(native->id, rgba_.data(), x0, y0, x1 - x0, y1 - y0, width, height);
    }
    native->shownWidth = width;
    native->shownHeight = height;
}

// The page gives a window the pointer from a press until every button is
// up (as X11's implicit grab does), which is all the program captures for:
// its drag. A capture without a button held has nothing to follow.
void WebBackend::SetNativeCapture(HWND, bool) {}

void WebBackend::SetNativeCursor(HWND window, Cursor cursor) {
    if (Native* native = Find(window)) {
        orvelle_window_cursor(native->id, static_cast<int>(cursor));
    }
}

void WebBackend::OpenPopupMenu(HWND owner, const MenuView& menu, int screenX, int screenY) {
    Native* native = Find(owner);
    AddMenuItems(menu.children, 0);
    orvelle_menu_open(native ? native->id : 0, screenX, screenY);
}

void WebBackend::OpenMessageBox(HWND owner, const char* text, const char* caption, unsigned type) {
    Native* native = Find(owner);
    orvelle_box_open(native ? native->id : 0, text, caption, type);
}

void WebBackend::SetClipboardImage(const uint32_t* pixels, int width, int height) {
    if (!pixels || width <= 0 || height <= 0) {
        orvelle_clipboard_put(nullptr, width, height);
        return;
    }
    std::vector<uint32_t> rgba(static_cast<size_t>(width) * height);
    ToCanvasBytes(pixels, width, width, height, rgba.data());
    orvelle_clipboard_put(rgba.data(), width, height);
}

// The system clipboard keeps what it has until the next image replaces it.
void WebBackend::ClearClipboard() {}

} // namespace layer

// Called by the page on pagehide, while the program sleeps in WaitEvents.
extern "C" EMSCRIPTEN_KEEPALIVE void orvelle_page_closing() {
    if (layer::gWebBackend) {
        layer::gWebBackend->PageClosing();
    }
}

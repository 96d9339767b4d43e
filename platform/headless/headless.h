// The headless backend: a virtual screen, a virtual clock and scripted input,
// for tests. Start reading at class Headless.
//
// A test creates a Headless, installs it (layer::UseBackend or RunProgram),
// schedules what the user does (At / Press / Key ... at virtual times) and
// how modal calls are answered (AnswerMenu / AnswerMessageBox), runs the
// windows, then reads back what a user would see (WindowRect, ScreenPixel,
// Clipboard, Menus, Boxes; layer::LiveObjectCount for leaks). Layer tests
// get all of this set up by tests/support/headless_fixture.h.
//
// Time: in the default virtual mode the clock starts at 0 ms and only moves
// when the core waits: WaitEvents runs the next scripted step due at or
// before the deadline, else jumps the clock to the deadline. Timers cost no
// wall-clock time and every run is the same. In real-time mode the clock is
// the monotonic clock and waiting really sleeps (for measuring that the
// core does not spin).
//
// Coordinates: screen pixels unless a name says otherwise; the screen's
// scale (Options::scale) makes each of them scale x scale device pixels, and
// the screen read back (ScreenPixel, Screen) is in device pixels. Pointer
// input goes
// to the window holding the capture, else the window pressed (until all
// buttons are up), else the topmost shown window under the point; keys go to
// the window last pressed, else the topmost shown window. While a popup menu
// or a message box is open it takes all pointer input, as on a desktop: a
// button released meanwhile is never reported to the window that saw it
// pressed. Every pointer event reports the buttons held once it happened.
#pragma once

#include "backend.h"

#include <windows.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace headless {

using layer::Button;
using layer::MenuView;
using layer::NativeRect;

inline constexpr uint64_t kTickMs = 100; // one tick of the program's timer

struct Options {
    int screenWidth = 1920;
    int screenHeight = 1080;
    int scale = 1; // device pixels per screen pixel, each way
    bool realTime = false;
    // Virtual mode: the clock passing this aborts the run (a test that never
    // ends). Waiting with no timer running and nothing scripted aborts too.
    uint64_t limitMs = 10 * 60 * 1000;
    // A display that reads a presented image after Present returns, as X
    // shared memory is read: the backend lends the memory of window images
    // (LendImage), and a present stays being read until the core calls
    // the image's Finish (or presents again). A write into the memory
    // meanwhile is counted (NativeWindow::writesWhileRead).
    bool readsAfterPresent = false;
};

// A popup menu as it was opened.
struct OpenedMenu {
    HWND owner = nullptr;
    MenuView menu;
    int x = 0, y = 0; // screen position asked for
    uint64_t atMs = 0;
};

// A message box as it was shown.
struct ShownBox {
    HWND owner = nullptr;
    std::string text;
    std::string caption;
    unsigned type = 0;
    uint64_t atMs = 0;
};

// A native window as the backend sees it.
struct NativeWindow {
    NativeRect rect;
    bool visible = false;
    bool seen = true; // false while the user cannot see it (Headless::Unseen)
    bool captured = false;
    std::string title;
    std::vector<unsigned char> icon; // the icon bytes given at creation
    std::vector<uint32_t> image;     // the last presented outer image
    int imageWidth = 0, imageHeight = 0;
    int presents = 0;
    std::vector<NativeRect> lastDirty; // of the last present, as the core gave it
    // With Options::readsAfterPresent: presents the core let finish, and
    // those whose pixels it wrote before it did (a fault).
    int finishes = 0;
    int writesWhileRead = 0;
    layer::Cursor cursor = layer::Cursor::Arrow; // the shape last asked for
    int cursorChanges = 0;
    int minWidth = 0, minHeight = 0; // the size hint of SetNativeMinimumSize
};

class Headless : public layer::Backend {
  public:
    explicit Headless(Options options = {});
    ~Headless() override;
    Headless(const Headless&) = delete;
    Headless& operator=(const Headless&) = delete;

    // --- Scripting -------------------------------------------------------
    // Runs `step` when the clock reaches `ms` (steps due at the same time
    // run in the order they were scheduled).
    void At(uint64_t ms, std::function<void()> step);
    // The same, `delayMs` after the current virtual time.
    void After(uint64_t delayMs, std::function<void()> step);

    // Virtual mode: moves the clock on by `ms` at once, as if the program
    // had been busy computing that long (no step runs meanwhile).
    void Spend(uint64_t ms) { clockMs_ += ms; }

    // Scheduled pointer and key input, screen coordinates.
    void Press(uint64_t ms, int x, int y, Button button = Button::Left);
    void Move(uint64_t ms, int x, int y);
    void Release(uint64_t ms, int x, int y, Button button = Button::Left);
    // The button comes up and no window is told: the release went to another
    // program that had taken the pointer. Later events report it up.
    void DropRelease(uint64_t ms, Button button = Button::Left);
    // A key pressed and released: `ch` the character it types with its
    // modifiers (Ctrl+C is 3), 0 for none; `alt` Alt held.
    void Key(uint64_t ms, unsigned vk, unsigned ch, bool alt = false);
    // The user asks the window manager to close `window`.
    void Close(uint64_t ms, HWND window);
    // The session ends, as a signal or the loss of the display ends it on
    // the desktop (layer::NotifySessionEnd).
    void EndSession(uint64_t ms, layer::SessionEnd reason = layer::SessionEnd::Requested);

    // Immediate input, for use inside steps (or before a run).
    void PointerDown(int x, int y, Button button = Button::Left);
    void PointerMove(int x, int y);
    void PointerUp(int x, int y, Button button = Button::Left);
    void PointerUpUnseen(Button button = Button::Left);
    void TypeKey(unsigned vk, unsigned ch, bool alt = false);

    // Answers to the next modal calls, in the order they are opened. A menu
    // answer chooses the item with `commandId` (0: nothing chosen); choosing
    // an id that is no enabled command of the opened menu aborts the run. A
    // box answer closes the box with `result`. Each answer comes `afterMs`
    // after the call opened. Without an answer left, a menu closes at once
    // with nothing chosen and a box at once with IDOK.
    void AnswerMenu(unsigned commandId, uint64_t afterMs = 0);
    void AnswerMessageBox(int result = IDOK, uint64_t afterMs = 0);

    // Lets an imagined window manager take frame drags (BeginNativeResize
    // returns true and the backend itself resizes with the pointer, keeping
    // to the window's minimum size). Off by default: no window manager, the
    // core does the sizing.
    void SetWindowManagerResizes(bool on) { wmResizes_ = on; }

    // The user can no longer see `window` (minimised, covered by another
    // program's window, on another workspace), or can again: the core is
    // told as a desktop's backend tells it (layer::NotifyVisible). While
    // unseen the window is not on the screen read back and takes no pointer
    // input; keys still reach it.
    void Unseen(uint64_t ms, HWND window);
    void Seen(uint64_t ms, HWND window);
    void SetSeen(HWND window, bool seen); // at once, for use inside steps

    // The screen's scale changes (as a user sets it, or a window moves to
    // another monitor): every window is told (layer::NotifyScaleChanged).
    void SetScale(int scale);
    int Scale() const { return options_.scale; }

    // --- Read-back ---------------------------------------------------------
    const std::map<HWND, NativeWindow>& Windows() const { return windows_; }
    const NativeWindow* Find(HWND window) const;
    NativeRect WindowRect(HWND window) const; // all zero for an unknown window
    HWND TopWindow() const;                   // topmost shown window, or NULL
    // The screen as composited now, in device pixels: black where no window
    // is shown.
    uint32_t ScreenPixel(int x, int y) const;
    std::vector<uint32_t> Screen() const; // screenWidth x screenHeight times scale, rows top down
    // The clipboard image; false when the clipboard holds none.
    bool Clipboard(int* width, int* height, std::vector<uint32_t>* pixels) const;
    const std::vector<OpenedMenu>& Menus() const { return menus_; }
    const std::vector<ShownBox>& Boxes() const { return boxes_; }
    bool MenuOpen() const { return menuOpen_; }
    bool BoxOpen() const { return boxOpen_; }
    size_t PendingSteps() const { return script_.size(); }
    // Waits that slept until their deadline rather than for a scripted
    // step: the wake-ups the core asked for (a timer's, mostly).
    int DeadlineWakeUps() const { return deadlineWakeUps_; }

    // --- Backend -----------------------------------------------------------
    NativeRect ScreenRect() override;
    uint64_t NowMs() override;
    void WaitEvents(uint64_t deadlineMs) override;
    bool CreateNativeWindow(HWND window, NativeRect outer, const char* title,
                            layer::IconBytes icon) override;
    void DestroyNativeWindow(HWND window) override;
    void ShowNativeWindow(HWND window, bool visible) override;
    void MoveNativeWindow(HWND window, NativeRect outer) override;
    int WindowScale(HWND window) override;
    void Present(HWND window, const uint32_t* pixels, int width, int height, int stridePixels,
                 std::span<const NativeRect> dirty) override;
    std::unique_ptr<layer::LentImage> LendImage(HWND window, int width, int height) override;
    void SetNativeCapture(HWND window, bool captured) override;
    void SetNativeCursor(HWND window, layer::Cursor cursor) override;
    void SetNativeMinimumSize(HWND window, int width, int height) override;
    bool BeginNativeResize(HWND window, unsigned edge, int x, int y) override;
    void OpenPopupMenu(HWND owner, const MenuView& menu, int screenX, int screenY) override;
    void OpenMessageBox(HWND owner, const char* text, const char* caption, unsigned type) override;
    void SetClipboardImage(const uint32_t* pixels, int width, int height) override;
    void ClearClipboard() override;

  private:
    struct Step {
        uint64_t ms;
        uint64_t order;
        std::function<void()> run;
    };
    struct Answer {
        int value;
        uint64_t afterMs;
    };
    struct WmResize {
        HWND window = nullptr;
        unsigned edge = 0;
        int startX = 0, startY = 0;
        NativeRect start;
    };

    bool RunDueStep(uint64_t deadlineMs);
    HWND PointerTarget(int x, int y) const;
    void SendPointer(HWND target, int x, int y, bool isButton, Button button, bool down);
    unsigned Held() const; // buttonsDown_ as MK_LBUTTON | MK_RBUTTON
    bool FollowWmResize(int x, int y, bool release);
    // Options::readsAfterPresent: the present of `window` being read ends;
    // a change of its pixels since it began is counted.
    void EndReading(HWND window);

    // A present being read (Options::readsAfterPresent), by window: the
    // memory, and its content when presented.
    struct Reading {
        const uint32_t* pixels = nullptr;
        std::vector<uint32_t> content;
    };
    std::map<HWND, Reading> reading_;
    // The reading of the image at `pixels` ends: its Finish (`finished`), or
    // it was given back.
    void EndReadingOf(const uint32_t* pixels, bool finished);
    class Image;
    // This backend for the images it lent, null once it went: they may be
    // given back after it.
    std::shared_ptr<Headless*> lender_ = std::make_shared<Headless*>(this);

    Options options_;
    uint64_t clockMs_ = 0;
    int deadlineWakeUps_ = 0;
    uint64_t realStartNs_ = 0;
    uint64_t nextOrder_ = 0;
    std::vector<Step> script_; // kept sorted by (ms, order)
    std::deque<Answer> menuAnswers_;
    std::deque<Answer> boxAnswers_;
    std::map<HWND, NativeWindow> windows_;
    std::vector<HWND> zOrder_; // bottom to top
    HWND captured_ = nullptr;
    HWND pressed_ = nullptr; // implicit grab while a button is down
    unsigned buttonsDown_ = 0;
    HWND focus_ = nullptr;
    bool wmResizes_ = false;
    WmResize wmResize_;
    std::vector<OpenedMenu> menus_;
    std::vector<ShownBox> boxes_;
    bool menuOpen_ = false;
    bool boxOpen_ = false;
    bool hasClipboard_ = false;
    int clipWidth_ = 0, clipHeight_ = 0;
    std::vector<uint32_t> clipPixels_;
};

} // namespace headless

// The headless backend: see headless.h. Everything a user could see is kept
// here (window rectangles and images, menus and boxes opened, the clipboard)
// and everything a user does comes from the script, run by WaitEvents.
#include "headless.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace headless {
namespace {

// Prints the reason and aborts, so a run that can't go on ends at once where it went wrong. It
// does not return, so callers need no fallback after it.
[[noreturn]] void Fail(const char* why) {
    std::fprintf(stderr, "headless: %s\n", why);
    std::abort();
}

// The steady clock does not jump when the system time is set, so differences between two readings
// can be used as elapsed time.
uint64_t MonotonicNs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// The right and bottom edges are outside: with x 10 and width 5 the columns 10 to 14 are in and 15
// is not, so windows side by side share no pixel. An empty rectangle contains nothing.
bool Contains(const NativeRect& r, int x, int y) {
    return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

// True when `id` is an enabled command somewhere in `menu`.
bool HasCommand(const MenuView& menu, unsigned id) {
    for (const MenuView& item : menu.children) {
        bool off = item.flags & (MF_GRAYED | MF_DISABLED); // MF_DISABLED: shown, not choosable
        if (!off && !(item.flags & (MF_POPUP | MF_SEPARATOR)) && item.id == id) {
            return true;
        }
        // A greyed or disabled submenu is not entered, so the enabled commands under it count as
        // out of reach.
        if (!off && (item.flags & MF_POPUP) && HasCommand(item, id)) {
            return true;
        }
    }
    return false;
}

} // namespace

// With Options::realTime, script times are counted from this construction, not from the first
// wait.
Headless::Headless(Options options) : options_(options), realStartNs_(MonotonicNs()) {}

// Each lent image shares the slot lender_ points to. Emptying it here turns a later Finish or
// destruction of an image into a no-op instead of a call into a backend that is gone.
Headless::~Headless() {
    *lender_ = nullptr; // what it lent goes without it
}

// --- Scripting ---------------------------------------------------------------

void Headless::At(uint64_t ms, std::function<void()> step) {
    // The script stays sorted by time, then by the order steps were added, as RunDueStep looks
    // only at its front. With steps at 10 and 20, another one for 10 goes between them.
    Step s{ms, nextOrder_++, std::move(step)};
    auto later =
        std::upper_bound(script_.begin(), script_.end(), s, [](const Step& a, const Step& b) {
            return a.ms < b.ms || (a.ms == b.ms && a.order < b.order);
        });
    script_.insert(later, std::move(s));
}

void Headless::After(uint64_t delayMs, std::function<void()> step) {
    // A delay of 0 does not run the step here: it waits for WaitEvents, behind the steps already
    // scripted for the same millisecond.
    At(NowMs() + delayMs, std::move(step));
}

void Headless::Press(uint64_t ms, int x, int y, Button button) {
    At(ms, [this, x, y, button] { PointerDown(x, y, button); });
}

void Headless::Move(uint64_t ms, int x, int y) {
    At(ms, [this, x, y] { PointerMove(x, y); });
}

void Headless::Release(uint64_t ms, int x, int y, Button button) {
    At(ms, [this, x, y, button] { PointerUp(x, y, button); });
}

void Headless::Key(uint64_t ms, unsigned vk, unsigned ch, bool alt) {
    At(ms, [this, vk, ch, alt] { TypeKey(vk, ch, alt); });
}

void Headless::DropRelease(uint64_t ms, Button button) {
    // The button goes up without the window hearing of it, as when a release is lost to the
    // program.
    At(ms, [this, button] { PointerUpUnseen(button); });
}

void Headless::Close(uint64_t ms, HWND window) {
    At(ms, [window] { layer::NotifyCloseRequest(window); });
}

void Headless::EndSession(uint64_t ms, layer::SessionEnd reason) {
    At(ms, [reason] { layer::NotifySessionEnd(reason); });
}

void Headless::Unseen(uint64_t ms, HWND window) {
    At(ms, [this, window] { SetSeen(window, false); });
}

void Headless::Seen(uint64_t ms, HWND window) {
    At(ms, [this, window] { SetSeen(window, true); });
}

void Headless::SetSeen(HWND window, bool seen) {
    auto it = windows_.find(window);
    // Only a real change is reported, so scripting Unseen twice notifies the core once.
    if (it == windows_.end() || it->second.seen == seen) {
        return;
    }
    it->second.seen = seen;
    layer::NotifyVisible(window, seen);
}

void Headless::AnswerMenu(unsigned commandId, uint64_t afterMs) {
    // Answers are used up in the order the menus open, one each. The command 0 stands for a menu
    // closed with nothing chosen; afterMs counts from the opening.
    menuAnswers_.push_back({static_cast<int>(commandId), afterMs});
}

void Headless::AnswerMessageBox(int result, uint64_t afterMs) {
    boxAnswers_.push_back({result, afterMs});
}

// --- Input routing -------------------------------------------------------------

HWND Headless::PointerTarget(int x, int y) const {
    // Capture wins over everything, then the window where the press began. Both get the pointer
    // even when it is outside their rectangle, so a drag goes on past the window's edge.
    if (captured_) {
        return captured_;
    }
    if (pressed_) {
        return pressed_;
    }
    // The last entry of zOrder_ is the topmost window, so the search runs backwards and the first
    // hit is what the user would see there.
    for (auto it = zOrder_.rbegin(); it != zOrder_.rend(); ++it) {
        const NativeWindow& w = windows_.at(*it);
        if (w.visible && w.seen && Contains(w.rect, x, y)) {
            return *it;
        }
    }
    return nullptr;
}

unsigned Headless::Held() const {
    return ((buttonsDown_ & 1u) ? MK_LBUTTON : 0u) | ((buttonsDown_ & 2u) ? MK_RBUTTON : 0u);
}

void Headless::SendPointer(HWND target, int x, int y, bool isButton, Button button, bool down) {
    if (!target || menuOpen_ || boxOpen_) {
        return; // a popup menu or a box takes all pointer input while it is open
    }
    // Scripts speak in screen coordinates, the core in the window's own: a pointer at 130,70 over
    // a window at 100,50 is sent as 30,20.
    const NativeRect& r = windows_.at(target).rect;
    if (isButton) {
        layer::NotifyMouseButton(target, button, down, x - r.x, y - r.y, Held());
    } else {
        layer::NotifyMouseMove(target, x - r.x, y - r.y, Held());
    }
}

void Headless::PointerDown(int x, int y, Button button) {
    HWND target = PointerTarget(x, y);
    // Only the first button down chooses the window. A second button pressed during the drag goes
    // to the same one, until all buttons are up.
    if (!buttonsDown_) {
        pressed_ = target;
    }
    // The bit is set before sending, so Held() already includes the button going down; PointerUp
    // clears it first, so a release reports only the buttons still held.
    buttonsDown_ |= button == Button::Left ? 1u : 2u;
    if (target) {
        focus_ = target;
    }
    SendPointer(target, x, y, true, button, true);
}

void Headless::PointerMove(int x, int y) {
    // While the window manager resizes a window it owns the pointer, and the program hears of the
    // new rectangle instead of the moves.
    if (FollowWmResize(x, y, false)) {
        return;
    }
    SendPointer(PointerTarget(x, y), x, y, false, Button::Left, false);
}

void Headless::PointerUp(int x, int y, Button button) {
    // Looked up before pressed_ is cleared: the release must reach the window that got the press,
    // even if the pointer has left it.
    HWND target = PointerTarget(x, y);
    buttonsDown_ &= ~(button == Button::Left ? 1u : 2u);
    if (!buttonsDown_) {
        pressed_ = nullptr;
    }
    if (button == Button::Left && FollowWmResize(x, y, true)) {
        return;
    }
    SendPointer(target, x, y, true, button, false);
}

void Headless::PointerUpUnseen(Button button) {
    buttonsDown_ &= ~(button == Button::Left ? 1u : 2u);
    if (!buttonsDown_) {
        pressed_ = nullptr;
    }
    // A resize under way ends too, keeping the last rectangle reported; otherwise later moves
    // would go on resizing with no button down.
    if (button == Button::Left && wmResize_.window) {
        wmResize_ = {};
    }
}

void Headless::TypeKey(unsigned vk, unsigned ch, bool alt) {
    // Without a focused window that still exists, keys go to the topmost visible one.
    HWND target = focus_ && windows_.count(focus_) ? focus_ : TopWindow();
    if (!target || menuOpen_) {
        return;
    }
    layer::NotifyKey(target, vk, ch, alt, true);
    // The character goes with the key down only; the key up carries 0, so one keystroke types one
    // character.
    layer::NotifyKey(target, vk, 0, alt, false);
}

// The imagined window manager's resize: the opposite edges stay, the size
// follows the pointer; the core hears of it through NotifyConfigured.
bool Headless::FollowWmResize(int x, int y, bool release) {
    if (!wmResize_.window) {
        return false;
    }
    HWND window = wmResize_.window;
    // Each step is worked out from the rectangle and pointer at the start, not from the last
    // result. Pixels lost to the minimum size therefore don't add up, and moving the pointer back
    // restores the size.
    NativeRect r = wmResize_.start;
    int dx = x - wmResize_.startX, dy = y - wmResize_.startY;
    // The left edge moves and the right one stays: x 100 and width 200 with dx 30 give x 130 and
    // width 170, the right edge still at 300.
    if (wmResize_.edge & layer::kEdgeLeft) {
        r.x += dx;
        r.width -= dx;
    }
    if (wmResize_.edge & layer::kEdgeRight) {
        r.width += dx;
    }
    if (wmResize_.edge & layer::kEdgeTop) {
        r.y += dy;
        r.height -= dy;
    }
    if (wmResize_.edge & layer::kEdgeBottom) {
        r.height += dy;
    }
    if (windows_.count(window)) {
        const NativeWindow& w = windows_[window];
        // The minimum size is met by pushing the dragged edge back. With x 130, width 170 and a
        // minimum of 180, x becomes 120, so the right edge remains at 300.
        int width = std::max(r.width, w.minWidth), height = std::max(r.height, w.minHeight);
        if (wmResize_.edge & layer::kEdgeLeft) {
            r.x -= width - r.width;
        }
        if (wmResize_.edge & layer::kEdgeTop) {
            r.y -= height - r.height;
        }
        r.width = width;
        r.height = height;
    }
    // Ended before the core is notified, so a resize begun while it handles the last rectangle is
    // not wiped out afterwards.
    if (release) {
        wmResize_ = {};
    }
    if (windows_.count(window)) {
        windows_[window].rect = r;
        layer::NotifyConfigured(window, r);
    }
    return true;
}

// --- Time ----------------------------------------------------------------------

uint64_t Headless::NowMs() {
    if (options_.realTime) {
        return (MonotonicNs() - realStartNs_) / 1000000;
    }
    return clockMs_;
}

bool Headless::RunDueStep(uint64_t deadlineMs) {
    // A step at exactly the deadline is still due, so it runs before the clock is taken to have
    // reached the deadline.
    if (script_.empty() || script_.front().ms > deadlineMs) {
        return false;
    }
    // Taken out of the script before it runs, because a step may lead to new steps being added,
    // which changes script_ under it.
    Step step = std::move(script_.front());
    script_.erase(script_.begin());
    if (!options_.realTime) {
        // The virtual clock does not go back: a step scripted for 50 when the clock stands at 80
        // runs at 80.
        clockMs_ = std::max(clockMs_, step.ms);
    }
    step.run();
    return true;
}

void Headless::WaitEvents(uint64_t deadlineMs) {
    if (deadlineMs == layer::kNoDeadline && script_.empty()) {
        Fail("the program waits with no timer running and nothing scripted: it would hang");
    }
    if (!options_.realTime) {
        // At most one step runs per call, so the caller gets control back between two scripted
        // actions.
        if (RunDueStep(deadlineMs)) {
            return;
        }
        if (deadlineMs > options_.limitMs) {
            Fail("the virtual clock passed Options::limitMs: the run does not end");
        }
        // Nothing is due before the deadline, so virtual time jumps straight to it without
        // sleeping.
        if (deadlineMs > clockMs_) { // a look at what is there is no wake-up
            clockMs_ = deadlineMs;
            ++deadlineWakeUps_;
        }
        return;
    }
    uint64_t now = NowMs();
    if (RunDueStep(now)) {
        return;
    }
    // Sleeps until the deadline or the next step, whichever is first: at 100 with a deadline of
    // 500 and a step at 300, it sleeps 200 ms and then runs the step. Only a wait that ends
    // without a step counts as a deadline wake-up.
    uint64_t until = std::min(deadlineMs, script_.empty() ? deadlineMs : script_.front().ms);
    if (until > now) {
        std::this_thread::sleep_for(std::chrono::milliseconds(until - now));
    }
    if (!RunDueStep(NowMs()) && until > now) {
        ++deadlineWakeUps_;
    }
}

// --- Windows -------------------------------------------------------------------

NativeRect Headless::ScreenRect() {
    return {0, 0, options_.screenWidth, options_.screenHeight};
}

bool Headless::CreateNativeWindow(HWND window, NativeRect outer, const char* title,
                                  layer::IconBytes icon) {
    NativeWindow& w = windows_[window];
    w.rect = outer;
    w.title = title ? title : "";
    if (icon.data) {
        w.icon.assign(icon.data, icon.data + icon.size);
    }
    zOrder_.push_back(window);
    return true;
}

void Headless::DestroyNativeWindow(HWND window) {
    windows_.erase(window);
    reading_.erase(window);
    std::erase(zOrder_, window);
    // Every remembered handle to the window is cleared as well. Input routing looks windows up
    // with at(), which throws for one no longer in the table; clearing wmResize_.window also ends
    // a resize of it.
    for (HWND* h : {&captured_, &pressed_, &focus_, &wmResize_.window}) {
        if (*h == window) {
            *h = nullptr;
        }
    }
}

void Headless::ShowNativeWindow(HWND window, bool visible) {
    auto it = windows_.find(window);
    if (it == windows_.end()) {
        return;
    }
    it->second.visible = visible;
    if (visible) { // shown windows come to the top
        std::erase(zOrder_, window);
        zOrder_.push_back(window);
    }
}

void Headless::MoveNativeWindow(HWND window, NativeRect outer) {
    auto it = windows_.find(window);
    if (it != windows_.end()) {
        // The rectangle is taken exactly as asked, without the minimum size and without a
        // NotifyConfigured; only FollowWmResize does those.
        it->second.rect = outer;
    }
}

int Headless::WindowScale(HWND) {
    return options_.scale;
}

void Headless::SetScale(int scale) {
    // Stored before the notifications, so that a window asking WindowScale in answer gets the new
    // value.
    options_.scale = scale;
    for (HWND window : zOrder_) {
        layer::NotifyScaleChanged(window);
    }
}

void Headless::Present(HWND window, const uint32_t* pixels, int width, int height, int stridePixels,
                       std::span<const NativeRect> dirty) {
    auto it = windows_.find(window);
    if (it == windows_.end()) {
        return;
    }
    NativeWindow& w = it->second;
    EndReading(window); // never two presents of one image being read
    // Lives outside the block below because dirty may be made to point at it and is read until
    // lastDirty is filled.
    NativeRect all = {0, 0, width, height};
    // A new size empties the kept image, so the caller's dirty parts would leave holes: the whole
    // image is copied instead.
    if (w.imageWidth != width || w.imageHeight != height) {
        w.imageWidth = width;
        w.imageHeight = height;
        w.image.assign(static_cast<size_t>(width) * height, 0);
        dirty = {&all, 1};
    }
    for (const NativeRect& r : dirty) {
        // Clipped to the image: x -5 and width 20 copy columns 0 to 14. The test x0 < x1 in the
        // loop keeps a rectangle wholly outside from giving std::copy a reversed range.
        int x0 = std::max(0, r.x), y0 = std::max(0, r.y);
        int x1 = std::min(width, r.x + r.width), y1 = std::min(height, r.y + r.height);
        for (int y = y0; y < y1 && x0 < x1; ++y) {
            std::copy(pixels + static_cast<size_t>(y) * stridePixels + x0,
                      pixels + static_cast<size_t>(y) * stridePixels + x1,
                      w.image.begin() + static_cast<size_t>(y) * width + x0);
        }
    }
    ++w.presents;
    w.lastDirty.assign(dirty.begin(), dirty.end());
    // Imitates a desktop that goes on reading the program's memory after the call. The pointer and
    // a copy are kept for EndReading to compare, so the memory must stay readable until then.
    if (options_.readsAfterPresent) {
        Reading& r = reading_[window];
        r.pixels = pixels;
        r.content.assign(pixels, pixels + static_cast<size_t>(height) * stridePixels);
    }
}

void Headless::EndReading(HWND window) {
    auto it = reading_.find(window);
    if (it == reading_.end()) {
        return;
    }
    const Reading& r = it->second;
    auto w = windows_.find(window);
    // A difference from the copy means the program drew into the image while it was still being
    // read. This is counted, not fatal, so a test can check the count.
    if (w != windows_.end() && !std::equal(r.content.begin(), r.content.end(), r.pixels)) {
        ++w->second.writesWhileRead;
    }
    reading_.erase(it);
}

void Headless::EndReadingOf(const uint32_t* pixels, bool finished) {
    for (auto it = reading_.begin(); it != reading_.end(); ++it) {
        if (it->second.pixels == pixels) {
            // The handle is copied first because EndReading erases this entry, which also ends the
            // use of the iterator; hence the return inside the loop.
            HWND window = it->first;
            EndReading(window);
            auto w = windows_.find(window);
            if (finished && w != windows_.end()) {
                ++w->second.finishes;
            }
            return;
        }
    }
}

// Memory still being read goes once it is read: here, at once.
class Headless::Image final : public layer::LentImage {
  public:
    Image(std::shared_ptr<Headless*> lender, size_t count)
        : lender_(std::move(lender)), memory_(count, 0xDEADBEEF) {
        pixels_ = memory_.data();
    }
    // The members are still alive in this body, so EndReading can compare memory_ one last time
    // before it is freed.
    ~Image() override {
        if (*lender_) {
            (*lender_)->EndReadingOf(pixels_, false);
        }
    }
    void Finish() override {
        if (*lender_) {
            (*lender_)->EndReadingOf(pixels_, true);
        }
    }

  private:
    std::shared_ptr<Headless*> lender_;
    std::vector<uint32_t> memory_;
};

std::unique_ptr<layer::LentImage> Headless::LendImage(HWND, int width, int height) {
    if (!options_.readsAfterPresent || width <= 0 || height <= 0) {
        return nullptr;
    }
    return std::make_unique<Image>(lender_, static_cast<size_t>(width) * height);
}

void Headless::SetNativeCapture(HWND window, bool captured) {
    if (windows_.count(window)) {
        windows_[window].captured = captured;
    }
    if (captured) {
        captured_ = window;
    } else if (captured_ == window) {
        // Only the window holding the capture can give it up; a late release by another one
        // changes nothing.
        captured_ = nullptr;
    }
}

void Headless::SetNativeCursor(HWND window, layer::Cursor cursor) {
    auto it = windows_.find(window);
    if (it == windows_.end()) {
        return;
    }
    it->second.cursor = cursor;
    // Counts calls, not differences: setting the same cursor again adds one, which shows needless
    // updates.
    ++it->second.cursorChanges;
}

void Headless::SetNativeMinimumSize(HWND window, int width, int height) {
    auto it = windows_.find(window);
    if (it != windows_.end()) {
        it->second.minWidth = width;
        it->second.minHeight = height;
    }
}

bool Headless::BeginNativeResize(HWND window, unsigned edge, int x, int y) {
    if (!wmResizes_ || !windows_.count(window)) {
        return false;
    }
    const NativeRect& r = windows_[window].rect;
    // The start point comes in window coordinates and is kept in screen ones, as FollowWmResize
    // gets those: 5,5 in a window at 100,50 becomes 105,55.
    wmResize_ = {window, edge, r.x + x, r.y + y, r};
    return true;
}

// --- Modal calls ---------------------------------------------------------------

void Headless::OpenPopupMenu(HWND owner, const MenuView& menu, int screenX, int screenY) {
    // Returns at once; the choice arrives through NotifyMenuDone from a scripted step. With no
    // answer queued the menu closes with nothing chosen.
    menus_.push_back({owner, menu, screenX, screenY, NowMs()});
    menuOpen_ = true;
    Answer answer{0, 0};
    if (!menuAnswers_.empty()) {
        answer = menuAnswers_.front();
        menuAnswers_.pop_front();
    }
    unsigned id = static_cast<unsigned>(answer.value);
    if (id != 0 && !HasCommand(menu, id)) {
        Fail("the scripted menu answer is no enabled command of the menu opened");
    }
    After(answer.afterMs, [this, id] {
        // Cleared before notifying, so that if the core opens another menu in answer, that one's
        // open state is kept.
        menuOpen_ = false;
        layer::NotifyMenuDone(id);
    });
}

void Headless::OpenMessageBox(HWND owner, const char* text, const char* caption, unsigned type) {
    boxes_.push_back({owner, text ? text : "", caption ? caption : "", type, NowMs()});
    boxOpen_ = true;
    // Without a scripted answer the box is closed with IDOK, at the current time but from a later
    // WaitEvents.
    Answer answer{IDOK, 0};
    if (!boxAnswers_.empty()) {
        answer = boxAnswers_.front();
        boxAnswers_.pop_front();
    }
    int result = answer.value;
    After(answer.afterMs, [this, result] {
        boxOpen_ = false;
        layer::NotifyMessageBoxDone(result);
    });
}

// --- Clipboard -----------------------------------------------------------------

void Headless::SetClipboardImage(const uint32_t* pixels, int width, int height) {
    hasClipboard_ = true;
    clipWidth_ = width;
    clipHeight_ = height;
    // The pixels are copied as rows of exactly width, with no stride, so the caller's buffer is
    // not needed afterwards.
    clipPixels_.assign(pixels, pixels + static_cast<size_t>(width) * height);
}

void Headless::ClearClipboard() {
    hasClipboard_ = false;
    clipWidth_ = clipHeight_ = 0;
    clipPixels_.clear();
}

// --- Read-back -----------------------------------------------------------------

const NativeWindow* Headless::Find(HWND window) const {
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : &it->second;
}

NativeRect Headless::WindowRect(HWND window) const {
    const NativeWindow* w = Find(window);
    // An unknown or destroyed window gives an empty rectangle rather than an error.
    return w ? w->rect : NativeRect{};
}

HWND Headless::TopWindow() const {
    for (auto it = zOrder_.rbegin(); it != zOrder_.rend(); ++it) {
        if (windows_.at(*it).visible) {
            return *it;
        }
    }
    return nullptr;
}

uint32_t Headless::ScreenPixel(int x, int y) const {
    const int s = options_.scale;
    for (auto it = zOrder_.rbegin(); it != zOrder_.rend(); ++it) {
        const NativeWindow& w = windows_.at(*it);
        // The position asked is in device pixels while window rectangles are not: at scale 2 a
        // window at 10,10 starts at pixel 20,20.
        NativeRect device = {w.rect.x * s, w.rect.y * s, w.rect.width * s, w.rect.height * s};
        if (!w.visible || !w.seen || !Contains(device, x, y)) {
            continue;
        }
        int ix = x - device.x, iy = y - device.y;
        if (ix < w.imageWidth && iy < w.imageHeight) {
            return w.image[static_cast<size_t>(iy) * w.imageWidth + ix];
        }
        return 0; // not presented at this size yet
    }
    return 0;
}

std::vector<uint32_t> Headless::Screen() const {
    const int s = options_.scale;
    const int width = options_.screenWidth * s, height = options_.screenHeight * s;
    std::vector<uint32_t> screen(static_cast<size_t>(width) * height, 0);
    // Painted from the bottom window up, so the upper ones overwrite what they cover.
    for (HWND window : zOrder_) {
        const NativeWindow& w = windows_.at(window);
        if (!w.visible || !w.seen) {
            continue;
        }
        NativeRect d = {w.rect.x * s, w.rect.y * s, w.rect.width * s, w.rect.height * s};
        int x0 = std::max(0, d.x), y0 = std::max(0, d.y);
        // Limited by the screen, the window and the image presented: on a screen 800 wide, a
        // window at 700 with a 200 wide image fills columns 700 to 799.
        int x1 = std::min({width, d.x + d.width, d.x + w.imageWidth});
        int y1 = std::min({height, d.y + d.height, d.y + w.imageHeight});
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                screen[static_cast<size_t>(y) * width + x] =
                    w.image[static_cast<size_t>(y - d.y) * w.imageWidth + (x - d.x)];
            }
        }
    }
    return screen;
}

bool Headless::Clipboard(int* width, int* height, std::vector<uint32_t>* pixels) const {
    // With an empty clipboard the outputs are left untouched; any of the three may be null when it
    // isn't wanted.
    if (!hasClipboard_) {
        return false;
    }
    if (width) {
        *width = clipWidth_;
    }
    if (height) {
        *height = clipHeight_;
    }
    if (pixels) {
        *pixels = clipPixels_;
    }
    return true;
}

} // namespace headless

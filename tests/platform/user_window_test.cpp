// Windows of the layer: the sizing frame and the sizes WM_SIZE reports, size
// limits, creation and destruction, painting into the window's image, and
// resizing by dragging the frame with no window manager.
#include "headless_fixture.h"

#include <layer.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

namespace {

class WindowTest : public HeadlessTest {};

RECT WindowRectOf(HWND w) {
    RECT r;
    GetWindowRect(w, &r);
    return r;
}

RECT ClientRectOf(HWND w) {
    RECT r;
    GetClientRect(w, &r);
    return r;
}

TEST_F(WindowTest, ThickFrameIsThreePixelsAndWmSizeReportsTheClient) {
    HWND w = CreateTestWindow(10, 20, 400, 400);
    ASSERT_TRUE(w);
    RECT outer = WindowRectOf(w);
    EXPECT_EQ(outer.left, 10);
    EXPECT_EQ(outer.top, 20);
    EXPECT_EQ(outer.right, 410);
    EXPECT_EQ(outer.bottom, 420);
    RECT client = ClientRectOf(w);
    EXPECT_EQ(client.right, 394);
    EXPECT_EQ(client.bottom, 394);

    POINT p = {0, 0};
    ClientToScreen(w, &p);
    EXPECT_EQ(p.x, 13);
    EXPECT_EQ(p.y, 23);

    // WM_CREATE during CreateWindow; the first WM_SIZE with the first show.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].message, WM_CREATE);
    ShowWindow(w, SW_SHOWNORMAL);
    auto sizes = Only(WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].wParam, static_cast<WPARAM>(SIZE_RESTORED));
    EXPECT_EQ(LOWORD(sizes[0].lParam), 394);
    EXPECT_EQ(HIWORD(sizes[0].lParam), 394);
    ShowWindow(w, SW_SHOWNORMAL);
    EXPECT_EQ(Count(WM_SIZE), 1); // only the first show sizes

    SetWindowPos(w, w, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
    sizes = Only(WM_SIZE);
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(LOWORD(sizes[1].lParam), 294);
    EXPECT_EQ(HIWORD(sizes[1].lParam), 194);
    EXPECT_EQ(WindowRectOf(w).left, 10); // SWP_NOMOVE kept the place

    // A move alone sends no WM_SIZE and keeps the size.
    SetWindowPos(w, w, -50, 70, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(Count(WM_SIZE), 2);
    RECT moved = WindowRectOf(w);
    EXPECT_EQ(moved.left, -50);
    EXPECT_EQ(moved.top, 70);
    EXPECT_EQ(moved.right - moved.left, 300);
    EXPECT_EQ(backend->WindowRect(w).x, -50); // the native window followed
}

TEST_F(WindowTest, PopupWithoutThickFrameHasNoFrame) {
    HWND w = CreateTestWindow(0, 0, 120, 80, 0);
    RECT client = ClientRectOf(w);
    EXPECT_EQ(client.right, 120);
    EXPECT_EQ(client.bottom, 80);
}

// Sizes are limited as for a sizing window: at least the minimum tracking
// size (a client area of 32 x 32 inside the 3-pixel frame), at most the
// screen plus the frame (the screen here is 1920 x 1080).
TEST_F(WindowTest, SizeLimits) {
    struct Case {
        int width, height, outerWidth, outerHeight;
    } cases[] = {
        {0, 0, 38, 38},
        {-5, -400, 38, 38},
        {-32768, 1, 38, 38},
        {3, 7, 38, 38},
        {37, 39, 38, 39},
        {38, 38, 38, 38},
        {32000, 32000, 1926, 1086},
        {1926, 1086, 1926, 1086},
        {2000, 50, 1926, 50},
    };
    for (const Case& c : cases) {
        HWND w = CreateTestWindow(0, 0, c.width, c.height);
        ASSERT_TRUE(w);
        RECT r = WindowRectOf(w);
        EXPECT_EQ(r.right - r.left, c.outerWidth) << c.width << " x " << c.height;
        EXPECT_EQ(r.bottom - r.top, c.outerHeight) << c.width << " x " << c.height;
        SetWindowPos(w, w, 0, 0, c.width, c.height, SWP_NOMOVE | SWP_NOZORDER);
        r = WindowRectOf(w);
        EXPECT_EQ(r.right - r.left, c.outerWidth) << "SetWindowPos " << c.width;
        ShowWindow(w, SW_SHOW);
        Pump(backend->NowMs() + 1); // paints at that size
        DestroyWindow(w);
    }
}

TEST_F(WindowTest, RegisterClassRefusesATakenName) {
    WNDCLASS wc = {};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "Twice";
    EXPECT_NE(RegisterClass(&wc), 0u);
    EXPECT_EQ(RegisterClass(&wc), 0u);
    wc.lpszClassName = "TWICE"; // class names ignore case
    EXPECT_EQ(RegisterClass(&wc), 0u);
    EXPECT_EQ(
        CreateWindow("NoSuchClass", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
        nullptr);
}

TEST_F(WindowTest, DestroyWindowSendsWmDestroyKillsTimersAndReleasesCapture) {
    HWND w = CreateTestWindow(0, 0, 100, 100);
    ShowWindow(w, SW_SHOW);
    SetTimer(w, 1, 100, nullptr);
    SetCapture(w);
    bool aliveInDestroy = false;
    onMessage = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (m == WM_DESTROY) {
            aliveInDestroy = IsWindow(h);
            PostQuitMessage(7);
        }
        return false;
    };
    SendMessage(w, WM_CLOSE, 0, 0); // DefWindowProc destroys
    EXPECT_TRUE(aliveInDestroy);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(backend->Find(w), nullptr);
    EXPECT_FALSE(KillTimer(w, 1)); // died with the window
    EXPECT_FALSE(Pump(10000));
    EXPECT_EQ(quitCode, 7);
    EXPECT_EQ(Count(WM_TIMER), 0);
}

TEST_F(WindowTest, FrameIsDrawnAndPaintReachesTheScreen) {
    HWND w = CreateTestWindow(100, 50, 40, 30);
    onMessage = [](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (m != WM_PAINT) {
            return false;
        }
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        SelectObject(dc, GetStockObject(WHITE_BRUSH));
        PatBlt(dc, 0, 0, 1000, 1000, PATCOPY); // clipped to the client area
        EndPaint(h, &ps);
        return true;
    };
    ShowWindow(w, SW_SHOW);
    UpdateWindow(w); // paints at once
    EXPECT_EQ(Count(WM_PAINT), 1);
    EXPECT_EQ(backend->ScreenPixel(103, 53), 0xFFFFFFu); // client's first pixel
    EXPECT_EQ(backend->ScreenPixel(136, 76), 0xFFFFFFu); // client's last pixel
    EXPECT_EQ(backend->ScreenPixel(99, 50), 0u);         // left of the window: black
    EXPECT_EQ(backend->ScreenPixel(140, 50), 0u);        // right of it
    EXPECT_NE(backend->ScreenPixel(100, 50), 0xFFFFFFu); // the frame's greys
    EXPECT_NE(backend->ScreenPixel(100, 50), 0u);
    EXPECT_NE(backend->ScreenPixel(139, 79), 0u);
    EXPECT_NE(backend->ScreenPixel(100, 60), backend->ScreenPixel(139, 60)); // a bevel
}

TEST_F(WindowTest, BeginPaintIsClippedToTheUpdateRectangle) {
    HWND w = CreateTestWindow(0, 0, 56, 56); // 50 x 50 client
    RECT painted = {};
    onMessage = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (m != WM_PAINT) {
            return false;
        }
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        painted = ps.rcPaint;
        SelectObject(dc, GetStockObject(WHITE_BRUSH));
        PatBlt(dc, 0, 0, 50, 50, PATCOPY);
        EndPaint(h, &ps);
        return true;
    };
    ShowWindow(w, SW_SHOW);
    Pump(1); // the first, whole paint
    // A window DC given back presents what was drawn, and only that.
    int presents = backend->Find(w)->presents;
    ReleaseDC(w, GetDC(w));
    EXPECT_EQ(backend->Find(w)->presents, presents);
    HDC dc = GetDC(w);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    PatBlt(dc, 10, 20, 5, 3, PATCOPY);
    PatBlt(dc, 0, 0, 50, 50, PATCOPY);
    ReleaseDC(w, dc);
    EXPECT_EQ(backend->Find(w)->presents, presents + 1);
    EXPECT_EQ(backend->ScreenPixel(10, 10), 0u);
    dc = GetDC(w);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    PatBlt(dc, 10, 20, 5, 3, PATCOPY);
    ReleaseDC(w, dc);
    EXPECT_EQ(backend->Find(w)->lastDirty, (std::vector<layer::NativeRect>{{13, 23, 5, 3}}));
    dc = GetDC(w);
    PatBlt(dc, 0, 0, 50, 50, BLACKNESS);
    ReleaseDC(w, dc);

    RECT a = {5, 5, 10, 10}, b = {20, 8, 30, 12};
    InvalidateRect(w, &a, FALSE);
    InvalidateRect(w, &b, FALSE);
    Pump(2);
    EXPECT_EQ(Count(WM_PAINT), 2); // one paint for both rectangles
    EXPECT_EQ(painted.left, 5);
    EXPECT_EQ(painted.top, 5);
    EXPECT_EQ(painted.right, 30);
    EXPECT_EQ(painted.bottom, 12);
    EXPECT_EQ(backend->ScreenPixel(3 + 5, 3 + 5), 0xFFFFFFu);
    EXPECT_EQ(backend->ScreenPixel(3 + 29, 3 + 11), 0xFFFFFFu);
    EXPECT_EQ(backend->ScreenPixel(3 + 4, 3 + 5), 0u); // outside the update rectangle
    EXPECT_EQ(backend->ScreenPixel(3 + 30, 3 + 11), 0u);
    EXPECT_EQ(backend->ScreenPixel(3 + 29, 3 + 12), 0u);
}

// Without a window manager the core sizes: each step sends WM_SIZE with the
// new client size; the opposite edges stay where they were.
TEST_F(WindowTest, DraggingTheFrameResizesWithoutAWindowManager) {
    struct Case {
        const char* edge;
        int pressX, pressY; // outer coordinates of the press
        int dx, dy;
        RECT expected; // screen rectangle afterwards
    } cases[] = {
        {"right", 199, 100, 30, 0, {100, 100, 330, 300}},
        {"bottom", 100, 199, 0, -40, {100, 100, 300, 260}},
        {"left", 0, 100, -25, 0, {75, 100, 300, 300}},
        {"top", 100, 1, 0, 20, {100, 120, 300, 300}},
        {"bottom-right corner", 199, 199, 10, 10, {100, 100, 310, 310}},
        {"top-left grip", 1, 10, -5, -5, {95, 95, 300, 300}},
        {"left past the limit", 0, 100, 500, 0, {262, 100, 300, 300}},
        {"top-right corner past the limit", 199, 0, -500, 500, {100, 262, 138, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edge);
        received.clear();
        HWND w = CreateTestWindow(100, 100, 200, 200);
        ShowWindow(w, SW_SHOW);
        uint64_t t = backend->NowMs();
        int sx = 100 + c.pressX, sy = 100 + c.pressY;
        backend->Press(t + 10, sx, sy);
        backend->Move(t + 20, sx + c.dx / 2, sy + c.dy / 2);
        backend->Move(t + 30, sx + c.dx, sy + c.dy);
        backend->Release(t + 40, sx + c.dx, sy + c.dy);
        Pump(t + 50);
        RECT r = WindowRectOf(w);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
        auto sizes = Only(WM_SIZE);
        ASSERT_GE(sizes.size(), 2u); // the first show, then the drag
        EXPECT_EQ(LOWORD(sizes.back().lParam), r.right - r.left - 6);
        EXPECT_EQ(HIWORD(sizes.back().lParam), r.bottom - r.top - 6);
        // Presses in the frame are no mouse messages for the program.
        EXPECT_EQ(Count(WM_LBUTTONDOWN) + Count(WM_LBUTTONUP) + Count(WM_MOUSEMOVE), 0);
        layer::NativeRect native = backend->WindowRect(w);
        EXPECT_EQ(native.x, r.left);
        EXPECT_EQ(native.width, r.right - r.left);
        EXPECT_FALSE(backend->Find(w)->captured); // the drag's grab ended
        DestroyWindow(w);
    }
}

TEST_F(WindowTest, AWindowManagerMayTakeTheFrameDrag) {
    backend->SetWindowManagerResizes(true);
    HWND w = CreateTestWindow(100, 100, 200, 200);
    ShowWindow(w, SW_SHOW);
    backend->Press(10, 299, 150);
    backend->Move(20, 349, 150);
    backend->Release(30, 349, 150);
    Pump(40);
    RECT r = WindowRectOf(w);
    EXPECT_EQ(r.right, 350);
    EXPECT_EQ(LOWORD(Only(WM_SIZE).back().lParam), 244);
}

// The window manager is told the minimum size and keeps to it; one that
// does not is answered with the size limited.
TEST_F(WindowTest, AWindowManagerKeepsToTheMinimumSize) {
    backend->SetWindowManagerResizes(true);
    HWND w = CreateTestWindow(100, 100, 200, 200);
    ShowWindow(w, SW_SHOW);
    EXPECT_EQ(backend->Find(w)->minWidth, 38);
    EXPECT_EQ(backend->Find(w)->minHeight, 38);
    backend->Press(10, 100, 100); // the top-left corner
    backend->Move(20, 400, 400);
    backend->Release(30, 400, 400);
    Pump(40);
    RECT r = WindowRectOf(w);
    EXPECT_EQ(r.left, 262);
    EXPECT_EQ(r.top, 262);
    EXPECT_EQ(r.right, 300);
    EXPECT_EQ(r.bottom, 300);
    layer::NotifyConfigured(w, {10, 20, 5, 1});
    EXPECT_EQ(backend->WindowRect(w).width, 38);
    EXPECT_EQ(backend->WindowRect(w).height, 38);
    EXPECT_EQ(LOWORD(Only(WM_SIZE).back().lParam), 32);
    // Made too small again: the window is 38 x 38 to the program already,
    // and the native one is asked back to that once more.
    backend->MoveNativeWindow(w, {10, 20, 4, 2}); // as the window manager did
    layer::NotifyConfigured(w, {10, 20, 4, 2});
    EXPECT_EQ(backend->WindowRect(w).width, 38);
    EXPECT_EQ(backend->WindowRect(w).height, 38);
}

TEST_F(WindowTest, ADisabledWindowCannotBeResized) {
    HWND w = CreateTestWindow(100, 100, 200, 200);
    ShowWindow(w, SW_SHOW);
    EnableWindow(w, FALSE);
    backend->Press(10, 299, 150);
    backend->Move(20, 349, 150);
    backend->Release(30, 349, 150);
    Pump(40);
    EXPECT_EQ(WindowRectOf(w).right, 300);
}

TEST_F(WindowTest, ConfiguredByTheWindowManager) {
    HWND w = CreateTestWindow(0, 0, 200, 200);
    ShowWindow(w, SW_SHOW);
    layer::NotifyConfigured(w, {30, 40, 250, 150});
    RECT r = WindowRectOf(w);
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.bottom, 190);
    EXPECT_EQ(LOWORD(Only(WM_SIZE).back().lParam), 244);
    EXPECT_EQ(HIWORD(Only(WM_SIZE).back().lParam), 144);
}

// While the backend says the window cannot be seen, its update region waits;
// when it can again, the whole client area is painted.
TEST_F(WindowTest, NoPaintWhileTheWindowCannotBeSeen) {
    HWND w = CreateTestWindow(0, 0, 56, 56); // 50 x 50 client
    RECT painted = {};
    onMessage = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (m != WM_PAINT) {
            return false;
        }
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        painted = ps.rcPaint;
        EndPaint(h, &ps);
        return true;
    };
    ShowWindow(w, SW_SHOW);
    Pump(1);
    EXPECT_EQ(Count(WM_PAINT), 1);
    layer::NotifyVisible(w, false);
    RECT small = {5, 5, 10, 10};
    InvalidateRect(w, &small, FALSE);
    Pump(100);
    EXPECT_EQ(Count(WM_PAINT), 1);
    layer::NotifyVisible(w, true);
    Pump(200);
    EXPECT_EQ(Count(WM_PAINT), 2);
    EXPECT_EQ(painted.left, 0);
    EXPECT_EQ(painted.top, 0);
    EXPECT_EQ(painted.right, 50);
    EXPECT_EQ(painted.bottom, 50);
}

// A 50 x 50 frame bitmap, its DC's brush white, that every WM_PAINT of the
// test's windows copies whole (through the test's message hook), as the
// program paints its frame.
struct CopiedFrame {
    explicit CopiedFrame(std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)>& hook)
        : hook(hook) {
        SelectObject(dc, GetStockObject(WHITE_BRUSH));
        hook = [this](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
            if (m != WM_PAINT) {
                return false;
            }
            PAINTSTRUCT ps;
            HDC paint = BeginPaint(h, &ps);
            BitBlt(paint, 0, 0, 50, 50, dc, 0, 0, SRCCOPY);
            EndPaint(h, &ps);
            return true;
        };
    }
    ~CopiedFrame() {
        hook = nullptr;
        SelectObject(dc, oldBitmap);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)>& hook;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 50, 50);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
};

// A paint that copies a whole frame presents only what differs from the
// frame before: the spot drawn last time and the spot drawn now.
TEST_F(WindowTest, APaintPresentsOnlyWhatItsCopyChanged) {
    HWND w = CreateTestWindow(0, 0, 56, 56); // 50 x 50 client
    CopiedFrame copied(onMessage);
    HDC frameDC = copied.dc;
    auto drawSpot = [&](int x, int y) {
        PatBlt(frameDC, 0, 0, 50, 50, BLACKNESS);
        PatBlt(frameDC, x, y, 5, 3, PATCOPY);
        InvalidateRect(w, nullptr, FALSE);
    };
    drawSpot(10, 20);
    ShowWindow(w, SW_SHOW);
    Pump(1);
    drawSpot(30, 30);
    int presents = backend->Find(w)->presents;
    Pump(2);
    EXPECT_EQ(backend->Find(w)->presents, presents + 1);
    // The old spot and the new one, not the box around both.
    EXPECT_EQ(backend->Find(w)->lastDirty,
              (std::vector<layer::NativeRect>{{3 + 10, 3 + 20, 5, 3}, {3 + 30, 3 + 30, 5, 3}}));
    EXPECT_EQ(backend->ScreenPixel(3 + 10, 3 + 20), 0u);
    EXPECT_EQ(backend->ScreenPixel(3 + 34, 3 + 32), 0xFFFFFFu);
}

// A display that goes on reading an image after Present returns (X shared
// memory): the core waits for it before it writes the image again, through
// paints, GetDC drawing and a new size, and what is shown stays right.
class InFlightTest : public HeadlessTest {
    headless::Options MakeOptions() override {
        headless::Options options;
        options.readsAfterPresent = true;
        return options;
    }
};

TEST_F(InFlightTest, NoImageIsWrittenWhileTheDisplayReadsIt) {
    HWND w = CreateTestWindow(0, 0, 56, 56); // 50 x 50 client
    CopiedFrame copied(onMessage);
    HDC frameDC = copied.dc;
    ShowWindow(w, SW_SHOW);
    for (int step = 0; step < 6; ++step) {
        PatBlt(frameDC, 0, 0, 50, 50, BLACKNESS);
        PatBlt(frameDC, 5 * step, 4 * step, 5, 3, PATCOPY);
        InvalidateRect(w, nullptr, FALSE);
        Pump(1 + step);
        if (step == 2) { // drawing through GetDC, right after a paint's present
            HDC dc = GetDC(w);
            SelectObject(dc, GetStockObject(WHITE_BRUSH));
            PatBlt(dc, 40, 40, 2, 2, PATCOPY);
            PatBlt(dc, 40, 40, 2, 2, BLACKNESS);
            ReleaseDC(w, dc);
        }
        if (step == 3) { // a new image while the old one is being read
            SetWindowPos(w, nullptr, 0, 0, 66, 66, SWP_NOZORDER | SWP_NOMOVE);
        }
    }
    const headless::NativeWindow* native = backend->Find(w);
    EXPECT_EQ(native->writesWhileRead, 0);
    EXPECT_GE(native->finishes, 5);
    EXPECT_EQ(backend->ScreenPixel(3 + 25, 3 + 20), 0xFFFFFFu);
    EXPECT_EQ(backend->ScreenPixel(3 + 20, 3 + 16), 0u);
    EXPECT_EQ(backend->ScreenPixel(3 + 55, 3 + 55), 0u) << "the new part of the client is black";
}

// A window DC keeps the image it was given through resizes and the end of
// its window: it draws there (nothing freed under it, nothing the display
// still reads), never into the image shown since, and is still taken back.
TEST_F(InFlightTest, AWindowDCOutlivesResizesAndItsWindow) {
    HWND w = CreateTestWindow(0, 0, 56, 56);
    ShowWindow(w, SW_SHOW);
    Pump(1);
    HDC first = GetDC(w);
    SetWindowPos(w, nullptr, 0, 0, 66, 66, SWP_NOZORDER | SWP_NOMOVE);
    HDC second = GetDC(w);
    SetWindowPos(w, nullptr, 0, 0, 76, 76, SWP_NOZORDER | SWP_NOMOVE);
    for (HDC dc : {first, second}) {
        SelectObject(dc, GetStockObject(WHITE_BRUSH));
        EXPECT_TRUE(PatBlt(dc, 0, 0, 60, 60, PATCOPY));
    }
    EXPECT_EQ(ReleaseDC(w, first), 1);
    EXPECT_TRUE(PatBlt(second, 0, 0, 60, 60, PATCOPY));
    EXPECT_EQ(backend->ScreenPixel(3 + 10, 3 + 10), 0u);
    EXPECT_EQ(backend->Find(w)->writesWhileRead, 0);
    DestroyWindow(w);
    EXPECT_TRUE(PatBlt(second, 0, 0, 60, 60, PATCOPY));
    EXPECT_EQ(ReleaseDC(w, second), 1);
}

// A backend that lends memory for window images, holding any old content.
class ImageMemoryBackend : public headless::Headless {
  public:
    class Lent : public layer::LentImage {
      public:
        Lent(ImageMemoryBackend* backend, size_t count)
            : backend_(backend), memory_(std::make_unique<uint32_t[]>(count)) {
            pixels_ = memory_.get();
            std::fill_n(pixels_, count, 0xABCDEFu);
            backend_->live.insert(pixels_);
        }
        ~Lent() override { EXPECT_EQ(backend_->live.erase(pixels_), 1u) << "given back once"; }

      private:
        ImageMemoryBackend* backend_;
        std::unique_ptr<uint32_t[]> memory_;
    };
    std::unique_ptr<layer::LentImage> LendImage(HWND, int width, int height) override {
        return std::make_unique<Lent>(this, size_t(width) * size_t(height));
    }
    void Present(HWND window, const uint32_t* pixels, int width, int height, int stridePixels,
                 std::span<const layer::NativeRect> dirty) override {
        presentedFrom = pixels;
        Headless::Present(window, pixels, width, height, stridePixels, dirty);
    }
    std::set<uint32_t*> live;
    const uint32_t* presentedFrom = nullptr;
};

TEST(ImageMemoryTest, TheCoreDrawsInTheBackendsMemoryAndGivesItBack) {
    ImageMemoryBackend backend;
    layer::UseBackend(&backend);
    WNDCLASS wc = {};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "ImageMemoryTest";
    RegisterClass(&wc);
    HWND w = CreateWindow("ImageMemoryTest", "t", WS_POPUP | WS_THICKFRAME, 0, 0, 60, 50, nullptr,
                          nullptr, nullptr, nullptr);
    ShowWindow(w, SW_SHOW);
    ASSERT_EQ(backend.live.size(), 1u);
    EXPECT_EQ(backend.presentedFrom, *backend.live.begin());
    EXPECT_EQ(backend.ScreenPixel(5, 5), 0u) << "the client area starts black";
    HDC dc = GetDC(w);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    PatBlt(dc, 0, 0, 100, 100, PATCOPY);
    ReleaseDC(w, dc);
    EXPECT_EQ(backend.ScreenPixel(5, 5), 0xFFFFFFu);
    // A new size: new memory, the client pixels kept, the old memory given back.
    SetWindowPos(w, nullptr, 0, 0, 80, 60, SWP_NOZORDER | SWP_NOMOVE);
    ASSERT_EQ(backend.live.size(), 1u);
    EXPECT_EQ(backend.presentedFrom, *backend.live.begin());
    EXPECT_EQ(backend.ScreenPixel(5, 5), 0xFFFFFFu);
    EXPECT_EQ(backend.ScreenPixel(70, 5), 0u);
    DestroyWindow(w);
    EXPECT_TRUE(backend.live.empty());
    layer::ResetUser();
    layer::UseBackend(nullptr);
}

} // namespace

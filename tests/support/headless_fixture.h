// A GoogleTest fixture for running windows under the headless backend: a
// fresh backend per test, a message pump that runs to a virtual time, and a
// tiny window class whose procedure records what it receives.
//
//   class MyTest : public HeadlessTest {};
//   TEST_F(MyTest, Paints) {
//       HWND w = CreateTestWindow(0, 0, 400, 400);
//       ShowWindow(w, SW_SHOW);
//       Pump(1000);             // dispatch everything up to 1 s
//       EXPECT_EQ(Count(WM_PAINT), 1);
//   }
#pragma once

#include "headless.h"
#include "user/internal.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

struct Received {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    uint64_t atMs;
};

class HeadlessTest : public ::testing::Test {
  protected:
    // The thread message that ends Pump.
    static constexpr UINT kStopPump = WM_USER + 0x3E7;
    static constexpr const char* kClassName = "LayerTestWindow";

    void SetUp() override {
        Instance() = this;
        backend = std::make_unique<headless::Headless>(MakeOptions());
        layer::UseBackend(backend.get());
    }

    void TearDown() override {
        layer::ResetUser();
        layer::UseBackend(nullptr);
        Instance() = nullptr;
    }

    virtual headless::Options MakeOptions() { return {}; }

    // A WS_POPUP window of the recording class (registered on first use).
    HWND CreateTestWindow(int x, int y, int width, int height, DWORD style = WS_THICKFRAME) {
        WNDCLASS wc = {};
        wc.lpfnWndProc = &HeadlessTest::Proc;
        wc.lpszClassName = kClassName;
        RegisterClass(&wc); // fails harmlessly when already registered
        return CreateWindow(kClassName, "test", WS_POPUP | style, x, y, width, height, nullptr,
                            nullptr, nullptr, nullptr);
    }

    // Runs the message loop (with TranslateMessage, and TranslateAccelerator
    // when `accel` is set) until the virtual clock reaches `untilMs` or
    // WM_QUIT comes; returns false on WM_QUIT.
    bool Pump(uint64_t untilMs, HACCEL accel = nullptr, HWND accelWindow = nullptr) {
        backend->At(untilMs, [] { PostMessage(nullptr, kStopPump, 0, 0); });
        MSG msg;
        while (GetMessage(&msg, nullptr, 0, 0)) {
            if (!msg.hwnd && msg.message == kStopPump) {
                return true;
            }
            if (accel && TranslateAccelerator(accelWindow, accel, &msg)) {
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        quitCode = static_cast<int>(msg.wParam);
        return false;
    }

    int Count(UINT message) const {
        int n = 0;
        for (const Received& r : received) {
            n += r.message == message;
        }
        return n;
    }

    std::vector<Received> Only(UINT message) const {
        std::vector<Received> out;
        for (const Received& r : received) {
            if (r.message == message) {
                out.push_back(r);
            }
        }
        return out;
    }

    std::unique_ptr<headless::Headless> backend;
    std::vector<Received> received;
    int quitCode = -1;
    // Called for every message before the default handling; return true
    // when handled (its result then in *result).
    std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> onMessage;

  private:
    static HeadlessTest*& Instance() {
        static HeadlessTest* instance = nullptr;
        return instance;
    }

    // Records, then paints nothing (BeginPaint/EndPaint) and leaves the rest
    // to DefWindowProc.
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        HeadlessTest* test = Instance();
        test->received.push_back({window, message, wParam, lParam, test->backend->NowMs()});
        LRESULT result = 0;
        if (test->onMessage && test->onMessage(window, message, wParam, lParam, &result)) {
            return result;
        }
        if (message == WM_PAINT) {
            PAINTSTRUCT ps;
            BeginPaint(window, &ps);
            EndPaint(window, &ps);
            return 0;
        }
        return DefWindowProc(window, message, wParam, lParam);
    }
};

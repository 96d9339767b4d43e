// Support for the whole-program tests: each test runs WinMain in-process on
// the headless backend, with its own settings folder, and reads back what a
// user would see (the screen, the window, the clipboard, the settings file).
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <layer.h>
#include <resource_table.h>

#include "gdi/gdi.h"
#include "headless.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "appstate.h"
#include "faces.h"
#include "resource.h"
#include "scene.h"
#include "shade.h"

// The resource script's tables, compiled at build time from app/orvelle.rc.
extern const layer::ResourceTable orvelleResources;

namespace program {

// AppState as the process starts, before any test runs the program.
inline const AppStateRecord kStartState = AppState;

// The thick frame around the client area, in pixels on each side.
inline constexpr int kFrame = 3;

// An image, 0x00RRGGBB pixels, rows top to bottom.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    bool operator==(const Image&) const = default;
    uint32_t At(int x, int y) const { return pixels[(size_t)y * width + x]; }
};

// A rectangle of the headless screen as it is composited now.
inline Image ScreenArea(const headless::Headless& h, int x, int y, int width, int height) {
    Image image;
    image.width = width;
    image.height = height;
    for (int row = 0; row < height; row++) {
        for (int col = 0; col < width; col++) {
            image.pixels.push_back(h.ScreenPixel(x + col, y + row));
        }
    }
    return image;
}

// What the screen shows of a window's client area.
inline Image ClientOnScreen(const headless::Headless& h, HWND window) {
    POINT origin;
    origin.x = 0;
    origin.y = 0;
    ClientToScreen(window, &origin);
    RECT client;
    GetClientRect(window, &client);
    return ScreenArea(h, origin.x, origin.y, client.right, client.bottom);
}

// The frame the program shows after `steps` spin steps from the star at rest,
// at a frame size (the program's pixels) and in a scheme: drawn here into a
// bitmap of our own, made compatible with a DC of `scale` as a window's is
// on a screen of that scale (the image then holds device pixels). It
// overwrites Scene, ShadeTable and the frame size, so it is only used once
// the program has ended.
inline Image ReferenceFrame(int steps, int width, int height, WORD scheme, int scale = 1) {
    ResetScene();
    for (int i = 0; i < steps; i++) {
        StepSpin();
    }
    const SchemeColor& base = SchemeColors[scheme - IDM_FIRST_SCHEME];
    BuildShadeTable(base.red, base.green, base.blue);
    AppState.frameWidth = (short)width;
    AppState.frameHeight = (short)height;
    layer::PixelTarget screen;
    screen.scale = scale;
    HDC screenDC = layer::CreateTargetDC(screen);
    HDC dc = CreateCompatibleDC(screenDC);
    DeleteDC(screenDC);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
    SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, width, height, BLACKNESS);
    DrawFaces(dc);
    DeleteDC(dc);
    Image image;
    layer::ReadBitmap(bitmap, &image.width, &image.height, &image.pixels);
    DeleteObject(bitmap);
    return image;
}

// Which spin step (1 to maxSteps) an image of the frame shows, or -1; the
// image in device pixels of `scale`.
inline int StepShown(const Image& image, WORD scheme, int maxSteps = 40, int scale = 1) {
    for (int steps = 1; steps <= maxSteps; steps++) {
        if (ReferenceFrame(steps, image.width / scale, image.height / scale, scheme, scale) ==
            image) {
            return steps;
        }
    }
    return -1;
}

// The "Planet" items of an opened popup menu that carry a check mark.
inline std::vector<std::string> CheckedPlanets(const layer::MenuView& popup) {
    std::vector<std::string> checked;
    for (const layer::MenuView& item : popup.children) {
        if (item.text == "&Planet") {
            for (const layer::MenuView& planet : item.children) {
                if (planet.flags & MF_CHECKED) {
                    checked.push_back(planet.text);
                }
            }
        }
    }
    return checked;
}

// Each test starts as a new process would: AppState at its start values,
// the Scene zero, an empty settings folder of its own.
class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char folder[] = "/tmp/orvelle-program-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(folder));
        folder_ = folder;
        setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
        AppState = kStartState;
        memset(&Scene, 0, sizeof Scene);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    // A new process and settings folder, for tests that run several starts.
    void Restart() {
        TearDown();
        SetUp();
    }

    // Runs the program to its end. The end of a run frees what the program
    // left, as Windows does at the end of a task: once the last run is
    // over, nothing it made is alive but the clipboard's bitmap, which the
    // system keeps. A run started while another is on is a second process
    // of the program: it has an AppState of its own, and the first one's
    // (with its frame bitmap and menu) is as it was when it ends.
    int Run(headless::Headless& h) {
        AppStateRecord outer = AppState;
        bool nested = runs_++ > 0;
        int result = layer::RunProgram(&h, &orvelleResources, SW_SHOWNORMAL);
        if (nested) {
            AppState = outer;
        }
        if (--runs_ == 0) {
            EXPECT_EQ(ClipboardBitmaps(), layer::LiveObjectCount()) << "left by the run";
        }
        return result;
    }

    // 1 while the clipboard holds a bitmap, else 0.
    static size_t ClipboardBitmaps() {
        if (!OpenClipboard(NULL)) {
            return 0;
        }
        size_t held = GetClipboardData(CF_BITMAP) != NULL ? 1 : 0;
        CloseClipboard();
        return held;
    }

    std::string SettingsPath() const { return folder_ + "/orvelle.ini"; }
    bool SettingsExist() const { return std::filesystem::exists(SettingsPath()); }
    // The settings file's lines without their endings.
    std::vector<std::string> SettingsLines() const {
        std::ifstream in(SettingsPath());
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            lines.push_back(line);
        }
        return lines;
    }
    void WriteSettings(const std::string& text) const {
        std::ofstream out(SettingsPath());
        out << text;
    }

    std::string folder_;
    int runs_ = 0; // runs going on (one may start another)
};

// Alt+q, the quit accelerator.
inline void QuitAt(headless::Headless& h, uint64_t ms) {
    h.Key(ms, 'Q', 'q', true);
}

} // namespace program

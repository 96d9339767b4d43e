// The clipboard takes over the bitmap it is given and frees the one it
// replaces; without an open clipboard the caller keeps its bitmap.
#include "headless_fixture.h"

#include <layer.h>

namespace {

class ClipboardTest : public HeadlessTest {
  protected:
    // A bitmap of one colour, as the program's Copy makes one.
    HBITMAP Filled(int width, int height, int stock) {
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
        SelectObject(dc, bitmap);
        SelectObject(dc, GetStockObject(stock));
        PatBlt(dc, 0, 0, width, height, PATCOPY);
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);
        return bitmap;
    }
    bool Alive(HBITMAP bitmap) {
        int w, h;
        std::vector<uint32_t> pixels;
        return layer::ReadBitmap(bitmap, &w, &h, &pixels);
    }
};

TEST_F(ClipboardTest, ReplacingFreesTheOldBitmap) {
    HWND w = CreateTestWindow(0, 0, 100, 100);
    size_t before = layer::LiveObjectCount();
    HBITMAP first = Filled(30, 20, WHITE_BRUSH);
    ASSERT_TRUE(OpenClipboard(w));
    EXPECT_FALSE(OpenClipboard(w)); // already open
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_EQ(SetClipboardData(CF_BITMAP, first), first);
    EXPECT_EQ(GetClipboardData(CF_BITMAP), first);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(layer::LiveObjectCount(), before + 1); // the clipboard holds it

    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(backend->Clipboard(&width, &height, &pixels));
    EXPECT_EQ(width, 30);
    EXPECT_EQ(height, 20);
    EXPECT_EQ(pixels, std::vector<uint32_t>(600, 0xFFFFFF));

    // A second copy: EmptyClipboard frees the first bitmap.
    HBITMAP second = Filled(10, 10, BLACK_BRUSH);
    OpenClipboard(w);
    EmptyClipboard();
    EXPECT_FALSE(Alive(first));
    EXPECT_EQ(SetClipboardData(CF_BITMAP, second), second);
    // Replaced without emptying: freed as well.
    HBITMAP third = Filled(5, 5, WHITE_BRUSH);
    EXPECT_EQ(SetClipboardData(CF_BITMAP, third), third);
    EXPECT_FALSE(Alive(second));
    CloseClipboard();
    EXPECT_EQ(layer::LiveObjectCount(), before + 1);
    ASSERT_TRUE(backend->Clipboard(&width, &height, &pixels));
    EXPECT_EQ(width, 5);
    EXPECT_EQ(GetClipboardData(CF_BITMAP), nullptr); // only while open
}

TEST_F(ClipboardTest, WithoutAnOpenClipboardTheCallerKeepsTheBitmap) {
    size_t before = layer::LiveObjectCount();
    HBITMAP bitmap = Filled(8, 8, WHITE_BRUSH);
    EXPECT_EQ(SetClipboardData(CF_BITMAP, bitmap), nullptr);
    EXPECT_FALSE(EmptyClipboard());
    EXPECT_FALSE(CloseClipboard());
    EXPECT_TRUE(Alive(bitmap));
    EXPECT_FALSE(backend->Clipboard(nullptr, nullptr, nullptr));
    // Nor does it take what is no bitmap.
    OpenClipboard(nullptr);
    EXPECT_EQ(SetClipboardData(CF_BITMAP, GetStockObject(WHITE_BRUSH)), nullptr);
    EXPECT_EQ(SetClipboardData(1, bitmap), nullptr);
    CloseClipboard();
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_EQ(layer::LiveObjectCount(), before);
}

} // namespace

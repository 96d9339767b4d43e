// When the window class cannot be registered the program shows nothing,
// writes nothing, and says so in its exit code. Its own executable: the
// class registered here stays for the rest of the process.
#include "program.h"

namespace program {
namespace {

LRESULT CALLBACK OtherProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(window, message, wParam, lParam);
}

TEST_F(ProgramTest, WithoutItsClassTheProgramEndsAtOnce) {
    // Another module holds the name "MyWin".
    WNDCLASS other = {};
    other.lpfnWndProc = OtherProc;
    other.hInstance = (HINSTANCE)(uintptr_t)0x7770000;
    other.lpszClassName = "MyWin";
    ASSERT_NE(0u, RegisterClass(&other));

    headless::Headless h;
    EXPECT_EQ(1, Run(h));
    EXPECT_TRUE(h.Windows().empty());
    EXPECT_FALSE(SettingsExist());
}

} // namespace
} // namespace program

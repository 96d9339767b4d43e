// Starting the program: the first window, the first frames, a second
// instance, and the end with exit code 0.
#include "program.h"

namespace program {
namespace {

using headless::Headless;

// Without a settings file: a 400 x 400 window at the screen's corner, its
// client area inside a 3-pixel frame, in "Mercury"; the star is two steps on
// when first shown (window creation, first size) and one step further with
// every tick.
TEST_F(ProgramTest, FirstStartShowsTheDefaultWindowSpinning) {
    Headless h;
    HWND window = NULL;
    RECT client = {};
    headless::NativeRect rect;
    std::vector<Image> frames;
    std::vector<std::string> checked;
    for (uint64_t ms : {50, 150, 250, 350}) {
        h.At(ms, [&] {
            window = h.TopWindow();
            rect = h.WindowRect(window);
            GetClientRect(window, &client);
            frames.push_back(ClientOnScreen(h, window));
        });
    }
    h.Press(360, 200, 200, headless::Button::Right);
    h.Release(370, 200, 200, headless::Button::Right);
    QuitAt(h, 400);
    EXPECT_EQ(0, Run(h));

    ASSERT_NE(nullptr, window);
    EXPECT_EQ(0, rect.x);
    EXPECT_EQ(0, rect.y);
    EXPECT_EQ(400, rect.width);
    EXPECT_EQ(400, rect.height);
    EXPECT_EQ(400 - 2 * kFrame, client.right);
    EXPECT_EQ(400 - 2 * kFrame, client.bottom);
    ASSERT_EQ(1u, h.Menus().size());
    EXPECT_EQ(std::vector<std::string>{"Mercury"}, CheckedPlanets(h.Menus()[0].menu));

    ASSERT_EQ(4u, frames.size());
    for (size_t i = 0; i < frames.size(); i++) {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        EXPECT_EQ(ReferenceFrame(2 + (int)i, 394, 394, IDM_MERCURY), frames[i]);
    }
}

// The window as the platform knows it: its title and the icon of the
// resource script.
TEST_F(ProgramTest, WindowCarriesTitleAndIcon) {
    Headless h;
    headless::NativeWindow shown;
    h.At(50, [&] { shown = *h.Find(h.TopWindow()); });
    QuitAt(h, 100);
    ASSERT_EQ(0, Run(h));
    EXPECT_TRUE(shown.visible);
    EXPECT_EQ("ORVELLE", shown.title);
    std::ifstream icoFile(ORVELLE_ICO_PATH, std::ios::binary);
    std::vector<unsigned char> ico((std::istreambuf_iterator<char>(icoFile)),
                                   std::istreambuf_iterator<char>());
    ASSERT_FALSE(ico.empty());
    EXPECT_EQ(ico, shown.icon);
}

// A second run while the first is on finds the class registered, opens its
// own window and ends on its own; the first one goes on spinning.
TEST_F(ProgramTest, SecondInstanceOpensItsOwnWindow) {
    Headless h;
    HWND first = NULL;
    HWND second = NULL;
    int secondResult = -1;
    size_t windowsDuringSecond = 0;
    Image firstLater, firstLatest;
    h.At(50, [&] {
        first = h.TopWindow();
        h.After(150, [&] {
            second = h.TopWindow();
            windowsDuringSecond = h.Windows().size();
            QuitAt(h, 300); // goes to the second window, the one on top
        });
        secondResult = Run(h);
    });
    h.At(450, [&] { firstLater = ClientOnScreen(h, first); });
    h.At(550, [&] { firstLatest = ClientOnScreen(h, first); });
    QuitAt(h, 600);
    EXPECT_EQ(0, Run(h));
    EXPECT_EQ(0, secondResult);
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    EXPECT_EQ(2u, windowsDuringSecond);
    EXPECT_EQ(394, firstLater.width);
    EXPECT_NE(firstLater, firstLatest);
}

} // namespace
} // namespace program

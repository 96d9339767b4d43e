// The right-button popup menu and its commands: schemes, Copy, Info, Quit.
#include "program.h"

namespace program {
namespace {

using headless::Button;
using headless::Headless;

// As another program would: the clipboard then holds nothing of ours.
void EmptyTheClipboard() {
    ASSERT_TRUE(OpenClipboard(NULL));
    EmptyClipboard();
    CloseClipboard();
}

void RightClick(Headless& h, uint64_t ms, int x, int y) {
    h.Press(ms, x, y, Button::Right);
    h.Release(ms + 5, x, y, Button::Right);
}

// The menu opens at the cursor with the resource's items; choosing "Mars"
// checks it alone and recolours the next frame.
TEST_F(ProgramTest, ChoosingMarsChecksItAndRecolours) {
    Headless h;
    HWND window = NULL;
    Image mars;
    h.At(50, [&] { window = h.TopWindow(); });
    h.AnswerMenu(IDM_MARS, 20);
    RightClick(h, 120, 130, 80);
    RightClick(h, 150, 40, 300); // the menu again, to see its check marks
    h.At(250, [&] { mars = ClientOnScreen(h, window); });
    QuitAt(h, 300);
    ASSERT_EQ(0, Run(h));

    ASSERT_EQ(2u, h.Menus().size());
    const headless::OpenedMenu& first = h.Menus()[0];
    EXPECT_EQ(window, first.owner);
    EXPECT_EQ(130, first.x);
    EXPECT_EQ(80, first.y);
    std::vector<std::string> items;
    for (const layer::MenuView& item : first.menu.children) {
        items.push_back(item.text);
    }
    EXPECT_EQ((std::vector<std::string>{"&Planet", "&Copy", "Info\t(I)", "", "Quit\tAlt+Q"}),
              items);
    std::vector<std::string> planets;
    for (const layer::MenuView& planet : first.menu.children[0].children) {
        planets.push_back(planet.text);
    }
    EXPECT_EQ((std::vector<std::string>{"Moon", "Mercury", "Mars", "Jupiter", "Venus", "Uranus",
                                        "Neptune", "Pluto", "Saturn"}),
              planets);
    EXPECT_EQ(std::vector<std::string>{"Mercury"}, CheckedPlanets(first.menu));

    EXPECT_EQ(40, h.Menus()[1].x);
    EXPECT_EQ(300, h.Menus()[1].y);
    EXPECT_EQ(std::vector<std::string>{"Mars"}, CheckedPlanets(h.Menus()[1].menu));
    EXPECT_EQ(4, StepShown(mars, IDM_MARS));
}

// Commands by id, as any menu or accelerator would send them: 112 is a
// scheme without an item, so no item keeps a check mark; 100 and 115 are
// no commands and change nothing.
TEST_F(ProgramTest, SchemeCommandsWithoutItemsAndStrayIds) {
    Headless h;
    HWND window = NULL;
    Image stray, unnamed;
    h.At(50, [&] {
        window = h.TopWindow();
        PostMessage(window, WM_COMMAND, 100, 0);
        PostMessage(window, WM_COMMAND, 115, 0);
    });
    RightClick(h, 60, 100, 100);
    h.At(150, [&] { stray = ClientOnScreen(h, window); });
    h.At(160, [&] { PostMessage(window, WM_COMMAND, 112, 0); });
    RightClick(h, 170, 100, 100);
    h.At(250, [&] { unnamed = ClientOnScreen(h, window); });
    QuitAt(h, 300);
    ASSERT_EQ(0, Run(h));

    ASSERT_EQ(2u, h.Menus().size());
    EXPECT_EQ(std::vector<std::string>{"Mercury"}, CheckedPlanets(h.Menus()[0].menu));
    EXPECT_EQ(3, StepShown(stray, IDM_MERCURY));
    EXPECT_TRUE(CheckedPlanets(h.Menus()[1].menu).empty());
    EXPECT_EQ(4, StepShown(unnamed, 112));
}

// Copy puts the frame on the screen on the clipboard without a new render;
// a second Copy replaces the first, which is freed.
TEST_F(ProgramTest, CopyPutsTheShownFrameOnTheClipboard) {
    Headless h;
    HWND window = NULL;
    Image shown, afterCopy, next;
    Image clip1, clip2;
    size_t liveBefore = 0, liveAfterFirst = 0, liveAfterSecond = 0;
    auto clipboard = [&](Image* image) {
        ASSERT_TRUE(h.Clipboard(&image->width, &image->height, &image->pixels));
    };
    h.At(150, [&] {
        window = h.TopWindow();
        shown = ClientOnScreen(h, window);
        EmptyTheClipboard();
        liveBefore = layer::LiveObjectCount();
    });
    h.AnswerMenu(IDM_COPY);
    RightClick(h, 160, 200, 200);
    h.At(180, [&] {
        clipboard(&clip1);
        afterCopy = ClientOnScreen(h, window);
        liveAfterFirst = layer::LiveObjectCount();
    });
    h.At(250, [&] { next = ClientOnScreen(h, window); });
    h.AnswerMenu(IDM_COPY);
    RightClick(h, 260, 200, 200);
    h.At(280, [&] {
        clipboard(&clip2);
        liveAfterSecond = layer::LiveObjectCount();
    });
    QuitAt(h, 300);
    ASSERT_EQ(0, Run(h));

    EXPECT_EQ(shown, clip1);
    EXPECT_EQ(shown, afterCopy);
    int step = StepShown(shown, IDM_MERCURY);
    EXPECT_EQ(3, step);
    EXPECT_EQ(step + 1, StepShown(next, IDM_MERCURY)); // the copy cost no step
    EXPECT_EQ(next, clip2);
    EXPECT_EQ(liveBefore + 1, liveAfterFirst); // the clipboard's bitmap
    EXPECT_EQ(liveAfterFirst, liveAfterSecond);
}

// While another program holds the clipboard open, Copy cannot hand the
// bitmap over: the copy is freed at once and the clipboard keeps what it
// had. Once the clipboard is free again, Copy works.
TEST_F(ProgramTest, CopyWhileTheClipboardIsHeldElsewhere) {
    Headless h;
    HWND window = NULL;
    size_t liveBefore = 0, liveHeld = 0, liveFree = 0;
    bool heldCopied = true;
    Image shown, copied;
    h.At(150, [&] {
        window = h.TopWindow();
        ASSERT_TRUE(OpenClipboard(NULL));
        EmptyClipboard();
        liveBefore = layer::LiveObjectCount();
    });
    h.Key(160, 'C', 'c');
    h.At(170, [&] {
        liveHeld = layer::LiveObjectCount();
        Image none;
        heldCopied = h.Clipboard(&none.width, &none.height, &none.pixels);
        CloseClipboard();
    });
    h.Key(180, 'C', 'c');
    h.At(190, [&] {
        liveFree = layer::LiveObjectCount();
        shown = ClientOnScreen(h, window);
        h.Clipboard(&copied.width, &copied.height, &copied.pixels);
    });
    QuitAt(h, 300);
    ASSERT_EQ(0, Run(h));

    EXPECT_EQ(liveBefore, liveHeld);
    EXPECT_FALSE(heldCopied);
    EXPECT_EQ(liveBefore + 1, liveFree);
    EXPECT_EQ(shown, copied);
}

// Info: the box with its text; the star stands still while it is open and
// moves again once it is closed; painting goes on meanwhile.
TEST_F(ProgramTest, InfoBoxPausesTheStar) {
    Headless h;
    HWND window = NULL;
    std::vector<Image> frames;
    int presentsBefore = 0, presentsAfter = 0;
    auto capture = [&] { frames.push_back(ClientOnScreen(h, window)); };
    h.At(150, [&] {
        window = h.TopWindow();
        capture();
    });
    h.AnswerMenu(IDM_INFO);
    h.AnswerMessageBox(IDOK, 500);
    RightClick(h, 160, 200, 200);
    h.At(250, capture);
    h.At(350, [&] {
        presentsBefore = h.Find(window)->presents;
        InvalidateRect(window, NULL, FALSE);
    });
    h.At(450, [&] {
        presentsAfter = h.Find(window)->presents;
        capture();
    });
    h.At(950, capture);
    QuitAt(h, 1000);
    ASSERT_EQ(0, Run(h));

    ASSERT_EQ(1u, h.Boxes().size());
    const headless::ShownBox& box = h.Boxes()[0];
    EXPECT_EQ(window, box.owner);
    EXPECT_EQ("ORVELLE Message", box.caption);
    EXPECT_EQ((unsigned)MB_ICONINFORMATION, box.type);
    EXPECT_EQ(" ORVELLE    version 1.1\n"
              "\n"
              "         Program : ORVELLE developers\n"
              " Color Direction : ORVELLE developers\n"
              "Technical Advice : ORVELLE developers\n"
              "\n"
              "Copyright (c) the ORVELLE developers.\n"
              "Free to use, copy and share.\n"
              "Provided as is, without any warranty.\n"
              "E-mail: none yet\n"
              "HomePage : none yet (see the README)\n",
              box.text);

    ASSERT_EQ(4u, frames.size());
    EXPECT_EQ(frames[0], frames[1]);
    EXPECT_EQ(frames[0], frames[2]);
    EXPECT_GT(presentsAfter, presentsBefore);
    // Closed at 660: the ticks render again.
    EXPECT_LT(StepShown(frames[0], IDM_MERCURY), StepShown(frames[3], IDM_MERCURY));
}

// Quit from the menu ends the program with exit code 0.
TEST_F(ProgramTest, QuitFromTheMenu) {
    Headless h;
    h.AnswerMenu(IDM_QUIT);
    RightClick(h, 150, 200, 200);
    EXPECT_EQ(0, Run(h));
    EXPECT_TRUE(SettingsExist());
}

} // namespace
} // namespace program

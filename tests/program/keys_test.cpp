// The accelerators: character keys typed into the main window.
#include "program.h"

namespace program {
namespace {

using headless::Headless;

bool HasClipboardImage(const Headless& h) {
    Image image;
    return h.Clipboard(&image.width, &image.height, &image.pixels);
}

struct KeyCase {
    const char* name;
    unsigned vk;
    unsigned ch; // the character the key types with its modifiers
};

// c, C and Ctrl+C copy the frame as the menu's Copy does.
TEST_F(ProgramTest, CopyKeys) {
    const KeyCase keys[] = {{"c", 'C', 'c'}, {"C", 'C', 'C'}, {"Ctrl+C", 'C', 3}};
    for (const KeyCase& key : keys) {
        SCOPED_TRACE(key.name);
        Restart();
        Headless h;
        Image shown, copied;
        h.Key(150, key.vk, key.ch);
        h.At(160, [&] {
            shown = ClientOnScreen(h, h.TopWindow());
            ASSERT_TRUE(h.Clipboard(&copied.width, &copied.height, &copied.pixels));
        });
        QuitAt(h, 200);
        EXPECT_EQ(0, Run(h));
        EXPECT_EQ(shown, copied);
        EXPECT_TRUE(h.Boxes().empty());
    }
}

// i, I, Tab and Ctrl+I (both character 9) open the information box.
TEST_F(ProgramTest, InfoKeys) {
    const KeyCase keys[] = {
        {"i", 'I', 'i'}, {"I", 'I', 'I'}, {"Tab", VK_TAB, 9}, {"Ctrl+I", 'I', 9}};
    for (const KeyCase& key : keys) {
        SCOPED_TRACE(key.name);
        Restart();
        Headless h;
        h.Key(150, key.vk, key.ch); // the box closes at once
        QuitAt(h, 250);
        EXPECT_EQ(0, Run(h));
        ASSERT_EQ(1u, h.Boxes().size());
        EXPECT_EQ("ORVELLE Message", h.Boxes()[0].caption);
        EXPECT_FALSE(HasClipboardImage(h));
    }
}

// Other keys do nothing: q without Alt does not quit, and neither copies nor
// informs.
TEST_F(ProgramTest, OtherKeysDoNothing) {
    Headless h;
    bool running = false;
    h.Key(150, 'Q', 'q');
    h.Key(160, 'X', 'x');
    h.Key(170, 'C', 'c', true); // Alt+c
    h.At(250, [&] { running = IsWindow(h.TopWindow()); });
    QuitAt(h, 300);
    EXPECT_EQ(0, Run(h));
    EXPECT_TRUE(running);
    EXPECT_TRUE(h.Boxes().empty());
    EXPECT_FALSE(HasClipboardImage(h));
}

} // namespace
} // namespace program

// The GTK backend's own rules that need no display: where a stored window
// rectangle is shown, menu texts in GTK's mnemonic form, and the virtual key
// and character of a key press.
#include "gtk_backend.h"

#include <gtest/gtest.h>

namespace layer {
namespace {

bool Same(NativeRect a, NativeRect b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

const std::vector<NativeRect> kTwoMonitors = {{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}};

TEST(KeepReachable, RectanglesOnSomeMonitorStayExactlyWhereTheyWere) {
    for (NativeRect outer : std::vector<NativeRect>{{0, 0, 400, 400},
                                                    {-35, -20, 400, 400}, // partly off the top left
                                                    {1279, 1023, 400, 400}, // one pixel on screen
                                                    {2000, 900, 400, 400},  // on the second monitor
                                                    {-399, 0, 400, 400}}) {
        EXPECT_TRUE(Same(KeepReachable(outer, kTwoMonitors), outer)) << outer.x << "," << outer.y;
    }
}

TEST(KeepReachable, RectanglesOffEveryMonitorMoveWhollyIntoTheNearest) {
    struct Case {
        NativeRect outer, expected;
    } cases[] = {
        {{5000, 3000, 300, 300}, {2900, 780, 300, 300}},  // beyond the second monitor
        {{-900, 100, 400, 400}, {0, 100, 400, 400}},      // left of the first
        {{100, 1100, 400, 400}, {100, 624, 400, 400}},    // below the first
        {{-3000, -3000, 2000, 2000}, {0, 0, 2000, 2000}}, // larger than the monitor
    };
    for (const Case& c : cases) {
        NativeRect placed = KeepReachable(c.outer, kTwoMonitors);
        EXPECT_TRUE(Same(placed, c.expected))
            << c.outer.x << "," << c.outer.y << " went to " << placed.x << "," << placed.y;
    }
}

TEST(KeepReachable, NoMonitorsKnownLeavesTheRectangle) {
    EXPECT_TRUE(Same(KeepReachable({5000, 5000, 10, 10}, {}), {5000, 5000, 10, 10}));
}

TEST(GtkMnemonicText, AmpersandsBecomeUnderscoresAndUnderscoresAreEscaped) {
    EXPECT_EQ(GtkMnemonicText("&Planet"), "_Planet");
    EXPECT_EQ(GtkMnemonicText("Save &As"), "Save _As");
    EXPECT_EQ(GtkMnemonicText("Salt && Pepper"), "Salt & Pepper");
    EXPECT_EQ(GtkMnemonicText("snake_case"), "snake__case");
    EXPECT_EQ(GtkMnemonicText("Mars"), "Mars");
    EXPECT_EQ(GtkMnemonicText("trailing&"), "trailing&");
}

GdkEventKey Key(guint keyval, guint state) {
    GdkEventKey event{};
    event.type = GDK_KEY_PRESS;
    event.keyval = keyval;
    event.state = state;
    return event;
}

TEST(TranslateKey, LettersControlCharactersAndSpecialKeys) {
    struct Case {
        guint keyval, state;
        unsigned vk, ch;
    } cases[] = {
        {GDK_KEY_c, 0, 'C', 'c'},
        {GDK_KEY_C, GDK_SHIFT_MASK, 'C', 'C'},
        {GDK_KEY_c, GDK_CONTROL_MASK, 'C', 3},
        {GDK_KEY_i, GDK_CONTROL_MASK, 'I', 9},
        {GDK_KEY_q, GDK_MOD1_MASK, 'Q', 'q'}, // Alt is reported beside the key
        {GDK_KEY_Tab, 0, VK_TAB, 9},
        {GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK, VK_TAB, 9},
        {GDK_KEY_Return, 0, VK_RETURN, 13},
        {GDK_KEY_Escape, 0, VK_ESCAPE, 27},
        {GDK_KEY_7, 0, '7', '7'},
        {GDK_KEY_Control_L, 0, VK_CONTROL, 0},
        {GDK_KEY_Alt_L, 0, VK_MENU, 0},
        {GDK_KEY_F1, 0, 0x70, 0},
    };
    for (const Case& c : cases) {
        GdkEventKey event = Key(c.keyval, c.state);
        unsigned vk = 1234, ch = 1234;
        TranslateKey(&event, &vk, &ch);
        EXPECT_EQ(vk, c.vk) << gdk_keyval_name(c.keyval);
        EXPECT_EQ(ch, c.ch) << gdk_keyval_name(c.keyval);
    }
}

} // namespace
} // namespace layer

// The GTK backend's own rules that need no display: menu texts in GTK's
// mnemonic form, what a key press types by Windows' rules, the buttons a
// pointer event holds, and on Wayland which output a window is on and how a
// drag's positions are read.
#include "gtk_backend.h"
#include "gtk_keys.h"
#include "gtk_wayland.h"

#include <gtest/gtest.h>

namespace layer {
namespace {

const std::vector<NativeRect> kTwoMonitors = {{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}};

TEST(OutputOf, TheOutputOverlappedMostElseTheNearest) {
    struct Case {
        NativeRect outer;
        int expected;
    } cases[] = {
        {{0, 0, 400, 400}, 0},
        {{1100, 0, 400, 400}, 1},    // 180 px on the first, 220 on the second
        {{1080, 0, 400, 400}, 0},    // 200 and 200: the first one found
        {{-80, -80, 400, 400}, 0},   // partly off the layout's top-left
        {{5000, 3000, 300, 300}, 1}, // on none: the nearest centre
        {{-900, 100, 400, 400}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OutputOf(c.outer, kTwoMonitors), c.expected) << c.outer.x << "," << c.outer.y;
    }
    EXPECT_EQ(OutputOf({0, 0, 10, 10}, {}), -1);
}

// A drag that grabbed the surface at (100, 100): the cursor has moved by
// (40, 30) and the surface, as the compositor had it for the event, by
// (20, 15), so the pointer is at (140, 130) on a surface that stays where
// the drag began, and at (120, 115) on one that moved with it.
TEST(FramesOf, TheReadingThatFitsTheCursorsOwnMotion) {
    using Mode = PointerFrames::Mode;
    struct Case {
        double x, y;
        double motionX, motionY;
        int movedX, movedY;
        Mode expected;
    } cases[] = {
        {140, 130, 40, 30, 20, 15, Mode::Pressed},
        {120, 115, 40, 30, 20, 15, Mode::Live},
        {140.5, 129.6, 40, 30, 20, 15, Mode::Pressed}, // within a pixel
        {140, 130, 40, 30, 0, 0, Mode::Unknown},       // not moved: both fit
        {141, 131, 40, 30, 1, 1, Mode::Unknown},       // moved too little to tell
        {110, 130, 40, 30, 20, 15, Mode::Unknown},     // neither: the cursor held at an edge
        {140, 115, 40, 30, 20, 15, Mode::Unknown},     // one axis each way
        {60, 70, -40, -30, -20, -15, Mode::Pressed},   // up and left, off the output
        {80, 85, -40, -30, -20, -15, Mode::Live},
        {100, 145, 0, 45, 0, 30, Mode::Pressed}, // straight down
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FramesOf(c.x, c.y, 100, 100, c.motionX, c.motionY, c.movedX, c.movedY),
                  c.expected)
            << c.x << "," << c.y << " moved " << c.movedX << "," << c.movedY;
    }
}

TEST(PointerFrames, PressedReadsFromThePressPlaceOnlyWhileHeld) {
    PointerFrames frames;
    double x, y;
    frames.Press(10, 20);
    frames.Root(50, 60, 5, 5, &x, &y);
    EXPECT_EQ(x, 55); // undecided: read from the place in force
    EXPECT_EQ(y, 65);
    frames.Decide(PointerFrames::Mode::Pressed);
    frames.Decide(PointerFrames::Mode::Live); // the first decision holds
    EXPECT_EQ(frames.mode(), PointerFrames::Mode::Pressed);
    frames.Root(50, 60, 5, 5, &x, &y);
    EXPECT_EQ(x, 15);
    EXPECT_EQ(y, 25);
    frames.Release();
    frames.Root(50, 60, 5, 5, &x, &y); // no drag: surface-local is local
    EXPECT_EQ(x, 55);
    EXPECT_EQ(y, 65);
}

TEST(GtkMnemonicText, AmpersandsBecomeUnderscoresAndUnderscoresAreEscaped) {
    EXPECT_EQ(GtkMnemonicText("&Planet"), "_Planet");
    EXPECT_EQ(GtkMnemonicText("Save &As"), "Save _As");
    EXPECT_EQ(GtkMnemonicText("Salt && Pepper"), "Salt & Pepper");
    EXPECT_EQ(GtkMnemonicText("snake_case"), "snake__case");
    EXPECT_EQ(GtkMnemonicText("Mars"), "Mars");
    EXPECT_EQ(GtkMnemonicText("trailing&"), "trailing&");
}

// A key as the glue hands it over: its symbol with the modifiers (but not
// Caps Lock) applied, its first two levels, its X key code and the state.
struct Press {
    const char* name;
    guint keyval, unshifted, shifted;
    guint16 keycode;
    guint state;
    int level;
};

constexpr guint kCtrl = GDK_CONTROL_MASK, kShift = GDK_SHIFT_MASK, kAlt = GDK_MOD1_MASK,
                kAltGr = GDK_MOD5_MASK, kCaps = GDK_LOCK_MASK, kNumLock = GDK_MOD2_MASK;

KeyTyped Type(const Press& p, guint* dead) {
    KeyInput key;
    key.keyval = p.keyval;
    key.unshifted = p.unshifted;
    key.shifted = p.shifted;
    key.keycode = p.keycode;
    key.state = p.state;
    key.level = p.level;
    return TranslateKey(key, dead);
}

// What each key types, and whether it counts as Alt, on three layouts: US,
// German (AltGr, Z and Y swapped, a comma on the keypad) and Russian (no
// Latin letters: virtual keys by the US key in the same place).
TEST(TranslateKey, AsWindowsTypesOnUsGermanAndRussianLayouts) {
    struct Case {
        Press press;
        unsigned vk, ch;
        bool alt;
    } cases[] = {
        // US
        {{"c", GDK_KEY_c, GDK_KEY_c, GDK_KEY_C, 54, 0, 0}, 'C', 'c', false},
        {{"Shift+c", GDK_KEY_C, GDK_KEY_c, GDK_KEY_C, 54, kShift, 1}, 'C', 'C', false},
        {{"Caps Lock+c", GDK_KEY_c, GDK_KEY_c, GDK_KEY_C, 54, kCaps, 0}, 'C', 'C', false},
        {{"Caps Lock+Shift+c", GDK_KEY_C, GDK_KEY_c, GDK_KEY_C, 54, kCaps | kShift, 1},
         'C',
         'c',
         false},
        {{"Caps Lock+1", GDK_KEY_1, GDK_KEY_1, GDK_KEY_exclam, 10, kCaps, 0}, '1', '1', false},
        {{"Ctrl+c", GDK_KEY_c, GDK_KEY_c, GDK_KEY_C, 54, kCtrl, 0}, 'C', 3, false},
        {{"Ctrl+Shift+C", GDK_KEY_C, GDK_KEY_c, GDK_KEY_C, 54, kCtrl | kShift, 1}, 'C', 3, false},
        {{"Ctrl+i", GDK_KEY_i, GDK_KEY_i, GDK_KEY_I, 31, kCtrl, 0}, 'I', 9, false},
        {{"Ctrl+Tab", GDK_KEY_Tab, GDK_KEY_Tab, GDK_KEY_ISO_Left_Tab, 23, kCtrl, 0},
         VK_TAB,
         0,
         false},
        {{"Ctrl+1", GDK_KEY_1, GDK_KEY_1, GDK_KEY_exclam, 10, kCtrl, 0}, '1', 0, false},
        {{"Ctrl+[", GDK_KEY_bracketleft, GDK_KEY_bracketleft, GDK_KEY_braceleft, 34, kCtrl, 0},
         0,
         27,
         false},
        {{"Ctrl+Return", GDK_KEY_Return, GDK_KEY_Return, GDK_KEY_Return, 36, kCtrl, 0},
         VK_RETURN,
         10,
         false},
        {{"Ctrl+Alt+c", GDK_KEY_c, GDK_KEY_c, GDK_KEY_C, 54, kCtrl | kAlt, 0}, 'C', 0, true},
        {{"Tab", GDK_KEY_Tab, GDK_KEY_Tab, GDK_KEY_ISO_Left_Tab, 23, 0, 0}, VK_TAB, 9, false},
        {{"Shift+Tab", GDK_KEY_ISO_Left_Tab, GDK_KEY_Tab, GDK_KEY_ISO_Left_Tab, 23, kShift, 1},
         VK_TAB,
         9,
         false},
        {{"Alt+q", GDK_KEY_q, GDK_KEY_q, GDK_KEY_Q, 24, kAlt, 0}, 'Q', 'q', true},
        {{"Alt+Shift+q", GDK_KEY_Q, GDK_KEY_q, GDK_KEY_Q, 24, kAlt | kShift, 1}, 'Q', 'Q', true},
        {{"Alt", GDK_KEY_Alt_L, GDK_KEY_Alt_L, GDK_KEY_Meta_L, 64, 0, 0}, VK_MENU, 0, true},
        {{"keypad 1", GDK_KEY_KP_1, GDK_KEY_KP_End, GDK_KEY_KP_1, 87, kNumLock, 1},
         0x61,
         '1',
         false},
        {{"keypad End", GDK_KEY_KP_End, GDK_KEY_KP_End, GDK_KEY_KP_1, 87, 0, 0}, 0x23, 0, false},
        {{"keypad *", GDK_KEY_KP_Multiply, GDK_KEY_KP_Multiply, GDK_KEY_KP_Multiply, 63, 0, 0},
         0x6A,
         '*',
         false},
        {{"keypad Enter", GDK_KEY_KP_Enter, GDK_KEY_KP_Enter, GDK_KEY_KP_Enter, 104, 0, 0},
         VK_RETURN,
         13,
         false},
        {{"Ctrl+keypad 3", GDK_KEY_KP_3, GDK_KEY_KP_Next, GDK_KEY_KP_3, 89, kCtrl | kNumLock, 1},
         0x63,
         0,
         false},
        {{"F1", GDK_KEY_F1, GDK_KEY_F1, GDK_KEY_F1, 67, 0, 0}, 0x70, 0, false},
        // German
        {{"de AltGr+q", GDK_KEY_at, GDK_KEY_q, GDK_KEY_Q, 24, kAltGr, 2}, 'Q', '@', false},
        {{"de AltGr+Ctrl+q", GDK_KEY_at, GDK_KEY_q, GDK_KEY_Q, 24, kAltGr | kCtrl, 2},
         'Q',
         '@',
         false},
        {{"de AltGr+q, with Alt's modifier too", GDK_KEY_at, GDK_KEY_q, GDK_KEY_Q, 24,
          kAltGr | kAlt, 2},
         'Q',
         '@',
         false},
        {{"de AltGr+e", GDK_KEY_EuroSign, GDK_KEY_e, GDK_KEY_E, 26, kAltGr, 2}, 'E', 0x80, false},
        {{"de AltGr+c, none on the key", GDK_KEY_c, GDK_KEY_c, GDK_KEY_C, 54, kAltGr, 0},
         'C',
         0,
         false},
        {{"de AltGr", GDK_KEY_ISO_Level3_Shift, GDK_KEY_ISO_Level3_Shift, GDK_KEY_ISO_Level3_Shift,
          108, 0, 0},
         VK_MENU,
         0,
         false},
        {{"de Ctrl+z", GDK_KEY_z, GDK_KEY_z, GDK_KEY_Z, 29, kCtrl, 0}, 'Z', 26, false},
        {{"de Caps Lock+ü", GDK_KEY_udiaeresis, GDK_KEY_udiaeresis, GDK_KEY_Udiaeresis, 34, kCaps,
          0},
         0,
         0xDC,
         false},
        {{"de Caps Lock+ß", GDK_KEY_ssharp, GDK_KEY_ssharp, GDK_KEY_question, 20, kCaps, 0},
         0,
         0xDF,
         false},
        {{"de keypad decimal", GDK_KEY_KP_Separator, GDK_KEY_KP_Delete, GDK_KEY_KP_Separator, 91,
          kNumLock, 1},
         0x6E,
         ',',
         false},
        // Russian: the key in the C position
        {{"ru es", GDK_KEY_Cyrillic_es, GDK_KEY_Cyrillic_es, GDK_KEY_Cyrillic_ES, 54, 0, 0},
         'C',
         0,
         false},
        {{"ru Caps Lock+es", GDK_KEY_Cyrillic_es, GDK_KEY_Cyrillic_es, GDK_KEY_Cyrillic_ES, 54,
          kCaps, 0},
         'C',
         0,
         false},
        {{"ru Ctrl+es", GDK_KEY_Cyrillic_es, GDK_KEY_Cyrillic_es, GDK_KEY_Cyrillic_ES, 54, kCtrl,
          0},
         'C',
         3,
         false},
        {{"ru Alt+shorti", GDK_KEY_Cyrillic_shorti, GDK_KEY_Cyrillic_shorti,
          GDK_KEY_Cyrillic_SHORTI, 24, kAlt, 0},
         'Q',
         0,
         true},
        {{"ru 1", GDK_KEY_1, GDK_KEY_1, GDK_KEY_exclam, 10, 0, 0}, '1', '1', false},
    };
    for (const Case& c : cases) {
        guint dead = 0;
        KeyTyped typed = Type(c.press, &dead);
        EXPECT_EQ(typed.vk, c.vk) << c.press.name;
        EXPECT_EQ(typed.ch, c.ch) << c.press.name;
        EXPECT_EQ(typed.accent, 0u) << c.press.name;
        EXPECT_EQ(typed.alt, c.alt) << c.press.name;
        EXPECT_EQ(dead, 0u) << c.press.name;
    }
}

// German dead keys: ^ waits for the next character, combines with a vowel,
// stands alone before a space and comes first before anything else; keys
// that type nothing (Shift) leave it waiting.
TEST(TranslateKey, DeadKeysCombineOrComeFirst) {
    const Press circumflex = {
        "^", GDK_KEY_dead_circumflex, GDK_KEY_dead_circumflex, GDK_KEY_degree, 49, 0, 0};
    const Press acute = {"´", GDK_KEY_dead_acute, GDK_KEY_dead_acute, GDK_KEY_dead_grave, 21, 0, 0};
    const Press shift = {"Shift", GDK_KEY_Shift_L, GDK_KEY_Shift_L, GDK_KEY_Shift_L, 50, 0, 0};
    const Press e = {"e", GDK_KEY_e, GDK_KEY_e, GDK_KEY_E, 26, 0, 0};
    const Press shiftE = {"E", GDK_KEY_E, GDK_KEY_e, GDK_KEY_E, 26, kShift, 1};
    const Press i = {"i", GDK_KEY_i, GDK_KEY_i, GDK_KEY_I, 31, 0, 0};
    const Press c = {"c", GDK_KEY_c, GDK_KEY_c, GDK_KEY_C, 54, 0, 0};
    const Press space = {"space", GDK_KEY_space, GDK_KEY_space, GDK_KEY_space, 65, 0, 0};
    struct Case {
        std::vector<Press> presses;
        unsigned ch, accent; // of the last press
    } cases[] = {
        {{circumflex, e}, 0xEA, 0},             // ê
        {{circumflex, shift, shiftE}, 0xCA, 0}, // Ê
        {{circumflex, i}, 0xEE, 0},             // î: not i, so not Info
        {{circumflex, c}, 'c', '^'},            // ^c: still Copy
        {{circumflex, space}, '^', 0},
        {{acute, e}, 0xE9, 0}, // é
        {{circumflex, circumflex}, '^', '^'},
        {{circumflex}, 0, 0}, // the dead key alone types nothing yet
    };
    for (const Case& k : cases) {
        guint dead = 0;
        KeyTyped typed;
        std::string name;
        for (const Press& p : k.presses) {
            typed = Type(p, &dead);
            name += std::string(p.name) + " ";
        }
        EXPECT_EQ(typed.ch, k.ch) << name;
        EXPECT_EQ(typed.accent, k.accent) << name;
    }
}

TEST(ToWindows1252, LatinOneAsItIsTheRestByTableOrNothing) {
    const std::pair<gunichar, unsigned> cases[] = {
        {'c', 'c'},     {9, 9},     {0xE9, 0xE9}, {0xFF, 0xFF}, {0x20AC, 0x80}, {0x178, 0x9F},
        {0x2122, 0x99}, {0x441, 0}, {0x85, 0},    {0x1E9E, 0},  {0x1F600, 0}};
    for (auto [unicode, expected] : cases) {
        EXPECT_EQ(ToWindows1252(unicode), expected) << std::hex << unicode;
    }
}

// GDK's state is from before the event: a press adds its button, a release
// takes it away; motions report the state as it is.
TEST(HeldAfter, TheEventsOwnStateWithItsButton) {
    EXPECT_EQ(HeldAfter(0, GDK_BUTTON_PRIMARY, true), unsigned(MK_LBUTTON));
    EXPECT_EQ(HeldAfter(GDK_BUTTON1_MASK, GDK_BUTTON_PRIMARY, false), 0u);
    EXPECT_EQ(HeldAfter(GDK_BUTTON1_MASK, GDK_BUTTON_SECONDARY, true),
              unsigned(MK_LBUTTON | MK_RBUTTON));
    EXPECT_EQ(HeldAfter(GDK_BUTTON1_MASK | GDK_BUTTON3_MASK, GDK_BUTTON_PRIMARY, false),
              unsigned(MK_RBUTTON));
    EXPECT_EQ(HeldAfter(GDK_BUTTON1_MASK | GDK_SHIFT_MASK | GDK_CONTROL_MASK, 0, false),
              unsigned(MK_LBUTTON | MK_SHIFT | MK_CONTROL));
    EXPECT_EQ(HeldAfter(GDK_BUTTON2_MASK | GDK_MOD1_MASK, 0, false), 0u);
}

} // namespace
} // namespace layer

// On a screen of scale S, GDK gives a pointer at device pixel d as d / S: the
// program's pixel is the one the device pixel lies in, floor(d / S), on
// either side of the origin.
TEST(PixelUnder, APointerIsInThePixelItsDevicePixelLiesIn) {
    for (int scale : {1, 2, 3}) {
        for (int device = -7; device <= 7; ++device) {
            int expected = device >= 0 ? device / scale : -((-device + scale - 1) / scale);
            EXPECT_EQ(expected, layer::PixelUnder(double(device) / scale))
                << "device " << device << " at scale " << scale;
        }
    }
    EXPECT_EQ(0, layer::PixelUnder(0.999));
    EXPECT_EQ(-1, layer::PixelUnder(-0.001));
}

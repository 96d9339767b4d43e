// What a key press types by Windows' rules, from the symbol XKB chose and the
// key's levels in its layout; gtk_input.cpp reads them off the event and the
// keymap. Nothing here needs a display.
#include "gtk_keys.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

namespace layer {

namespace {

// Virtual keys that <windows.h> has no name for, as Windows numbers them.
constexpr unsigned kVkClear = 0x0C, kVkPrior = 0x21, kVkNext = 0x22, kVkEnd = 0x23, kVkHome = 0x24,
                   kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28, kVkInsert = 0x2D,
                   kVkDelete = 0x2E, kVkNumpad0 = 0x60, kVkMultiply = 0x6A, kVkAdd = 0x6B,
                   kVkSubtract = 0x6D, kVkDecimal = 0x6E, kVkDivide = 0x6F, kVkF1 = 0x70;

// Keys known by their symbol: the virtual key, the character typed plainly
// (or with Shift or Alt) and the one typed with Ctrl, as Windows' US columns
// have them; 0 for none.
struct SymbolKey {
    guint keyval;
    unsigned vk, ch, ctrlCh;
};

constexpr SymbolKey kSymbolKeys[] = {
    {GDK_KEY_Tab, VK_TAB, 9, 0}, // Ctrl+Tab types nothing
    {GDK_KEY_ISO_Left_Tab, VK_TAB, 9, 0},
    {GDK_KEY_Return, VK_RETURN, 13, 10},
    {GDK_KEY_KP_Enter, VK_RETURN, 13, 10},
    {GDK_KEY_Escape, VK_ESCAPE, 27, 27},
    {GDK_KEY_BackSpace, VK_BACK, 8, 127},
    {GDK_KEY_space, VK_SPACE, ' ', ' '},
    {GDK_KEY_Shift_L, VK_SHIFT, 0, 0},
    {GDK_KEY_Shift_R, VK_SHIFT, 0, 0},
    {GDK_KEY_Control_L, VK_CONTROL, 0, 0},
    {GDK_KEY_Control_R, VK_CONTROL, 0, 0},
    {GDK_KEY_Alt_L, VK_MENU, 0, 0},
    {GDK_KEY_Alt_R, VK_MENU, 0, 0}, // the right Alt of a layout without AltGr
    {GDK_KEY_Meta_L, VK_MENU, 0, 0},
    {GDK_KEY_Meta_R, VK_MENU, 0, 0},
    {GDK_KEY_ISO_Level3_Shift, VK_MENU, 0, 0}, // AltGr, which Windows reports as right Alt
    // The keypad with Num Lock on: digits and operators type themselves
    // (the decimal key a comma where the layout says so); with Ctrl, nothing.
    {GDK_KEY_KP_0, kVkNumpad0 + 0, '0', 0},
    {GDK_KEY_KP_1, kVkNumpad0 + 1, '1', 0},
    {GDK_KEY_KP_2, kVkNumpad0 + 2, '2', 0},
    {GDK_KEY_KP_3, kVkNumpad0 + 3, '3', 0},
    {GDK_KEY_KP_4, kVkNumpad0 + 4, '4', 0},
    {GDK_KEY_KP_5, kVkNumpad0 + 5, '5', 0},
    {GDK_KEY_KP_6, kVkNumpad0 + 6, '6', 0},
    {GDK_KEY_KP_7, kVkNumpad0 + 7, '7', 0},
    {GDK_KEY_KP_8, kVkNumpad0 + 8, '8', 0},
    {GDK_KEY_KP_9, kVkNumpad0 + 9, '9', 0},
    {GDK_KEY_KP_Multiply, kVkMultiply, '*', 0},
    {GDK_KEY_KP_Add, kVkAdd, '+', 0},
    {GDK_KEY_KP_Subtract, kVkSubtract, '-', 0},
    {GDK_KEY_KP_Divide, kVkDivide, '/', 0},
    {GDK_KEY_KP_Decimal, kVkDecimal, '.', 0},
    {GDK_KEY_KP_Separator, kVkDecimal, ',', 0},
    // The keypad with Num Lock off, and the keys it stands for: no character.
    {GDK_KEY_KP_Insert, kVkInsert, 0, 0},
    {GDK_KEY_KP_Delete, kVkDelete, 0, 0},
    {GDK_KEY_KP_End, kVkEnd, 0, 0},
    {GDK_KEY_KP_Down, kVkDown, 0, 0},
    {GDK_KEY_KP_Next, kVkNext, 0, 0},
    {GDK_KEY_KP_Left, kVkLeft, 0, 0},
    {GDK_KEY_KP_Begin, kVkClear, 0, 0},
    {GDK_KEY_KP_Right, kVkRight, 0, 0},
    {GDK_KEY_KP_Home, kVkHome, 0, 0},
    {GDK_KEY_KP_Up, kVkUp, 0, 0},
    {GDK_KEY_KP_Prior, kVkPrior, 0, 0},
    {GDK_KEY_Insert, kVkInsert, 0, 0},
    {GDK_KEY_Delete, kVkDelete, 0, 0},
    {GDK_KEY_End, kVkEnd, 0, 0},
    {GDK_KEY_Down, kVkDown, 0, 0},
    {GDK_KEY_Page_Down, kVkNext, 0, 0},
    {GDK_KEY_Left, kVkLeft, 0, 0},
    {GDK_KEY_Right, kVkRight, 0, 0},
    {GDK_KEY_Home, kVkHome, 0, 0},
    {GDK_KEY_Up, kVkUp, 0, 0},
    {GDK_KEY_Page_Up, kVkPrior, 0, 0},
};

// Ctrl with the US layout's bracket and backslash keys (by the key's first
// level): the control characters Windows types for them.
constexpr std::pair<guint, unsigned> kControlPunctuation[] = {
    {GDK_KEY_bracketleft, 27}, {GDK_KEY_backslash, 28}, {GDK_KEY_bracketright, 29}};

// The keys of a US keyboard's digit and letter rows, by X key code (the
// same in XKB's evdev and xfree86 key codes). Windows numbers the digit row
// so on every layout, and the letter keys of a layout without Latin letters
// by the Latin letter in their place.
struct KeyRow {
    guint16 firstKeycode;
    const char* keys;
};
constexpr KeyRow kDigitRow = {10, "1234567890"};
constexpr KeyRow kLetterRows[] = {{24, "QWERTYUIOP"}, {38, "ASDFGHJKL"}, {52, "ZXCVBNM"}};

unsigned KeyInRow(const KeyRow& row, guint16 keycode) {
    size_t length = std::strlen(row.keys);
    if (keycode < row.firstKeycode || keycode >= row.firstKeycode + length) {
        return 0;
    }
    return static_cast<unsigned char>(row.keys[keycode - row.firstKeycode]);
}

// Dead keys: the accent each types alone (before a space, or before a
// character it does not combine with), and what it makes of the letters it
// combines with, in Unicode.
struct DeadKey {
    guint keyval;
    char16_t accent;
    const char16_t* bases;
    const char16_t* combined;
};

constexpr DeadKey kDeadKeys[] = {
    {GDK_KEY_dead_grave, u'`', u"AEIOUaeiou", u"ÀÈÌÒÙàèìòù"},
    {GDK_KEY_dead_acute, u'´', u"AEIOUYaeiouy", u"ÁÉÍÓÚÝáéíóúý"},
    {GDK_KEY_dead_circumflex, u'^', u"AEIOUaeiou", u"ÂÊÎÔÛâêîôû"},
    {GDK_KEY_dead_tilde, u'~', u"ANOano", u"ÃÑÕãñõ"},
    {GDK_KEY_dead_diaeresis, u'¨', u"AEIOUYaeiouy", u"ÄËÏÖÜŸäëïöüÿ"},
    {GDK_KEY_dead_cedilla, u'¸', u"Cc", u"Çç"},
};

// Windows-1252's characters 0x80 to 0x9F by their Unicode (0: unassigned).
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

template <typename Table> auto FindKey(const Table& table, guint keyval) -> decltype(&table[0]) {
    for (const auto& entry : table) {
        if (entry.keyval == keyval) {
            return &entry;
        }
    }
    return nullptr;
}

// The virtual key of a letter or digit key, or 0.
unsigned LetterOrDigitKey(const KeyInput& key) {
    guint upper = gdk_keyval_to_upper(key.unshifted);
    if (upper >= GDK_KEY_A && upper <= GDK_KEY_Z) {
        return 'A' + (upper - GDK_KEY_A);
    }
    if (key.unshifted >= GDK_KEY_0 && key.unshifted <= GDK_KEY_9) {
        return '0' + (key.unshifted - GDK_KEY_0);
    }
    if (unsigned digit = KeyInRow(kDigitRow, key.keycode)) {
        return digit;
    }
    if (g_unichar_isalpha(gdk_keyval_to_unicode(key.unshifted))) {
        for (const KeyRow& row : kLetterRows) {
            if (unsigned letter = KeyInRow(row, key.keycode)) {
                return letter;
            }
        }
    }
    if (key.keyval >= GDK_KEY_F1 && key.keyval <= GDK_KEY_F12) {
        return kVkF1 + (key.keyval - GDK_KEY_F1);
    }
    return 0;
}

// Caps Lock as Windows applies it: to keys whose two levels are one letter
// in its two cases, where it swaps them (so Shift undoes it), and to no
// other key.
guint WithCapsLock(const KeyInput& key) {
    bool letter = key.unshifted != key.shifted &&
                  gdk_keyval_to_upper(key.unshifted) == key.shifted &&
                  gdk_keyval_to_lower(key.shifted) == key.unshifted;
    if (!(key.state & GDK_LOCK_MASK) || !letter) {
        return key.keyval;
    }
    if (key.keyval == key.unshifted) {
        return key.shifted;
    }
    return key.keyval == key.shifted ? key.unshifted : key.keyval;
}

gunichar Combine(const DeadKey& dead, gunichar c) {
    for (size_t i = 0; dead.bases[i]; ++i) {
        if (dead.bases[i] == c) {
            return dead.combined[i];
        }
    }
    return 0;
}

} // namespace

unsigned ToWindows1252(gunichar c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return c;
    }
    for (unsigned i = 0; i < std::size(kWindows1252High); ++i) {
        if (kWindows1252High[i] && kWindows1252High[i] == c) {
            return 0x80 + i;
        }
    }
    return 0;
}

// What a key types, by Windows' rules, from the symbol XKB chose:
// - The virtual key of a letter or digit is the letter or digit on the key
//   in its layout, or for a layout without Latin letters the one in its
//   place on a US keyboard; other keys go by their symbol (kSymbolKeys).
// - AltGr (XKB's third-level shift, Mod5) is not Alt: it types its level's
//   character, or nothing on a key that has none, as a plain WM_CHAR.
// - Ctrl types a control character for letters by their virtual key (Ctrl+C
//   is 3 on every layout), for [ \ ] and for a few keys of kSymbolKeys, and
//   nothing for any other key (Ctrl+Tab, Ctrl+1); Ctrl with Alt, nothing.
// - Caps Lock as WithCapsLock; Shift as XKB has applied it.
// - A character outside Windows-1252 is no character at all.
// - A dead key types nothing and waits for the next character: a letter it
//   combines with becomes one character (^ then e is ê), a space gives the
//   accent alone, anything else comes after the accent (^ then c is ^c).
KeyTyped TranslateKey(const KeyInput& key, guint* deadKey) {
    KeyTyped typed;
    bool altGr = key.state & GDK_MOD5_MASK;
    bool ctrl = (key.state & GDK_CONTROL_MASK) && !altGr;
    bool alt = (key.state & GDK_MOD1_MASK) && !altGr;
    const SymbolKey* symbol = FindKey(kSymbolKeys, key.keyval);
    typed.vk = symbol ? symbol->vk : LetterOrDigitKey(key);
    typed.alt = alt || (symbol && symbol->vk == VK_MENU && key.keyval != GDK_KEY_ISO_Level3_Shift);
    if (!key.down) {
        return typed;
    }
    if (ctrl) {
        if (alt) {
            return typed;
        }
        if (symbol) {
            typed.ch = symbol->ctrlCh;
        } else if (typed.vk >= 'A' && typed.vk <= 'Z') {
            typed.ch = typed.vk - 'A' + 1;
        } else if (auto it =
                       std::find_if(std::begin(kControlPunctuation), std::end(kControlPunctuation),
                                    [&](const auto& e) { return e.first == key.unshifted; });
                   it != std::end(kControlPunctuation)) {
            typed.ch = it->second;
        }
        return typed;
    }
    const DeadKey* pending = *deadKey ? FindKey(kDeadKeys, *deadKey) : nullptr;
    if (const DeadKey* dead = FindKey(kDeadKeys, key.keyval)) {
        if (pending) { // two dead keys: both accents
            typed.accent = ToWindows1252(pending->accent);
            typed.ch = ToWindows1252(dead->accent);
            *deadKey = 0;
        } else {
            *deadKey = key.keyval;
        }
    } else {
        gunichar c = 0;
        if (symbol) {
            c = symbol->ch;
        } else if (!altGr || key.level >= 2) {
            c = gdk_keyval_to_unicode(altGr ? key.keyval : WithCapsLock(key));
        }
        if (c && pending) {
            *deadKey = 0;
            if (c == ' ') {
                c = pending->accent;
            } else if (gunichar combined = Combine(*pending, c)) {
                c = combined;
            } else {
                typed.accent = ToWindows1252(pending->accent);
            }
        }
        typed.ch = ToWindows1252(c);
    }
    if (!typed.ch) {
        std::swap(typed.ch, typed.accent);
    }
    return typed;
}

} // namespace layer

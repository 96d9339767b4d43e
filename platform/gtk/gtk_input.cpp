// GDK events of a native window, reported to the core through Notify*, and
// the translation of a key press into what Windows would report for it.
//
// Pointer positions are the root position minus where the core believes the
// window is: the window-relative position of an event would jump right after
// every move of a drag (the window moved under a still cursor), and the core
// would chase its own moves. The buttons held are the event's own state,
// never a count of presses and releases seen here.
//
// Keys: XKB has already chosen the key's symbol for the layout and its
// modifiers; TranslateKey applies Windows' rules on top (see its comment).
#include "gtk_backend.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace layer {

int PixelUnder(double position) {
    return static_cast<int>(std::floor(position));
}

namespace {

using Native = GtkBackend::Native;

void PointerOf(const Native* native, double rootX, double rootY, int* x, int* y) {
    *x = PixelUnder(rootX) - native->outer.x;
    *y = PixelUnder(rootY) - native->outer.y;
}

gboolean OnButton(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* native = static_cast<Native*>(data);
    // X11 sends an extra event for double and triple clicks; the class asks
    // for no double clicks, so only the plain presses count.
    if (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE) {
        return TRUE;
    }
    if (event->button != GDK_BUTTON_PRIMARY && event->button != GDK_BUTTON_SECONDARY) {
        return TRUE;
    }
    bool down = event->type == GDK_BUTTON_PRESS;
    if (down) {
        GtkBackend* backend = native->backend;
        if (backend->lastPress) {
            gdk_event_free(backend->lastPress);
        }
        backend->lastPress = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
    }
    int x, y;
    PointerOf(native, event->x_root, event->y_root, &x, &y);
    Button button = event->button == GDK_BUTTON_PRIMARY ? Button::Left : Button::Right;
    NotifyMouseButton(native->hwnd, button, down, x, y,
                      HeldAfter(event->state, event->button, down));
    return TRUE;
}

gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer data) {
    auto* native = static_cast<Native*>(data);
    int x, y;
    PointerOf(native, event->x_root, event->y_root, &x, &y);
    NotifyMouseMove(native->hwnd, x, y, HeldAfter(event->state, 0, false));
    return TRUE;
}

// Another grab took the pointer: a popup menu or dialog of ours, another
// program, or the window manager. Our capture is gone without an ungrab of
// ours (which would end the new grab), and the core hears of it. The grab
// we take ourselves over a press's implicit one is no loss.
gboolean OnGrabBroken(GtkWidget* widget, GdkEventGrabBroken* event, gpointer data) {
    auto* native = static_cast<Native*>(data);
    if (event->keyboard || event->grab_window == gtk_widget_get_window(widget)) {
        return FALSE;
    }
    native->captured = false;
    NotifyPointerLost(native->hwnd);
    return FALSE;
}

// The key's layout levels and its symbol without Caps Lock, from the keymap;
// what the event itself says where the keymap has no answer.
KeyInput KeyInputOf(const GdkEventKey* event) {
    KeyInput key;
    key.keyval = event->keyval;
    key.keycode = event->hardware_keycode;
    key.state = event->state;
    key.down = event->type == GDK_KEY_PRESS;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
    auto translate = [&](guint state, guint* keyval, int* level) {
        gint found = -1;
        bool ok = gdk_keymap_translate_keyboard_state(
            keymap, event->hardware_keycode, static_cast<GdkModifierType>(state), event->group,
            keyval, nullptr, &found, nullptr);
        if (ok && level) {
            *level = found;
        }
        return ok;
    };
    translate(event->state & ~GDK_LOCK_MASK, &key.keyval, &key.level);
    if (!translate(0, &key.unshifted, nullptr)) {
        key.unshifted = key.keyval;
    }
    if (!translate(GDK_SHIFT_MASK, &key.shifted, nullptr)) {
        key.shifted = key.keyval;
    }
    return key;
}

gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* native = static_cast<Native*>(data);
    KeyTyped typed = TranslateKey(KeyInputOf(event), &native->backend->deadKey);
    NotifyKey(native->hwnd, typed.vk, typed.ch, typed.alt, event->type == GDK_KEY_PRESS,
              typed.accent);
    return TRUE;
}

// A layer surface's size as the compositor made it (its place is its
// margins: gtk_wayland_place.cpp). An X11 window's configure events are read as the
// X server sent them (gtk_x11_window.cpp).
gboolean OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    auto* native = static_cast<Native*>(data);
    if (!native->wayland) {
        return FALSE;
    }
    NativeRect now{event->x, event->y, event->width, event->height};
    if (!native->mapped) {
        now.x = native->outer.x;
        now.y = native->outer.y;
    }
    if (now != native->outer) {
        native->outer = now;
        NotifyConfigured(native->hwnd, now);
    }
    return FALSE;
}

// The core paints only windows that can be seen; one that can again shows
// its image as it was last presented at once, and the core's fresh paint
// soon after.
void BecameVisible(Native* native, bool wasSeen) {
    bool seen = native->Seen();
    if (seen == wasSeen) {
        return;
    }
    NotifyVisible(native->hwnd, seen);
    if (seen) {
        NativeRect all = {0, 0, native->imageWidth, native->imageHeight};
        native->backend->PaintImage(native, {&all, 1});
    }
}

// Where the window manager put a window it has just mapped. A layer
// surface's place is its margins.
void ReadPlace(Native* native) {
    if (!native->wayland) {
        PlaceX11Mapped(native);
    }
}

// One of the states that say whether the window can be seen is now `value`.
void SetSeenState(gpointer data, bool Native::*state, bool value) {
    auto* native = static_cast<Native*>(data);
    bool wasSeen = native->Seen();
    native->*state = value;
    BecameVisible(native, wasSeen);
}

gboolean OnMap(GtkWidget*, GdkEvent* event, gpointer data) {
    bool mapped = event->type == GDK_MAP;
    SetSeenState(data, &Native::mapped, mapped);
    if (mapped) {
        ReadPlace(static_cast<Native*>(data));
    }
    return FALSE;
}

gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto gone = GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN;
    SetSeenState(data, &Native::iconified, (event->new_window_state & gone) != 0);
    return FALSE;
}

gboolean OnVisibility(GtkWidget*, GdkEventVisibility* event, gpointer data) {
    SetSeenState(data, &Native::obscured, event->state == GDK_VISIBILITY_FULLY_OBSCURED);
    return FALSE;
}

} // namespace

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

unsigned HeldAfter(guint state, guint button, bool press) {
    unsigned held = ((state & GDK_BUTTON1_MASK) ? MK_LBUTTON : 0) |
                    ((state & GDK_BUTTON3_MASK) ? MK_RBUTTON : 0) |
                    ((state & GDK_SHIFT_MASK) ? MK_SHIFT : 0) |
                    ((state & GDK_CONTROL_MASK) ? MK_CONTROL : 0);
    unsigned bit = button == GDK_BUTTON_PRIMARY     ? MK_LBUTTON
                   : button == GDK_BUTTON_SECONDARY ? MK_RBUTTON
                                                    : 0;
    return press ? (held | bit) : (held & ~bit);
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

void ConnectInput(Native* native) {
    GtkWidget* widget = native->widget;
    gtk_widget_add_events(widget, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                      GDK_POINTER_MOTION_MASK | GDK_KEY_PRESS_MASK |
                                      GDK_KEY_RELEASE_MASK | GDK_STRUCTURE_MASK |
                                      GDK_VISIBILITY_NOTIFY_MASK);
    g_signal_connect(widget, "button-press-event", G_CALLBACK(OnButton), native);
    g_signal_connect(widget, "button-release-event", G_CALLBACK(OnButton), native);
    g_signal_connect(widget, "motion-notify-event", G_CALLBACK(OnMotion), native);
    g_signal_connect(widget, "grab-broken-event", G_CALLBACK(OnGrabBroken), native);
    g_signal_connect(widget, "key-press-event", G_CALLBACK(OnKey), native);
    g_signal_connect(widget, "key-release-event", G_CALLBACK(OnKey), native);
    g_signal_connect(widget, "configure-event", G_CALLBACK(OnConfigure), native);
    g_signal_connect(widget, "map-event", G_CALLBACK(OnMap), native);
    g_signal_connect(widget, "unmap-event", G_CALLBACK(OnMap), native);
    g_signal_connect(widget, "window-state-event", G_CALLBACK(OnWindowState), native);
    g_signal_connect(widget, "visibility-notify-event", G_CALLBACK(OnVisibility), native);
}

void ReportSeenState(Native* native, bool Native::*state, bool value) {
    SetSeenState(native, state, value);
}

// By the names of the freedesktop cursor themes (what GTK's own windows use),
// then older names of the same shapes, then the X cursor font's nearest,
// which every X server has (it lacks the diagonal arrows: corners instead).
void GtkBackend::SetNativeCursor(HWND window, Cursor cursor) {
    Native* native = Find(window);
    if (!native || (native->cursorSet && native->cursor == cursor)) {
        return;
    }
    struct Shape {
        Cursor cursor;
        const char* names[3];
        GdkCursorType font;
    };
    static const Shape kShapes[] = {
        {Cursor::Arrow, {"default", "left_ptr", nullptr}, GDK_LEFT_PTR},
        {Cursor::SizeWE, {"ew-resize", "sb_h_double_arrow", nullptr}, GDK_SB_H_DOUBLE_ARROW},
        {Cursor::SizeNS, {"ns-resize", "sb_v_double_arrow", nullptr}, GDK_SB_V_DOUBLE_ARROW},
        {Cursor::SizeNWSE, {"nwse-resize", "bd_double_arrow", "size_fdiag"}, GDK_TOP_LEFT_CORNER},
        {Cursor::SizeNESW, {"nesw-resize", "fd_double_arrow", "size_bdiag"}, GDK_TOP_RIGHT_CORNER},
    };
    GdkCursor*& made = cursors_[cursor];
    GdkDisplay* display = gdk_display_get_default();
    for (const Shape& shape : kShapes) {
        if (made || shape.cursor != cursor) {
            continue;
        }
        for (const char* name : shape.names) {
            if (name && !made) {
                made = gdk_cursor_new_from_name(display, name);
            }
        }
        if (!made) {
            made = gdk_cursor_new_for_display(display, shape.font);
        }
    }
    gdk_window_set_cursor(gtk_widget_get_window(native->widget), made);
    native->cursorSet = true;
    native->cursor = cursor;
}

} // namespace layer

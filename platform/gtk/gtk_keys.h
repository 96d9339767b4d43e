// What a key press types by Windows' rules (gtk_keys.cpp): the GTK backend's
// key translation, which needs no display.
#pragma once

#include <windows.h> // before GLib, which defines TRUE and FALSE only where not yet defined

#include <glib.h>

namespace layer {

// A key event as the translation below needs it; the glue in gtk_input.cpp
// fills it from the event and the keymap.
struct KeyInput {
    guint keyval = 0;    // with the event's modifiers as XKB applies them, but not Caps Lock
    guint unshifted = 0; // the key's first two levels in the event's layout
    guint shifted = 0;
    guint16 keycode = 0; // the hardware (X) key code
    guint state = 0;     // GdkModifierType of the event (Caps Lock included)
    int level = -1;      // the level XKB chose for `keyval` (0: the first), -1: unknown
    bool down = true;
};

// What Windows would report for the key: its virtual key, the character it
// types (Windows-1252; 0: none), a dead key's accent typed before it, and
// whether Alt is held (WM_SYSKEYDOWN, WM_SYSCHAR).
struct KeyTyped {
    unsigned vk = 0;
    unsigned ch = 0;
    unsigned accent = 0;
    bool alt = false;
};

// `deadKey` carries a dead key from one press to the next (0: none).
KeyTyped TranslateKey(const KeyInput& key, guint* deadKey);
// Unicode to Windows-1252 (ASCII and Latin-1 as they are); 0 for a
// character that has no place in it.
unsigned ToWindows1252(gunichar c);

} // namespace layer

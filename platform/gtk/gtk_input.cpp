// The pointer and key events of a native window, reported to the core
// through Notify*.
//
// Pointer positions are the root position minus where the core believes the
// window is: the window-relative position of an event would jump right after
// every move of a drag (the window moved under a still cursor), and the core
// would chase its own moves. The buttons held are the event's own state,
// never a count of presses and releases seen here.
//
// Keys: XKB has already chosen the key's symbol for the layout and its
// modifiers; TranslateKey applies Windows' rules on top (gtk_keys.cpp).
#include "gtk_backend.h"
#include "gtk_keys.h"

#include <cmath>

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

} // namespace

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

void ConnectInput(Native* native) {
    GtkWidget* widget = native->widget;
    gtk_widget_add_events(widget, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                      GDK_POINTER_MOTION_MASK | GDK_KEY_PRESS_MASK |
                                      GDK_KEY_RELEASE_MASK);
    g_signal_connect(widget, "button-press-event", G_CALLBACK(OnButton), native);
    g_signal_connect(widget, "button-release-event", G_CALLBACK(OnButton), native);
    g_signal_connect(widget, "motion-notify-event", G_CALLBACK(OnMotion), native);
    g_signal_connect(widget, "grab-broken-event", G_CALLBACK(OnGrabBroken), native);
    g_signal_connect(widget, "key-press-event", G_CALLBACK(OnKey), native);
    g_signal_connect(widget, "key-release-event", G_CALLBACK(OnKey), native);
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

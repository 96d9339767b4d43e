// GDK events of a native window, reported to the core through Notify*.
//
// Pointer positions are the root position minus where the core believes the
// window is: the window-relative position of an event would jump right after
// every move of a drag (the window moved under a still cursor), and the core
// would chase its own moves.
#include "gtk_backend.h"

#include <cmath>

namespace layer {
namespace {

using Native = GtkBackend::Native;

bool SameRect(const NativeRect& a, const NativeRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

void PointerOf(const Native* native, double rootX, double rootY, int* x, int* y) {
    *x = static_cast<int>(std::floor(rootX)) - native->outer.x;
    *y = static_cast<int>(std::floor(rootY)) - native->outer.y;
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
    NotifyMouseButton(native->hwnd, button, down, x, y);
    return TRUE;
}

gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer data) {
    auto* native = static_cast<Native*>(data);
    int x, y;
    PointerOf(native, event->x_root, event->y_root, &x, &y);
    NotifyMouseMove(native->hwnd, x, y);
    return TRUE;
}

gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* native = static_cast<Native*>(data);
    unsigned vk, ch;
    TranslateKey(event, &vk, &ch);
    bool down = event->type == GDK_KEY_PRESS;
    bool alt = (event->state & GDK_MOD1_MASK) != 0 || vk == VK_MENU;
    NotifyKey(native->hwnd, vk, down ? ch : 0, alt, down);
    return TRUE;
}

// The answers to our own moves come back here too: those the core already
// knows are dropped, anything else (the window manager placed or resized the
// window) is news to the core.
gboolean OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    auto* native = static_cast<Native*>(data);
    NativeRect now{event->x, event->y, event->width, event->height};
    auto& pending = native->pendingMoves;
    for (size_t i = 0; i < pending.size(); ++i) {
        if (SameRect(pending[i], now)) {
            pending.erase(pending.begin(), pending.begin() + static_cast<long>(i) + 1);
            return FALSE;
        }
    }
    pending.clear();
    if (!SameRect(now, native->outer)) {
        native->outer = now;
        NotifyConfigured(native->hwnd, now);
    }
    return FALSE;
}

bool DrawableNow(const Native* native) {
    return native->mapped && !native->iconified && !native->obscured;
}

// The core paints only windows that can be seen; one that can again gets
// its last image at once and a fresh paint soon after.
void BecameVisible(Native* native, bool wasDrawable) {
    bool drawable = DrawableNow(native);
    if (drawable != wasDrawable) {
        NotifyVisible(native->hwnd, drawable);
    }
    if (wasDrawable || !drawable) {
        return;
    }
    if (native->stale || !native->image) {
        native->stale = false;
        NotifyExposed(native->hwnd); // presents the whole window again
    } else {
        native->backend->PaintImage(native, {0, 0, native->imageWidth, native->imageHeight});
    }
}

gboolean OnMap(GtkWidget*, GdkEvent* event, gpointer data) {
    auto* native = static_cast<Native*>(data);
    bool was = DrawableNow(native);
    native->mapped = event->type == GDK_MAP;
    native->stale = native->stale || native->mapped;
    BecameVisible(native, was);
    return FALSE;
}

gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* native = static_cast<Native*>(data);
    bool was = DrawableNow(native);
    native->iconified =
        (event->new_window_state & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN)) != 0;
    BecameVisible(native, was);
    return FALSE;
}

gboolean OnVisibility(GtkWidget*, GdkEventVisibility* event, gpointer data) {
    auto* native = static_cast<Native*>(data);
    bool was = DrawableNow(native);
    native->obscured = event->state == GDK_VISIBILITY_FULLY_OBSCURED;
    BecameVisible(native, was);
    return FALSE;
}

} // namespace

void TranslateKey(const GdkEventKey* event, unsigned* vk, unsigned* ch) {
    guint keyval = event->keyval;
    *vk = 0;
    *ch = 0;
    switch (keyval) {
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
        *vk = VK_TAB;
        *ch = 9;
        return;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
        *vk = VK_RETURN;
        *ch = 13;
        return;
    case GDK_KEY_Escape:
        *vk = VK_ESCAPE;
        *ch = 27;
        return;
    case GDK_KEY_BackSpace:
        *vk = VK_BACK;
        *ch = 8;
        return;
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R:
        *vk = VK_SHIFT;
        return;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
        *vk = VK_CONTROL;
        return;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
    case GDK_KEY_Meta_L:
    case GDK_KEY_Meta_R:
        *vk = VK_MENU;
        return;
    default:
        break;
    }
    guint upper = gdk_keyval_to_upper(keyval);
    if (upper >= GDK_KEY_A && upper <= GDK_KEY_Z) {
        *vk = 'A' + (upper - GDK_KEY_A); // virtual keys of letters are their capitals
    } else if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) {
        *vk = '0' + (keyval - GDK_KEY_0);
    } else if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12) {
        *vk = 0x70 + (keyval - GDK_KEY_F1); // VK_F1 onwards
    } else if (keyval == GDK_KEY_space) {
        *vk = VK_SPACE;
    }
    // With Ctrl a letter types its control character, as on Windows.
    if ((event->state & GDK_CONTROL_MASK) && *vk >= 'A' && *vk <= 'Z') {
        *ch = *vk - 'A' + 1;
        return;
    }
    *ch = gdk_keyval_to_unicode(keyval);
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
    g_signal_connect(widget, "key-press-event", G_CALLBACK(OnKey), native);
    g_signal_connect(widget, "key-release-event", G_CALLBACK(OnKey), native);
    g_signal_connect(widget, "configure-event", G_CALLBACK(OnConfigure), native);
    g_signal_connect(widget, "map-event", G_CALLBACK(OnMap), native);
    g_signal_connect(widget, "unmap-event", G_CALLBACK(OnMap), native);
    g_signal_connect(widget, "window-state-event", G_CALLBACK(OnWindowState), native);
    g_signal_connect(widget, "visibility-notify-event", G_CALLBACK(OnVisibility), native);
}

} // namespace layer

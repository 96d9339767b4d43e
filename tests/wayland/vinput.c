/* A virtual pointer and keyboard for tests on a Wayland compositor that has
 * no input device (headless sway): one client of the wlr virtual-pointer and
 * the virtual-keyboard protocols, driven by lines on standard input, so that
 * the seat keeps one pointer and one keyboard for the whole test, as a
 * user's seat does. (A keyboard that comes and goes with each key typed, as
 * wtype's does, leaves GDK's keymap without the keys its own bindings look
 * up: menus and dialogs then ignore Return, Escape and the arrows.)
 *
 * The keyboard has the US layout, compiled by xkbcommon, and types real
 * evdev key codes with the modifier state a physical keyboard would send.
 *
 * Usage: vinput WIDTH HEIGHT
 *   WIDTH x HEIGHT is the output layout's extent: positions are layout
 *   pixels. Commands, one a line:
 *     move X Y        absolute motion to X, Y
 *     press B         button B down (1 left, 2 middle, 3 right)
 *     release B       button B up
 *     click X Y B     a click of B at X, Y, coming from one pixel to the
 *                     left: two motions, the press and the release sent
 *                     together, so that the compositor handles all four at
 *                     once. (sway hides an idle cursor, which takes the
 *                     pointer from the surface under it; a press after that
 *                     comes with an enter and no motion, and GTK's menus
 *                     select an item only on motion.)
 *     keydown SYM     the key of keysym SYM (an xkb name: q, Return,
 *     keyup SYM       Alt_L, Down) down or up
 *   Each command is answered with "ok" once the compositor has taken it (a
 *   round trip), "error ..." otherwise. End of input ends the program.
 *
 * KWin offers neither protocol; it has one of its own for pointer and keys,
 * org_kde_kwin_fake_input (version 4: absolute motion and keys), whose
 * events go through its own input devices, keymap and modifiers included.
 * Built with it where its XML is found (ORVELLE_FAKE_INPUT); whichever the
 * compositor offers is used, the wlr pair first. */
#define _GNU_SOURCE
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#if ORVELLE_FAKE_INPUT
#include "fake-input-client-protocol.h"
#endif

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

/* Linux input event codes of the buttons (linux/input-event-codes.h). */
enum { BTN_LEFT_CODE = 0x110, BTN_RIGHT_CODE = 0x111, BTN_MIDDLE_CODE = 0x112 };

/* The virtual-keyboard protocol (zwp_virtual_keyboard_v1), whose XML Debian
 * ships in no package: its two interfaces written out as wayland-scanner
 * would. Requests only; the compositor sends no events. */
extern const struct wl_interface zwp_virtual_keyboard_v1_interface;
static const struct wl_interface* createTypes[] = {&wl_seat_interface,
                                                   &zwp_virtual_keyboard_v1_interface};
static const struct wl_interface* noTypes[] = {NULL, NULL, NULL, NULL};
static const struct wl_message managerRequests[] = {{"create_virtual_keyboard", "on", createTypes}};
const struct wl_interface zwp_virtual_keyboard_manager_v1_interface = {
    "zwp_virtual_keyboard_manager_v1", 1, 1, managerRequests, 0, NULL};
static const struct wl_message keyboardRequests[] = {{"keymap", "uhu", noTypes},
                                                     {"key", "uuu", noTypes},
                                                     {"modifiers", "uuuu", noTypes},
                                                     {"destroy", "", noTypes}};
const struct wl_interface zwp_virtual_keyboard_v1_interface = {"zwp_virtual_keyboard_v1", 1, 4,
                                                               keyboardRequests,          0, NULL};
enum { KEYBOARD_KEYMAP, KEYBOARD_KEY, KEYBOARD_MODIFIERS, KEYBOARD_DESTROY };

static struct wl_seat* seat;
static struct zwlr_virtual_pointer_manager_v1* pointerManager;
static struct wl_proxy* keyboardManager;
#if ORVELLE_FAKE_INPUT
static struct org_kde_kwin_fake_input* fakeInput;
#else
static void* fakeInput;
#endif

static void OnGlobal(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                     uint32_t version) {
    (void)data, (void)version;
    if (strcmp(interface, wl_seat_interface.name) == 0 && !seat) {
        seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
    } else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
        pointerManager =
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
    } else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
        keyboardManager =
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
    }
#if ORVELLE_FAKE_INPUT
    else if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4) {
        fakeInput = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
    }
#endif
}

static void OnGlobalRemove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data, (void)registry, (void)name;
}

static const struct wl_registry_listener registryListener = {OnGlobal, OnGlobalRemove};

static uint32_t NowMs(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint32_t)(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

static int ButtonCode(int button) {
    switch (button) {
    case 1:
        return BTN_LEFT_CODE;
    case 2:
        return BTN_MIDDLE_CODE;
    case 3:
        return BTN_RIGHT_CODE;
    default:
        return -1;
    }
}

static struct xkb_keymap* keymap;
static struct xkb_state* keyState;

/* The US keymap; for the wlr keyboard, handed to the compositor in a sealed
 * memory file. */
static int MakeKeymap(void) {
    struct xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    struct xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
    keymap =
        context ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : NULL;
    if (!keymap) {
        return 0;
    }
    keyState = xkb_state_new(keymap);
    return 1;
}

static struct wl_proxy* MakeKeyboard(void) {
    if (!MakeKeymap()) {
        return NULL;
    }
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    size_t size = strlen(text) + 1;
    int fd = memfd_create("vinput-keymap", MFD_CLOEXEC);
    if (fd < 0 || write(fd, text, size) != (ssize_t)size) {
        return NULL;
    }
    free(text);
    struct wl_proxy* keyboard = wl_proxy_marshal_constructor(
        keyboardManager, 0, &zwp_virtual_keyboard_v1_interface, seat, NULL);
    wl_proxy_marshal(keyboard, KEYBOARD_KEYMAP, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                     (uint32_t)size);
    close(fd);
    return keyboard;
}

/* The key that types `name` at its first level, or 0. */
static xkb_keycode_t KeyOf(const char* name) {
    xkb_keysym_t sym = xkb_keysym_from_name(name, XKB_KEYSYM_NO_FLAGS);
    if (sym == XKB_KEY_NoSymbol) {
        return 0;
    }
    for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap); key <= xkb_keymap_max_keycode(keymap);
         ++key) {
        const xkb_keysym_t* syms;
        if (xkb_keymap_key_get_syms_by_level(keymap, key, 0, 0, &syms) >= 1 && syms[0] == sym) {
            return key;
        }
    }
    return 0;
}

/* A key down or up, then the modifiers it leaves, as a keyboard sends them. */
static void Key(struct wl_proxy* keyboard, xkb_keycode_t key, int down) {
    wl_proxy_marshal(keyboard, KEYBOARD_KEY, NowMs(), key - 8,
                     down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    xkb_state_update_key(keyState, key, down ? XKB_KEY_DOWN : XKB_KEY_UP);
    wl_proxy_marshal(keyboard, KEYBOARD_MODIFIERS,
                     xkb_state_serialize_mods(keyState, XKB_STATE_MODS_DEPRESSED),
                     xkb_state_serialize_mods(keyState, XKB_STATE_MODS_LATCHED),
                     xkb_state_serialize_mods(keyState, XKB_STATE_MODS_LOCKED),
                     xkb_state_serialize_layout(keyState, XKB_STATE_LAYOUT_EFFECTIVE));
}

/* The devices in use: the wlr pair, or KWin's fake input. */
static struct zwlr_virtual_pointer_v1* pointer;
static struct wl_proxy* keyboard;

static void Motion(unsigned x, unsigned y, unsigned width, unsigned height) {
    if (pointer) {
        zwlr_virtual_pointer_v1_motion_absolute(pointer, NowMs(), x, y, width, height);
        zwlr_virtual_pointer_v1_frame(pointer);
    }
#if ORVELLE_FAKE_INPUT
    else {
        org_kde_kwin_fake_input_pointer_motion_absolute(fakeInput, wl_fixed_from_int((int)x),
                                                        wl_fixed_from_int((int)y));
    }
#endif
}

static void Button(int code, uint32_t state) {
    if (pointer) {
        zwlr_virtual_pointer_v1_button(pointer, NowMs(), (uint32_t)code, state);
        zwlr_virtual_pointer_v1_frame(pointer);
    }
#if ORVELLE_FAKE_INPUT
    else {
        org_kde_kwin_fake_input_button(fakeInput, (uint32_t)code, state);
    }
#endif
}

static void KeyEvent(xkb_keycode_t key, int down) {
    if (keyboard) {
        Key(keyboard, key, down);
    }
#if ORVELLE_FAKE_INPUT
    else {
        /* KWin keeps the modifiers itself, from the keys it is sent. */
        org_kde_kwin_fake_input_keyboard_key(fakeInput, key - 8,
                                             down ? WL_KEYBOARD_KEY_STATE_PRESSED
                                                  : WL_KEYBOARD_KEY_STATE_RELEASED);
    }
#endif
}

int main(int argc, char** argv) {
    if (argc != 3 || atoi(argv[1]) <= 0 || atoi(argv[2]) <= 0) {
        fprintf(stderr, "usage: vinput WIDTH HEIGHT\n");
        return 2;
    }
    unsigned width = (unsigned)atoi(argv[1]), height = (unsigned)atoi(argv[2]);
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "vinput: no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, NULL);
    wl_display_roundtrip(display);
    int wlr = seat && pointerManager && keyboardManager;
    if (!wlr && !fakeInput) {
        fprintf(stderr, "vinput: the compositor offers no virtual pointer or keyboard\n");
        return 1;
    }
    if (wlr) {
        pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointerManager, seat);
        keyboard = MakeKeyboard();
        if (!keyboard) {
            fprintf(stderr, "vinput: no US keymap\n");
            return 1;
        }
    } else {
#if ORVELLE_FAKE_INPUT
        org_kde_kwin_fake_input_authenticate(fakeInput, "vinput", "tests drive the pointer");
#endif
        /* Only the keymap, to find keys by name: KWin types with its own. */
        if (!MakeKeymap()) {
            fprintf(stderr, "vinput: no US keymap\n");
            return 1;
        }
    }
    wl_display_roundtrip(display);
    setvbuf(stdout, NULL, _IOLBF, 0);
    printf("ready\n");

    char line[256];
    while (fgets(line, sizeof line, stdin)) {
        int x, y, button;
        int code;
        char name[64];
        xkb_keycode_t key;
        if (sscanf(line, "move %d %d", &x, &y) == 2 && x >= 0 && y >= 0) {
            Motion((unsigned)x, (unsigned)y, width, height);
        } else if (sscanf(line, "click %d %d %d", &x, &y, &button) == 3 && x >= 1 && y >= 0 &&
                   (code = ButtonCode(button)) > 0) {
            Motion((unsigned)x - 1, (unsigned)y, width, height);
            Motion((unsigned)x, (unsigned)y, width, height);
            Button(code, WL_POINTER_BUTTON_STATE_PRESSED);
            Button(code, WL_POINTER_BUTTON_STATE_RELEASED);
        } else if (sscanf(line, "press %d", &button) == 1 && ButtonCode(button) > 0) {
            Button(ButtonCode(button), WL_POINTER_BUTTON_STATE_PRESSED);
        } else if (sscanf(line, "release %d", &button) == 1 && ButtonCode(button) > 0) {
            Button(ButtonCode(button), WL_POINTER_BUTTON_STATE_RELEASED);
        } else if (sscanf(line, "keydown %63s", name) == 1 && (key = KeyOf(name))) {
            KeyEvent(key, 1);
        } else if (sscanf(line, "keyup %63s", name) == 1 && (key = KeyOf(name))) {
            KeyEvent(key, 0);
        } else {
            printf("error: unknown command: %s", line);
            continue;
        }
        if (wl_display_roundtrip(display) < 0) {
            printf("error: the compositor went away\n");
            return 1;
        }
        printf("ok\n");
    }
    if (keyboard) {
        wl_proxy_marshal(keyboard, KEYBOARD_DESTROY);
        wl_proxy_destroy(keyboard);
    }
    if (pointer) {
        zwlr_virtual_pointer_v1_destroy(pointer);
    }
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}

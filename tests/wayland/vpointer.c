/* A virtual pointer for tests on a Wayland compositor that has no input
 * device (headless sway): one client of the wlr virtual-pointer protocol,
 * driven by lines on standard input, so that the seat keeps one pointer for
 * the whole test.
 *
 * Usage: vpointer WIDTH HEIGHT
 *   WIDTH x HEIGHT is the output layout's extent: positions are layout
 *   pixels. Commands, one a line:
 *     move X Y        absolute motion to X, Y
 *     press B         button B down (1 left, 2 middle, 3 right)
 *     release B       button B up
 *   Each command is answered with "ok" once the compositor has taken it (a
 *   round trip), "error ..." otherwise. End of input ends the program. */
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

/* Linux input event codes of the buttons (linux/input-event-codes.h). */
enum { BTN_LEFT_CODE = 0x110, BTN_RIGHT_CODE = 0x111, BTN_MIDDLE_CODE = 0x112 };

static struct wl_seat* seat;
static struct zwlr_virtual_pointer_manager_v1* manager;

static void OnGlobal(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                     uint32_t version) {
    (void)data, (void)version;
    if (strcmp(interface, wl_seat_interface.name) == 0 && !seat) {
        seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
    } else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
        manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
    }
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

int main(int argc, char** argv) {
    if (argc != 3 || atoi(argv[1]) <= 0 || atoi(argv[2]) <= 0) {
        fprintf(stderr, "usage: vpointer WIDTH HEIGHT\n");
        return 2;
    }
    unsigned width = (unsigned)atoi(argv[1]), height = (unsigned)atoi(argv[2]);
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "vpointer: no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, NULL);
    wl_display_roundtrip(display);
    if (!manager) {
        fprintf(stderr, "vpointer: the compositor offers no virtual pointer\n");
        return 1;
    }
    struct zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, seat);
    wl_display_roundtrip(display);
    setvbuf(stdout, NULL, _IOLBF, 0);
    printf("ready\n");

    char line[256];
    while (fgets(line, sizeof line, stdin)) {
        int x, y, button;
        if (sscanf(line, "move %d %d", &x, &y) == 2 && x >= 0 && y >= 0) {
            zwlr_virtual_pointer_v1_motion_absolute(pointer, NowMs(), (uint32_t)x, (uint32_t)y,
                                                    width, height);
        } else if (sscanf(line, "press %d", &button) == 1 && ButtonCode(button) > 0) {
            zwlr_virtual_pointer_v1_button(pointer, NowMs(), (uint32_t)ButtonCode(button),
                                           WL_POINTER_BUTTON_STATE_PRESSED);
        } else if (sscanf(line, "release %d", &button) == 1 && ButtonCode(button) > 0) {
            zwlr_virtual_pointer_v1_button(pointer, NowMs(), (uint32_t)ButtonCode(button),
                                           WL_POINTER_BUTTON_STATE_RELEASED);
        } else {
            printf("error: unknown command: %s", line);
            continue;
        }
        zwlr_virtual_pointer_v1_frame(pointer);
        if (wl_display_roundtrip(display) < 0) {
            printf("error: the compositor went away\n");
            return 1;
        }
        printf("ok\n");
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}

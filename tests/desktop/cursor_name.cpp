// Prints the name of the pointer's current shape as the X server has it
// (XFixes), for the desktop tests: the names of the cursor theme, which the
// X cursor library registers with the server ("default", "ew-resize" ...).
// A cursor without a name prints its size and hot spot instead. Exit code
// 2 when there is no display or no XFixes.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>

int main() {
    Display* display = XOpenDisplay(nullptr);
    int eventBase, errorBase;
    if (!display || !XFixesQueryExtension(display, &eventBase, &errorBase)) {
        std::fputs("cursor_name: no display with XFixes\n", stderr);
        return 2;
    }
    XFixesCursorImage* cursor = XFixesGetCursorImage(display);
    if (!cursor) {
        std::fputs("cursor_name: no cursor image\n", stderr);
        return 2;
    }
    if (cursor->name && *cursor->name) {
        std::printf("%s\n", cursor->name);
    } else {
        std::printf("unnamed %dx%d+%d+%d\n", cursor->width, cursor->height, cursor->xhot,
                    cursor->yhot);
    }
    XFree(cursor);
    XCloseDisplay(display);
    return 0;
}

// ORVELLE on the Linux desktop: the program's WinMain over our layer, with
// the GTK backend on X11, or on Wayland as a layer surface.
#include "command_line.h"
#include "gtk_backend.h"
#include "gtk_wayland.h"
#include "layer.h"
#include "resource_table.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// The resource script's tables, compiled at build time from app/orvelle.rc.
extern const layer::ResourceTable orvelleResources;

// The layer's coordinates and the star's pixels are device pixels: GTK's
// window scaling on HiDPI screens would halve every coordinate the program
// keeps and blur the star. Menus and the box keep their text size through
// the font scale instead.
void KeepDevicePixels() {
    const char* scale = std::getenv("GDK_SCALE");
    int factor = scale ? std::atoi(scale) : 1;
    if (factor > 1 && !std::getenv("GDK_DPI_SCALE")) {
        setenv("GDK_DPI_SCALE", std::to_string(factor).c_str(), 1);
    }
    setenv("GDK_SCALE", "1", 1);
}

int main(int argc, char** argv) {
    // --help and --version answer without a display.
    if (std::optional<int> status = AnswerCommandLine(argc, argv))
        return *status;
    KeepDevicePixels();
    // GDK would load OpenGL (tens of megabytes of driver) only to choose
    // visuals; nothing here draws with it.
    setenv("GDK_GL", "disable", 0);
    g_set_prgname("orvelle");
    g_set_application_name("ORVELLE");
    // Plain Wayland lets no client place its own window, and the window's
    // place is part of its settings: a layer surface where the compositor
    // offers them, else X11 (XWayland on Wayland), unless told otherwise.
    layer::ChooseDisplayPath();

    static layer::GtkBackend gtkBackend;
    if (!gtkBackend.Open()) {
        std::fputs("orvelle: no display found (DISPLAY is unset or cannot be opened)\n", stderr);
        return 1;
    }
    int result = layer::RunProgram(&gtkBackend, &orvelleResources, SW_SHOWNORMAL);
    gtkBackend.StoreClipboard();
    return result;
}

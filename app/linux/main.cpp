// ORVELLE on the Linux desktop: the program's WinMain over our layer, with
// the GTK backend (on X11, or on Wayland as a layer surface). What is the
// program's own is here: its command line, its name and its resources; the
// backend knows none of them.
#include "command_line.h"
#include "gtk_backend.h"
#include "layer.h"
#include "resource_table.h"

#include <cstdio>

// The resource script's tables, compiled at build time from app/orvelle.rc.
extern const layer::ResourceTable orvelleResources;

int main(int argc, char** argv) {
    // --help and --version answer without a display.
    if (std::optional<int> status = AnswerCommandLine(argc, argv)) {
        return *status;
    }
    static layer::GtkBackend desktop;
    if (!desktop.Open("orvelle", "ORVELLE")) {
        std::fputs("orvelle: no display found (DISPLAY is unset or cannot be opened)\n", stderr);
        return 1;
    }
    int result = layer::RunProgram(&desktop, &orvelleResources, SW_SHOWNORMAL);
    desktop.StoreClipboard();
    return result;
}

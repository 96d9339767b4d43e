// ORVELLE in a web page: the program's WinMain over our layer, with the
// browser backend. What is the program's own is here: its name, its
// settings file and its resources; the backend knows none of them. The page
// (platform/web/shell.html) starts this once the WebAssembly module is
// loaded; WinMain's loop then runs until Quit, waiting through Asyncify
// between events.
#include "layer.h"
#include "resource_table.h"
#include "web_backend.h"

// The resource script's tables, compiled at build time from app/orvelle.rc.
extern const layer::ResourceTable orvelleResources;

int main() {
    static layer::WebBackend page;
    // settings.cpp keeps the settings in orvelle.ini, in the Windows folder.
    page.Open("orvelle", "ORVELLE", "orvelle.ini");
    int result = layer::RunProgram(&page, &orvelleResources, SW_SHOWNORMAL);
    page.Close(result);
    return result;
}

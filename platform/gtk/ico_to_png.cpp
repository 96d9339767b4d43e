// Build-time tool: the window icon (.ico) as the 32 x 32 PNG a desktop entry
// names. Usage: orvelle_icon_png <in.ico> <out.png>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <in.ico> <out.png>\n", argv[0]);
        return 2;
    }
    GError* error = nullptr;
    GdkPixbuf* icon = gdk_pixbuf_new_from_file_at_size(argv[1], 32, 32, &error);
    if (!icon || !gdk_pixbuf_save(icon, argv[2], "png", &error, nullptr)) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error ? error->message : "cannot convert");
        return 1;
    }
    g_object_unref(icon);
    return 0;
}

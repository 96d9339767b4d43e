// web_reference: the first frame ORVELLE shows, as the headless backend gets
// it, for the browser tests to compare the page's canvas with.
//   web_reference OUT.ppm [SETTINGS.ini]
// Runs the program with SETTINGS.ini (or none) as its orvelle.ini, takes the
// window's outer image (frame included) as first presented, before the first
// timer tick, writes it to OUT.ppm (binary PPM) and prints the window's
// rectangle: "x y width height".
#include <windows.h>

#include <layer.h>
#include <resource_table.h>

#include "headless.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern const layer::ResourceTable orvelleResources;

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: web_reference OUT.ppm [SETTINGS.ini]\n");
        return 2;
    }
    char folderTemplate[] = "/tmp/orvelle-web-reference-XXXXXX";
    if (!mkdtemp(folderTemplate)) {
        std::perror("web_reference: mkdtemp");
        return 1;
    }
    std::filesystem::path folder = folderTemplate;
    if (argc == 3)
        std::filesystem::copy_file(argv[2], folder / "orvelle.ini");
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);

    headless::Headless h;
    headless::NativeWindow shown;
    h.At(headless::kTickMs / 2, [&] {
        HWND window = h.TopWindow();
        if (const headless::NativeWindow* native = h.Find(window))
            shown = *native;
        PostMessage(window, WM_CLOSE, 0, 0);
    });
    int exitCode = layer::RunProgram(&h, &orvelleResources, SW_SHOWNORMAL);
    std::filesystem::remove_all(folder);
    if (exitCode != 0 || shown.image.empty()) {
        std::fprintf(stderr, "web_reference: the program showed no window (exit code %d)\n",
                     exitCode);
        return 1;
    }

    FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "P6\n%d %d\n255\n", shown.imageWidth, shown.imageHeight);
    std::vector<unsigned char> row;
    for (uint32_t pixel : shown.image) {
        row.push_back(static_cast<unsigned char>(pixel >> 16));
        row.push_back(static_cast<unsigned char>(pixel >> 8));
        row.push_back(static_cast<unsigned char>(pixel));
    }
    bool written = std::fwrite(row.data(), 1, row.size(), out) == row.size();
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "web_reference: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%d %d %d %d\n", shown.rect.x, shown.rect.y, shown.rect.width, shown.rect.height);
    return 0;
}

// web_reference: the first frame ORVELLE shows, as the headless backend gets
// it, for the browser tests to compare the page's canvas with.
//   web_reference [--scale=S [--rescale=T]] [--ticks=K] OUT.ppm [SETTINGS.ini]
// Runs the program with SETTINGS.ini (or none) as its orvelle.ini on a
// screen of scale S (default 1), takes the window's outer image (frame
// included, S x S device pixels per screen pixel) as first presented, before
// the first timer tick, writes it to OUT.ppm (binary PPM) and prints the
// window's rectangle in screen pixels: "x y width height". With --rescale,
// the screen's scale turns to T before that tick, and the image is the one
// drawn anew at T. With --ticks, the image is taken after K ticks of the
// program's timer instead.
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
    headless::Options options;
    int rescale = 0;
    int ticks = 0;
    for (; argc > 1 && std::string(argv[1]).rfind("--", 0) == 0; --argc, ++argv) {
        std::string option = argv[1];
        if (option.rfind("--scale=", 0) == 0) {
            options.scale = std::atoi(argv[1] + 8);
        } else if (option.rfind("--rescale=", 0) == 0) {
            rescale = std::atoi(argv[1] + 10);
        } else if (option.rfind("--ticks=", 0) == 0) {
            ticks = std::atoi(argv[1] + 8);
        } else {
            rescale = -1;
        }
    }
    if ((argc != 2 && argc != 3) || options.scale < 1 || options.scale > 8 || rescale < 0 ||
        rescale > 8 || ticks < 0 || ticks > 1000) {
        std::fprintf(stderr,
                     "usage: web_reference [--scale=1..8 [--rescale=1..8]] [--ticks=0..1000] "
                     "OUT.ppm [SETTINGS.ini]\n");
        return 2;
    }
    char folderTemplate[] = "/tmp/orvelle-web-reference-XXXXXX";
    if (!mkdtemp(folderTemplate)) {
        std::perror("web_reference: mkdtemp");
        return 1;
    }
    std::filesystem::path folder = folderTemplate;
    if (argc == 3) {
        std::filesystem::copy_file(argv[2], folder / "orvelle.ini");
    }
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);

    headless::Headless h(options);
    headless::NativeWindow shown;
    if (rescale) {
        h.At(headless::kTickMs / 4, [&] { h.SetScale(rescale); });
    }
    h.At(headless::kTickMs * ticks + headless::kTickMs / 2, [&] {
        HWND window = h.TopWindow();
        if (const headless::NativeWindow* native = h.Find(window)) {
            shown = *native;
        }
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

// frame_dump.exe: pictures drawn by the real GDI (a DIB section), written as
// PPM images for the host to compare with what our layer draws.
//   frame_dump WIDTH HEIGHT FIRST COUNT SCHEME OUT.ppm   frames of the star
//   frame_dump triangles SEED COUNT OUT.ppm              single triangles
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame_render.h"
#include "triangles.h"

static bool Write(int argc, char** argv, FILE* out) {
    if (argc == 5) {
        return WriteTriangleFrames(static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)),
                                   std::atoi(argv[3]), out);
    }
    return WriteTestFrames(std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]),
                           std::atoi(argv[4]), static_cast<WORD>(std::atoi(argv[5])), out);
}

int main(int argc, char** argv) {
    bool triangles = argc == 5 && std::strcmp(argv[1], "triangles") == 0;
    if (argc != 7 && !triangles) {
        std::fprintf(stderr, "usage: frame_dump WIDTH HEIGHT FIRST COUNT SCHEME OUT.ppm\n"
                             "       frame_dump triangles SEED COUNT OUT.ppm\n");
        return 2;
    }
    const char* path = argv[argc - 1];
    FILE* out = std::fopen(path, "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "frame_dump: cannot write %s\n", path);
        return 1;
    }
    bool ok = Write(argc, argv, out);
    if (std::fclose(out) != 0 || !ok) {
        std::fprintf(stderr, "frame_dump: nothing written to %s\n", path);
        return 1;
    }
    return 0;
}

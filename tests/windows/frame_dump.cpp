// frame_dump.exe WIDTH HEIGHT FIRST COUNT SCHEME OUT.ppm: frames of the star
// drawn by the real GDI (a DIB section), written as PPM images for the host
// to compare with the frames our layer draws.
#include <cstdio>
#include <cstdlib>

#include "frame_render.h"

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: frame_dump WIDTH HEIGHT FIRST COUNT SCHEME OUT.ppm\n");
        return 2;
    }
    FILE* out = std::fopen(argv[6], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "frame_dump: cannot write %s\n", argv[6]);
        return 1;
    }
    bool ok = WriteTestFrames(std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]),
                              std::atoi(argv[4]), static_cast<WORD>(std::atoi(argv[5])), out);
    if (std::fclose(out) != 0 || !ok) {
        std::fprintf(stderr, "frame_dump: no frames written to %s\n", argv[6]);
        return 1;
    }
    return 0;
}

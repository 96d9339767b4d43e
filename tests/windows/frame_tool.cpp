// orvelle_frame_tool: the host side of the Windows tests.
//   render WIDTH HEIGHT FIRST COUNT SCHEME OUT.ppm   frames as our layer draws them
//   triangles SEED COUNT OUT.ppm   single triangles as our layer fills them; their
//                                  corners go to standard output, one line each
//   compare A.ppm B.ppm        frame by frame, pixel for pixel; lists differences
//   shades SHOT.ppm SCHEME     a screenshot shows the star in the scheme's
//                              shades on black
//   match SHOT.ppm SCHEME [SCALE]
//                              a screenshot of the whole window shows, inside
//                              its frame, exactly one of the 360 frames of a
//                              turn as our layer draws them (on a screen of
//                              SCALE, the device pixels of the frames drawn
//                              at that scale, inside a frame of 3 SCALE)
// Exit code 0 when the check holds, 1 when it does not, 2 on bad input.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "frame_render.h"
#include "scheme.h"
#include "shade.h"
#include "triangles.h"

extern int frameTargetScale; // frame_target_layer.cpp

static int Render(char** argv) {
    FILE* out = std::fopen(argv[5], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "render: cannot write %s\n", argv[5]);
        return 2;
    }
    bool ok = WriteTestFrames(std::atoi(argv[0]), std::atoi(argv[1]), std::atoi(argv[2]),
                              std::atoi(argv[3]), static_cast<WORD>(std::atoi(argv[4])), out);
    if (std::fclose(out) != 0 || !ok) {
        std::fprintf(stderr, "render: no frames written to %s\n", argv[5]);
        return 2;
    }
    return 0;
}

static int Triangles(char** argv) {
    uint32_t seed = static_cast<uint32_t>(std::strtoul(argv[0], nullptr, 10));
    int count = std::atoi(argv[1]);
    FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "triangles: cannot write %s\n", argv[2]);
        return 2;
    }
    bool ok = WriteTriangleFrames(seed, count, out);
    if (std::fclose(out) != 0 || !ok) {
        std::fprintf(stderr, "triangles: nothing written to %s\n", argv[2]);
        return 2;
    }
    for (int index = 0; index < count; index++) {
        TestTriangle t = MakeTestTriangle(seed, index);
        std::printf("frame %d: Polygon (%d, %d) (%d, %d) (%d, %d)\n", index, t.x[0], t.y[0], t.x[1],
                    t.y[1], t.x[2], t.y[2]);
    }
    return 0;
}

// Prints the differing pixels of one frame pair (the first 200 of the whole
// comparison); returns how many differ.
static size_t CompareFrame(int index, const TestFrame& a, const TestFrame& b, size_t* listed) {
    size_t differing = 0;
    for (int y = 0; y < a.height; y++) {
        for (int x = 0; x < a.width; x++) {
            size_t i = static_cast<size_t>(y) * a.width + x;
            if (a.pixels[i] == b.pixels[i]) {
                continue;
            }
            differing++;
            if (++*listed <= 200) {
                std::printf("  frame %d (%d, %d): #%06x first, #%06x second\n", index, x, y,
                            a.pixels[i], b.pixels[i]);
            }
        }
    }
    return differing;
}

static int Compare(const char* pathA, const char* pathB) {
    FILE* fileA = std::fopen(pathA, "rb");
    FILE* fileB = std::fopen(pathB, "rb");
    TestFrame a, b;
    int frames = 0;
    size_t pixels = 0, differing = 0, listed = 0;
    bool sameShape = true;
    while (fileA != nullptr && fileB != nullptr && ReadPpm(fileA, &a)) {
        if (!ReadPpm(fileB, &b) || a.width != b.width || a.height != b.height) {
            sameShape = false;
            break;
        }
        differing += CompareFrame(frames, a, b, &listed);
        pixels += a.pixels.size();
        frames++;
    }
    sameShape = sameShape && fileB != nullptr && !ReadPpm(fileB, &b);
    if (fileA != nullptr) {
        std::fclose(fileA);
    }
    if (fileB != nullptr) {
        std::fclose(fileB);
    }
    if (frames == 0 || !sameShape) {
        std::printf("%s and %s do not hold the same number and sizes of frames\n", pathA, pathB);
        return 1;
    }
    std::printf("%zu of %zu pixels in %d frames differ\n", differing, pixels, frames);
    return differing == 0 ? 0 : 1;
}

static bool ReadShot(const char* path, TestFrame* shot) {
    FILE* file = std::fopen(path, "rb");
    bool read = file != nullptr && ReadPpm(file, shot);
    if (file != nullptr) {
        std::fclose(file);
    }
    if (!read) {
        std::fprintf(stderr, "cannot read %s\n", path);
    }
    return read;
}

// Every pixel is black or one of the 2048 cells of the scheme's shade table,
// with enough of both that a star is there.
static int Shades(const char* path, WORD scheme) {
    TestFrame shot;
    if (!ReadShot(path, &shot)) {
        return 2;
    }
    SelectScheme(scheme);
    std::set<uint32_t> shades;
    for (const auto& row : ShadeTable) {
        for (const ShadeCell& cell : row) {
            shades.insert((uint32_t{cell.red} << 16) | (uint32_t{cell.green} << 8) | cell.blue);
        }
    }
    size_t black = 0, shaded = 0, other = 0;
    for (size_t i = 0; i < shot.pixels.size(); i++) {
        uint32_t pixel = shot.pixels[i];
        if (pixel == 0) {
            black++;
        } else if (shades.count(pixel) != 0) {
            shaded++;
        } else if (++other <= 20) {
            std::printf("  (%zu, %zu): #%06x is no shade of scheme %u\n", i % shot.width,
                        i / shot.width, pixel, scheme);
        }
    }
    std::printf("%zu black, %zu in the scheme's shades, %zu other\n", black, shaded, other);
    bool star = shaded * 50 >= shot.pixels.size() && black * 4 >= shot.pixels.size();
    return other == 0 && star ? 0 : 1;
}

// The width of the window's frame: the rings of pixels from the outside in
// that hold no black pixel. The client area is black but where the star is,
// and the star never fills a whole ring.
static int FrameWidth(const TestFrame& shot) {
    auto pixel = [&](int x, int y) { return shot.pixels[static_cast<size_t>(y) * shot.width + x]; };
    int ring = 0;
    for (; 2 * ring < shot.width && 2 * ring < shot.height; ring++) {
        int right = shot.width - 1 - ring, bottom = shot.height - 1 - ring;
        bool black = false;
        for (int x = ring; x <= right && !black; x++) {
            black = pixel(x, ring) == 0 || pixel(x, bottom) == 0;
        }
        for (int y = ring; y <= bottom && !black; y++) {
            black = pixel(ring, y) == 0 || pixel(right, y) == 0;
        }
        if (black) {
            break;
        }
    }
    return ring;
}

static int Match(const char* path, WORD scheme, int scale) {
    TestFrame shot;
    if (!ReadShot(path, &shot)) {
        return 2;
    }
    if (scale < 1 || scale > 8) {
        std::fprintf(stderr, "match: no scale %d\n", scale);
        return 2;
    }
    frameTargetScale = scale;
    int frame = FrameWidth(shot);
    TestFrame client;
    client.width = shot.width - 2 * frame;
    client.height = shot.height - 2 * frame;
    if (client.width % scale != 0 || client.height % scale != 0) {
        std::printf("client area %dx%d is no whole number of pixels at scale %d\n", client.width,
                    client.height, scale);
        return 1;
    }
    if (client.width <= 0 || client.height <= 0) {
        std::printf("no client area inside a frame of %d pixels\n", frame);
        return 1;
    }
    for (int y = 0; y < client.height; y++) {
        for (int x = 0; x < client.width; x++) {
            client.pixels.push_back(
                shot.pixels[static_cast<size_t>(y + frame) * shot.width + x + frame]);
        }
    }
    // The angles come back after 360 steps, so a turn holds every frame.
    size_t fewest = client.pixels.size();
    int closest = 0;
    auto compare = [&](int number, const TestFrame& rendered) {
        size_t differing = 0;
        for (size_t p = 0; p < client.pixels.size(); p++) {
            differing += rendered.pixels[p] != client.pixels[p];
        }
        if (differing < fewest) {
            fewest = differing;
            closest = number;
        }
        return fewest != 0; // the frames after an exact match need not be drawn
    };
    if (!RenderTestFrames(client.width / scale, client.height / scale, 1, 360, scheme, compare) &&
        fewest != 0) {
        return 2;
    }
    std::printf("client area %dx%d inside a %d-pixel frame: %s frame %d of the turn", client.width,
                client.height, frame, fewest == 0 ? "exactly" : "closest to", closest);
    if (fewest != 0) {
        std::printf(", %zu pixels differ", fewest);
    }
    std::printf("\n");
    return fewest == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc == 8 && std::strcmp(argv[1], "render") == 0) {
        return Render(argv + 2);
    }
    if (argc == 5 && std::strcmp(argv[1], "triangles") == 0) {
        return Triangles(argv + 2);
    }
    if (argc == 4 && std::strcmp(argv[1], "compare") == 0) {
        return Compare(argv[2], argv[3]);
    }
    if (argc == 4 && std::strcmp(argv[1], "shades") == 0) {
        return Shades(argv[2], static_cast<WORD>(std::atoi(argv[3])));
    }
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "match") == 0) {
        return Match(argv[2], static_cast<WORD>(std::atoi(argv[3])),
                     argc == 5 ? std::atoi(argv[4]) : 1);
    }
    std::fprintf(stderr, "usage: orvelle_frame_tool render W H FIRST COUNT SCHEME OUT.ppm\n"
                         "       orvelle_frame_tool triangles SEED COUNT OUT.ppm\n"
                         "       orvelle_frame_tool compare A.ppm B.ppm\n"
                         "       orvelle_frame_tool shades SHOT.ppm SCHEME\n"
                         "       orvelle_frame_tool match SHOT.ppm SCHEME [SCALE]\n");
    return 2;
}

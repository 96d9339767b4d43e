// GDI fill speed against plain memset of the same bytes, at the frame sizes
// the ornament meets: 400 x 400 (its default), 1920 x 1080 and 3840 x 2160.
//
//   PatBltFrame   one PATCOPY of the whole frame, as every render starts
//   StarFaces     the star's visible faces of one frame as Polygon calls
//                 (72 poses in turn), with the program's brush per face
//   StarFrame     a whole frame as the ornament renders it: the clear, the
//                 faces, and the copy onto the image last shown
//   Memset*       memset of the same number of bytes per iteration: in one
//                 block (MemsetFrame, MemsetStarPixels), and of the faces'
//                 very runs, row by row (MemsetStarRuns)
//
// Every benchmark reports bytes/s of pixels written (SetBytesProcessed), so
// each GDI figure reads against the memset beside it.
#include <windows.h>
#include <layer.h>
#include "gdi_internal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Frame {
    int width;
    int height;
};

constexpr Frame kFrames[] = {{400, 400}, {1920, 1080}, {3840, 2160}};

// A memory DC holding a black bitmap of the frame's size.
struct Canvas {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap;
    explicit Canvas(Frame f) : bitmap(CreateCompatibleBitmap(dc, f.width, f.height)) {
        SelectObject(dc, bitmap);
    }
    ~Canvas() {
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
};

// ---- The star's faces, projected as the ornament projects them. ----

struct Vec {
    double x, y, z;
};

struct Tri {
    POINT p[3];
    COLORREF color;
};

void RotateXY(Vec& v, double a) {
    double s = std::sin(a), c = std::cos(a);
    Vec r = {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
    v = r;
}

void RotateXZ(Vec& v, double a) {
    double s = std::sin(a), c = std::cos(a);
    Vec r = {v.x * c + v.z * s, v.y, v.z * c - v.x * s};
    v = r;
}

// Eight crystals (square bipyramids) pointing to the cube's corners.
std::vector<std::array<Vec, 3>> StarAtRest() {
    const double belt = std::sqrt(2.0 * 2.0 - 0.9 * 0.9 / 2);
    const double tip = std::sqrt(5.0 * 5.0 - 0.9 * 0.9 / 2) + belt;
    const Vec R = {0, 0, 0}, T = {0, 0, tip};
    const Vec B[4] = {
        {0.45, 0.45, belt}, {-0.45, 0.45, belt}, {-0.45, -0.45, belt}, {0.45, -0.45, belt}};
    std::vector<std::array<Vec, 3>> faces;
    const double tilts[2] = {0.955318851, 2.186281148};
    const double azimuths[4] = {0.7854, 2.3562, 3.927, 5.4978};
    for (double tilt : tilts) {
        for (double azimuth : azimuths) {
            for (int f = 0; f < 4; ++f) {
                std::array<Vec, 3> low = {R, B[f], B[(f + 3) % 4]};
                std::array<Vec, 3> high = {T, B[(f + 3) % 4], B[f]};
                for (auto* face : {&low, &high}) {
                    for (Vec& v : *face) {
                        RotateXZ(v, tilt);
                        RotateXY(v, azimuth);
                    }
                    faces.push_back(*face);
                }
            }
        }
    }
    return faces;
}

// The visible faces of one pose, far to near, projected into the frame.
std::vector<Tri> ProjectPose(const std::vector<std::array<Vec, 3>>& rest, int step, Frame f) {
    double xz = (5 * step % 360) * 3.1416 / 180, xy = (6 * step % 360) * 3.1416 / 180;
    std::vector<std::array<Vec, 3>> posed = rest;
    for (auto& face : posed) {
        for (Vec& v : face) {
            RotateXZ(v, xz);
            RotateXY(v, xy);
        }
    }
    std::sort(posed.begin(), posed.end(), [](const auto& a, const auto& b) {
        return a[0].y + a[1].y + a[2].y < b[0].y + b[1].y + b[2].y;
    });
    double halfW = f.width / 2, halfH = f.height / 2;
    double scale = std::min(f.width, f.height) / 0.5;
    std::vector<Tri> tris;
    for (const auto& face : posed) {
        Vec e1 = {face[1].x - face[0].x, face[1].y - face[0].y, face[1].z - face[0].z};
        Vec e2 = {face[2].x - face[0].x, face[2].y - face[0].y, face[2].z - face[0].z};
        double ny = e1.z * e2.x - e1.x * e2.z;
        if (ny < 0) {
            continue;
        }
        Tri t;
        for (int i = 0; i < 3; ++i) {
            double d = 30.0 - face[i].y;
            t.p[i].x = int16_t(face[i].x / d * scale + halfW);
            t.p[i].y = int16_t(face[i].z / d * scale + halfH);
        }
        t.color = RGB(20 + tris.size() * 7 % 200, 60, 90);
        tris.push_back(t);
    }
    return tris;
}

// One row's run of a face: pixels [x0, x1) of row y.
struct Run {
    int y, x0, x1;
};

// The runs one face paints on its own: draw it alone, read its bounding box
// row by row, and clear that box again.
void AddRuns(Canvas& c, Frame f, const Tri& t, std::vector<Run>* runs) {
    SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    Polygon(c.dc, t.p, 3);
    layer::PixelTarget target;
    layer::BitmapTarget(c.bitmap, &target);
    int x0 = std::max(0, int(std::min({t.p[0].x, t.p[1].x, t.p[2].x})));
    int x1 = std::min(f.width, int(std::max({t.p[0].x, t.p[1].x, t.p[2].x})) + 1);
    int y0 = std::max(0, int(std::min({t.p[0].y, t.p[1].y, t.p[2].y})));
    int y1 = std::min(f.height, int(std::max({t.p[0].y, t.p[1].y, t.p[2].y})) + 1);
    for (int y = y0; y < y1; ++y) {
        uint32_t* row = target.pixels + size_t(y) * target.stridePixels;
        int first = x1, last = x0; // a triangle paints one run per row
        for (int x = x0; x < x1; ++x) {
            if (row[x] != 0) {
                first = std::min(first, x);
                last = x + 1;
                row[x] = 0;
            }
        }
        if (first < last) {
            runs->push_back(Run{y, first, last});
        }
    }
}

constexpr int kPoses = 72; // the x-z spin comes round every 72 steps

struct StarFrames {
    std::vector<std::vector<Tri>> poses;
    std::vector<std::vector<Run>> runs; // per pose, what its faces paint
    long paintedPerFrame = 0;           // averaged over the poses, overdraw included
    long runsPerFrame = 0;              // likewise
    long facesPerFrame = 0;             // likewise
};

const StarFrames& Star(Frame f) {
    static std::vector<std::pair<int, StarFrames>> cache;
    for (const auto& [width, frames] : cache) {
        if (width == f.width) {
            return frames;
        }
    }
    std::vector<std::array<Vec, 3>> rest = StarAtRest();
    StarFrames frames;
    Canvas scratch(f);
    long painted = 0;
    for (int step = 1; step <= kPoses; ++step) {
        frames.poses.push_back(ProjectPose(rest, step, f));
        frames.runs.emplace_back();
        for (const Tri& t : frames.poses.back()) {
            AddRuns(scratch, f, t, &frames.runs.back());
        }
        for (const Run& r : frames.runs.back()) {
            painted += r.x1 - r.x0;
        }
    }
    frames.paintedPerFrame = painted / kPoses;
    for (const auto& runs : frames.runs) {
        frames.runsPerFrame += long(runs.size());
    }
    frames.runsPerFrame /= kPoses;
    for (const auto& faces : frames.poses) {
        frames.facesPerFrame += long(faces.size());
    }
    frames.facesPerFrame /= kPoses;
    cache.emplace_back(f.width, std::move(frames));
    return cache.back().second;
}

// ---- Benchmarks ----

void PatBltFrame(benchmark::State& state) {
    Frame f = kFrames[state.range(0)];
    Canvas c(f);
    SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
    for (auto _ : state) {
        PatBlt(c.dc, 0, 0, f.width, f.height, PATCOPY);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(f.width) * f.height * 4);
    state.SetLabel(std::to_string(f.width) + "x" + std::to_string(f.height));
}

void MemsetFrame(benchmark::State& state) {
    Frame f = kFrames[state.range(0)];
    size_t bytes = size_t(f.width) * f.height * 4;
    std::vector<unsigned char> buffer(bytes, 1);
    for (auto _ : state) {
        std::memset(buffer.data(), 0, bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes));
    state.SetLabel(std::to_string(f.width) + "x" + std::to_string(f.height));
}

// One pose's faces as the ornament draws them: per face a brush, the
// triangle, the brush deselected and deleted.
void DrawPose(HDC dc, const std::vector<Tri>& faces) {
    for (const Tri& t : faces) {
        HBRUSH brush = CreateSolidBrush(t.color);
        SelectObject(dc, brush);
        Polygon(dc, t.p, 3);
        SelectObject(dc, GetStockObject(NULL_BRUSH));
        DeleteObject(brush);
    }
}

// As the ornament draws a frame: per face a brush, the triangle, the brush
// deselected and deleted. Frames are not cleared in between: this measures
// the faces alone (PatBltFrame measures the clear).
void StarFaces(benchmark::State& state) {
    Frame f = kFrames[state.range(0)];
    const StarFrames& star = Star(f);
    Canvas c(f);
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    SetPolyFillMode(c.dc, WINDING);
    size_t pose = 0;
    for (auto _ : state) {
        DrawPose(c.dc, star.poses[pose]);
        benchmark::ClobberMemory();
        pose = (pose + 1) % star.poses.size();
    }
    state.SetBytesProcessed(state.iterations() * star.paintedPerFrame * 4);
    state.SetLabel(std::to_string(f.width) + "x" + std::to_string(f.height) + " " +
                   std::to_string(star.facesPerFrame) + " faces, " +
                   std::to_string(star.paintedPerFrame) + " px/frame");
}

// Clear, faces, copy: what the clear and the copy skip depends on what the
// faces marked. Bytes: the faces' pixels, as StarFaces.
void StarFrame(benchmark::State& state) {
    Frame f = kFrames[state.range(0)];
    const StarFrames& star = Star(f);
    Canvas c(f), shown(f);
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    SetPolyFillMode(c.dc, WINDING);
    size_t pose = 0;
    for (auto _ : state) {
        SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
        PatBlt(c.dc, 0, 0, f.width, f.height, PATCOPY);
        DrawPose(c.dc, star.poses[pose]);
        BitBlt(shown.dc, 0, 0, f.width, f.height, c.dc, 0, 0, SRCCOPY);
        benchmark::ClobberMemory();
        pose = (pose + 1) % star.poses.size();
    }
    state.SetBytesProcessed(state.iterations() * star.paintedPerFrame * 4);
    state.SetLabel(std::to_string(f.width) + "x" + std::to_string(f.height));
}

// memset of as many bytes as the faces of one frame paint, into the frame.
void MemsetStarPixels(benchmark::State& state) {
    Frame f = kFrames[state.range(0)];
    size_t bytes = size_t(Star(f).paintedPerFrame) * 4;
    std::vector<unsigned char> buffer(size_t(f.width) * f.height * 4, 1);
    for (auto _ : state) {
        std::memset(buffer.data(), 0, bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes));
    state.SetLabel(std::to_string(f.width) + "x" + std::to_string(f.height));
}

// memset of the very runs the faces of each frame paint, row by row: the
// least any filler working in rows could take.
void MemsetStarRuns(benchmark::State& state) {
    Frame f = kFrames[state.range(0)];
    const StarFrames& star = Star(f);
    std::vector<uint32_t> buffer(size_t(f.width) * f.height, 1);
    size_t pose = 0;
    for (auto _ : state) {
        for (const Run& r : star.runs[pose]) {
            std::memset(&buffer[size_t(r.y) * f.width + r.x0], 0,
                        size_t(r.x1 - r.x0) * sizeof(uint32_t));
        }
        benchmark::ClobberMemory();
        pose = (pose + 1) % star.runs.size();
    }
    state.SetBytesProcessed(state.iterations() * star.paintedPerFrame * 4);
    state.SetLabel(std::to_string(f.width) + "x" + std::to_string(f.height) + " " +
                   std::to_string(star.runsPerFrame) + " runs/frame");
}

BENCHMARK(PatBltFrame)->DenseRange(0, 2);
BENCHMARK(MemsetFrame)->DenseRange(0, 2);
BENCHMARK(StarFaces)->DenseRange(0, 2);
BENCHMARK(StarFrame)->DenseRange(0, 2);
BENCHMARK(MemsetStarPixels)->DenseRange(0, 2);
BENCHMARK(MemsetStarRuns)->DenseRange(0, 2);

} // namespace

BENCHMARK_MAIN();

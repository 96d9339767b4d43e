// GDI in the ornament's frame, each case timed beside memset (or memcpy) of
// exactly the bytes it must change, at 400 x 400 (the default window),
// 1920 x 1080 and 3840 x 2160. The star is the program's own: scene/ poses it
// (StepSpin) and render/ draws it (DrawFaces) in the default scheme, frames
// 1 to 72 of a run in turn, as the Windows frame tool renders them.
//
//   case             what it times                                  reference
//   PatBltFillBlack  PATCOPY black of the whole frame over white:    MemsetFrame
//                    every pixel changes
//   PatBltFillWhite  the same, white over black (other colours than  MemsetFrame
//                    black fill through wmemset)
//   PatBltKnownFill  PATCOPY black of the whole frame that nothing   (time only)
//                    reads: kept for later, it writes nothing
//   PatBltStar       RenderFrame's clear: the frame as DrawFaces     MemsetCoveredRuns
//                    left it, made black again (and read, so that
//                    the clear is done, not kept)
//   StarFaces        DrawFaces into the cleared frame: the sort, the MemsetFaceRuns
//                    shades, a brush and a Polygon per face
//   StarPolygons     the very Polygon calls of DrawFaces replayed,   MemsetFaceRuns
//                    one brush each: GDI's share of StarFaces
//   BitBltStar       PaintFrame's copy: the new frame, kept as a     CopyChangedRuns
//                    clear and DrawFaces's polygons, drawn onto a
//                    bitmap that holds the frame before, as the
//                    window image does
//   StarFrame        a frame as the program makes and shows one:     (time only)
//                    StepSpin, the clear, DrawFaces, the copy
//   StarFrameWindow  StarFrame with the copy as a paint makes it:     (time only)
//                    through a DC made for the window's image, which
//                    keeps a KnownFill, and what it drew turned into
//                    the rectangles to present (CoverMarks)
//
// The references write what their case must change and nothing else:
//   MemsetFrame        the whole frame, one block
//   MemsetCoveredRuns  the runs of each row that the star covers (not black)
//   MemsetFaceRuns     each face's own runs, row by row, overdraw included
//   CopyChangedRuns    memcpy of the runs of each row that differ from the
//                      frame before
// A case and its reference count the same bytes (SetBytesProcessed), so their
// bytes/s compare directly; after the runs a table gives each case's speed
// as a ratio to its reference's (1.00: as fast as memset of exactly what had
// to change), min and median over repetitions. Every case but the shortcut
// times only its call (manual time), after an untimed preparation: the frame
// drawn, or cleared, or the runs written.
//
// A whole-frame PatBlt of a bitmap is kept, not done, until something reads
// the bitmap (the copy onto the window draws the kept frame there). Cases
// that time a fill read one pixel afterwards (Canvas::Done), inside the
// timing, so that the fill is really done.
//
// Caches: by default a timed call finds its frames as warm as the preparation
// left them. With --cold (this bench's own flag) the frames and buffers the
// call works on are flushed from every cache first, as the program finds its
// frame 100 ms after it last touched it on a busy desktop; slower to run, and
// closer to what a profile of the running program shows.
//
// On a busy machine, run repetitions interleaved, e.g.
//   gdi_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <windows.h>
#include <layer.h>
#include "gdi/gdi.h"

#include "appstate.h"
#include "faces.h"
#include "scene.h"
#include "scheme.h"

#include <benchmark/benchmark.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

// The bench is linked with --wrap=Polygon and --wrap=CreateSolidBrush, so
// that it sees exactly what DrawFaces asks of GDI: every call goes through
// these and on to the layer's own.
extern "C" BOOL __real_Polygon(HDC dc, const POINT* points, int count);
extern "C" HBRUSH __real_CreateSolidBrush(COLORREF color);

namespace {

// One Polygon call of DrawFaces, with the colour of the brush it filled with.
struct RecordedFace {
    POINT points[3];
    COLORREF color;
};

std::vector<RecordedFace>* recording = nullptr; // where calls go while recording
COLORREF lastBrushColor = 0;

} // namespace

extern "C" HBRUSH __wrap_CreateSolidBrush(COLORREF color) {
    lastBrushColor = color;
    return __real_CreateSolidBrush(color);
}

extern "C" BOOL __wrap_Polygon(HDC dc, const POINT* points, int count) {
    if (recording != nullptr && count == 3) {
        RecordedFace face;
        std::copy(points, points + 3, face.points);
        face.color = lastBrushColor;
        recording->push_back(face);
    }
    return __real_Polygon(dc, points, count);
}

namespace {

constexpr WORD kDefaultScheme = 102;
constexpr int kPoses = 72; // the first 72 frames of a run: the x-z spin comes round

struct Frame {
    int width;
    int height;
};

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "gdi_bench: %s\n", what);
    std::exit(2);
}

bool coldCaches = false; // --cold

// Under --cold, takes `bytes` from `memory` on out of every cache.
void Cool(const void* memory, size_t bytes) {
    if (!coldCaches) {
        return;
    }
#if defined(__SSE2__)
    const char* p = static_cast<const char*>(memory);
    for (size_t at = 0; at < bytes; at += 64) {
        _mm_clflush(p + at);
    }
    _mm_mfence();
#else
    (void)memory, (void)bytes;
    Fail("--cold needs a processor with SSE2 (clflush)");
#endif
}

// A memory DC holding a black bitmap of the frame's size, with the null pen
// and the fill mode DrawFaces sets.
struct Canvas {
    Frame size;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap;
    HGDIOBJ previous;
    const uint32_t* pixels = nullptr; // for Cool only: never written here
    explicit Canvas(Frame f) : size(f), bitmap(CreateCompatibleBitmap(dc, f.width, f.height)) {
        layer::PixelTarget target;
        if (dc == nullptr || bitmap == nullptr || !layer::BitmapTarget(bitmap, &target)) {
            Fail("no bitmap for the frame");
        }
        pixels = target.pixels;
        previous = SelectObject(dc, bitmap);
        SelectObject(dc, GetStockObject(NULL_PEN));
        SetPolyFillMode(dc, WINDING);
        Clear(); // BitmapTarget left nothing known of the pixels
    }
    ~Canvas() {
        SelectObject(dc, previous);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // Black, now (the drawing after it is done at once too).
    void Clear() {
        ClearKept();
        Done();
    }
    // Black, kept for later, as RenderFrame clears (the polygons after it
    // are kept too).
    void ClearKept() {
        SelectObject(dc, GetStockObject(BLACK_BRUSH));
        PatBlt(dc, 0, 0, size.width, size.height, PATCOPY);
    }
    // Whatever was kept is done: one pixel is read.
    void Done() {
        static HDC one = [] {
            HDC d = CreateCompatibleDC(nullptr);
            SelectObject(d, CreateCompatibleBitmap(d, 1, 1));
            return d;
        }();
        BitBlt(one, 0, 0, 1, 1, dc, 0, 0, SRCCOPY);
    }
    void Cool() const { ::Cool(pixels, size_t(size.width) * size.height * sizeof(uint32_t)); }
    std::vector<uint32_t> Pixels() const {
        std::vector<uint32_t> pixels;
        layer::ReadBitmap(bitmap, nullptr, nullptr, &pixels);
        return pixels;
    }
};

// DrawFaces draws into a frame of AppState's size.
void UseFrame(Frame f) {
    AppState.frameWidth = short(f.width);
    AppState.frameHeight = short(f.height);
}

// The scene posed as frame `number` (1 to kPoses) of a run: one StepSpin on
// from the frame before, else from rest.
void PoseFrame(int number) {
    static int posed = -1;
    if (number != posed + 1) {
        ResetScene();
        for (posed = 0; posed + 1 < number; ++posed) {
            StepSpin();
        }
    }
    StepSpin();
    posed = number;
}

// Pixels [x0, x1) of row y.
struct Run {
    int y, x0, x1;
};

// Appends the maximal runs of row y where `take(x)` holds.
template <typename Take> void AddRuns(int y, int width, Take take, std::vector<Run>* runs) {
    for (int x = 0; x < width;) {
        if (!take(x)) {
            ++x;
            continue;
        }
        int start = x;
        while (x < width && take(x)) {
            ++x;
        }
        runs->push_back(Run{y, start, x});
    }
}

long PixelsIn(const std::vector<Run>& runs) {
    long pixels = 0;
    for (const Run& r : runs) {
        pixels += r.x1 - r.x0;
    }
    return pixels;
}

// The runs one face paints on its own: the triangle alone in a bitmap the
// size of its bounds within the frame, moved to the bitmap's origin (GDI's
// fill rule does not change under a whole-pixel move).
void AddFaceRuns(const RecordedFace& face, Frame f, std::vector<Run>* runs) {
    const POINT* p = face.points;
    int x0 = std::max(0, int(std::min({p[0].x, p[1].x, p[2].x})));
    int x1 = std::min(f.width, int(std::max({p[0].x, p[1].x, p[2].x})) + 1);
    int y0 = std::max(0, int(std::min({p[0].y, p[1].y, p[2].y})));
    int y1 = std::min(f.height, int(std::max({p[0].y, p[1].y, p[2].y})) + 1);
    if (x1 <= x0 || y1 <= y0) {
        return;
    }
    Canvas alone(Frame{x1 - x0, y1 - y0});
    POINT moved[3];
    for (int i = 0; i < 3; ++i) {
        moved[i].x = short(p[i].x - x0);
        moved[i].y = short(p[i].y - y0);
    }
    SelectObject(alone.dc, GetStockObject(WHITE_BRUSH));
    __real_Polygon(alone.dc, moved, 3);
    std::vector<uint32_t> pixels = alone.Pixels();
    std::vector<Run> local;
    for (int y = 0; y < y1 - y0; ++y) {
        const uint32_t* row = pixels.data() + size_t(y) * size_t(x1 - x0);
        AddRuns(
            y, x1 - x0, [row](int x) { return row[x] != 0; }, &local);
    }
    for (const Run& r : local) {
        runs->push_back(Run{r.y + y0, r.x0 + x0, r.x1 + x0});
    }
}

// One frame of the run: what DrawFaces asked of GDI, and what must change.
struct Pose {
    std::vector<RecordedFace> faces;
    std::vector<Run> faceRuns;    // every face's runs, overdraw included
    std::vector<Run> coveredRuns; // not black in the finished frame
    std::vector<Run> changedRuns; // differ from the frame before (frame 1: from the last)
};

struct Star {
    std::vector<Pose> poses;
    // Per frame, averaged over the poses.
    long faces = 0, faceRunPixels = 0, coveredPixels = 0, changedPixels = 0, changedRuns = 0;
};

std::vector<Run> ChangedRuns(Frame f, const std::vector<uint32_t>& before,
                             const std::vector<uint32_t>& after) {
    std::vector<Run> runs;
    for (int y = 0; y < f.height; ++y) {
        size_t row = size_t(y) * size_t(f.width);
        AddRuns(
            y, f.width, [&](int x) { return before[row + x] != after[row + x]; }, &runs);
    }
    return runs;
}

// The star's frames at one size, recorded on first use.
const Star& StarAt(Frame f) {
    static std::map<std::pair<int, int>, std::unique_ptr<Star>> cache;
    auto& slot = cache[{f.width, f.height}];
    if (slot) {
        return *slot;
    }
    slot = std::make_unique<Star>();
    Star& star = *slot;
    UseFrame(f);
    Canvas canvas(f);
    std::vector<uint32_t> first, previous;
    for (int number = 1; number <= kPoses; ++number) {
        Pose pose;
        canvas.Clear();
        PoseFrame(number);
        recording = &pose.faces;
        DrawFaces(canvas.dc);
        recording = nullptr;
        for (const RecordedFace& face : pose.faces) {
            AddFaceRuns(face, f, &pose.faceRuns);
        }
        std::vector<uint32_t> pixels = canvas.Pixels();
        for (int y = 0; y < f.height; ++y) {
            const uint32_t* row = pixels.data() + size_t(y) * size_t(f.width);
            AddRuns(
                y, f.width, [row](int x) { return row[x] != 0; }, &pose.coveredRuns);
        }
        if (number == 1) {
            first = pixels;
        } else {
            pose.changedRuns = ChangedRuns(f, previous, pixels);
        }
        previous = std::move(pixels);
        star.poses.push_back(std::move(pose));
    }
    star.poses.front().changedRuns = ChangedRuns(f, previous, first);
    for (const Pose& pose : star.poses) {
        star.faces += long(pose.faces.size());
        star.faceRunPixels += PixelsIn(pose.faceRuns);
        star.coveredPixels += PixelsIn(pose.coveredRuns);
        star.changedPixels += PixelsIn(pose.changedRuns);
        star.changedRuns += long(pose.changedRuns.size());
    }
    star.faces /= kPoses;
    star.faceRunPixels /= kPoses;
    star.coveredPixels /= kPoses;
    star.changedPixels /= kPoses;
    star.changedRuns /= kPoses;
    return star;
}

Frame FrameOf(const benchmark::State& state) {
    return Frame{int(state.range(0)), int(state.range(1))};
}

std::string SizeLabel(Frame f) {
    return std::to_string(f.width) + "x" + std::to_string(f.height) + (coldCaches ? " cold" : "");
}

// Times one call for manual time.
template <typename Call> void TimeCall(benchmark::State& state, Call call) {
    auto start = std::chrono::steady_clock::now();
    call();
    auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
}

// ---- The clear ----

// PATCOPY of the whole frame in one colour over the other, made ready
// untimed: every pixel changes. Black goes to memset, any other colour to
// wmemset (FillPixels), so both are timed.
template <int kBrush, int kOver> void PatBltFill(benchmark::State& state) {
    Frame f = FrameOf(state);
    Canvas c(f);
    for (auto _ : state) {
        SelectObject(c.dc, GetStockObject(kOver));
        PatBlt(c.dc, 0, 0, f.width, f.height, PATCOPY);
        c.Done();
        SelectObject(c.dc, GetStockObject(kBrush));
        c.Cool();
        TimeCall(state, [&] {
            PatBlt(c.dc, 0, 0, f.width, f.height, PATCOPY);
            c.Done();
        });
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(f.width) * f.height * 4);
    state.SetLabel(SizeLabel(f));
}

void PatBltFillBlack(benchmark::State& state) {
    PatBltFill<BLACK_BRUSH, WHITE_BRUSH>(state);
}

void PatBltFillWhite(benchmark::State& state) {
    PatBltFill<WHITE_BRUSH, BLACK_BRUSH>(state);
}

void PatBltKnownFill(benchmark::State& state) {
    Frame f = FrameOf(state);
    Canvas c(f);
    SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
    for (auto _ : state) {
        PatBlt(c.dc, 0, 0, f.width, f.height, PATCOPY);
        benchmark::ClobberMemory();
    }
    state.SetLabel(SizeLabel(f) + " kept: nothing to write");
}

void PatBltStar(benchmark::State& state) {
    Frame f = FrameOf(state);
    const Star& star = StarAt(f);
    UseFrame(f);
    Canvas c(f);
    int64_t bytes = 0;
    int pose = 0;
    for (auto _ : state) {
        c.Clear();
        PoseFrame(pose + 1);
        DrawFaces(c.dc);
        SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
        c.Cool();
        TimeCall(state, [&] {
            PatBlt(c.dc, 0, 0, f.width, f.height, PATCOPY);
            c.Done();
        });
        benchmark::ClobberMemory();
        bytes += PixelsIn(star.poses[pose].coveredRuns) * 4;
        pose = (pose + 1) % kPoses;
    }
    state.SetBytesProcessed(bytes);
    state.SetLabel(SizeLabel(f) + " " + std::to_string(star.coveredPixels) + " px covered");
}

// ---- The faces ----

void StarFaces(benchmark::State& state) {
    Frame f = FrameOf(state);
    const Star& star = StarAt(f);
    UseFrame(f);
    Canvas c(f);
    int64_t bytes = 0;
    int pose = 0;
    for (auto _ : state) {
        c.Clear();
        PoseFrame(pose + 1);
        c.Cool();
        TimeCall(state, [&] { DrawFaces(c.dc); });
        benchmark::ClobberMemory();
        bytes += PixelsIn(star.poses[pose].faceRuns) * 4;
        pose = (pose + 1) % kPoses;
    }
    state.SetBytesProcessed(bytes);
    state.SetLabel(SizeLabel(f) + " " + std::to_string(star.faces) + " faces, " +
                   std::to_string(star.faceRunPixels) + " px");
}

void StarPolygons(benchmark::State& state) {
    Frame f = FrameOf(state);
    const Star& star = StarAt(f);
    Canvas c(f);
    std::vector<HBRUSH> brushes;
    int64_t bytes = 0;
    int pose = 0;
    for (auto _ : state) {
        const std::vector<RecordedFace>& faces = star.poses[pose].faces;
        c.Clear();
        for (const RecordedFace& face : faces) {
            brushes.push_back(CreateSolidBrush(face.color));
        }
        c.Cool();
        TimeCall(state, [&] {
            for (size_t i = 0; i < faces.size(); ++i) {
                SelectObject(c.dc, brushes[i]);
                Polygon(c.dc, faces[i].points, 3);
            }
        });
        benchmark::ClobberMemory();
        SelectObject(c.dc, GetStockObject(NULL_BRUSH));
        for (HBRUSH brush : brushes) {
            DeleteObject(brush);
        }
        brushes.clear();
        bytes += PixelsIn(star.poses[pose].faceRuns) * 4;
        pose = (pose + 1) % kPoses;
    }
    state.SetBytesProcessed(bytes);
    state.SetLabel(SizeLabel(f) + " " + std::to_string(star.faces) + " faces");
}

// ---- The copy ----

void BitBltStar(benchmark::State& state) {
    Frame f = FrameOf(state);
    const Star& star = StarAt(f);
    UseFrame(f);
    Canvas frame(f), shown(f);
    int64_t bytes = 0;
    int pose = 0;
    // The window image holds the last frame of the run before the first.
    PoseFrame(kPoses);
    DrawFaces(frame.dc);
    BitBlt(shown.dc, 0, 0, f.width, f.height, frame.dc, 0, 0, SRCCOPY);
    for (auto _ : state) {
        frame.ClearKept();
        PoseFrame(pose + 1);
        DrawFaces(frame.dc);
        frame.Cool();
        shown.Cool();
        TimeCall(state,
                 [&] { BitBlt(shown.dc, 0, 0, f.width, f.height, frame.dc, 0, 0, SRCCOPY); });
        benchmark::ClobberMemory();
        bytes += PixelsIn(star.poses[pose].changedRuns) * 4;
        pose = (pose + 1) % kPoses;
    }
    state.SetBytesProcessed(bytes);
    state.SetLabel(SizeLabel(f) + " " + std::to_string(star.changedPixels) + " px changed");
}

// ---- A whole frame ----

// RenderFrame and PaintFrame without a window: the frame bitmap and the
// image last shown.
void StarFrame(benchmark::State& state) {
    Frame f = FrameOf(state);
    StarAt(f); // the same frames as the cases above; records nothing here
    UseFrame(f);
    Canvas frame(f), shown(f);
    int pose = 0;
    for (auto _ : state) {
        frame.Cool();
        shown.Cool();
        TimeCall(state, [&] {
            PoseFrame(pose + 1);
            SelectObject(frame.dc, GetStockObject(BLACK_BRUSH));
            PatBlt(frame.dc, 0, 0, f.width, f.height, PATCOPY);
            DrawFaces(frame.dc);
            BitBlt(shown.dc, 0, 0, f.width, f.height, frame.dc, 0, 0, SRCCOPY);
        });
        benchmark::ClobberMemory();
        pose = (pose + 1) % kPoses;
    }
    state.SetLabel(SizeLabel(f));
}

// The window's image, as user/paint.cpp keeps it: pixels and their
// KnownFill, shown through a DC made for each paint.
void StarFrameWindow(benchmark::State& state) {
    Frame f = FrameOf(state);
    StarAt(f); // the same frames as the cases above; records nothing here
    UseFrame(f);
    Canvas frame(f);
    std::vector<uint32_t> image(size_t(f.width) * f.height, 0);
    layer::KnownFill fill;
    std::vector<RECT> present;
    int pose = 0;
    for (auto _ : state) {
        frame.Cool();
        Cool(image.data(), image.size() * sizeof(uint32_t));
        TimeCall(state, [&] {
            PoseFrame(pose + 1);
            SelectObject(frame.dc, GetStockObject(BLACK_BRUSH));
            PatBlt(frame.dc, 0, 0, f.width, f.height, PATCOPY);
            DrawFaces(frame.dc);
            layer::PixelTarget target{image.data(), f.width,      f.height,
                                      f.width,      {0, 0, 0, 0}, &fill};
            HDC window = layer::CreateTargetDC(target);
            BitBlt(window, 0, 0, f.width, f.height, frame.dc, 0, 0, SRCCOPY);
            layer::CoverMarks(*layer::DrawnMarks(window), &present);
            DeleteDC(window);
        });
        benchmark::ClobberMemory();
        pose = (pose + 1) % kPoses;
    }
    state.SetLabel(SizeLabel(f) + " " + std::to_string(present.size()) + " rectangles");
}

// ---- The references ----

void MemsetFrame(benchmark::State& state) {
    Frame f = FrameOf(state);
    size_t bytes = size_t(f.width) * f.height * 4;
    std::vector<unsigned char> buffer(bytes, 1);
    int turn = 0;
    for (auto _ : state) {
        Cool(buffer.data(), bytes);
        TimeCall(state, [&] {
            std::memset(buffer.data(), turn ? 0xff : 0, bytes);
            benchmark::ClobberMemory();
        });
        turn ^= 1;
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes));
    state.SetLabel(SizeLabel(f));
}

// The references find their runs just written, untimed, as the case beside
// them finds its pixels just drawn or cleared; only the write is timed.

// memset of each pose's runs in turn, into a frame-sized buffer.
template <std::vector<Run> Pose::*runs> void MemsetRuns(benchmark::State& state) {
    Frame f = FrameOf(state);
    const Star& star = StarAt(f);
    std::vector<uint32_t> buffer(size_t(f.width) * f.height, 1);
    benchmark::DoNotOptimize(buffer.data());
    auto fill = [&](const std::vector<Run>& these, int value) {
        for (const Run& r : these) {
            std::memset(&buffer[size_t(r.y) * f.width + r.x0], value,
                        size_t(r.x1 - r.x0) * sizeof(uint32_t));
        }
        benchmark::ClobberMemory();
    };
    int64_t bytes = 0;
    int pose = 0;
    for (auto _ : state) {
        const std::vector<Run>& these = star.poses[pose].*runs;
        fill(these, 0x11);
        Cool(buffer.data(), buffer.size() * sizeof(uint32_t));
        TimeCall(state, [&] { fill(these, 0); });
        bytes += PixelsIn(these) * 4;
        pose = (pose + 1) % kPoses;
    }
    state.SetBytesProcessed(bytes);
    state.SetLabel(SizeLabel(f));
}

void MemsetCoveredRuns(benchmark::State& state) {
    MemsetRuns<&Pose::coveredRuns>(state);
}

void MemsetFaceRuns(benchmark::State& state) {
    MemsetRuns<&Pose::faceRuns>(state);
}

// memcpy of each pose's changed runs from a frame-sized buffer into another.
void CopyChangedRuns(benchmark::State& state) {
    Frame f = FrameOf(state);
    const Star& star = StarAt(f);
    std::vector<uint32_t> from(size_t(f.width) * f.height, 1), to(from.size(), 0);
    benchmark::DoNotOptimize(from.data());
    benchmark::DoNotOptimize(to.data());
    int64_t bytes = 0;
    int pose = 0;
    for (auto _ : state) {
        const std::vector<Run>& these = star.poses[pose].changedRuns;
        for (const Run& r : these) {
            std::memset(&from[size_t(r.y) * f.width + r.x0], pose & 0xff,
                        size_t(r.x1 - r.x0) * sizeof(uint32_t));
        }
        benchmark::ClobberMemory();
        Cool(from.data(), from.size() * sizeof(uint32_t));
        Cool(to.data(), to.size() * sizeof(uint32_t));
        TimeCall(state, [&] {
            for (const Run& r : these) {
                size_t at = size_t(r.y) * f.width + r.x0;
                std::memcpy(&to[at], &from[at], size_t(r.x1 - r.x0) * sizeof(uint32_t));
            }
            benchmark::ClobberMemory();
        });
        bytes += PixelsIn(these) * 4;
        pose = (pose + 1) % kPoses;
    }
    state.SetBytesProcessed(bytes);
    state.SetLabel(SizeLabel(f) + " " + std::to_string(star.changedRuns) + " runs");
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"w", "h"})->Args({400, 400})->Args({1920, 1080})->Args({3840, 2160});
}

BENCHMARK(PatBltFillBlack)->Apply(Sizes)->UseManualTime();
BENCHMARK(PatBltFillWhite)->Apply(Sizes)->UseManualTime();
BENCHMARK(PatBltKnownFill)->Apply(Sizes);
BENCHMARK(PatBltStar)->Apply(Sizes)->UseManualTime();
BENCHMARK(StarFaces)->Apply(Sizes)->UseManualTime();
BENCHMARK(StarPolygons)->Apply(Sizes)->UseManualTime();
BENCHMARK(BitBltStar)->Apply(Sizes)->UseManualTime();
BENCHMARK(StarFrame)->Apply(Sizes)->UseManualTime();
BENCHMARK(StarFrameWindow)->Apply(Sizes)->UseManualTime();
BENCHMARK(MemsetFrame)->Apply(Sizes)->UseManualTime();
BENCHMARK(MemsetCoveredRuns)->Apply(Sizes)->UseManualTime();
BENCHMARK(MemsetFaceRuns)->Apply(Sizes)->UseManualTime();
BENCHMARK(CopyChangedRuns)->Apply(Sizes)->UseManualTime();

// ---- The table after the runs ----

// Which reference each case is read against; none for time-only cases.
const std::pair<const char*, const char*> kCases[] = {
    {"PatBltFillBlack", "MemsetFrame"}, {"PatBltFillWhite", "MemsetFrame"},
    {"PatBltKnownFill", nullptr},       {"PatBltStar", "MemsetCoveredRuns"},
    {"StarFaces", "MemsetFaceRuns"},    {"StarPolygons", "MemsetFaceRuns"},
    {"BitBltStar", "CopyChangedRuns"},  {"StarFrame", nullptr},
    {"StarFrameWindow", nullptr},
};

// The console's table as usual, then each case against its reference.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    explicit RatioReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0) {
                continue;
            }
            Sample& s = samples_[Key{run.run_name.function_name, Pixels(run.run_name.args)}];
            s.microseconds.push_back(run.GetAdjustedRealTime() / 1000 *
                                     benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                                     benchmark::GetTimeUnitMultiplier(run.time_unit));
            auto rate = run.counters.find("bytes_per_second");
            if (rate != run.counters.end()) {
                s.rates.push_back(rate->second.value);
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        if (samples_.empty()) {
            return;
        }
        std::printf("\nEach case against its reference over %zu repetition(s), caches %s: time "
                    "per frame in us, min / median;\nspeed = the case's bytes/s over the "
                    "reference's, best over best / median over median\n",
                    samples_.begin()->second.microseconds.size(), coldCaches ? "cold" : "warm");
        std::printf("%-16s %-14s %19s   %-18s %19s   %s\n", "case", "frame", "time", "reference",
                    "time", "speed");
        for (const auto& [name, reference] : kCases) {
            for (const auto& [key, sample] : samples_) {
                if (key.first == name) {
                    PrintCase(key, reference);
                }
            }
        }
    }

  private:
    struct Sample {
        std::vector<double> microseconds, rates;
    };
    using Key = std::pair<std::string, Frame>; // function, frame
    struct BySize {
        bool operator()(const Key& a, const Key& b) const {
            auto area = [](Frame f) { return int64_t(f.width) * f.height; };
            return std::make_tuple(a.first, area(a.second), a.second.width) <
                   std::make_tuple(b.first, area(b.second), b.second.width);
        }
    };

    // The frame of "w:400/h:400".
    static Frame Pixels(const std::string& args) {
        Frame f = {0, 0};
        std::sscanf(args.c_str(), "w:%d/h:%d", &f.width, &f.height);
        return f;
    }

    static double Median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }

    static std::string Times(const Sample& s) {
        char text[64];
        std::snprintf(text, sizeof text, "%8.3f / %8.3f",
                      *std::min_element(s.microseconds.begin(), s.microseconds.end()),
                      Median(s.microseconds));
        return text;
    }

    void PrintCase(const Key& key, const char* reference) const {
        const Sample& sample = samples_.at(key);
        std::string times = Times(sample), size = SizeLabel(key.second);
        auto found = reference ? samples_.find({reference, key.second}) : samples_.end();
        if (found == samples_.end() || sample.rates.empty() || found->second.rates.empty()) {
            std::printf("%-16s %-14s %19s   %-18s %19s\n", key.first.c_str(), size.c_str(),
                        times.c_str(), reference ? reference : "-", reference ? "not run" : "");
            return;
        }
        const std::vector<double>& mine = sample.rates;
        const std::vector<double>& theirs = found->second.rates;
        double best = *std::max_element(mine.begin(), mine.end()) /
                      *std::max_element(theirs.begin(), theirs.end());
        std::printf("%-16s %-14s %19s   %-18s %19s   %.2fx / %.2fx\n", key.first.c_str(),
                    size.c_str(), times.c_str(), reference, Times(found->second).c_str(), best,
                    Median(mine) / Median(theirs));
    }

    std::map<Key, Sample, BySize> samples_;
};

} // namespace

int main(int argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cold") == 0) {
            coldCaches = true;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    AppState.popupMenu = nullptr; // no menu: SelectScheme's check marks go nowhere
    SelectScheme(kDefaultScheme);
    RatioReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                 : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

// Renders test frames with the program's renderer: the scene posed by
// StepSpin, the shade table of SelectScheme, DrawFaces into a black frame.
// This is RenderFrame without a window, so no display is needed.
#include "frame_render.h"

#include "appstate.h"
#include "faces.h"
#include "scene.h"
#include "scheme.h"

static bool DrawTestFrame(int width, int height, TestFrame* frame) {
    // Each target created here must reach ReadAndCloseFrameTarget, which frees it; that is why
    // nothing between the two returns early.
    HDC dc = CreateFrameTarget(width, height);
    if (dc == NULL) {
        return false;
    }
    // PATCOPY paints with the selected brush, and a stock brush needs no deleting afterwards.
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    PatBlt(dc, 0, 0, width, height, PATCOPY);
    DrawFaces(dc);
    return ReadAndCloseFrameTarget(dc, frame);
}

bool RenderTestFrames(int width, int height, int first, int count, WORD scheme,
                      const FrameVisitor& visit) {
    AppState.frameWidth = (short)width;
    AppState.frameHeight = (short)height;
    AppState.popupMenu = NULL; // no menu: the check marks go nowhere
    SelectScheme(scheme);
    ResetScene();
    // Stops one step short, because the loop below steps before it draws: for first = 3, two steps
    // here and one there put frame 3 three steps from rest.
    for (int step = 1; step < first; step++) {
        StepSpin();
    }
    TestFrame frame;
    for (int number = first; number < first + count; number++) {
        StepSpin();
        // The same frame object is refilled on each pass, so a visitor must copy any pixels it
        // wants to keep. A failed draw skips the visit.
        if (!DrawTestFrame(width, height, &frame) || !visit(number, frame)) {
            return false;
        }
    }
    return true;
}

bool WriteTestFrames(int width, int height, int first, int count, WORD scheme, FILE* out) {
    return RenderTestFrames(width, height, first, count, scheme,
                            [out](int, const TestFrame& frame) { return WritePpm(out, frame); });
}

bool WritePpm(FILE* file, const TestFrame& frame) {
    std::fprintf(file, "P6\n%d %d\n255\n", frame.width, frame.height);
    std::vector<unsigned char> row(static_cast<size_t>(frame.width) * 3);
    for (int y = 0; y < frame.height; y++) {
        for (int x = 0; x < frame.width; x++) {
            uint32_t pixel = frame.pixels[static_cast<size_t>(y) * frame.width + x];
            // The cast keeps the low eight bits: 0x00FF8040 is written as FF, 80, 40.
            row[x * 3 + 0] = static_cast<unsigned char>(pixel >> 16);
            row[x * 3 + 1] = static_cast<unsigned char>(pixel >> 8);
            row[x * 3 + 2] = static_cast<unsigned char>(pixel);
        }
        if (std::fwrite(row.data(), 1, row.size(), file) != row.size()) {
            return false;
        }
    }
    return true;
}

bool ReadPpm(FILE* file, TestFrame* frame) {
    int width = 0, height = 0, maxval = 0;
    // The fgetc takes the single whitespace byte after 255; left unread, it would shift every
    // colour by one byte.
    if (std::fscanf(file, " P6 %d %d %d", &width, &height, &maxval) != 3 || maxval != 255 ||
        width <= 0 || height <= 0 || std::fgetc(file) == EOF) {
        return false;
    }
    std::vector<unsigned char> bytes(static_cast<size_t>(width) * height * 3);
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        return false;
    }
    // The caller's frame is changed only from here on, so a short or malformed image leaves its
    // old contents in place.
    frame->width = width;
    frame->height = height;
    frame->pixels.resize(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < frame->pixels.size(); i++) {
        frame->pixels[i] =
            (uint32_t{bytes[i * 3]} << 16) | (uint32_t{bytes[i * 3 + 1]} << 8) | bytes[i * 3 + 2];
    }
    return true;
}

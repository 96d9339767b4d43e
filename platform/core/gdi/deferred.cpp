// Drawing kept for later (Deferred, internal.h): a bitmap's frame kept as
// "this colour everywhere, then these polygons" until something needs its
// pixels. The list is drawn with the same calls the drawing would have made
// at once (FillWhole, DrawPolygon), in the same order, so every pixel and
// every mark of a KnownFill comes out as it would have.
#include "internal.h"

namespace layer::gdi {
namespace {

// Points a bitmap may keep before its drawing is done at once instead: a
// program that draws without ever clearing its bitmap keeps no list that
// grows without end. The star keeps about a hundred.
constexpr size_t kMostKeptPoints = 1 << 16;

// The kept polygons drawn into `state`'s surface, each with its own brush,
// pen and fill mode.
void DrawKept(DrawState state, const Deferred& kept) {
    for (const DeferredPolygon& p : kept.polygons) {
        state.brushPaints = p.brushPaints;
        state.brushPixel = p.brushPixel;
        state.penPaints = p.penPaints;
        state.penPixel = p.penPixel;
        state.fillMode = p.fillMode;
        // Small polygons need no memory, so this cannot fail (KeepPolygon).
        DrawPolygon(state, kept.points.data() + p.firstPoint, p.count);
    }
}

} // namespace

bool KeepPolygon(Deferred& kept, const DrawState& state, const POINT* points, int count) {
    if (!state.brushPaints && !state.penPaints) {
        return true; // draws nothing
    }
    if (count > kSmallPolygon || kept.points.size() + size_t(count) > kMostKeptPoints) {
        return false;
    }
    DeferredPolygon p;
    p.firstPoint = static_cast<uint32_t>(kept.points.size());
    p.count = count;
    p.brushPaints = state.brushPaints;
    p.brushPixel = state.brushPixel;
    p.penPaints = state.penPaints;
    p.penPixel = state.penPixel;
    p.fillMode = state.fillMode;
    try {
        kept.points.insert(kept.points.end(), points, points + count);
        kept.polygons.push_back(p);
    } catch (const std::bad_alloc&) {
        kept.points.resize(p.firstPoint);
        return false;
    }
    return true;
}

void FlushDeferred(Deferred& kept, const Surface& surface) {
    if (!kept.active) {
        return;
    }
    kept.active = false;
    DrawState state;
    state.surface = surface;
    state.damage = Damage(nullptr, nullptr, surface.fill, surface.height);
    FillWhole(state, kept.base);
    DrawKept(state, kept);
    kept.polygons.clear();
    kept.points.clear();
}

void CopyDeferred(const DrawState& to, const Deferred& kept) {
    FillWhole(to, kept.base);
    // The polygons mark the KnownFill the clear made anew; what it marks
    // then is what they drew, noted as a copy notes it: once, row by row,
    // instead of for every polygon's every row.
    DrawState drawing = to;
    drawing.damage = to.damage.OnlyFill();
    DrawKept(drawing, kept);
    const KnownFill& fill = *to.surface.fill;
    Damage noted = to.damage.WithoutFill();
    for (int64_t row = fill.marked.top; noted.KeepsRows() && row < fill.marked.bottom; ++row) {
        const RowSpans& spans = MarkedColumns(fill, row);
        for (int k = 0; k < spans.count; ++k) {
            noted.Span(int(row), spans.spans[k].left, spans.spans[k].right);
        }
    }
    noted.Spanned(fill.marked);
}

} // namespace layer::gdi

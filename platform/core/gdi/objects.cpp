// GDI objects: one handle table for brushes, pens, bitmaps and DCs.
//
// A handle packs a tag, the slot's generation and the slot's index, so a
// stale handle (its slot freed and perhaps reused), a handle of another kind
// or any other value is refused by a look-up instead of reaching freed
// memory. Stock objects sit in the first slots, are never freed and are not
// counted as live.
//
// Rules where Windows leaves room:
// - DeleteObject of a brush, pen or bitmap still selected into a DC returns
//   TRUE, as Windows does, and only marks it: the DC keeps drawing with it,
//   and it is freed (and stops being counted) when the last DC lets go of
//   it, by SelectObject of another object or by DeleteDC. A marked object
//   cannot be selected anew: to its caller it is gone.
// - A bitmap is selected into at most one DC at a time, as on Windows;
//   bitmaps cannot be selected into a target (window) DC.
// - CreateCompatibleBitmap: a negative size fails; a zero width or height
//   gives a new 1x1 black bitmap; more than 2^28 device pixels, or memory
//   that cannot be had, gives NULL.
// - Scale (gdi_internal.h): a DC has the scale of what it draws into, a
//   memory DC the scale of the DC it was made compatible with (1 for the
//   screen's), and a bitmap made compatible with a DC of scale S holds S x S
//   device pixels for each of its pixels. A memory DC draws at the scale of
//   the bitmap selected into it.
// - Objects belong to the task that made them (SetObjectTask), and what a
//   task still holds goes when it ends (FreeTaskObjects), as on Windows.
#include "private.h"

#include <layer.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace layer::gdi {
namespace {

// A handle is [tag | generation | slot (16 bits)]: with 64-bit pointers a
// 16-bit tag and the whole 32-bit generation; with 32-bit ones (WebAssembly)
// a 4-bit tag and the generation's low 12 bits, so a stale handle is told
// apart until its slot has been reused 4096 times.
constexpr bool kWideHandles = sizeof(uintptr_t) == 8;
static_assert(kWideHandles || sizeof(uintptr_t) == 4, "handles are 32 or 64 bits");
constexpr int kTagShift = kWideHandles ? 48 : 28;
constexpr uintptr_t kHandleTag = uintptr_t{kWideHandles ? 0x6D1u : 0x6u} << kTagShift;
constexpr uintptr_t kTagMask = ~uintptr_t{0} << kTagShift;
constexpr uintptr_t kGenerationMask = (uintptr_t{1} << (kTagShift - 16)) - 1;
constexpr uint32_t kMaxSlots = 1u << 16; // slot index is the handle's low 16 bits
constexpr int64_t kMaxBitmapPixels = int64_t{1} << 28;

enum class Kind : uint8_t { Free, Brush, Pen, Bitmap, DC };

struct FreeDeleter {
    void operator()(uint32_t* p) const { std::free(p); }
};

struct Object {
    Kind kind = Kind::Free;
    bool stock = false;
    uint32_t generation = 1;
    int selections = 0;       // DCs this brush, pen or bitmap is selected into
    bool deleted = false;     // DeleteObject came while it was selected
    HINSTANCE task = nullptr; // the task that made it; none: no task's end frees it

    // Brush and pen.
    uint32_t pixel = 0;
    bool hollow = false; // NULL_BRUSH and NULL_PEN paint nothing

    // Bitmap, in device pixels.
    int width = 0;
    int height = 0;
    std::unique_ptr<uint32_t[], FreeDeleter> pixels;
    KnownFill fill;    // all black when new
    Deferred deferred; // drawing kept for later (deferred.cpp)

    // DC: a memory DC draws into its selected bitmap, a target DC into
    // `target`. The selected objects are slots; none of them can be freed
    // while selected, so the slots stay theirs.
    bool isTarget = false;
    PixelTarget target;
    uint32_t brush = 0;
    uint32_t pen = 0;
    uint32_t bitmap = 0;
    int fillMode = ALTERNATE;
    RECT drawn = {0, 0, 0, 0}; // empty until something is drawn, device pixels
    RowMarks drawnRows;        // a target DC's: what it drew, row by row

    // Bitmap: its scale. DC: the scale of the bitmaps made compatible with it.
    int scale = 1;
};

// Stock slots, in this order at the start of the table.
enum StockSlot : uint32_t {
    kWhiteBrush,
    kBlackBrush,
    kNullBrush,
    kWhitePen,
    kBlackPen,
    kNullPen,
    kDefaultBitmap, // the 1x1 bitmap a new memory DC holds
    kStockCount
};

struct Table {
    std::vector<Object> slots;
    std::vector<uint32_t> freeSlots;
    size_t liveObjects = 0;   // non-stock GDI objects
    size_t otherObjects = 0;  // objects of the rest of the core (menus)
    HINSTANCE task = nullptr; // the task objects made now belong to
};

uint32_t ToPixel(COLORREF color) {
    return (GetRValue(color) << 16) | (GetGValue(color) << 8) | GetBValue(color);
}

void AddStock(Table& t, Kind kind, uint32_t pixel, bool hollow) {
    Object o;
    o.kind = kind;
    o.stock = true;
    o.pixel = pixel;
    o.hollow = hollow;
    t.slots.push_back(std::move(o));
}

// Out of line, so that TheTable, which every look-up calls, inlines to a
// test of its initialised flag.
[[gnu::noinline]] Table MakeTable() {
    Table t;
    t.slots.reserve(64);
    t.freeSlots.reserve(64);
    AddStock(t, Kind::Brush, 0xFFFFFF, false);
    AddStock(t, Kind::Brush, 0x000000, false);
    AddStock(t, Kind::Brush, 0, true);
    AddStock(t, Kind::Pen, 0xFFFFFF, false);
    AddStock(t, Kind::Pen, 0x000000, false);
    AddStock(t, Kind::Pen, 0, true);
    AddStock(t, Kind::Bitmap, 0, false);
    Object& bitmap = t.slots[kDefaultBitmap];
    bitmap.width = 1;
    bitmap.height = 1;
    bitmap.pixels.reset(static_cast<uint32_t*>(std::calloc(1, sizeof(uint32_t))));
    return t;
}

Table& TheTable() {
    static Table table = MakeTable();
    return table;
}

void* HandleOf(uint32_t slot) {
    uintptr_t generation = TheTable().slots[slot].generation & kGenerationMask;
    return reinterpret_cast<void*>(kHandleTag | (generation << 16) | slot);
}

// The slot `handle` names, if it names a live object; kMaxSlots otherwise.
uint32_t SlotOf(const void* handle) {
    auto value = reinterpret_cast<uintptr_t>(handle);
    if ((value & kTagMask) != kHandleTag) {
        return kMaxSlots;
    }
    auto slot = static_cast<uint32_t>(value & 0xFFFF);
    auto generation = static_cast<uint32_t>((value >> 16) & kGenerationMask);
    Table& t = TheTable();
    if (slot >= t.slots.size() || t.slots[slot].kind == Kind::Free ||
        (t.slots[slot].generation & kGenerationMask) != generation) {
        return kMaxSlots;
    }
    return slot;
}

Object* Lookup(const void* handle) {
    uint32_t slot = SlotOf(handle);
    return slot == kMaxSlots ? nullptr : &TheTable().slots[slot];
}

Object* Lookup(const void* handle, Kind kind) {
    Object* o = Lookup(handle);
    return o != nullptr && o->kind == kind ? o : nullptr;
}

// A fresh slot for a counted object of `kind`; kMaxSlots when the table is
// full or cannot grow. May move the table: look objects up again afterwards.
uint32_t NewSlot(Kind kind) {
    Table& t = TheTable();
    uint32_t slot;
    if (!t.freeSlots.empty()) {
        slot = t.freeSlots.back();
        t.freeSlots.pop_back();
    } else {
        if (t.slots.size() >= kMaxSlots) {
            return kMaxSlots;
        }
        try {
            // Room in the free list for every slot, so that freeing never allocates.
            t.freeSlots.reserve(t.slots.size() + 1);
            t.slots.emplace_back();
        } catch (const std::bad_alloc&) {
            return kMaxSlots;
        }
        slot = static_cast<uint32_t>(t.slots.size() - 1);
    }
    t.slots[slot].kind = kind;
    t.slots[slot].task = t.task;
    ++t.liveObjects;
    return slot;
}

void FreeSlot(uint32_t slot) {
    Table& t = TheTable();
    Object& o = t.slots[slot];
    uint32_t generation = o.generation + 1;
    o = Object{};
    o.generation = generation;
    t.freeSlots.push_back(slot);
    --t.liveObjects;
}

// One DC fewer holds `slot`; frees it if it was deleted meanwhile and no DC
// holds it any more.
void Release(uint32_t slot) {
    Object& o = TheTable().slots[slot];
    if (--o.selections == 0 && o.deleted) {
        FreeSlot(slot);
    }
}

// Puts `slot` into the DC's selection `field` and returns what was there
// (a handle that is already stale when that object was deleted meanwhile).
HGDIOBJ Swap(uint32_t& field, uint32_t slot) {
    Table& t = TheTable();
    uint32_t previous = field;
    HGDIOBJ handle = HandleOf(previous);
    ++t.slots[slot].selections;
    field = slot;
    Release(previous);
    return handle;
}

// A target DC's clip, resolved: within the target, the whole of it when
// none was given.
RECT ClipWithin(RECT clip, int width, int height) {
    RECT whole = {0, 0, width, height};
    if (IsEmpty(clip)) {
        return whole;
    }
    RECT r = Intersect(clip, whole);
    if (r.right < r.left || r.bottom < r.top) {
        r.right = r.left;
        r.bottom = r.top;
    }
    return r;
}

// A new DC holding the stock defaults: white brush, black pen, the 1x1
// bitmap. NULL when the table is full.
HDC NewDC() {
    uint32_t slot = NewSlot(Kind::DC);
    if (slot == kMaxSlots) {
        return nullptr;
    }
    Table& t = TheTable();
    Object& dc = t.slots[slot];
    dc.brush = kWhiteBrush;
    dc.pen = kBlackPen;
    dc.bitmap = kDefaultBitmap;
    ++t.slots[kWhiteBrush].selections;
    ++t.slots[kBlackPen].selections;
    ++t.slots[kDefaultBitmap].selections;
    return static_cast<HDC>(HandleOf(slot));
}

// A bitmap's pixels as a surface: the whole bitmap, rows packed.
Surface SurfaceOf(Object& bitmap) {
    Surface s;
    s.pixels = bitmap.pixels.get();
    s.width = bitmap.width;
    s.height = bitmap.height;
    s.stridePixels = bitmap.width;
    s.clip = RECT{0, 0, bitmap.width, bitmap.height};
    s.fill = &bitmap.fill;
    s.scale = bitmap.scale;
    return s;
}

} // namespace

bool ReadDrawState(HDC dc, DrawState* out, bool keepDeferred) {
    Object* d = Lookup(dc, Kind::DC);
    if (d == nullptr) {
        return false;
    }
    if (d->isTarget && d->target.beforeDrawing != nullptr) {
        d->target.beforeDrawing(d->target.context);
    }
    std::vector<Object>& slots = TheTable().slots;
    // A target DC's clip was resolved when the DC was made.
    out->surface = d->isTarget ? d->target : SurfaceOf(slots[d->bitmap]);
    out->deferred = nullptr;
    if (!d->isTarget && !slots[d->bitmap].stock) {
        Deferred& kept = slots[d->bitmap].deferred;
        if (keepDeferred) {
            out->deferred = &kept;
        } else {
            FlushDeferred(kept, out->surface);
        }
    }
    const Object& brush = slots[d->brush];
    const Object& pen = slots[d->pen];
    out->brushPaints = !brush.hollow;
    out->brushPixel = brush.pixel;
    out->penPaints = !pen.hollow;
    out->penPixel = pen.pixel;
    out->fillMode = d->fillMode;
    return true;
}

void NoteDrawn(HDC dc, int64_t left, int64_t top, int64_t right, int64_t bottom) {
    Object* d = Lookup(dc, Kind::DC);
    if (d == nullptr || right <= left || bottom <= top) {
        return;
    }
    RECT r = {int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
    NoteDrawnBounds(dc, r);
    KnownFill* fill = d->isTarget ? d->target.fill : &TheTable().slots[d->bitmap].fill;
    if (fill != nullptr) {
        MarkKnownFill(*fill, r);
    }
}

void NoteDrawnBounds(HDC dc, const RECT& r) {
    if (Object* d = Lookup(dc, Kind::DC)) {
        d->drawn = Union(d->drawn, r);
        if (d->isTarget) {
            MarkBox(d->drawnRows, r);
        }
    }
}

void AddDrawnBounds(HDC dc, const RECT& r) {
    if (Object* d = Lookup(dc, Kind::DC)) {
        d->drawn = Union(d->drawn, r);
        if (d->isTarget) {
            AddToMarked(d->drawnRows, r);
        }
    }
}

RowMarks* DrawnRows(HDC dc) {
    Object* d = Lookup(dc, Kind::DC);
    return d != nullptr && d->isTarget ? &d->drawnRows : nullptr;
}

} // namespace layer::gdi

namespace layer {

using namespace gdi;

RECT DrawnBounds(HDC dc) {
    const Object* d = Lookup(dc, Kind::DC);
    return d != nullptr ? d->drawn : RECT{0, 0, 0, 0};
}

const RowMarks* DrawnMarks(HDC dc) {
    return DrawnRows(dc);
}

void ForgetKnownFill(HDC dc) {
    if (Object* d = Lookup(dc, Kind::DC)) {
        d->target.fill = nullptr;
    }
}

void SetObjectTask(HINSTANCE task) {
    TheTable().task = task;
}

HINSTANCE ObjectTask() {
    return TheTable().task;
}

void FreeTaskObjects(HINSTANCE task) {
    if (task == nullptr) {
        return;
    }
    // Freeing never moves the table. The DCs first, so that what they hold
    // is deselected before it is deleted.
    Table& t = TheTable();
    for (uint32_t slot = kStockCount; slot < t.slots.size(); ++slot) {
        const Object& o = t.slots[slot];
        if (o.task == task && o.kind == Kind::DC && !o.isTarget) {
            DeleteDC(static_cast<HDC>(HandleOf(slot)));
        }
    }
    for (uint32_t slot = kStockCount; slot < t.slots.size(); ++slot) {
        const Object& o = t.slots[slot];
        if (o.task == task && o.kind != Kind::Free && o.kind != Kind::DC && !o.deleted) {
            DeleteObject(HandleOf(slot));
        }
    }
}

void GiveObjectToSystem(HGDIOBJ object) {
    if (Object* o = Lookup(object)) {
        o->task = nullptr;
    }
}

size_t LiveObjectCount() {
    const Table& t = TheTable();
    return t.liveObjects + t.otherObjects;
}

void AddLiveObject() {
    ++TheTable().otherObjects;
}

void RemoveLiveObject() {
    Table& t = TheTable();
    if (t.otherObjects > 0) {
        --t.otherObjects;
    }
}

bool ReadBitmap(HBITMAP bitmap, int* width, int* height, std::vector<uint32_t>* pixels) {
    Object* b = Lookup(bitmap, Kind::Bitmap);
    if (b == nullptr) {
        return false;
    }
    FlushDeferred(b->deferred, SurfaceOf(*b));
    if (width != nullptr) {
        *width = b->width;
    }
    if (height != nullptr) {
        *height = b->height;
    }
    if (pixels != nullptr) {
        const uint32_t* p = b->pixels.get();
        pixels->assign(p, p + size_t(b->width) * size_t(b->height));
    }
    return true;
}

bool BitmapTarget(HBITMAP bitmap, PixelTarget* out) {
    Object* b = Lookup(bitmap, Kind::Bitmap);
    if (b == nullptr || out == nullptr) {
        return false;
    }
    FlushDeferred(b->deferred, SurfaceOf(*b));
    *out = SurfaceOf(*b);
    out->fill = nullptr;
    MarkKnownFill(b->fill, out->clip); // the caller may write anywhere
    return true;
}

HDC CreateTargetDC(const PixelTarget& target) {
    bool sane = target.width >= 0 && target.height >= 0 && target.stridePixels >= target.width &&
                (target.pixels != nullptr || target.width == 0 || target.height == 0);
    if (!sane) {
        return nullptr;
    }
    HDC dc = NewDC();
    if (dc == nullptr) {
        return nullptr;
    }
    Object* d = Lookup(dc, Kind::DC);
    d->isTarget = true;
    d->target = target;
    d->target.clip = ClipWithin(target.clip, target.width, target.height);
    d->target.scale = std::clamp(target.scale, 1, kMaxScale);
    d->scale = d->target.scale;
    return dc;
}

} // namespace layer

using namespace layer::gdi;

HGDIOBJ WINAPI GetStockObject(int object) {
    uint32_t slot;
    switch (object) {
    case WHITE_BRUSH:
        slot = kWhiteBrush;
        break;
    case BLACK_BRUSH:
        slot = kBlackBrush;
        break;
    case NULL_BRUSH:
        slot = kNullBrush;
        break;
    case WHITE_PEN:
        slot = kWhitePen;
        break;
    case BLACK_PEN:
        slot = kBlackPen;
        break;
    case NULL_PEN:
        slot = kNullPen;
        break;
    default:
        return nullptr;
    }
    return HandleOf(slot);
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
    uint32_t slot = NewSlot(Kind::Brush);
    if (slot == kMaxSlots) {
        return nullptr;
    }
    TheTable().slots[slot].pixel = ToPixel(color);
    return static_cast<HBRUSH>(HandleOf(slot));
}

HDC WINAPI CreateCompatibleDC(HDC dc) {
    // Every DC here draws 32-bit pixels, so any live DC (or none: the
    // screen) is a fine model; the new DC takes its scale.
    const Object* model = dc != nullptr ? Lookup(dc, Kind::DC) : nullptr;
    if (dc != nullptr && model == nullptr) {
        return nullptr;
    }
    int scale = model != nullptr ? model->scale : 1;
    HDC made = NewDC();
    if (made != nullptr) {
        Lookup(made, Kind::DC)->scale = scale;
    }
    return made;
}

BOOL WINAPI DeleteDC(HDC dc) {
    uint32_t slot = SlotOf(dc);
    Table& t = TheTable();
    if (slot == kMaxSlots || t.slots[slot].kind != Kind::DC) {
        return FALSE;
    }
    // Freeing never moves the table, so `d` stays put.
    const Object& d = t.slots[slot];
    Release(d.brush);
    Release(d.pen);
    Release(d.bitmap);
    FreeSlot(slot);
    return TRUE;
}

HBITMAP WINAPI CreateCompatibleBitmap(HDC dc, int width, int height) {
    const Object* model = Lookup(dc, Kind::DC);
    if (model == nullptr || width < 0 || height < 0) {
        return nullptr;
    }
    if (width == 0 || height == 0) {
        width = 1;
        height = 1;
    }
    int scale = model->scale;
    int64_t deviceWidth = int64_t{width} * scale, deviceHeight = int64_t{height} * scale;
    int64_t count = deviceWidth * deviceHeight;
    if (count > kMaxBitmapPixels) {
        return nullptr;
    }
    // calloc: new bitmaps are black, and large ones come as zero pages.
    std::unique_ptr<uint32_t[], FreeDeleter> pixels(
        static_cast<uint32_t*>(std::calloc(size_t(count), sizeof(uint32_t))));
    if (pixels == nullptr) {
        return nullptr;
    }
    uint32_t slot = NewSlot(Kind::Bitmap);
    if (slot == kMaxSlots) {
        return nullptr;
    }
    Object& b = TheTable().slots[slot];
    b.width = static_cast<int>(deviceWidth);
    b.height = static_cast<int>(deviceHeight);
    b.scale = scale;
    b.pixels = std::move(pixels);
    return static_cast<HBITMAP>(HandleOf(slot));
}

HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object) {
    Object* d = Lookup(dc, Kind::DC);
    uint32_t slot = SlotOf(object);
    if (d == nullptr || slot == kMaxSlots) {
        return nullptr;
    }
    const Object& o = TheTable().slots[slot];
    if (o.deleted) {
        return nullptr;
    }
    switch (o.kind) {
    case Kind::Brush:
        return Swap(d->brush, slot);
    case Kind::Pen:
        return Swap(d->pen, slot);
    case Kind::Bitmap:
        if (d->isTarget || (!o.stock && o.selections > 0 && d->bitmap != slot)) {
            return nullptr;
        }
        return Swap(d->bitmap, slot);
    default:
        return nullptr;
    }
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
    uint32_t slot = SlotOf(object);
    if (slot == kMaxSlots) {
        return FALSE;
    }
    Object& o = TheTable().slots[slot];
    if (o.stock) {
        return TRUE; // never freed; deleting one is harmless, as on Windows
    }
    if (o.kind == Kind::DC) {
        return FALSE;
    }
    if (o.selections > 0) {
        o.deleted = true; // freed by the last deselection
        return TRUE;
    }
    FreeSlot(slot);
    return TRUE;
}

int WINAPI SetPolyFillMode(HDC dc, int mode) {
    Object* d = Lookup(dc, Kind::DC);
    if (d == nullptr || (mode != ALTERNATE && mode != WINDING)) {
        return 0;
    }
    int previous = d->fillMode;
    d->fillMode = mode;
    return previous;
}

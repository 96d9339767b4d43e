// Rectangles as the core keeps them: half-open, left and top inside, right
// and bottom outside, so a rectangle is empty when right <= left or bottom
// <= top, and one whose corners are equal holds nothing. The same rules for
// RECT and for GDI's 64-bit boxes (gdi/blit.cpp): any type with left, top,
// right and bottom.
#pragma once

#include <algorithm>

namespace layer {

template <class R> bool IsEmpty(const R& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// What lies in both; empty (perhaps with right < left) when nothing does.
template <class R> R Intersect(const R& a, const R& b) {
    return R{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
             std::min(a.bottom, b.bottom)};
}

// The smallest rectangle holding both; an empty one adds nothing, so the
// union with an empty rectangle is the other one as it is.
template <class R> R Union(const R& a, const R& b) {
    if (IsEmpty(b)) {
        return a;
    }
    if (IsEmpty(a)) {
        return b;
    }
    return R{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
             std::max(a.bottom, b.bottom)};
}

} // namespace layer

// KeepReachable (backend.h): where a backend shows a window whose stored
// place no screen area shows any more.
#include "backend.h"

#include <algorithm>

namespace layer {

NativeRect KeepReachable(NativeRect outer, const std::vector<NativeRect>& areas) {
    const NativeRect* nearest = nullptr;
    long long nearestDistance = 0;
    for (const NativeRect& a : areas) {
        if (a.width <= 0 || a.height <= 0) {
            continue;
        }
        bool overlaps = outer.x < a.x + a.width && a.x < outer.x + outer.width &&
                        outer.y < a.y + a.height && a.y < outer.y + outer.height;
        if (overlaps) {
            return outer;
        }
        // Distance between the centres, in doubled pixels to stay integral.
        long long dx = 2LL * outer.x + outer.width - (2LL * a.x + a.width);
        long long dy = 2LL * outer.y + outer.height - (2LL * a.y + a.height);
        long long distance = dx * dx + dy * dy;
        if (!nearest || distance < nearestDistance) {
            nearest = &a;
            nearestDistance = distance;
        }
    }
    if (!nearest) {
        return outer;
    }
    // The whole window inside that area; its top-left corner when larger.
    NativeRect placed = outer;
    placed.x = std::max(nearest->x, std::min(outer.x, nearest->x + nearest->width - outer.width));
    placed.y = std::max(nearest->y, std::min(outer.y, nearest->y + nearest->height - outer.height));
    return placed;
}

} // namespace layer

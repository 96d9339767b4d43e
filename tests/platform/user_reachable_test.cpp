// KeepReachable: where a backend shows a window whose stored place lies off
// every screen area it has (monitors on the desktop, the page's viewport in
// the browser).
#include <backend.h>

#include <gtest/gtest.h>

namespace layer {
namespace {

const std::vector<NativeRect> kTwoMonitors = {{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}};

TEST(KeepReachable, RectanglesOnSomeAreaStayExactlyWhereTheyWere) {
    for (NativeRect outer : std::vector<NativeRect>{{0, 0, 400, 400},
                                                    {-35, -20, 400, 400}, // partly off the top left
                                                    {1279, 1023, 400, 400}, // one pixel on screen
                                                    {2000, 900, 400, 400},  // on the second monitor
                                                    {-399, 0, 400, 400}}) {
        EXPECT_EQ(KeepReachable(outer, kTwoMonitors), outer) << outer.x << "," << outer.y;
    }
}

TEST(KeepReachable, RectanglesOffEveryAreaMoveWhollyIntoTheNearest) {
    struct Case {
        NativeRect outer, expected;
    } cases[] = {
        {{5000, 3000, 300, 300}, {2900, 780, 300, 300}},  // beyond the second monitor
        {{-900, 100, 400, 400}, {0, 100, 400, 400}},      // left of the first
        {{100, 1100, 400, 400}, {100, 624, 400, 400}},    // below the first
        {{-3000, -3000, 2000, 2000}, {0, 0, 2000, 2000}}, // larger than the monitor
        {{1280, 0, 400, 400}, {1280, 0, 400, 400}},       // touching: on the second
    };
    for (const Case& c : cases) {
        NativeRect placed = KeepReachable(c.outer, kTwoMonitors);
        EXPECT_EQ(placed, c.expected)
            << c.outer.x << "," << c.outer.y << " went to " << placed.x << "," << placed.y;
    }
    // One area, as a page's viewport: the place stored on a larger screen
    // comes back inside it, at its far corner.
    EXPECT_EQ(KeepReachable({5000, 3000, 400, 400}, {{0, 0, 1000, 800}}),
              (NativeRect{600, 400, 400, 400}));
}

TEST(KeepReachable, NoAreaOfAnySizeLeavesTheRectangle) {
    EXPECT_EQ(KeepReachable({5000, 5000, 10, 10}, {}), (NativeRect{5000, 5000, 10, 10}));
    // A viewport of no size yet (a page laid out later) is no place to go.
    EXPECT_EQ(KeepReachable({5000, 5000, 10, 10}, {{0, 0, 0, 0}, {0, 0, 800, 0}}),
              (NativeRect{5000, 5000, 10, 10}));
}

} // namespace
} // namespace layer

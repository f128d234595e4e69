/*
 * Table-driven checks of three placement helpers. rect_on_any_monitor must count a rect as on
 * screen only when it shares at least one pixel with some monitor, so touching edges, a lone
 * shared corner and far-off int extremes are off, while an empty monitor list counts everything as
 * on. stored_position must accept only a JSON object whose x and y are integers inside the int
 * range. centred_position together with position_text must give the "+x+y" text for a window
 * centred in an area.
 */
#include <gtest/gtest.h>

#include <climits>

#include "app/interface_scale.hpp"
#include "app/placement.hpp"

namespace vistrel {
namespace {

TEST(OnScreen, NeedsAnOverlapOfOnePixelAndTouchingIsOff) {
    // Each rect in the cases is x, y, w, h with the far edge exclusive: x = -100 with w = 100
    // covers columns -100 to -1, so its right edge only meets column 0 and shares no pixel, while
    // x = -99 reaches column 0.
    const std::vector<Monitor> one = {{0, 0, 0, 1920, 1080, true}};
    const std::vector<Monitor> side_by_side = {{0, 0, 0, 1920, 1080, true},
                                               {1, 1920, 0, 2560, 1440, false}};
    // Worked case for the gap row: this monitor spans columns -1280 to -1 and rows -1024 to -1, so
    // a rect at x = 100, y = -500 lies right of it and above the primary monitor, touching
    // neither.
    const std::vector<Monitor> left_above = {{0, 0, 0, 1920, 1080, true},
                                             {1, -1280, -1024, 1280, 1024, false}};
    const struct {
        const char* name;
        const std::vector<Monitor>& monitors;
        int x, y, w, h;
        bool on;
    } cases[] = {
        {"inside", one, 10, 10, 100, 40, true},
        {"right edge touches the left edge", one, -100, 500, 100, 40, false},
        {"one pixel over the left edge", one, -99, 500, 100, 40, true},
        {"left edge on the right edge", one, 1920, 500, 100, 40, false},
        {"one pixel inside the right edge", one, 1919, 500, 100, 40, true},
        {"bottom edge touches the top", one, 500, -40, 100, 40, false},
        {"one pixel below the top", one, 500, -39, 100, 40, true},
        {"top edge on the bottom", one, 500, 1080, 100, 36, false},
        {"one pixel above the bottom", one, 500, 1079, 100, 36, true},
        {"only a corner point shared", one, -100, -40, 100, 40, false},
        {"straddles the seam of two monitors", side_by_side, 1900, 500, 420, 36, true},
        {"below the short monitor, beside the tall one", side_by_side, 1000, 1200, 100, 36, false},
        {"on the taller monitor's extra rows", side_by_side, 3000, 1300, 100, 36, true},
        {"on a monitor left of and above the origin", left_above, -700, -500, 100, 40, true},
        {"in the gap beside that monitor", left_above, 100, -500, 100, 40, false},
        {"far right, sums beyond the int range", one, INT_MAX - 10, 0, 100, 40, false},
        {"far left, sums below the int range", one, INT_MIN, INT_MIN, 100, 40, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rect_on_any_monitor(c.monitors, c.x, c.y, c.w, c.h), c.on) << c.name;
    }
}

TEST(OnScreen, EverythingCountsAsOnScreenWithoutMonitors) {
    for (const int x : {0, -100000, 100000, INT_MAX}) {
        EXPECT_TRUE(rect_on_any_monitor({}, x, x, 100, 40)) << x;
    }
}

// Rejected: values past either int bound, numbers beyond 64 bits, doubles whether huge or
// fractional, strings, booleans, a missing key and any non-object; the order of the keys does not
// matter.
TEST(StoredPosition, TakesOnlyIntegerCoordinatesThatFitAnInt) {
    const struct {
        const char* json;
        std::optional<Point> expected;
    } cases[] = {
        {R"({"x": 40, "y": 1000})", Point{40, 1000}},
        {R"({"y": -20, "x": -1300})", Point{-1300, -20}},
        {R"({"x": 2147483647, "y": -2147483648})", Point{INT_MAX, INT_MIN}},
        {R"({"x": 2147483648, "y": 0})", std::nullopt},
        {R"({"x": 0, "y": -2147483649})", std::nullopt},
        {R"({"x": 18446744073709551615, "y": 0})", std::nullopt},
        {R"({"x": 1e300, "y": 0})", std::nullopt},
        {R"({"x": 10.5, "y": 0})", std::nullopt},
        {R"({"x": "10", "y": 0})", std::nullopt},
        {R"({"x": true, "y": 0})", std::nullopt},
        {R"({"x": 10})", std::nullopt},
        {R"({})", std::nullopt},
        {R"([10, 20])", std::nullopt},
        {R"(null)", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stored_position(Json::parse(c.json)), c.expected) << c.json;
    }
}

// Worked case: (1920 - 192) / 2 = 864 and (1080 - 112) / 2 = 484. Halves round toward minus
// infinity, not toward zero: (100 - 105) / 2 = -2.5 gives -3, and -1280 + (1280 - 1283) / 2 gives
// -1280 - 2 = -1282.
TEST(CentredPlacement, GivesTkAPositionTextWithTheHalvesRoundedDown) {
    const struct {
        Rect area;
        int width, height;
        const char* text;
    } cases[] = {
        {{0, 0, 1920, 1080}, 192, 112, "+864+484"},
        // 5 px wider and 1 px taller than the area: the halves round down.
        {{0, 0, 100, 100}, 105, 101, "+-3+-1"},
        {{0, 0, 1920, 1080}, 193, 113, "+863+483"},
        {{-1280, -200, 1280, 1024}, 1283, 1024, "+-1282+-200"},
        {{1920, 24, 2560, 1416}, 421, 37, "+2989+713"},
    };
    for (const auto& c : cases) {
        const Point corner = centred_position(c.area, c.width, c.height);
        EXPECT_EQ(position_text(corner.x, corner.y), c.text) << c.width << "x" << c.height;
    }
}

}  // namespace
}  // namespace vistrel

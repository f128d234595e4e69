// The seek bar's arithmetic without a display: the time text, where the
// bar's items go, and which position a pointer chooses.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/timeline.hpp"

namespace vistrel::ui {
namespace {

// The int64 extremes, used to check that the time text, the layout and the seek stay exact at the
// edges.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// ---- time text ----

TEST(TimelineFormat, WritesFlooredMinutesAndSecondsWithoutWrappingHours) {
    // Minutes are floored seconds divided by 60 with no wrap into hours: 6,000,000 ms is 6000 s,
    // "100:00". Below zero both divisions floor: -60,001 ms floors to -61 s, minute -2 and second
    // 59. kMax ms is 9,223,372,036,854,775 s, minute 153722867280912 remainder 55.
    const struct {
        std::int64_t ms;
        const char* text;
    } cases[] = {
        {0, "00:00"},
        {999, "00:00"},
        {59'999, "00:59"},
        {60'000, "01:00"},
        {3'599'999, "59:59"},
        {3'600'000, "60:00"},
        {6'000'000, "100:00"},
        // Floor rules: the seconds stay 0..59 below zero too.
        {-1, "-1:59"},
        {-60'000, "-1:00"},
        {-60'001, "-2:59"},
        {-600'000, "-10:00"},
        // The extremes neither overflow nor lose the seconds.
        {kMax, "153722867280912:55"},
        {kMin, "-153722867280913:04"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_time(c.ms), c.text) << c.ms;
    }
}

// ---- drawing ----

TEST(TimelineLayout, PlacesTrackFillGlowAndHandleForAQuarter) {
    const TimelineLayout layout = timeline_layout(400, 24, 25'000, 100'000);
    ASSERT_TRUE(layout.drawn);
    ASSERT_TRUE(layout.shows_progress);
    EXPECT_EQ(layout.track, (CanvasBox{4, 9, 396, 15}));
    EXPECT_EQ(layout.fill, (CanvasBox{4, 9, 102, 15}));
    EXPECT_EQ(layout.glow, (CanvasBox{93, 3, 111, 21}));
    EXPECT_EQ(layout.handle, (CanvasBox{96, 6, 108, 18}));
}

// The centre is 4 + (width - 8) * position / duration, truncated and not clamped to the track: 1/3
// of 392 gives 130, twice the length gives 784, and the int64 extremes stop at 2^20 px from the
// track's start.
TEST(TimelineLayout, HandleCentreFollowsTheUnclampedProgress) {
    const struct {
        const char* what;
        int width;
        std::int64_t position;
        std::int64_t duration;
        int centre;
    } cases[] = {
        {"start", 400, 0, 100'000, 4},
        {"end", 400, 100'000, 100'000, 396},
        {"end of a narrow bar", 37, 5'000, 5'000, 33},
        {"truncated toward zero", 400, 1, 3, 4 + 130},
        {"past the end, clipped by the canvas", 400, 200'000, 100'000, 4 + 784},
        {"before the start", 400, -50'000, 100'000, 4 - 196},
        {"huge position stays far off the canvas", 400, kMax, 1, 4 + (1 << 20)},
        {"huge negative position", 400, kMin, 1, 4 - (1 << 20)},
    };
    for (const auto& c : cases) {
        const TimelineLayout layout = timeline_layout(c.width, 24, c.position, c.duration);
        ASSERT_TRUE(layout.shows_progress) << c.what;
        EXPECT_EQ(layout.fill.x2, c.centre) << c.what;
        // Handle and glow are symmetric about the centre, so their midpoints must equal it.
        EXPECT_EQ((layout.handle.x1 + layout.handle.x2) / 2, c.centre) << c.what;
        EXPECT_EQ((layout.glow.x1 + layout.glow.x2) / 2, c.centre) << c.what;
    }
}

// The centre line is height / 2 floored, so 25 gives 12 and 1 gives 0, with the track's top then
// at -3.
TEST(TimelineLayout, CentresTheTrackOnTheFlooredHalfHeight) {
    const struct {
        int height;
        int track_y;
    } cases[] = {{24, 12}, {25, 12}, {36, 18}, {1, 0}};
    for (const auto& c : cases) {
        const TimelineLayout layout = timeline_layout(400, c.height, 500, 1'000);
        EXPECT_EQ(layout.track, (CanvasBox{4, c.track_y - 3, 396, c.track_y + 3})) << c.height;
        EXPECT_EQ(layout.handle.y1, c.track_y - 6) << c.height;
        EXPECT_EQ(layout.glow.y2, c.track_y + 9) << c.height;
    }
}

// A length of zero or less, kMin included, still draws the track but shows no progress.
TEST(TimelineLayout, ShowsOnlyTheTrackWithoutAPositiveLength) {
    for (const std::int64_t duration : {std::int64_t{0}, std::int64_t{-1}, kMin}) {
        const TimelineLayout layout = timeline_layout(400, 24, 25'000, duration);
        EXPECT_TRUE(layout.drawn) << duration;
        EXPECT_EQ(layout.track, (CanvasBox{4, 9, 396, 15})) << duration;
        EXPECT_FALSE(layout.shows_progress) << duration;
    }
}

// Widths below 2 are not drawn at all; 2 is the narrowest that is.
TEST(TimelineLayout, LeavesACanvasThatIsNotLaidOutAlone) {
    for (const int width : {-5, 0, 1}) {
        EXPECT_FALSE(timeline_layout(width, 24, 25'000, 100'000).drawn) << width;
    }
    EXPECT_TRUE(timeline_layout(2, 24, 25'000, 100'000).drawn);
}

// ---- pointer to position ----

TEST(TimelineSeek, MapsThePointerOverTheWholeWidthAndClampsAtTheEnds) {
    // The pointer maps over the full width, not the inset track: x * duration / width, truncated,
    // then clamped to 0..duration; 200 of 400 on 120,000 ms gives 60,000 and 1 of 3 on 1,000 gives
    // 333. With kMax that product exceeds int64, yet the right edge must give exactly kMax.
    const struct {
        const char* what;
        int x;
        int width;
        std::int64_t duration;
        std::int64_t chosen;
    } cases[] = {
        {"middle", 200, 400, 120'000, 60'000},
        {"left edge", 0, 400, 120'000, 0},
        {"right edge", 400, 400, 120'000, 120'000},
        {"left of the bar", -50, 400, 120'000, 0},
        {"right of the bar", 450, 400, 120'000, 120'000},
        {"truncated", 1, 3, 1'000, 333},
        {"truncated near the end", 2, 3, 1'000, 666},
        {"one pixel wide", 0, 1, 1'000, 0},
        {"huge length at the end is exact", 400, 400, kMax, kMax},
        {"huge length past the end is exact", 900, 400, kMax, kMax},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(timeline_seek_ms(c.x, c.width, c.duration), std::optional(c.chosen)) << c.what;
    }
}

// 399,999 of 400,000 of kMax must land strictly between half and the end, not be rounded onto it.
TEST(TimelineSeek, HugeLengthJustBeforeTheEndStaysBelowIt) {
    const std::optional<std::int64_t> chosen = timeline_seek_ms(399'999, 400'000, kMax);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_GT(*chosen, kMax / 2);
    EXPECT_LT(*chosen, kMax);
}

// A width or a length of zero or less gives no position.
TEST(TimelineSeek, ChoosesNothingWithoutAWidthOrALength) {
    const struct {
        int width;
        std::int64_t duration;
    } cases[] = {{0, 120'000}, {-1, 120'000}, {400, 0}, {400, -5}};
    for (const auto& c : cases) {
        EXPECT_EQ(timeline_seek_ms(200, c.width, c.duration), std::nullopt)
            << c.width << " " << c.duration;
    }
}

}  // namespace
}  // namespace vistrel::ui

/*
 * Unit tests pin down the pure window-mode helpers: slider text to opacity and corner-radius
 * labels, full-screen bounds chosen from a monitors setting, and the move-and-resize arithmetic
 * for edge zones, cursors, dragging, the first-entry inset, border strips and the resize-mode
 * opacity floor. Each test runs a table of cases through one helper with EXPECT_EQ and streams the
 * input after it, so a failure names its row. The full-screen cases build a MonitorManager over an
 * in-memory MonitorSource, so no display is needed.
 */
#include "app/window_modes_logic.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/x11_window.hpp"

namespace vistrel {

// gtest finds PrintTo by argument-dependent lookup, so it must sit in Rect's namespace; failed
// Rect comparisons then print the four fields instead of raw bytes.
void PrintTo(const Rect& r, std::ostream* os) {
    *os << "Rect(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

namespace {

// ---- opacity and corner rows ----

TEST(OpacityLabel, ShowsTheTruncatedPercent) {
    const struct {
        double opacity;
        const char* text;
    } cases[] = {
        {0.35, "35%"}, {0.1, "10%"}, {1.0, "100%"}, {0.999, "99%"},  // truncated, never rounded up
        {0.057, "5%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(opacity_label_text(c.opacity), c.text) << c.opacity;
    }
}

TEST(OpacityLabel, EveryStepOfTheSliderShowsItsOwnPercent) {
    // The slider reports its steps of 0.05 as two-decimal texts; none may
    // land one percent low through binary rounding.
    for (int percent = 10; percent <= 100; percent += 5) {
        // Builds the two-decimal text from an integer percent: 35 gives "0.35" (35 / 100 is 0, 35
        // % 100 is 35) and 100 gives "1.00". std::stod then yields the nearest double, which may
        // fall just under the decimal value, and the label must still read the full percent.
        char text[8];
        std::snprintf(text, sizeof text, "%d.%02d", percent / 100, percent % 100);
        EXPECT_EQ(opacity_label_text(std::stod(text)), std::to_string(percent) + "%") << text;
    }
}

// "12.9" to 12 and "-3.7" to -3 show truncation toward zero, not flooring; " 40 " shows
// surrounding blanks are accepted.
TEST(CornerRadius, SliderTextIsTruncatedTowardZero) {
    const struct {
        const char* text;
        std::int64_t radius;
    } cases[] = {
        {"37", 37}, {"12.9", 12}, {"0", 0}, {"150", 150}, {"-3.7", -3}, {" 40 ", 40},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(corner_radius_from_text(c.text), c.radius) << c.text;
    }
    EXPECT_EQ(corner_label_text(37), "37px");
}

// Empty text, letters, a trailing unit, NaN and a value far too large for a radius all throw
// std::invalid_argument instead of yielding a number.
TEST(CornerRadius, TextThatIsNoUsableNumberIsRefused) {
    for (const char* text : {"", "abc", "12px", "nan", "1e30"}) {
        EXPECT_THROW(corner_radius_from_text(text), std::invalid_argument) << text;
    }
}

// ---- full-screen bounds ----

class ListedMonitors : public MonitorSource {
  public:
    explicit ListedMonitors(std::vector<SourceMonitor> listed) : listed_(std::move(listed)) {}
    bool available() override { return true; }
    std::vector<SourceMonitor> enumerate() override { return listed_; }
    // A docked bar: full screen must ignore it.
    std::optional<Rect> desktop_work_area() override { return Rect{0, 0, 1920, 1040}; }
    // The reported screen is 4480x1440, the span of side_by_side; left_above's all_span
    // expectation differs from it, so that case must come from its monitors.
    std::optional<ScreenSize> screen_size() override { return ScreenSize{4480, 1440}; }

  private:
    std::vector<SourceMonitor> listed_;
};

TEST(FullscreenBounds, FollowTheMonitorsSettingWithThePrimaryAsFallback) {
    // Index 0 is not the primary monitor, so the two fallbacks differ.
    const Rect first{0, 0, 1920, 1080};
    const Rect primary{1920, 0, 2560, 1440};
    // Handed to both managers as their output stream, so anything they write stays out of the test
    // log.
    std::ostringstream quiet;
    const MonitorManager side_by_side(std::make_unique<ListedMonitors>(std::vector<SourceMonitor>{
                                          {first, false}, {primary, true}}),
                                      quiet);
    // The primary sits at the origin and the second monitor at (-1280, -200); their union runs
    // from -1280 to 1920 (width 3200) and from -200 to 1080 (height 1280).
    const MonitorManager left_above(
        std::make_unique<ListedMonitors>(std::vector<SourceMonitor>{
            {Rect{0, 0, 1920, 1080}, true}, {Rect{-1280, -200, 1280, 1024}, false}}),
        quiet);

    const struct {
        const char* name;
        // A reference to the managers above, so the table must not outlive them.
        const MonitorManager& monitors;
        Json setting;
        Rect bounds;
    } cases[] = {
        {"no group", side_by_side, Json(), primary},
        {"empty group", side_by_side, Json::object(), primary},
        {"group that is no object", side_by_side, "selected", primary},
        {"primary: its whole rectangle, not the work area",
         side_by_side,
         {{"mode", "primary"}},
         primary},
        {"selected [1]", side_by_side, {{"mode", "selected"}, {"selected_monitors", {1}}}, primary},
        {"selected [0]", side_by_side, {{"mode", "selected"}, {"selected_monitors", {0}}}, first},
        {"selected [] uses index 0",
         side_by_side,
         {{"mode", "selected"}, {"selected_monitors", Json::array()}},
         first},
        {"selected without a list uses index 0", side_by_side, {{"mode", "selected"}}, first},
        {"selected with a list that is no list uses index 0",
         side_by_side,
         {{"mode", "selected"}, {"selected_monitors", "1"}},
         first},
        {"selected: only the first entry counts",
         side_by_side,
         {{"mode", "selected"}, {"selected_monitors", {0, 1}}},
         first},
        {"selected [7] names no monitor",
         side_by_side,
         {{"mode", "selected"}, {"selected_monitors", {7}}},
         primary},
        {"selected [-1] names no monitor",
         side_by_side,
         {{"mode", "selected"}, {"selected_monitors", {-1}}},
         primary},
        {"selected [\"0\"] names no monitor",
         side_by_side,
         {{"mode", "selected"}, {"selected_monitors", {"0"}}},
         primary},
        {"selected [0.5] names no monitor",
         side_by_side,
         {{"mode", "selected"}, {"selected_monitors", {0.5}}},
         primary},
        {"all_span", side_by_side, {{"mode", "all_span"}}, Rect{0, 0, 4480, 1440}},
        {"all_span with a monitor left of and above the origin",
         left_above,
         {{"mode", "all_span"}},
         Rect{-1280, -200, 3200, 1280}},
        {"unknown mode", side_by_side, {{"mode", "mirror"}}, primary},
        {"mode that is no text", side_by_side, {{"mode", 2}}, primary},
    };
    // Taken together: a missing or non-object group, an unknown or non-text mode and a selected
    // entry naming no monitor all give the primary; selected with no usable list gives index 0;
    // only the first list entry counts.
    for (const auto& c : cases) {
        EXPECT_EQ(fullscreen_bounds(c.setting, c.monitors), c.bounds) << c.name;
    }
}

// ---- move-and-resize mode ----

TEST(ResizeEdge, ZonesAreStrictAndCornersWinOverSides) {
    const struct {
        int x, y, w, h;
        const char* edge;
    } cases[] = {
        {29, 29, 800, 600, "nw"},
        {30, 30, 800, 600, "move"},
        {0, 0, 800, 600, "nw"},
        {771, 29, 800, 600, "ne"},
        {770, 29, 800, 600, "n"},
        {29, 571, 800, 600, "sw"},
        {29, 570, 800, 600, "w"},
        {771, 571, 800, 600, "se"},
        {400, 29, 800, 600, "n"},
        {400, 571, 800, 600, "s"},
        {29, 300, 800, 600, "w"},
        {771, 300, 800, 600, "e"},
        {770, 570, 800, 600, "move"},
        // Less than 60 px high: a point in both bands counts as top.
        {400, 25, 800, 50, "n"},
        {10, 25, 800, 50, "nw"},
        {790, 25, 800, 50, "ne"},
        {400, 40, 800, 50, "s"},
        // Queued events may place the pointer outside the moved window.
        {-5, 300, 800, 600, "w"},
        {900, 700, 800, 600, "se"},
    };
    // The rows imply a 30 px band with strict bounds: 29 and 771 (800 - 29) are inside it, 30 and
    // 770 are not. In a 50 px high window y = 25 lies in both bands and counts as top, while y =
    // 40 lies only in the bottom band.
    for (const auto& c : cases) {
        EXPECT_EQ(resize_edge(c.x, c.y, c.w, c.h, RESIZE_EDGE_SIZE), c.edge)
            << c.x << "," << c.y << " in " << c.w << "x" << c.h;
    }
}

TEST(ResizeEdge, EachCodeHasItsCursor) {
    const struct {
        const char* edge;
        const char* cursor;
    } cases[] = {
        {"nw", "top_left_corner"},
        {"ne", "top_right_corner"},
        {"sw", "bottom_left_corner"},
        {"se", "bottom_right_corner"},
        {"n", "top_side"},
        {"s", "bottom_side"},
        {"w", "left_side"},
        {"e", "right_side"},
        {"move", "fleur"},
        {"", "fleur"},
    };
    // An empty code gets the same cursor as a move.
    for (const auto& c : cases) {
        EXPECT_EQ(edge_cursor(c.edge), c.cursor) << c.edge;
    }
}

// Trace "w" by 700: the left edge would go to 800 leaving 100 px, so the width stops at 200 and
// the right edge stays at 900, giving x = 700. Side edges ignore the other axis, so the 999 in "e"
// and "s" has no effect.
TEST(ResizeDrag, EdgesMoveWithTheMinimumSizeAndTheFarEdgeFixed) {
    const Rect start{100, 100, 800, 600};
    const struct {
        const char* edge;
        int dx, dy;
        Rect result;
    } cases[] = {
        {"se", 50, -30, {100, 100, 850, 570}},
        {"e", 120, 999, {100, 100, 920, 600}},
        {"s", 999, 40, {100, 100, 800, 640}},
        {"w", -100, 0, {0, 100, 900, 600}},
        {"n", 0, -50, {100, 50, 800, 650}},
        {"nw", -20, -10, {80, 90, 820, 610}},
        {"ne", 30, 40, {100, 140, 830, 560}},
        {"sw", 10, 10, {110, 100, 790, 610}},
        // At 200 px the size stops and the opposite edge stays where it was.
        {"w", 700, 0, {700, 100, 200, 600}},
        {"n", 0, 500, {100, 500, 800, 200}},
        {"nw", 5000, 5000, {700, 500, 200, 200}},
        {"e", -700, 0, {100, 100, 200, 600}},
        {"s", 0, -1000, {100, 100, 800, 200}},
        // A move never resizes, however far it goes.
        {"move", 5000, -3000, {5100, -2900, 800, 600}},
        {"move", -900, -700, {-800, -600, 800, 600}},
        // No drag in progress.
        {"", 50, 50, start},
        {"x", 50, 50, start},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resize_drag_rect(c.edge, start, c.dx, c.dy), c.result)
            << c.edge << " by " << c.dx << "," << c.dy;
    }
}

// Only the dragged axis is raised to the minimum: "e" widens 150 to 200 but leaves the 120 px
// height. For "w" the right edge 160 is kept, so x becomes 160 - 200 = -40.
TEST(ResizeDrag, SmallWindowsKeepTheirSizeWhenMovedAndGrowToTheMinimumWhenResized) {
    const Rect small{10, 20, 150, 120};
    EXPECT_EQ(resize_drag_rect("move", small, 30, 40), (Rect{40, 60, 150, 120}));
    EXPECT_EQ(resize_drag_rect("e", small, 0, 0), (Rect{10, 20, 200, 120}));
    // Growing to the minimum from the left edge keeps the right edge.
    EXPECT_EQ(resize_drag_rect("w", small, 0, 0), (Rect{-40, 20, 200, 120}));
}

// INT_MAX - 10 + 100 would overflow; the position saturates at INT_MAX and INT_MIN instead.
TEST(ResizeDrag, PositionsNearTheIntLimitsAreClampedInsteadOfWrapping) {
    const Rect far{INT_MAX - 10, INT_MIN + 10, 800, 600};
    EXPECT_EQ(resize_drag_rect("move", far, 100, -100), (Rect{INT_MAX, INT_MIN, 800, 600}));
}

// An 80 px inset of 450x320 would leave 290x160, so the size rises to 400x300 while the origin
// still moves by 80 to (380, 280).
TEST(FirstEntryInset, TakesEightyPixelsFromEverySideButKeeps400By300) {
    const struct {
        Rect window;
        Rect inset;
    } cases[] = {
        {{0, 0, 1920, 1040}, {80, 80, 1760, 880}},
        {{300, 200, 450, 320}, {380, 280, 400, 300}},
        {{-1920, 0, 1920, 1080}, {-1840, 80, 1760, 920}},
        {{0, 0, 100, 100}, {80, 80, 400, 300}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(first_entry_inset(c.window), c.inset);
    }
}

// Strips are 6 px thick; top and bottom span the full width, left and right fill the height
// between them: y = 50 + 6 = 56, height 600 - 12 = 588, right x = 100 + 800 - 6 = 894.
TEST(BorderStrips, FrameTheWindowTopBottomLeftRight) {
    const auto strips = border_strip_rects(Rect{100, 50, 800, 600});
    EXPECT_EQ(strips[0], (Rect{100, 50, 800, 6}));
    EXPECT_EQ(strips[1], (Rect{100, 644, 800, 6}));
    EXPECT_EQ(strips[2], (Rect{100, 56, 6, 588}));
    EXPECT_EQ(strips[3], (Rect{894, 56, 6, 588}));

    // A stored window smaller than the strips still gets sizes Tk accepts.
    const auto tiny = border_strip_rects(Rect{-20, 0, 10, 8});
    // 8 - 12 leaves no height for the side strips, so they get 1 px; the right strip starts at -20
    // + 10 - 6 = -16.
    EXPECT_EQ(tiny[2], (Rect{-20, 6, 6, 1}));
    EXPECT_EQ(tiny[3], (Rect{-16, 6, 6, 1}));
}

// Opacities below 0.85 are raised to exactly 0.85 and higher ones pass through; EXPECT_EQ compares
// the doubles exactly, and the alpha bytes show 0.85 maps to 216 and 0.9 to 229.
TEST(ResizeModeOpacity, IsAtLeast085WhileTheModeIsOn) {
    const struct {
        double opacity;
        double shown;
        int alpha_byte;
    } cases[] = {
        {0.3, 0.85, 216}, {0.1, 0.85, 216}, {0.85, 0.85, 216}, {0.9, 0.9, 229}, {1.0, 1.0, 255},
    };
    for (const auto& c : cases) {
        const double shown = resize_mode_opacity(c.opacity);
        EXPECT_EQ(shown, c.shown) << c.opacity;
        EXPECT_EQ(platform::opacity_alpha_byte(shown), c.alpha_byte) << c.opacity;
    }
}

}  // namespace
}  // namespace vistrel

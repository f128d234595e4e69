#pragma once

// The mini bar's size and where it opens: the pure choice between the
// stored place, the control window's corner and the primary monitor's
// fallback spot. No Tk and no X here, so every branch is unit-tested;
// mini_bar.cpp sizes and moves the bar.

#include <vector>

#include "app/interface_scale.hpp"
#include "core/json_values.hpp"
#include "core/monitor.hpp"

namespace vistrel {

// The bar's size at the interface scale 1.0 (a 1080-pixel screen).
inline constexpr int MINI_BAR_WIDTH = 420;
inline constexpr int MINI_BAR_HEIGHT = 36;
// The fallback spot's distance from the primary monitor's origin.
inline constexpr int MINI_BAR_FALLBACK_OFFSET = 40;

struct MiniBarSize {
    int width = MINI_BAR_WIDTH;
    int height = MINI_BAR_HEIGHT;
    bool operator==(const MiniBarSize&) const = default;
};

// The bar's size at the interface scale `scale` (interface_scale()): its
// fonts grow with the scale, so the bar grows with them (rounded to the
// nearest pixel) and its seek bar keeps the room it has at 1080 pixels. On
// screens whose scale is below 1.0 the fonts shrink and the bar keeps its
// 1080-pixel size.
MiniBarSize mini_bar_size(double scale);

struct MiniBarPlace {
    Point corner;        // the bar's top-left corner
    bool store = false;  // write it to `mini_bar_position` at once
    bool operator==(const MiniBarPlace&) const = default;
};

// The corner for the switch to a bar of `size`.
// - A stored position (an object with integer "x" and "y"; anything else
//   counts as none) is used when the whole bar there overlaps a monitor;
//   otherwise the bar goes to the primary monitor's origin + (40, 40), and
//   that spot is stored so the next run finds it.
// - Without one, the bar opens at the control window's corner when a
//   rectangle 100 px wide and as high as the bar shows there on a monitor,
//   else at the fallback spot, which is then not stored (the user has not
//   chosen a place yet).
MiniBarPlace choose_mini_bar_place(const Json& stored, Point control_corner,
                                   const std::vector<Monitor>& monitors, const Monitor& primary,
                                   MiniBarSize size);

}  // namespace vistrel

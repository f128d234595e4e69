#pragma once

// Where the mini bar opens: the pure choice between the stored place, the
// control window's corner and the primary monitor's fallback spot. No Tk
// and no X here, so every branch is unit-tested; mini_bar.cpp moves the bar.

#include <vector>

#include "app/interface_scale.hpp"
#include "core/json_values.hpp"
#include "core/monitor.hpp"

namespace vistrel {

inline constexpr int MINI_BAR_WIDTH = 420;
inline constexpr int MINI_BAR_HEIGHT = 36;
// The fallback spot's distance from the primary monitor's origin.
inline constexpr int MINI_BAR_FALLBACK_OFFSET = 40;

struct MiniBarPlace {
    Point corner;        // the bar's top-left corner
    bool store = false;  // write it to `mini_bar_position` at once
    bool operator==(const MiniBarPlace&) const = default;
};

// The corner for the switch to the bar.
// - A stored position (an object with integer "x" and "y"; anything else
//   counts as none) is used when its whole 420 x 36 bar overlaps a monitor;
//   otherwise the bar goes to the primary monitor's origin + (40, 40), and
//   that spot is stored so the next run finds it.
// - Without one, the bar opens at the control window's corner when a
//   100 x 36 rectangle there shows on a monitor, else at the fallback spot,
//   which is then not stored (the user has not chosen a place yet).
MiniBarPlace choose_mini_bar_place(const Json& stored, Point control_corner,
                                   const std::vector<Monitor>& monitors, const Monitor& primary);

}  // namespace vistrel

/*
 * Sizes the mini bar from the interface scale and picks the corner it opens at: a stored position,
 * else the control window's corner, else a fixed spot near the primary monitor's origin.
 */
#include "app/mini_bar_logic.hpp"

#include <algorithm>
#include <cmath>

#include "app/placement.hpp"

namespace vistrel {

MiniBarSize mini_bar_size(double scale) {
    // Scale 1.5 gives 630 x 54; scale 0.75 is raised to 1.0 and gives 420 x 36.
    const double factor = std::max(1.0, scale);
    return {static_cast<int>(std::lround(MINI_BAR_WIDTH * factor)),
            static_cast<int>(std::lround(MINI_BAR_HEIGHT * factor))};
}

MiniBarPlace choose_mini_bar_place(const Json& stored, Point control_corner,
                                   const std::vector<Monitor>& monitors, const Monitor& primary,
                                   MiniBarSize size) {
    const Point fallback{primary.x + MINI_BAR_FALLBACK_OFFSET,
                         primary.y + MINI_BAR_FALLBACK_OFFSET};
    if (const auto position = stored_position(stored)) {
        if (rect_on_any_monitor(monitors, position->x, position->y, size.width, size.height)) {
            return {*position, false};
        }
        return {fallback, true};
    }
    // Only a 100-pixel-wide strip at that corner has to show.
    if (rect_on_any_monitor(monitors, control_corner.x, control_corner.y, 100, size.height)) {
        return {control_corner, false};
    }
    return {fallback, false};
}

}  // namespace vistrel

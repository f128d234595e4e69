#include "app/mini_bar_logic.hpp"

#include "app/placement.hpp"

namespace vistrel {

MiniBarPlace choose_mini_bar_place(const Json& stored, Point control_corner,
                                   const std::vector<Monitor>& monitors, const Monitor& primary) {
    const Point fallback{primary.x + MINI_BAR_FALLBACK_OFFSET,
                         primary.y + MINI_BAR_FALLBACK_OFFSET};
    if (const auto position = stored_position(stored)) {
        if (rect_on_any_monitor(monitors, position->x, position->y, MINI_BAR_WIDTH,
                                MINI_BAR_HEIGHT)) {
            return {*position, false};
        }
        return {fallback, true};
    }
    if (rect_on_any_monitor(monitors, control_corner.x, control_corner.y, 100, MINI_BAR_HEIGHT)) {
        return {control_corner, false};
    }
    return {fallback, false};
}

}  // namespace vistrel

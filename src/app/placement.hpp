#pragma once

// Pure placement rules of the floating windows (control window, mini bar):
// whether a rectangle shows on a connected monitor, and a stored position read
// back safely. No Tk and no X here, so the edges are unit-tested; the windows
// themselves are moved in control_placement.cpp.

#include <optional>
#include <vector>

#include "app/interface_scale.hpp"
#include "core/json_values.hpp"
#include "core/monitor.hpp"

namespace vistrel {

// True when the `w` x `h` rectangle at (`x`, `y`) overlaps a monitor by at
// least one pixel; one that only touches a monitor's edge is off screen. With
// no monitors at all nothing can be judged, so everything counts as on screen
// rather than moving a window the user placed. Sums are taken in 64 bits, so
// positions near the int limits cannot overflow.
inline bool rect_on_any_monitor(const std::vector<Monitor>& monitors, int x, int y, int w, int h) {
    if (monitors.empty()) {
        return true;
    }
    const long long left = x;
    const long long top = y;
    const long long right = left + w;
    const long long bottom = top + h;
    for (const Monitor& m : monitors) {
        const long long m_right = static_cast<long long>(m.x) + m.width;
        const long long m_bottom = static_cast<long long>(m.y) + m.height;
        if (right > m.x && left < m_right && bottom > m.y && top < m_bottom) {
            return true;
        }
    }
    return false;
}

// The "x" and "y" of a stored position, or nothing unless both are JSON
// integers that fit an int. A hand-edited value of another kind then counts
// as no stored position instead of failing the show half-way.
inline std::optional<Point> stored_position(const Json& value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    const auto coordinate = [&](const char* key) -> std::optional<int> {
        const auto it = value.find(key);
        return it == value.end() ? std::nullopt : json_int(*it);
    };
    const auto x = coordinate("x");
    const auto y = coordinate("y");
    if (!x || !y) {
        return std::nullopt;
    }
    return Point{*x, *y};
}

}  // namespace vistrel

/*
 * Turns screen and settings data into start-up geometry: a font scale from the monitor height, a
 * checked window rectangle from saved JSON, the wallpaper rectangle picked by the monitors
 * setting, and the position and geometry texts Tk takes. The helpers floor_half and bounding_box
 * work in long long, so sums of int coordinates and sizes are formed before being narrowed back to
 * int. The functions share no state and may be called in any order.
 */
#include "app/interface_scale.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "core/json_values.hpp"

namespace vistrel {
namespace {

// Division truncates towards zero, so negatives are handled apart: 5 gives 2, -5 gives -((5 + 1) /
// 2) = -3 rather than -2.
int floor_half(long long value) {
    return static_cast<int>(value >= 0 ? value / 2 : -((-value + 1) / 2));
}

// Needs a non-empty vector, since front() seeds the extremes. For (0,0,1920,1080) and
// (1920,-200,1280,1024), left 0, top -200, right 3200 and bottom 1080 give Rect{0,-200,3200,1280}.
Rect bounding_box(const std::vector<Monitor>& monitors) {
    long long left = monitors.front().x;
    long long top = monitors.front().y;
    long long right = left + monitors.front().width;
    long long bottom = top + monitors.front().height;
    for (const Monitor& m : monitors) {
        left = std::min<long long>(left, m.x);
        top = std::min<long long>(top, m.y);
        right = std::max<long long>(right, static_cast<long long>(m.x) + m.width);
        bottom = std::max<long long>(bottom, static_cast<long long>(m.y) + m.height);
    }
    return Rect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                static_cast<int>(bottom - top)};
}

}  // namespace

double interface_scale(int height) {
    // Dividing by a double keeps the fraction: 720 gives 0.667, raised to 0.75; 1440 gives 1.333;
    // 2160 gives 2.0, lowered to 1.8.
    return std::max(0.75, std::min(1.8, height / 1080.0));
}

std::optional<Rect> stored_window_geometry(const Json& saved) {
    if (!saved.is_object()) {
        return std::nullopt;
    }
    int values[4] = {};
    // The keys follow Rect's field order, so values[i] fills x, y, width and height in turn.
    const char* keys[4] = {"x", "y", "w", "h"};
    for (int i = 0; i < 4; ++i) {
        const auto it = saved.find(keys[i]);
        if (it == saved.end()) {
            return std::nullopt;
        }
        // One missing or unreadable key rejects the whole object, so a partly valid rectangle is
        // never returned.
        const auto number = json_int(*it);
        if (!number) {
            return std::nullopt;
        }
        values[i] = *number;
    }
    // Only the size is checked: x and y may be negative for monitors left of or above the origin.
    if (values[2] < 1 || values[3] < 1) {
        return std::nullopt;
    }
    return Rect{values[0], values[1], values[2], values[3]};
}

Rect choose_wallpaper_rect(const Json& monitors_setting, const std::vector<Monitor>& monitors,
                           const Rect& work_area) {
    // A setting that is not an object counts as empty, so the mode falls back to "primary".
    const Json settings = monitors_setting.is_object() ? monitors_setting : Json::object();
    const auto mode_it = settings.find("mode");
    const std::string mode =
        mode_it != settings.end() && mode_it->is_string() ? mode_it->get<std::string>() : "primary";
    if (mode == "all_span") {
        return monitors.empty() ? Rect{0, 0, 1920, 1080} : bounding_box(monitors);
    }
    if (mode == "selected") {
        const auto list_it = settings.find("selected_monitors");
        // Entries are matched against Monitor::index, not vector position; non-integer entries are
        // skipped and a repeated index adds the same monitor again, which leaves the box
        // unchanged.
        const Json selected =
            list_it != settings.end() && list_it->is_array() ? *list_it : Json::array({0});
        std::vector<Monitor> chosen;
        for (const Json& entry : selected) {
            const auto index = json_int(entry);
            if (!index) {
                continue;
            }
            const auto found = std::find_if(monitors.begin(), monitors.end(),
                                            [&](const Monitor& m) { return m.index == *index; });
            if (found != monitors.end()) {
                chosen.push_back(*found);
            }
        }
        if (!chosen.empty()) {
            return bounding_box(chosen);
        }
    }
    // Reached for "primary", any unknown mode, and a selection that matched no monitor.
    return work_area;
}

std::string position_text(int x, int y) {
    // std::to_string writes the minus sign itself, so x = -50 gives "+-50".
    return "+" + std::to_string(x) + "+" + std::to_string(y);
}

std::string geometry_text(const Rect& rect) {
    return std::to_string(rect.width) + "x" + std::to_string(rect.height) +
           position_text(rect.x, rect.y);
}

Point centred_position(const Rect& area, int width, int height) {
    // With area x 100, width 1000 and a window 1005 wide, floor_half(-5) = -3 places it at x 97.
    return Point{area.x + floor_half(static_cast<long long>(area.width) - width),
                 area.y + floor_half(static_cast<long long>(area.height) - height)};
}

}  // namespace vistrel

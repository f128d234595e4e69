/*
 * Turns stored settings, slider texts and pointer positions into the texts and rectangles the
 * window code applies, without touching any window itself. Geometry sums are done in 64-bit and
 * passed through clamp_to_int, so extreme rectangles saturate at the int limits instead of
 * wrapping. In the move-and-resize mode, resize_edge classifies a pointer, edge_cursor maps that
 * code to a cursor, and resize_drag_rect reshapes the rectangle captured at the start of the drag
 * using the same code.
 */
#include "app/window_modes_logic.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>

#include "app/playlist_label.hpp"

#include "core/json_values.hpp"

namespace vistrel {
namespace {

// Saturates rather than wraps: a sum one past INT_MAX comes back as INT_MAX.
int clamp_to_int(long long value) {
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

Rect bounds_of(const Monitor& m) {
    return Rect{m.x, m.y, m.width, m.height};
}

}  // namespace

std::string opacity_label_text(double opacity) {
    // Beyond what a label can show anyway; keeps the conversion defined.
    const double percent = std::clamp(std::trunc(opacity * 100.0), -1e15, 1e15);
    // NaN passes through std::clamp unchanged, since both its comparisons are false, so it is
    // mapped to 0 here instead of being cast; 0.355 gives 35.5, truncated to "35%".
    return std::to_string(std::isnan(percent) ? 0LL : static_cast<long long>(percent)) + "%";
}

std::int64_t corner_radius_from_text(std::string_view text) {
    const double value = std::trunc(slider_number(text));
    // 2^63 itself does not fit; everything below it in magnitude does.
    if (!(std::fabs(value) < 9223372036854775808.0)) {
        throw std::invalid_argument("corner radius out of range: \"" + std::string(text) + "\"");
    }
    return static_cast<std::int64_t>(value);
}

std::string corner_label_text(std::int64_t radius) {
    return std::to_string(radius) + "px";
}

Rect fullscreen_bounds(const Json& monitors_setting, const MonitorManager& monitors) {
    // A group that is not an object counts as empty, so the mode falls back to "primary".
    const Json settings = monitors_setting.is_object() ? monitors_setting : Json::object();
    const auto mode_it = settings.find("mode");
    const std::string mode =
        mode_it != settings.end() && mode_it->is_string() ? mode_it->get<std::string>() : "primary";
    if (mode == "all_span") {
        return monitors.get_total_bounds();
    }
    if (mode == "selected") {
        const auto list_it = settings.find("selected_monitors");
        const Json selected =
            list_it != settings.end() && list_it->is_array() ? *list_it : Json::array({0});
        // An entry that is no whole number names no monitor.
        const std::optional<int> index = selected.empty() ? 0 : json_int(selected.front());
        if (index) {
            // An index no monitor has falls through to the primary monitor below.
            if (const auto monitor = monitors.get_monitor_by_index(*index)) {
                return bounds_of(*monitor);
            }
        }
    }
    return bounds_of(monitors.get_primary_monitor());
}

double resize_mode_opacity(double opacity) {
    return std::max(RESIZE_MODE_MIN_OPACITY, opacity);
}

std::string_view resize_edge(int x, int y, int width, int height, int edge_size) {
    // 64-bit, so that windows near the int limits cannot overflow the sums.
    const long long e = edge_size;
    const bool top = y < e;
    // With height 100 and edge 30, bottom needs y above 70, so y 70 is in no zone and y 29 is top.
    const bool bottom = y > static_cast<long long>(height) - e;
    const bool left = x < e;
    const bool right = x > static_cast<long long>(width) - e;
    if (top && left) {
        return "nw";
    }
    if (top && right) {
        return "ne";
    }
    if (bottom && left) {
        return "sw";
    }
    if (bottom && right) {
        return "se";
    }
    if (top) {
        return "n";
    }
    if (bottom) {
        return "s";
    }
    if (left) {
        return "w";
    }
    if (right) {
        return "e";
    }
    return "move";
}

std::string_view edge_cursor(std::string_view edge) {
    static constexpr std::pair<std::string_view, std::string_view> cursors[] = {
        {"nw", "top_left_corner"},
        {"ne", "top_right_corner"},
        {"sw", "bottom_left_corner"},
        {"se", "bottom_right_corner"},
        {"n", "top_side"},
        {"s", "bottom_side"},
        {"w", "left_side"},
        {"e", "right_side"},
    };
    for (const auto& [code, cursor] : cursors) {
        if (code == edge) {
            return cursor;
        }
    }
    return "fleur";
}

Rect resize_drag_rect(std::string_view edge, const Rect& start, int dx, int dy) {
    const long long ox = start.x;
    const long long oy = start.y;
    const long long ow = start.width;
    const long long oh = start.height;
    long long nx = ox;
    long long ny = oy;
    long long nw = ow;
    long long nh = oh;
    if (edge == "move") {
        nx = ox + dx;
        ny = oy + dy;
    } else if (edge_cursor(edge) != "fleur") {
        const auto has = [&](char letter) { return edge.find(letter) != std::string_view::npos; };
        if (has('e')) {
            nw = std::max<long long>(RESIZE_MIN_SIZE, ow + dx);
        }
        if (has('w')) {
            nw = std::max<long long>(RESIZE_MIN_SIZE, ow - dx);
            // Keeps the right edge fixed: width 300 dragged by dx 150 asks for 150, gets 200, and
            // x moves right by 100.
            nx = ox + ow - nw;
        }
        if (has('s')) {
            nh = std::max<long long>(RESIZE_MIN_SIZE, oh + dy);
        }
        if (has('n')) {
            nh = std::max<long long>(RESIZE_MIN_SIZE, oh - dy);
            // Same as for the left edge, with the bottom edge kept in place.
            ny = oy + oh - nh;
        }
    }
    return Rect{clamp_to_int(nx), clamp_to_int(ny), clamp_to_int(nw), clamp_to_int(nh)};
}

Rect first_entry_inset(const Rect& window) {
    // A 1920x1080 window at (0,0) becomes (80,80,1760,920); a 500x400 one becomes 400x300, since
    // 340 and 240 are raised to the minimums.
    return Rect{clamp_to_int(static_cast<long long>(window.x) + 80),
                clamp_to_int(static_cast<long long>(window.y) + 80),
                std::max(400, window.width - 160), std::max(300, window.height - 160)};
}

std::array<Rect, 4> border_strip_rects(const Rect& window) {
    const int s = BORDER_STRIP_SIZE;
    const long long x = window.x;
    const long long y = window.y;
    const int width = std::max(1, window.width);
    // A window 10 high would give -2 here; the minimum of 1 keeps it positive.
    const int side_height = std::max(1, window.height - 2 * s);
    // For (0,0,100,50): top (0,0,100,6), bottom (0,44,100,6), left (0,6,6,38), right (94,6,6,38).
    return {
        Rect{window.x, window.y, width, s},
        Rect{window.x, clamp_to_int(y + window.height - s), width, s},
        Rect{window.x, clamp_to_int(y + s), s, side_height},
        Rect{clamp_to_int(x + window.width - s), clamp_to_int(y + s), s, side_height},
    };
}

}  // namespace vistrel

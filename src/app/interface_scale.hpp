#pragma once

// Pure start-up geometry: the interface scale, the wallpaper rectangle and
// the Tk geometry texts. No Tk and no X here, so every rule is unit-tested.

#include <optional>
#include <string>
#include <vector>

#include "core/json_format.hpp"
#include "core/monitor.hpp"

namespace vistrel {

// Tk's pixels per point for a monitor `height` pixels tall: 1.0 at 1080,
// clamped to 0.75 .. 1.8 so tiny and huge screens stay usable.
double interface_scale(int height);

// The rectangle stored under `window_geometry`, used only when "x", "y", "w"
// and "h" are all JSON integers that fit an int and w, h >= 1. Anything
// else (missing keys, reals, text, sizes Tk would reject) gives nothing, so a
// hand-edited file cannot stop every later start.
std::optional<Rect> stored_window_geometry(const Json& saved);

// The wallpaper rectangle for the settings group `monitors`: "all_span" the
// bounding box of `monitors`; "selected" the bounding box of the listed
// indices that name a monitor (default [0]); anything else, or a selection
// naming none, `work_area`.
Rect choose_wallpaper_rect(const Json& monitors_setting, const std::vector<Monitor>& monitors,
                           const Rect& work_area);

// "WxH+X+Y"; a negative coordinate follows its plus sign ("+-50").
std::string geometry_text(const Rect& rect);
// "+X+Y" with the same sign rule, to move a window without sizing it.
std::string position_text(int x, int y);

// The top-left corner that centres a `width` x `height` window on `area`,
// halves rounded towards minus infinity (5 px too wide sits 3 px left).
struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};
Point centred_position(const Rect& area, int width, int height);

}  // namespace vistrel

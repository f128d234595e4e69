#pragma once

// Pure rules of the wallpaper's window modes: the full-screen rectangle, the
// texts of the opacity and corner rows, and the geometry of the
// move-and-resize mode (edge zones, drag rectangles, the first-entry inset,
// the border strips). No Tk and no X here, so every rule is unit-tested; the
// windows themselves change in window_modes.cpp and resize_mode.cpp.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json_format.hpp"
#include "core/monitor.hpp"

namespace vistrel {

// ---- opacity, corners, full screen ----

// "35%": the opacity times 100, truncated toward zero.
std::string opacity_label_text(double opacity);
// The corner radius of a slider text, truncated toward zero ("12.9" → 12).
// Throws std::invalid_argument for a text that is no number (see
// slider_number) and for a number beyond the 64-bit range.
std::int64_t corner_radius_from_text(std::string_view text);
// "37px".
std::string corner_label_text(std::int64_t radius);

// The rectangle full screen covers for the settings group `monitors`: the
// whole bounds of a monitor (its work area is not asked, so full screen
// covers docked bars too). "all_span": the bounding box of all monitors;
// "selected": the monitor whose index is the first entry of
// `selected_monitors` (a missing list counts as [0], an empty one as index
// 0); any other mode, a missing or non-text mode, and a selected entry that
// names no monitor: the primary monitor.
Rect fullscreen_bounds(const Json& monitors_setting, const MonitorManager& monitors);

// ---- move-and-resize mode ----

inline constexpr int RESIZE_EDGE_SIZE = 30;              // width of the edge zones, pixels
inline constexpr int RESIZE_MIN_SIZE = 200;              // smallest width or height a drag gives
inline constexpr int BORDER_STRIP_SIZE = 6;              // thickness of the frame strips
inline constexpr double RESIZE_MODE_MIN_OPACITY = 0.85;  // the wallpaper shows at least this
inline constexpr double RESIZE_OVERLAY_ALPHA = 0.01;     // nearly invisible, yet it gets the mouse

// The opacity the wallpaper shows with while the mode is on, so that the
// window being placed stays visible: `opacity`, but at least
// RESIZE_MODE_MIN_OPACITY. The stored opacity itself does not change.
double resize_mode_opacity(double opacity);

// The edge code of a pointer at (`x`, `y`) relative to the top-left corner
// of a `width` x `height` window with edge zones `edge_size` wide: "nw",
// "ne", "sw", "se", "n", "s", "w", "e", or "move" away from every edge. A
// point exactly `edge_size` from an edge is outside that zone; corners are
// tried first, then top, bottom, left, right, so in a window less than two
// zones high a point in both the top and the bottom zone counts as top.
std::string_view resize_edge(int x, int y, int width, int height, int edge_size);

// The Tk cursor name shown over an edge code's zone ("fleur" for "move"
// and anything unknown).
std::string_view edge_cursor(std::string_view edge);

// The window's rectangle after a drag by (`dx`, `dy`) that started on
// `edge` with the window at `start`. "move" only moves. Otherwise each
// letter of the code moves its edge: "e" and "s" the right and bottom edges,
// "w" and "n" the left and top edges with the opposite edge kept in place;
// no width or height goes below RESIZE_MIN_SIZE. An unknown code changes
// nothing. Results beyond the int range are clamped to it.
Rect resize_drag_rect(std::string_view edge, const Rect& start, int dx, int dy);

// Where the window goes the first time the mode is entered without a
// rectangle of the user's: 80 px in from every side, but at least 400 x 300
// (then it reaches beyond its former right and bottom edges).
Rect first_entry_inset(const Rect& window);

// The frame strips around `window`, in the order top, bottom, left, right;
// the side strips leave the top and bottom strips' corners free. Sizes never
// go below 1, so that a tiny window still gets strips Tk accepts.
std::array<Rect, 4> border_strip_rects(const Rect& window);

}  // namespace vistrel

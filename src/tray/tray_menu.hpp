#pragma once

// The tray icon's menu as data: which entries, in which order, with which
// translation keys, chosen from the icon's two flags at the moment the menu
// is built, and where the menu opens. The Tk side turns it into a real menu.

#include <string>
#include <vector>

#include "core/monitor.hpp"

namespace vistrel {

// The eight commands of the tray menu.
enum class TrayAction { show, hide, pause, next, toggle_video, reset_position, check_update, quit };

struct TrayMenuEntry {
    bool separator = false;
    std::string key;  // translation key of the text; "" for a separator
    TrayAction action = TrayAction::show;
    bool is_default = false;  // the item a left click on the icon runs, drawn bold
};

// Twelve entries: show (default), hide | pause or play, next, hide or show
// video | reset position | check for updates | quit.
std::vector<TrayMenuEntry> tray_menu_entries(bool is_paused, bool is_video_hidden);

// A point of the screen, in pixels.
struct ScreenPoint {
    int x = 0;
    int y = 0;

    bool operator==(const ScreenPoint&) const = default;
};

// Where a `width` x `height` menu opens for a click at `pointer`, inside
// `monitor` (the one holding the pointer): its top-left corner. The menu
// opens beside the pointer, never under it, so that the next click cannot
// choose an item by accident: right of and below the pointer, left of it
// when there is no room on the right, above it when there is none below.
// A menu larger than the room on both sides of the pointer takes the side
// with more room and is shifted back into the monitor; one larger than the
// monitor starts at the monitor's left or top edge.
ScreenPoint tray_menu_position(ScreenPoint pointer, int width, int height, const Rect& monitor);

}  // namespace vistrel

#pragma once

// The tray icon's menu as data: which entries, in which order, with which
// translation keys, chosen from the icon's two flags at the moment the menu
// is built. The Tk side turns it into a real menu.

#include <string>
#include <vector>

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

}  // namespace vistrel

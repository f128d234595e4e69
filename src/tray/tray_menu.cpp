#include "tray/tray_menu.hpp"

namespace vistrel {

std::vector<TrayMenuEntry> tray_menu_entries(bool is_paused, bool is_video_hidden) {
    const TrayMenuEntry separator{true, "", TrayAction::show, false};
    return {
        {false, "tray_show_window", TrayAction::show, true},
        {false, "tray_hide_window", TrayAction::hide, false},
        separator,
        {false, is_paused ? "tray_play" : "tray_pause", TrayAction::pause, false},
        {false, "tray_next_video", TrayAction::next, false},
        {false, is_video_hidden ? "tray_show_video" : "tray_hide_video", TrayAction::toggle_video,
         false},
        separator,
        {false, "tray_reset_position", TrayAction::reset_position, false},
        separator,
        {false, "tray_check_updates", TrayAction::check_update, false},
        separator,
        {false, "tray_quit", TrayAction::quit, false},
    };
}

}  // namespace vistrel

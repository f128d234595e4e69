#include "tray/tray_menu.hpp"

#include <algorithm>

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

namespace {

// The menu's start on one axis: after the pointer when it fits there, else
// before it, else on the roomier side pulled back inside [low, high).
long long beside(long long pointer, long long size, long long low, long long high) {
    const long long after = high - (pointer + 1);
    const long long before = pointer - low;
    long long start = 0;
    if (size <= after) {
        start = pointer + 1;
    } else if (size <= before) {
        start = pointer - size;
    } else {
        start = after >= before ? pointer + 1 : pointer - size;
    }
    return std::max(low, std::min(start, high - size));
}

}  // namespace

ScreenPoint tray_menu_position(ScreenPoint pointer, int width, int height, const Rect& monitor) {
    // In 64 bits: no sum of these ints can overflow.
    const long long x = beside(pointer.x, std::max(width, 0), monitor.x,
                               static_cast<long long>(monitor.x) + monitor.width);
    const long long y = beside(pointer.y, std::max(height, 0), monitor.y,
                               static_cast<long long>(monitor.y) + monitor.height);
    return {static_cast<int>(x), static_cast<int>(y)};
}

}  // namespace vistrel

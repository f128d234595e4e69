// Shutdown: store where playback stood, close the floating windows, write
// the settings at once, stop the player and destroy the root window, which
// ends the event loop.

#include "app/app.hpp"
#include "core/config.hpp"
#include "platform/hotkey_listener.hpp"
#include "tk/interpreter.hpp"
#include "tray/tray.hpp"
#include "vlc/player.hpp"

namespace vistrel {

void DoruVuvuziduzApp::on_closing() {
    // Requests posted after the root is gone (hotkey, tray) find nothing to do.
    if (closing) {
        return;
    }
    try {
        const std::int64_t time = player->time_ms();
        config_manager->set("current_video_time", time > 0 ? time : 0);
    } catch (...) {
        // The stored time stays as it was; shutdown goes on.
    }
    // From here a failure ends this request; the event loop absorbs it and
    // a later request starts over.
    if (window_exists(mini_bar)) {
        Json position = Json::object();
        position["x"] = tk.call({"winfo", "x", mini_bar}).as_int();
        position["y"] = tk.call({"winfo", "y", mini_bar}).as_int();
        config_manager->set("mini_bar_position", position);
        tk.call({"destroy", mini_bar});
    }
    if (window_exists(playlist_panel)) {
        tk.call({"destroy", playlist_panel});
    }
    if (window_exists(effects_panel)) {
        tk.call({"destroy", effects_panel});
    }
    if (tray_icon) {
        tray_icon->stop();
    }
    config_manager->save_now();
    // libVLC draws into the canvas: stop it before that window goes.
    player->stop();
    if (hotkey_listener) {
        hotkey_listener->stop();
    }
    // Set first: what the destruction sets off must find shutdown under way.
    closing = true;
    try {
        tk.call({"destroy", root});
    } catch (...) {
        // Still running: timers must go on and a later request start over.
        closing = false;
        throw;
    }
}

}  // namespace vistrel

// The playlist panel's wiring: made on the first press of the playlist
// button, refreshed after every video start and playlist change (shown or
// hidden), placed beside the control window on each drag step, opened again
// with the controls, and closed by a theme change.

#include <memory>

#include "app/app.hpp"
#include "core/config.hpp"
#include "core/playlist.hpp"
#include "platform/file_manager.hpp"
#include "tk/interpreter.hpp"
#include "ui/playlist_panel.hpp"

namespace vistrel {

void DoruVuvuziduzApp::toggle_playlist_panel() {
    if (!playlist_window || !window_exists(playlist_panel)) {
        ui::PlaylistPanelHooks hooks;
        hooks.play_video_at_index = [this](int index) { play_video_at_index(index); };
        hooks.set_next_video = [this](int index) { set_next_video(index); };
        hooks.update_playlist_ui = [this] { update_playlist_ui(); };
        hooks.on_visibility = [this](bool visible) { playlist_visible = visible; };
        hooks.restack = [this] { restack_windows(); };
        hooks.show_in_file_manager = [this](const std::string& path) {
            show_in_file_manager(path);
        };
        playlist_window = std::make_shared<ui::PlaylistPanel>(
            tk, ctrl_win, palette, *playlist_manager, *config_manager, std::move(hooks));
        playlist_panel = playlist_window->path();
    }
    playlist_window->toggle();
}

void DoruVuvuziduzApp::refresh_playlist_panel() {
    if (playlist_window && window_exists(playlist_panel)) {
        playlist_window->refresh();
    }
}

void DoruVuvuziduzApp::place_playlist_panel() {
    if (playlist_visible && playlist_window && window_exists(playlist_panel)) {
        playlist_window->position_panel();
    }
}

void DoruVuvuziduzApp::reshow_playlist_panel() {
    // In mini mode the panel stays withdrawn until the control window is back.
    if (playlist_visible && !is_mini_mode && playlist_window && window_exists(playlist_panel)) {
        playlist_window->show();
    }
}

void DoruVuvuziduzApp::close_playlist_panel() {
    if (window_exists(playlist_panel)) {
        tk.call({"destroy", playlist_panel});
    }
    // A rename prompt still open keeps the object alive until it returns.
    playlist_window.reset();
    playlist_panel.clear();
    playlist_visible = false;
}

void DoruVuvuziduzApp::show_in_file_manager(const std::string& video_path) {
    // D-Bus may take a while to answer (a file manager starting up): off
    // the Tk thread.
    platform::show_in_file_manager_async(video_path);
}

}  // namespace vistrel

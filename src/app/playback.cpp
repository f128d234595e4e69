// The playback commands: choosing a folder, starting the playlist's current
// video (the one place where the media changes), stepping, pausing, hiding
// the video layer, volume, mute and speed, and the video label.

#include <algorithm>
#include <exception>

#include "app/app.hpp"
#include "app/playlist_label.hpp"
#include "core/config.hpp"
#include "core/i18n.hpp"
#include "core/playlist.hpp"
#include "tk/interpreter.hpp"
#include "tray/tray.hpp"
#include "vlc/player.hpp"

namespace vistrel {
namespace {

// libVLC amplifies above 100; the sliders never go there, a hand-edited
// settings file might.
int player_volume(std::int64_t volume) {
    return static_cast<int>(std::clamp<std::int64_t>(volume, 0, 100));
}

}  // namespace

void DoruVuvuziduzApp::select_folder() {
    const std::string folder =
        tk.call({"tk_chooseDirectory", "-title", "Select Video Folder"}).str();
    if (!folder.empty()) {
        load_video_folder(folder);
    }
}

void DoruVuvuziduzApp::load_video_folder(const std::string& folder) {
    if (playlist_manager->load_folder_playlist(folder)) {
        config_manager->set("video_folder", folder);
        play_current_video();
        update_playlist_ui();
        refresh_playlist_panel();
    } else {
        // The video that was playing goes on; the folder is not stored.
        tk.call({video_label, "configure", "-text", t("no_videos_found")});
    }
}

void DoruVuvuziduzApp::play_current_video() {
    const auto path = playlist_manager->get_current_video();
    if (!path) {
        return;
    }
    try {
        if (filter_after_id) {
            scheduler.cancel(*filter_after_id);
            filter_after_id.reset();
        }
        // Every media change starts with the effects off: libVLC is fragile
        // with its adjust filter on across a change.
        try {
            player->set_adjust_int(vlc::AdjustOption::Enable, 0);
        } catch (...) {
            // The effects come back with the re-apply below either way.
        }
        player->set_media(*path);
        // The rate is left alone: it belongs to the player and carries over.
        player->set_volume(is_muted ? 0 : player_volume(volume));
        player->play();
        last_video_transition_time = scheduler.now();
        eof_filter_disarmed = false;
        eof_transition_pending = false;
        // Not kept in filter_after_id: neither the effects debounce nor a
        // later media change cancels it; it checks the cool-down itself.
        after(800, [this] { apply_video_filters_safe(); });
        update_playlist_ui();
        config_manager->set("current_video_path", *path);
        if (facilities.window_effects) {
            after(500, [this] { make_click_through(); });
        }
        refresh_playlist_panel();
    } catch (const std::exception& e) {
        tk.call({video_label, "configure", "-text", std::string("Error: ") + e.what()});
    }
}

void DoruVuvuziduzApp::update_playlist_ui() {
    const Json info = playlist_manager->get_playlist_info();
    const auto number = [&](const char* key) {
        const auto it = info.find(key);
        return it != info.end() && it->is_number_integer() ? it->get<long long>() : 0LL;
    };
    const auto shuffle_it = info.find("shuffle");
    const auto repeat_it = info.find("repeat");
    const std::string text = playlist_label(
        number("current"), number("total"), playlist_manager->get_current_video(),
        shuffle_it != info.end() && shuffle_it->is_boolean() && shuffle_it->get<bool>(),
        repeat_it != info.end() && repeat_it->is_string() ? repeat_it->get<std::string>()
                                                          : std::string());
    tk.call({video_label, "configure", "-text", text});
}

void DoruVuvuziduzApp::next_video() {
    if (playlist_manager->next_video()) {
        play_current_video();
    }
}

void DoruVuvuziduzApp::previous_video() {
    if (playlist_manager->previous_video()) {
        play_current_video();
    }
}

void DoruVuvuziduzApp::toggle_pause() {
    // The player is asked every time: no pause flag of our own can drift
    // from what libVLC does (end of a video, a failed open).
    const bool was_playing = player->is_playing();
    if (was_playing) {
        player->pause();
    } else {
        player->play();
    }
    if (tray_icon) {
        // The state just asked for (libVLC changes it asynchronously):
        // paused when it was playing.
        tray_icon->update_pause_state(was_playing);
    }
}

void DoruVuvuziduzApp::toggle_video_layer() {
    video_layer_hidden = !video_layer_hidden;
    if (video_layer_hidden) {
        if (player->is_playing()) {
            player->pause();
        }
        tk.call({"wm", "withdraw", root});
    } else {
        tk.call({"wm", "deiconify", root});
        // Also when it was paused before hiding: showing means watching.
        player->play();
        if (facilities.window_effects) {
            after(200, [this] { make_click_through(); });
        }
    }
    if (tray_icon) {
        tray_icon->update_video_hidden_state(video_layer_hidden);
    }
}

void DoruVuvuziduzApp::on_volume_change(const std::string& value) {
    volume = volume_from_text(value);
    tk.call({volume_val_label, "configure", "-text", std::to_string(volume) + "%"});
    if (!is_muted) {
        player->set_volume(player_volume(volume));
    }
    // Stored while muted too: unmuting brings this volume back.
    config_manager->set("volume", volume);
}

void DoruVuvuziduzApp::toggle_mute() {
    // Mute is volume 0, so that every media start (which sets the volume)
    // keeps it; libVLC's own mute switch is not used.
    is_muted = !is_muted;
    if (is_muted) {
        player->set_volume(0);
        tk.call({mute_button, "configure", "-text", t("unmute")});
    } else {
        player->set_volume(player_volume(volume));
        tk.call({mute_button, "configure", "-text", t("mute")});
    }
    config_manager->set("is_muted", is_muted);
}

void DoruVuvuziduzApp::on_speed_change(const std::string& value) {
    on_speed_change(slider_number(value));
}

void DoruVuvuziduzApp::on_speed_change(double value) {
    playback_speed = value;
    player->set_rate(static_cast<float>(playback_speed));
    tk.call({speed_val_label, "configure", "-text", speed_text(playback_speed)});
    config_manager->set("playback_speed", playback_speed);
}

void DoruVuvuziduzApp::adjust_speed(double delta) {
    if (speed_slider.empty()) {
        return;
    }
    const double speed = adjusted_speed(playback_speed, delta);
    // Tk reports the moved slider to on_speed_change later, with the same
    // speed (the slider keeps three digits).
    tk.call({speed_slider, "set", speed});
    on_speed_change(speed);
}

void DoruVuvuziduzApp::increase_speed() {
    adjust_speed(0.25);
}

void DoruVuvuziduzApp::decrease_speed() {
    adjust_speed(-0.25);
}

}  // namespace vistrel

// The playback commands the start-up needs: loading a folder, starting the
// current video, the video label, and the watchdog's 500 ms tick.

#include <algorithm>
#include <iostream>

#include "app/app.hpp"
#include "app/playlist_label.hpp"
#include "core/config.hpp"
#include "core/i18n.hpp"
#include "core/playlist.hpp"
#include "tk/interpreter.hpp"
#include "vlc/player.hpp"

namespace vistrel {
namespace {

// false, 0, null and "" switch the stored effects off; a missing member, or
// a `filters` group that is not an object, counts as on.
bool effects_enabled(const Json& filters) {
    if (!filters.is_object()) {
        return true;
    }
    const auto it = filters.find("enabled");
    if (it == filters.end()) {
        return true;
    }
    const Json& value = *it;
    if (value.is_null()) {
        return false;
    }
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_number()) {
        return value.get<double>() != 0.0;
    }
    if (value.is_string()) {
        return !value.get<std::string>().empty();
    }
    return true;
}

}  // namespace

void DoruVuvuziduzApp::load_video_folder(const std::string& folder) {
    if (playlist_manager->load_folder_playlist(folder)) {
        config_manager->set("video_folder", folder);
        play_current_video();
        update_playlist_ui();
        // The playlist panel is refreshed here once it exists (later work).
    } else {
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
        try {
            player->set_adjust_int(vlc::AdjustOption::Enable, 0);
        } catch (...) {
            // The effects are re-applied later anyway.
        }
        player->set_media(*path);
        player->set_volume(is_muted ? 0
                                    : static_cast<int>(std::clamp<std::int64_t>(volume, 0, 100)));
        player->play();
        last_video_transition_time = scheduler.now();
        eof_filter_disarmed = false;
        eof_transition_pending = false;
        // The 800 ms effects re-apply arrives with the effects work.
        update_playlist_ui();
        config_manager->set("current_video_path", *path);
        if (facilities.windows) {
            after(500, [this] { make_click_through(); });
        }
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

void DoruVuvuziduzApp::monitor_playback() {
    // Only the self-re-arming tick so far; the seek bars and the
    // end-of-video transition hook in here with the playback work.
    ++watchdog_ticks;
    after(500, [this] { monitor_playback(); });
}

void DoruVuvuziduzApp::disable_adjust_for_eof() {
    if (eof_filter_disarmed) {
        return;
    }
    eof_filter_disarmed = true;
    try {
        if (effects_enabled(config_manager->get("filters"))) {
            player->set_adjust_int(vlc::AdjustOption::Enable, 0);
        }
    } catch (...) {
        // The flag stays set: the effects are off for this video either way.
    }
}

}  // namespace vistrel

// Construction of the application object, each step after the ones it needs
// (settings before the windows they shape, the player before the video
// surface it draws into), and the resume of the last folder, video and
// position.

#include "app/app.hpp"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "app/interface_scale.hpp"
#include "app/logo.hpp"
#include "app/startup_log.hpp"
#include "app/tray_settings.hpp"
#include "core/config.hpp"
#include "core/i18n.hpp"
#include "core/playlist.hpp"
#include "platform/hotkey_listener.hpp"
#include "platform/randr_monitor_source.hpp"
#include "tk/dispatcher.hpp"
#include "tk/interpreter.hpp"
#include "tray/tray.hpp"
#include "vlc/player.hpp"

namespace vistrel {
namespace {

// A stored value of the wrong kind costs that one setting, with a line in
// the start-up log, instead of failing every start.
void warn_setting(const ConfigManager& config, const std::string& key, const std::string& used) {
    const Json stored = config.get(key);
    if (!stored.is_null()) {
        startup_log("WARNING: setting " + key + " = " + stored.dump() + " is not usable, using " +
                    used);
    }
}

// Tk's own dialogs (message boxes, choosers, and the program's prompt,
// which borrows their button words) speak the interface language rather
// than the one of the environment. Tk's catalogue names simplified Chinese
// zh_cn; a language it lacks leaves its words in English.
void set_tk_dialog_language(tk::Interpreter& tk, const std::string& code) {
    try {
        tk.call({"::msgcat::mclocale", code == "zh" ? "zh_cn" : code});
    } catch (const tk::TclError& e) {
        startup_log(std::string("WARNING: Tk dialogs keep their language: ") + e.what());
    }
}

}  // namespace

DoruVuvuziduzApp::DoruVuvuziduzApp(AppEnvironment environment)
    : tk(*environment.tk),
      scheduler(*environment.scheduler),
      facilities(environment.facilities),
      program_dir(environment.program_dir),
      dispatcher(environment.dispatcher ? environment.dispatcher
                                        : std::make_shared<tk::Dispatcher>()) {
    startup_log("DoruVuvuziduzApp: construction started");

    // The monitors are needed for the scale already; the wallpaper set-up
    // detects them again.
    auto source =
        environment.monitor_source ? environment.monitor_source() : make_x11_monitor_source();
    monitor_manager = std::make_unique<MonitorManager>(std::move(source));

    // Tk's screen height is the whole X screen (stacked monitors add up);
    // the primary monitor is what the user looks at.
    ui_scale = interface_scale(monitor_manager->get_primary_monitor().height);
    tk.call({"tk", "scaling", ui_scale});

    config_manager = std::make_unique<ConfigManager>(program_dir);
    set_language(config_manager->get_string("language", "en"));
    set_tk_dialog_language(tk, get_language());

    templates_dir = program_dir / "templates";
    logo_img.clear();
    if (facilities.imaging) {
        logo_img = load_logo(tk, program_dir / "assets" / "vistrel.ico").value_or("");
    }
    const std::string theme = config_manager->get_string("theme", "");
    if (!theme.empty()) {
        apply_theme_data(palette, read_theme(templates_dir, theme));
    }

    read_settings_mirrors();

    startup_log("creating libVLC instance...");
    vlc_instance =
        std::make_unique<vlc::Instance>(environment.libvlc, vlc::default_instance_options());
    startup_log("libVLC instance created: " + vlc_instance->text());
    player = std::make_unique<vlc::Player>(*vlc_instance);
    startup_log("media player created");
    // Without the speed slider's first command (Tk never calls it for a
    // preset at the minimum) the stored speed would never reach the player;
    // the rate then persists across media.
    player->set_rate(static_cast<float>(std::clamp(playback_speed, 0.25, 2.0)));

    playlist_manager = std::make_unique<PlaylistManager>(*config_manager);

    setup_wallpaper_window();
    create_video_surface();
    create_control_window();

    setup_hotkeys();
    const Json tray_group = config_manager->get("tray");
    if (tray_group_flag(tray_group, "minimize_to_tray", true)) {
        setup_tray();
    }
    resume_last_video();

    tk.call({"wm", "protocol", root, "WM_DELETE_WINDOW",
             command([this](const std::vector<std::string>&) { on_closing(); })});
    // Only the control window goes: the wallpaper is what the program is
    // for, and the tray's show item brings the controls back.
    if (tray_icon && tray_group_flag(tray_group, "start_minimized", false)) {
        after(100, [this] { hide_controls(); });
    }

    monitor_playback();
}

DoruVuvuziduzApp::~DoruVuvuziduzApp() = default;

void DoruVuvuziduzApp::read_settings_mirrors() {
    ConfigManager& config = *config_manager;
    if (config.get_int("volume", 0) != config.get_int("volume", 1)) {
        warn_setting(config, "volume", "50");
    }
    volume = config.get_int("volume", 50);
    if (config.get_bool("is_muted", false) != config.get_bool("is_muted", true)) {
        warn_setting(config, "is_muted", "false");
    }
    is_muted = config.get_bool("is_muted", false);
    if (config.get_real("opacity", 0.0) != config.get_real("opacity", 1.0)) {
        warn_setting(config, "opacity", "0.95");
    }
    opacity = config.get_real("opacity", 0.95);
    // A colour Tk rejects would break building the control window.
    menu_color = config.get_string("menu_color", palette.BG);
    if (!is_theme_colour(menu_color)) {
        warn_setting(config, "menu_color", palette.BG);
        menu_color = palette.BG;
    } else if (config.get_string("menu_color", "") != config.get_string("menu_color", "x")) {
        warn_setting(config, "menu_color", palette.BG);
    }
    if (config.get_int("corner_radius", 0) != config.get_int("corner_radius", 1)) {
        warn_setting(config, "corner_radius", "0");
    }
    corner_radius = config.get_int("corner_radius", 0);
    if (config.get_real("playback_speed", 0.0) != config.get_real("playback_speed", 1.0)) {
        warn_setting(config, "playback_speed", "1.0");
    }
    playback_speed = config.get_real("playback_speed", 1.0);
}

void DoruVuvuziduzApp::resume_last_video() {
    const std::string folder = config_manager->get_string("video_folder", "");
    const std::string saved = config_manager->get_string("current_video_path", "");
    std::error_code error;
    if (folder.empty() || !std::filesystem::exists(folder, error)) {
        return;
    }
    load_video_folder(folder);
    if (saved.empty()) {
        return;
    }
    const Playlist* playlist = playlist_manager->get_current_playlist();
    if (playlist == nullptr) {
        return;
    }
    const auto& videos = playlist->videos;
    const auto found = std::find(videos.begin(), videos.end(), saved);
    if (found == videos.end()) {
        // The position belongs to a video that is no longer there: the
        // folder's first video plays from its start.
        return;
    }
    playlist_manager->current_index = static_cast<int>(found - videos.begin());
    play_current_video();
    // A hand-edited time beyond any real length (1e300, a huge unsigned
    // number) counts as no time rather than overflowing on the way in.
    const std::int64_t ms = config_manager->get_int("current_video_time", 0);
    if (ms > 0) {
        // Never cancelled: a video change within the delay gets the seek.
        after(800, [this, ms] { restore_saved_time(ms); });
    }
}

void DoruVuvuziduzApp::restore_saved_time(std::int64_t ms) {
    try {
        const std::int64_t length = player->length_ms();
        if (length > 0 && length - ms < 800) {
            disable_adjust_for_eof();
        }
    } catch (...) {
        // The length is only a hint for the effects; the seek still happens.
    }
    player->set_time_ms(ms);
}

bool DoruVuvuziduzApp::window_exists(const std::string& path) {
    return !path.empty() && tk.call({"winfo", "exists", path}).as_bool();
}

std::string DoruVuvuziduzApp::command(std::function<void(const std::vector<std::string>&)> fn) {
    commands_.push_back(tk.create_command(std::move(fn)));
    return commands_.back().name();
}

TimerId DoruVuvuziduzApp::after(int ms, std::function<void()> fn) {
    return owned_timers.schedule_after(std::chrono::milliseconds(ms), [this, fn = std::move(fn)] {
        if (!closing) {
            fn();
        }
    });
}

}  // namespace vistrel

// Global hotkeys: the bindings in force, the listener that runs their
// actions from anywhere on the desktop, the Esc quick exit, and the help
// window whose Shortcuts tab rebinds them.

#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>
#include <utility>

#include "app/app.hpp"
#include "app/startup_log.hpp"
#include "core/config.hpp"
#include "platform/hotkey_listener.hpp"
#include "platform/spawn.hpp"
#include "platform/x11_window.hpp"
#include "tk/dispatcher.hpp"
#include "tk/interpreter.hpp"
#include "ui/help_window.hpp"

namespace vistrel {

// A problem in the stored overrides is logged only once per run, through hotkey_overrides_warned,
// however often the bindings are loaded again (each save, reset, reset-all or help window).
HotkeyBindings DoruVuvuziduzApp::load_hotkey_bindings() {
    MergedBindings merged = merge_hotkey_bindings(config_manager->get("hotkey_overrides"));
    if (!merged.problem.empty() && !hotkey_overrides_warned) {
        hotkey_overrides_warned = true;
        startup_log("WARNING: setting " + merged.problem);
    }
    return std::move(merged.bindings);
}

// setup_hotkeys pairs row i here with row i of the bindings by position alone, so this order has
// to follow the order in which merge_hotkey_bindings returns the actions.
std::vector<std::pair<std::string, std::function<void()>>> DoruVuvuziduzApp::hotkey_callback_map() {
    return {
        {"toggle_mute", [this] { toggle_mute(); }},
        {"quit", [this] { on_closing(); }},
        {"previous_video", [this] { previous_video(); }},
        {"next_video", [this] { next_video(); }},
        {"toggle_controls", [this] { manual_toggle_controls(); }},
        {"raise_mini_bar", [this] { raise_mini_bar(); }},
        {"toggle_fullscreen", [this] { toggle_fullscreen(); }},
        {"toggle_resize", [this] { toggle_resize_mode(); }},
        {"snapshot", [this] { take_snapshot(); }},
        {"toggle_video", [this] { toggle_video_layer(); }},
        {"speed_up", [this] { increase_speed(); }},
        {"speed_down", [this] { decrease_speed(); }},
    };
}

void DoruVuvuziduzApp::setup_hotkeys() {
    // Without XInput 2 no listener is made, and reload_hotkeys returns early too.
    if (!facilities.hotkeys) {
        return;
    }
    const HotkeyBindings bindings = load_hotkey_bindings();
    const auto commands = hotkey_callback_map();

    // Each callback runs on the listener's thread and only posts the action.
    const std::shared_ptr<tk::Dispatcher> to_tk = dispatcher;
    // The weak_ptr to hotkeys_alive travels with each posted task: a task that reaches the Tk
    // thread after that flag has been released does nothing, and otherwise run_hotkey_action
    // applies its own checks there.
    const auto poster = [this, to_tk,
                         alive = std::weak_ptr<bool>(hotkeys_alive)](std::function<void()> action) {
        return [this, to_tk, alive, action = std::move(action)] {
            to_tk->post([this, alive, action] {
                if (!alive.expired()) {
                    run_hotkey_action(action);
                }
            });
        };
    };
    // One entry per combination: a later row with the same one wins.
    platform::HotkeyListener::Entries entries;
    // A repeated combination keeps the position of its first entry and takes the newer callback;
    // for example, two actions bound to the same keys leave one entry running the later action.
    const auto put = [&entries](const std::string& combo, std::function<void()> callback) {
        for (auto& entry : entries) {
            if (entry.first == combo) {
                entry.second = std::move(callback);
                return;
            }
        }
        entries.emplace_back(combo, std::move(callback));
    };
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        // An empty combination means the action is unbound, so it gets no entry.
        if (!bindings[i].second.empty()) {
            put(bindings[i].second, poster(commands[i].second));
        }
    }
    // Esc goes in last, so it replaces any action that is bound to the same combination.
    put(ESC_COMBO, poster([this] { esc_exit(); }));

    try {
        // The listener is given the screen name of the root window; a failure here is only logged,
        // and the program goes on without hotkeys.
        hotkey_listener = std::make_unique<platform::HotkeyListener>(
            std::move(entries), tk.call({"winfo", "screen", root}).str());
        hotkey_listener->start();
    } catch (const std::exception& e) {
        startup_log(std::string("WARNING: hotkeys failed: ") + e.what());
    }
}

void DoruVuvuziduzApp::reload_hotkeys() {
    if (!facilities.hotkeys) {
        return;
    }
    // The running listener is stopped before setup_hotkeys replaces it with a new one built from
    // the current bindings.
    if (hotkey_listener) {
        hotkey_listener->stop();
    }
    setup_hotkeys();
}

void DoruVuvuziduzApp::esc_exit() {
    // Escape in one of the program's own menus or dialogs closes that one
    // only.
    if (escape_for_open_popup()) {
        return;
    }
    // A missing esc_exit_enabled setting counts as enabled.
    if (config_manager->get_bool("esc_exit_enabled", true)) {
        on_closing();
    }
}

void DoruVuvuziduzApp::run_hotkey_action(const std::function<void()>& action) {
    // Also runs nothing while the Shortcuts tab's recorder holds the hotkeys, so a combination
    // being recorded does not fire its current action too.
    if (closing || hotkey_recording.holds_hotkeys(ui::HotkeyRecording::Clock::now())) {
        return;
    }
    action();
}

// The new combination replaces any earlier one stored for the id, and the listener is rebuilt so
// that the change takes effect at once.
void DoruVuvuziduzApp::save_hotkey_binding(const std::string& action_id, const std::string& combo) {
    Json overrides = config_manager->get_object("hotkey_overrides");
    overrides[action_id] = combo;
    config_manager->set("hotkey_overrides", std::move(overrides));
    reload_hotkeys();
}

void DoruVuvuziduzApp::reset_hotkey_binding(const std::string& action_id) {
    Json overrides = config_manager->get_object("hotkey_overrides");
    if (overrides.erase(action_id) == 0) {
        return;  // nothing stored, nothing to rebuild
    }
    config_manager->set("hotkey_overrides", std::move(overrides));
    reload_hotkeys();
}

void DoruVuvuziduzApp::focus_window(const std::string& path) {
    tk.call({"focus", "-force", path});
    // Tk never gives the X focus to a borderless window itself: without it
    // the keys reach the window only while the pointer is over it.
    if (!facilities.window_effects) {
        return;
    }
    try {
        // Lets Tk finish its pending idle work on the window before the window's id is read and
        // handed to X.
        tk.call({"update", "idletasks"});
        platform::set_input_focus(display(),
                                  std::stoul(tk.call({"winfo", "id", path}).str(), nullptr, 0));
    } catch (const std::exception& e) {
        std::cout << "Warning: Could not focus the help window: " << e.what() << std::endl;
    }
}

void DoruVuvuziduzApp::open_home_page() {
    const int error = platform::spawn_detached({"xdg-open", MAKER_HOME_URL});
    // spawn_detached returns an errno value, 0 on success, which strerror turns into the message.
    if (error != 0) {
        std::cout << "Warning: Could not open " << MAKER_HOME_URL
                  << " with xdg-open: " << std::strerror(error) << std::endl;
    }
}

void DoruVuvuziduzApp::show_help() {
    // Windows closed since the last call go, but only once this event is
    // over: one of them may be the caller (the reset-all button).
    std::vector<std::shared_ptr<ui::HelpWindow>> closed;
    std::erase_if(help_windows, [&closed](const auto& window) {
        if (window->exists()) {
            return false;
        }
        closed.push_back(window);
        return true;
    });
    if (!closed.empty()) {
        // The empty task only holds copies of the closed windows until the scheduler runs it, so
        // they are released after the current event instead of inside it.
        scheduler.schedule_after(std::chrono::milliseconds(0), [closed] {});
    }

    ui::HelpWindowCallbacks callbacks;
    callbacks.editor.bindings = [this] { return load_hotkey_bindings(); };
    callbacks.editor.save = [this](const std::string& id, const std::string& combo) {
        save_hotkey_binding(id, combo);
    };
    callbacks.editor.reset = [this](const std::string& id) { reset_hotkey_binding(id); };
    // The window's callbacks need the window they belong to, so the slot is filled after it is
    // built; a weak_ptr keeps the window from owning itself through its own callbacks.
    auto window_slot = std::make_shared<std::weak_ptr<ui::HelpWindow>>();
    // Clears every override, rebuilds the listener, then replaces this window with a fresh one
    // whose Shortcuts tab shows the defaults.
    callbacks.editor.reset_all = [this, window_slot] {
        config_manager->set("hotkey_overrides", Json::object());
        reload_hotkeys();
        if (const auto window = window_slot->lock()) {
            window->destroy();
        }
        show_help();
    };
    callbacks.focus_window = [this](const std::string& path) { focus_window(path); };
    callbacks.open_home_page = [this] { open_home_page(); };
    callbacks.restack = [this](const std::string&) { restack_windows(); };
    auto window = std::make_shared<ui::HelpWindow>(tk, ctrl_win, palette, APP_VERSION, MAKER_DOMAIN,
                                                   hotkey_recording, std::move(callbacks));
    *window_slot = window;
    help_windows.push_back(std::move(window));
}

}  // namespace vistrel

// The display row's Apply button, which stores where the wallpaper goes at
// the next start (and at the next switch to full screen), and the panel
// reset, which brings the full control window back to the middle of the
// work area. Neither moves the wallpaper.

#include "app/app.hpp"
#include "app/monitor_choice_logic.hpp"
#include "core/config.hpp"
#include "core/i18n.hpp"
#include "tk/interpreter.hpp"

namespace vistrel {

void DoruVuvuziduzApp::apply_monitor_change() {
    const std::string text = tk.call({monitor_combo, "get"}).str();
    // Compared with the texts the box shows, in the language of this run.
    const MonitorChoice choice =
        monitor_choice_from_text(text, t("primary_monitor"), t("span_all_monitors"));
    // The whole group goes back, with the members this choice leaves alone.
    config_manager->set("monitors", with_monitor_choice(config_manager->get("monitors"), choice));
    // Every press, also without a change. No parent: the box belongs to the
    // root window.
    tk.call({"tk_messageBox", "-icon", "info", "-type", "ok", "-title", t("restart_required_title"),
             "-message", t("restart_required_monitor")});
}

void DoruVuvuziduzApp::reset_menu_position() {
    monitor_manager->detect_monitors();
    if (window_exists(mini_bar)) {
        tk.call({"wm", "withdraw", mini_bar});
    }
    is_mini_mode = false;
    const Monitor primary = monitor_manager->get_primary_monitor();
    config_manager->set("mini_bar_position", Json{{"x", primary.x + 40}, {"y", primary.y + 40}});
    position_control_window();
    tk.call({"wm", "deiconify", ctrl_win});
    tk.call({"wm", "attributes", ctrl_win, "-topmost", 1});
    // No window manager keeps an override-redirect window above the others:
    // it is raised by hand, below any open dialog.
    restack_windows();
    controls_visible = true;
}

}  // namespace vistrel

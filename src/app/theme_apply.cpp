// Switching the colour theme while the program runs: the settings pop-up
// that lists the themes, and applying one, which rebuilds the control
// window in the new colours. Reading and checking theme files is theme.hpp's.

#include <algorithm>

#include "app/app.hpp"
#include "app/theme.hpp"
#include "core/config.hpp"
#include "tk/interpreter.hpp"
#include "ui/effects_panel.hpp"
#include "ui/settings_popup.hpp"
#include "ui/timeline.hpp"

namespace vistrel {

void DoruVuvuziduzApp::show_theme_picker() {
    // Safe here: this runs from the control window's button, never from a
    // command of one of the pop-ups dropped.
    std::erase_if(settings_popups, [this](const std::shared_ptr<ui::SettingsPopup>& popup) {
        return !window_exists(popup->path());
    });
    // The files are read afresh at every open.
    settings_popups.push_back(std::make_shared<ui::SettingsPopup>(
        tk, ctrl_win, palette, list_themes(templates_dir),
        [this](const std::string& file) { apply_theme(file); }));
    restack_windows();
}

void DoruVuvuziduzApp::apply_theme(const std::string& theme_file) {
    // Missing, unreadable, not an object, or an empty object: nothing
    // changes, no setting and no window.
    const Json data = read_theme(templates_dir, theme_file);
    if (data.empty()) {
        return;
    }
    // Bad colours are skipped, so the rebuild below cannot fail on them.
    apply_theme_data(palette, data);
    // The theme's own background replaces any custom panel colour.
    menu_color = palette.BG;
    config_manager->set("theme", theme_file);
    config_manager->set("menu_color", palette.BG);

    // Every window drawn in the old colours goes; each reads the palette
    // when it is built. The mini bar is built anew by the next switch.
    if (window_exists(mini_bar)) {
        tk.call({"destroy", mini_bar});
    }
    mini_bar.clear();
    mini_timeline.reset();
    is_mini_mode = false;
    close_playlist_panel();
    if (window_exists(effects_panel)) {
        tk.call({"destroy", effects_panel});
    }
    effects_window.reset();
    effects_panel.clear();
    effects_visible = false;
    // Its child windows (help, settings pop-ups, menus) go with it.
    if (window_exists(ctrl_win)) {
        tk.call({"destroy", ctrl_win});
    }
    timeline.reset();

    create_control_window();
    tk.call({"wm", "deiconify", ctrl_win});
    controls_visible = true;
    restack_windows();
}

}  // namespace vistrel

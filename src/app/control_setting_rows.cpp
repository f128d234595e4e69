// The lower rows of the control window: full screen and move/resize, the
// monitor choice, the language, the panel colour, start at log-in, the
// effects button and the exit row with its Esc switch; and the Esc switch's
// command. The monitor and language choices only take effect at the next
// start: the rows store them and say so.

#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/monitor_choice_logic.hpp"
#include "core/config.hpp"
#include "core/i18n.hpp"
#include "tk/interpreter.hpp"

namespace vistrel {
namespace {

using tk::Arg;

// The Esc exit counts as on unless the setting says false; a missing key,
// as on a first start, means on.
bool esc_exit_on(const ConfigManager& config) {
    return config.get_bool("esc_exit_enabled", true);
}

}  // namespace

void DoruVuvuziduzApp::build_setting_rows(const std::string& content) {
    const Palette& p = palette;
    const auto action = [](DoruVuvuziduzApp* app, void (DoruVuvuziduzApp::*method)()) {
        return [app, method] { (app->*method)(); };
    };

    // Window row.
    const std::string window_row = make_row(content, "window_row");
    make_caption(window_row, "window_label");
    fullscreen_button = window_row + ".fullscreen";
    make_button(fullscreen_button, t("fullscreen"),
                action(this, &DoruVuvuziduzApp::toggle_fullscreen), ButtonStyle::btn2);
    tk.call({"pack", fullscreen_button, "-side", "left", "-padx", Arg::list({0, 4})});
    resize_button = window_row + ".resize";
    make_button(resize_button, t("resize_move"),
                action(this, &DoruVuvuziduzApp::toggle_resize_mode), ButtonStyle::btn2);
    tk.call({"pack", resize_button, "-side", "left", "-padx", 4});

    // Display row. The themed boxes keep Tk's own look: no colours, no font.
    const std::string display_row = make_row(content, "display_row");
    make_caption(display_row, "display_label");
    const std::vector<std::string> options = monitor_options(
        t("primary_monitor"), t("span_all_monitors"),
        monitor_manager ? monitor_manager->get_monitor_descriptions() : std::vector<std::string>{});
    monitor_combo = display_row + ".monitor";
    tk.call({"ttk::combobox", monitor_combo, "-values", Arg(options), "-state", "readonly",
             "-width", 22});
    tk.call({"pack", monitor_combo, "-side", "left", "-padx", 4});
    tk.call(
        {monitor_combo, "set", options.at(monitor_preset_index(config_manager->get("monitors")))});
    const std::string apply_button = display_row + ".apply";
    make_button(apply_button, t("apply"), action(this, &DoruVuvuziduzApp::apply_monitor_change),
                ButtonStyle::btn2);
    tk.call({"pack", apply_button, "-side", "left", "-padx", 4});
    sep(content);

    // Language row. The code is taken by the chosen row's position, which
    // holds in every language, and only stored: the texts change at the
    // next start.
    const std::string language_row = make_row(content, "language_row");
    make_caption(language_row, "language_label");
    const std::vector<std::string> names = language_names();
    language_combo = language_row + ".language";
    tk.call({"ttk::combobox", language_combo, "-values", Arg(names), "-state", "readonly", "-width",
             16});
    tk.call({"pack", language_combo, "-side", "left", "-padx", 4});
    tk.call({language_combo, "set",
             names.at(language_index(config_manager->get_string("language", "en")))});
    const std::string on_language_change = command([this](const std::vector<std::string>&) {
        if (!window_exists(language_combo)) {
            return;
        }
        const std::optional<std::string> code =
            language_code_at(tk.call({language_combo, "current"}).as_int());
        if (!code) {
            return;  // a read-only box always has a row chosen
        }
        // Every selection, the name already shown too, stores and tells.
        config_manager->set("language", *code);
        tk.call({"tk_messageBox", "-parent", ctrl_win, "-icon", "info", "-type", "ok", "-title",
                 t("language_label"), "-message", t("restart_to_apply_language")});
    });
    tk.call({"bind", language_combo, "<<ComboboxSelected>>", on_language_change});
    sep(content);

    // Panel colour row: four presets, a colour of the user's choice and the
    // swatch showing the colour in force.
    const std::string color_row = make_row(content, "color_row");
    make_caption(color_row, "panel_color");
    const struct {
        const char* name;
        const char* key;
        const char* color;
    } presets[] = {
        {"dark", "color_dark", "#1e1e2e"},
        {"black", "color_black", "#000000"},
        {"white", "color_white", "#f0f0f0"},
        {"blue", "color_blue", "#1a2a42"},
    };
    for (const auto& preset : presets) {
        const std::string path = color_row + "." + preset.name;
        tk.call({"button",
                 path,
                 "-text",
                 t(preset.key),
                 "-command",
                 command([this, color = std::string(preset.color)](
                             const std::vector<std::string>&) { set_menu_color(color); }),
                 "-background",
                 p.BG_SURFACE,
                 "-foreground",
                 p.FG_DIM,
                 "-activebackground",
                 p.BG_LIGHT,
                 "-activeforeground",
                 "white",
                 "-relief",
                 "flat",
                 "-font",
                 Arg::list({FONT, 8}),
                 "-cursor",
                 "hand2",
                 "-padx",
                 8,
                 "-pady",
                 3});
        tk.call({"pack", path, "-side", "left", "-padx", 2});
    }
    const std::string custom_button = color_row + ".custom";
    tk.call({"button",
             custom_button,
             "-text",
             t("custom_color"),
             "-command",
             command([this](const std::vector<std::string>&) { pick_menu_color(); }),
             "-background",
             p.ACCENT,
             "-foreground",
             "#1e1e2e",
             "-activebackground",
             p.ACCENT_HOVER,
             "-relief",
             "flat",
             "-font",
             Arg::list({FONT, 8, "bold"}),
             "-cursor",
             "hand2",
             "-padx",
             8,
             "-pady",
             3});
    tk.call({"pack", custom_button, "-side", "left", "-padx", 4});
    menu_color_indicator = color_row + ".swatch";
    tk.call({"label", menu_color_indicator, "-text", "  ", "-relief", "raised", "-borderwidth", 2,
             "-width", 3, "-background", p.BG});
    try {
        tk.call({menu_color_indicator, "configure", "-background", menu_color});
    } catch (const tk::TclError&) {
        // Not a colour Tk knows (a hand-edited value): the swatch shows the
        // palette's background, which the window keeps too (apply_menu_color).
    }
    tk.call({"pack", menu_color_indicator, "-side", "left", "-padx", 4});

    // Start-at-log-in row: asked once here; the switch's later texts are
    // set by toggle_startup.
    const std::string startup_row = content + ".startup_row";
    tk.call({"frame", startup_row, "-background", p.BG});
    tk.call({"pack", startup_row, "-fill", "x", "-pady", Arg::list({8, 2})});
    make_caption(startup_row, "windows_startup", 10);
    const bool startup_on = is_in_startup();
    startup_btn = startup_row + ".switch";
    tk.call({"button",
             startup_btn,
             "-text",
             "  " + t(startup_on ? "startup_on" : "startup_off"),
             "-command",
             command([this](const std::vector<std::string>&) { toggle_startup(); }),
             "-background",
             startup_on ? p.ACCENT : p.BG_SURFACE,
             "-foreground",
             startup_on ? "#1e1e2e" : p.FG_DIM,
             "-activebackground",
             p.ACCENT_HOVER,
             "-activeforeground",
             "#1e1e2e",
             "-relief",
             "flat",
             "-borderwidth",
             0,
             "-padx",
             10,
             "-pady",
             3,
             "-font",
             Arg::list({FONT, 8, "bold"}),
             "-cursor",
             "hand2"});
    tk.call({"pack", startup_btn, "-side", "left"});
    const std::string hint = startup_row + ".hint";
    tk.call({"label", hint, "-text", t("launch_on_startup"), "-background", p.BG, "-foreground",
             p.FG_DIM, "-font", Arg::list({FONT, 8, "italic"})});
    tk.call({"pack", hint, "-side", "left", "-padx", Arg::list({10, 0})});
    sep(content);

    // Effects button: straight in the content area, not filled, so it
    // stands centred.
    effects_toggle = content + ".effects_toggle";
    tk.call({"button",
             effects_toggle,
             "-text",
             t(effects_visible ? "hide_effects" : "show_effects"),
             "-command",
             command([this](const std::vector<std::string>&) { toggle_effects_panel(); }),
             "-background",
             p.BG,
             "-foreground",
             p.FG_DIM,
             "-activebackground",
             p.BG_LIGHT,
             "-activeforeground",
             p.FG,
             "-relief",
             "flat",
             "-font",
             Arg::list({FONT, 9}),
             "-cursor",
             "hand2",
             "-padx",
             10,
             "-pady",
             4});
    tk.call({"pack", effects_toggle, "-pady", 4});
    sep(content);

    // Exit row: the exit button centred in the room the Esc switch leaves
    // at the right edge.
    const std::string exit_row = content + ".exit_row";
    tk.call({"frame", exit_row, "-background", p.BG});
    tk.call({"pack", exit_row, "-fill", "x", "-pady", Arg::list({6, 2})});
    const std::string exit_button = exit_row + ".exit";
    tk.call({"button",
             exit_button,
             "-text",
             "  " + t("exit_btn") + "  ",
             "-command",
             command([this](const std::vector<std::string>&) { on_closing(); }),
             "-background",
             "#45273a",
             "-foreground",
             p.RED,
             "-activebackground",
             p.RED,
             "-activeforeground",
             "white",
             "-relief",
             "flat",
             "-borderwidth",
             0,
             "-padx",
             20,
             "-pady",
             6,
             "-font",
             Arg::list({FONT, 10, "bold"}),
             "-cursor",
             "hand2"});
    tk.call({"pack", exit_button, "-side", "left", "-expand", 1});
    const bool esc_on = esc_exit_on(*config_manager);
    esc_toggle_btn = exit_row + ".esc";
    tk.call({"button",
             esc_toggle_btn,
             "-text",
             "  " + t(esc_on ? "esc_on" : "esc_off") + "  ",
             "-command",
             command([this](const std::vector<std::string>&) { toggle_esc_exit(); }),
             "-background",
             esc_on ? "#45273a" : p.BG_SURFACE,
             "-foreground",
             esc_on ? p.RED : p.FG_DIM,
             "-activebackground",
             p.RED,
             "-activeforeground",
             "white",
             "-relief",
             "flat",
             "-borderwidth",
             0,
             "-padx",
             10,
             "-pady",
             6,
             "-font",
             Arg::list({FONT, 9}),
             "-cursor",
             "hand2"});
    tk.call({"pack", esc_toggle_btn, "-side", "left", "-padx", Arg::list({6, 0})});
}

void DoruVuvuziduzApp::toggle_esc_exit() {
    const bool on = !esc_exit_on(*config_manager);
    config_manager->set("esc_exit_enabled", on);
    // Fixed English texts after a toggle; the build shows the translated ones.
    if (window_exists(esc_toggle_btn)) {
        const Palette& p = palette;
        tk.call({esc_toggle_btn, "configure", "-text", on ? "  ESC: ON  " : "  ESC: OFF  ",
                 "-background", on ? "#45273a" : p.BG_SURFACE, "-foreground",
                 on ? p.RED : p.FG_DIM});
    }
}

}  // namespace vistrel

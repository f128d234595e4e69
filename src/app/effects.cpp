// Video effects: storing the effects panel's values, applying them to the
// player through libVLC's adjust filter (debounced, and held back while a
// media change settles), switching the filter off near the end of a video,
// and showing or hiding the effects window. The timing and conversion rules
// are in effects_logic.hpp.

#include <exception>
#include <iostream>
#include <memory>

#include "app/app.hpp"
#include "app/effects_logic.hpp"
#include "core/config.hpp"
#include "core/i18n.hpp"
#include "tk/interpreter.hpp"
#include "ui/effects_panel.hpp"
#include "vlc/player.hpp"

namespace vistrel {
namespace {

class PlayerAdjust final : public AdjustFilter {
  public:
    explicit PlayerAdjust(vlc::Player& player) : player_(player) {}
    void set_enabled(bool on) override {
        player_.set_adjust_int(vlc::AdjustOption::Enable, on ? 1 : 0);
    }
    void set_value(vlc::AdjustOption option, float value) override {
        player_.set_adjust_float(option, value);
    }

  private:
    vlc::Player& player_;
};

}  // namespace

void DoruVuvuziduzApp::create_effects_window() {
    // A rebuilt control window replaces the old effects window (whose Tk
    // window is gone with the old control window, or goes now).
    effects_window.reset();
    effects_panel.clear();
    // The panel reads the stored values leniently; a bad stored value only
    // shows as its default and fails the apply with a message.
    effects_window = std::make_shared<ui::EffectsPanelWindow>(
        tk, ctrl_win, palette, ui::effect_values_from_json(load_filter_config()),
        [this](const ui::EffectValues& values) { on_filter_change(values); },
        [this](bool visible) {
            effects_visible = visible;
            // Shown raises it to the very top: back into the program's
            // order, below any open dialog or list.
            if (visible) {
                restack_windows();
            }
            // The window's own close button hides it too: the button must
            // then read "show" again. Once effects turned out unsupported
            // the button keeps saying so.
            if (!filters_warned && window_exists(effects_toggle)) {
                tk.call({effects_toggle, "configure", "-text",
                         t(visible ? "hide_effects" : "show_effects")});
            }
        });
    effects_panel = effects_window->path();
}

Json DoruVuvuziduzApp::load_filter_config() {
    return config_manager->get("filters", Json{{"brightness", 1.0},
                                               {"contrast", 1.0},
                                               {"saturation", 1.0},
                                               {"hue", 0.0},
                                               {"enabled", true}});
}

void DoruVuvuziduzApp::on_filter_change(const ui::EffectValues& values) {
    config_manager->set("filters", ui::to_json(values));
    filter_timer.restart_debounce();
}

void DoruVuvuziduzApp::apply_video_filters_safe() {
    filter_timer.apply_safe();
}

void DoruVuvuziduzApp::apply_video_filters() {
    const Json filters = load_filter_config();
    if (!player->has_adjust_float()) {
        if (!filters_warned) {
            filters_warned = true;
            try {
                if (effects_window && window_exists(effects_panel)) {
                    effects_window->hide();
                }
                if (window_exists(effects_toggle)) {
                    tk.call({effects_toggle, "configure", "-state", "disabled", "-text",
                             t("effects_not_supported")});
                }
            } catch (...) {
                // The effects stay off either way.
            }
        }
        return;
    }
    PlayerAdjust filter(*player);
    try {
        apply_effects(filters, filter);
    } catch (const std::exception& e) {
        std::cout << "Error applying filters: " << e.what() << std::endl;
    }
}

void DoruVuvuziduzApp::toggle_effects_panel() {
    if (!effects_window || !window_exists(effects_panel)) {
        return;
    }
    // The window reports the change, which sets effects_visible and the
    // button's text (create_effects_window).
    effects_window->toggle();
}

void DoruVuvuziduzApp::disable_adjust_for_eof() {
    if (eof_filter_disarmed) {
        return;
    }
    eof_filter_disarmed = true;
    try {
        // libVLC is left alone when the effects are off anyway.
        if (filters_enabled(load_filter_config())) {
            player->set_adjust_int(vlc::AdjustOption::Enable, 0);
        }
    } catch (...) {
        // The flag stays set: the effects are off for this video either way.
    }
}

}  // namespace vistrel

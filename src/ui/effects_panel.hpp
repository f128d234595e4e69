#pragma once

// The effects panel: four sliders (brightness, contrast, saturation, hue), a
// switch that turns all effects on or off and a reset button, inside a
// borderless side window that opens beside the control window.
//
// Does: hold the current effect values, show them, and hand a fresh copy of
// the whole set to its owner after every change; read a stored `filters`
// group leniently; place, show and hide its window.
// Does not: touch the player, the settings or the effects button of the
// control window (the owner does that from the callbacks), keep timers, or
// clamp values to the slider ranges (a stored 3.0 stays 3.0 until its
// slider moves).
//
// The panel's own colours and font are fixed; only the window's border,
// title bar and background follow the palette in force when it is built.
// Tk thread only.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "ui/palette.hpp"
#include "core/json_format.hpp"
#include "tk/command.hpp"

namespace vistrel::tk {
class Interpreter;
}

namespace vistrel::ui {

// One value set: the four effects (factors, hue in degrees) and the switch.
struct EffectValues {
    double brightness = 1.0;  // factor, slider 0.5 .. 1.5
    double contrast = 1.0;    // factor, slider 0.5 .. 1.5
    double saturation = 1.0;  // factor, slider 0.0 .. 2.0
    double hue = 0.0;         // degrees, slider -180 .. 180
    bool enabled = true;      // whether the effects are applied at all

    bool operator==(const EffectValues&) const = default;
};

// The sliders, in the order they are built (top to bottom).
enum class Effect { brightness, contrast, saturation, hue };

struct EffectSlider {
    Effect effect;
    const char* key;    // settings key
    const char* label;  // shown name, English on purpose
    double from, to, resolution;
};

inline constexpr std::array<EffectSlider, 4> EFFECT_SLIDERS = {{
    {Effect::brightness, "brightness", "Brightness", 0.5, 1.5, 0.01},
    {Effect::contrast, "contrast", "Contrast", 0.5, 1.5, 0.01},
    {Effect::saturation, "saturation", "Saturation", 0.0, 2.0, 0.01},
    {Effect::hue, "hue", "Hue", -180.0, 180.0, 1.0},
}};

double value_of(const EffectValues& values, Effect effect);
double& value_of(EffectValues& values, Effect effect);

// Reads a stored `filters` group. Each effect takes a JSON number, or a text
// holding one number (blanks around it allowed), when it is finite;
// anything else (a boolean, null, "abc", "nan", "1e400", an array) gives
// that effect its default, so one bad value never stops the window from
// being built. `enabled` is false for false, 0, null and "", true for every
// other value and when the key is missing. Unknown keys are dropped; a
// `filters` that is not an object gives the defaults.
EffectValues effect_values_from_json(const Json& filters);

// The set as the settings group `filters`: brightness, contrast, saturation,
// hue (reals) and enabled, in this order.
Json to_json(const EffectValues& values);

// The text beside a slider, independent of the locale: the hue in whole
// degrees rounded half to even followed by "°" (12.5 → "12°", -0.4 → "0°"),
// the others with exactly two decimals (0.5 → "0.50").
std::string format_effect_value(Effect effect, double value);

// The panel's state without its widgets. Every change stores the new value
// first and then calls `on_change` once with a copy made at that moment, so
// a set already handed out never changes afterwards.
class EffectsModel {
  public:
    using ChangeFn = std::function<void(const EffectValues&)>;

    EffectsModel(const EffectValues& start, ChangeFn on_change);

    const EffectValues& values() const { return values_; }
    // A slider moved (also when Tk reports a position the program set).
    void set_value(Effect effect, double value);
    // The switch flipped.
    void set_enabled(bool enabled);
    // The four effects return to their defaults with one notification;
    // `enabled` keeps its value.
    void reset();

  private:
    void notify() const;

    EffectValues values_;
    ChangeFn on_change_;
};

// Width the window is assumed to have while Tk still reports 0.
inline constexpr int EFFECTS_WINDOW_WIDTH = 260;

// Where the window goes beside a control window at (cx, cy) that is cw wide,
// as a position-only geometry ("+316+200"): its right edge 4 px left of the
// control window, or, when that x would be negative, its left edge 4 px
// right of it. Only the sign of x is tested, no screen edge. `reqwidth` is
// the window's requested width; 0 counts as EFFECTS_WINDOW_WIDTH.
std::string effects_window_geometry(int cx, int cy, int cw, int reqwidth);

// The borderless, topmost side window holding the panel. It is built
// withdrawn as a child of the control window and dies with it; destroying
// this object destroys the window too when it still exists. Callers check
// that the window exists (`winfo exists path()`) before calling show or
// hide, since a theme change or shutdown may have destroyed it.
class EffectsPanelWindow {
  public:
    // A hidden toplevel child of `ctrl_win`; on_change gets a fresh copy of
    // all values on every change; on_visibility reports each show (true) and
    // hide (false), including the window's own close button. Construction
    // notifies neither. Throws tk::TclError when Tk refuses a widget (e.g. a
    // palette colour it cannot read).
    EffectsPanelWindow(tk::Interpreter& tk, const std::string& ctrl_win, const Palette& palette,
                       const EffectValues& start,
                       std::function<void(const EffectValues&)> on_change,
                       std::function<void(bool visible)> on_visibility);
    ~EffectsPanelWindow();
    EffectsPanelWindow(const EffectsPanelWindow&) = delete;
    EffectsPanelWindow& operator=(const EffectsPanelWindow&) = delete;

    const std::string& path() const { return path_; }

    // Places the window beside the control window, maps and raises it.
    void show();
    // Withdraws it; the values stay for the next show.
    void hide();
    void toggle();
    // False after construction and hide, true after show. Withdrawing the
    // window directly (as hiding the control window does) leaves it as is.
    bool visible() const { return visible_; }
    // Moves the window beside `ctrl_win` (also on each drag step of it).
    void place_beside(const std::string& ctrl_win);

    const EffectValues& values() const { return model_.values(); }

    // Widget paths, so that the widgets can be driven and checked from outside.
    const std::string& slider_path(Effect effect) const;
    const std::string& value_label_path(Effect effect) const;
    const std::string& switch_path() const { return switch_; }
    const std::string& reset_button_path() const { return reset_button_; }
    const std::string& close_button_path() const { return close_button_; }

  private:
    void build(const Palette& palette);
    void build_panel(const std::string& parent);
    void build_slider_row(const std::string& parent, const EffectSlider& slider);
    std::string command(std::function<void(const std::vector<std::string>&)> fn);
    void on_slider(Effect effect, const std::string& position);
    void on_enabled_change();
    void reset_values();
    void update_sliders_state(bool enabled);
    void move_slider(Effect effect, double value);

    tk::Interpreter& tk_;
    const std::string ctrl_win_;
    std::string path_;
    std::string enabled_var_;  // global Tcl variable of the switch
    EffectsModel model_;
    std::function<void(bool)> on_visibility_;
    bool visible_ = false;
    std::array<std::string, EFFECT_SLIDERS.size()> sliders_;
    std::array<std::string, EFFECT_SLIDERS.size()> value_labels_;
    std::string switch_;
    std::string reset_button_;
    std::string close_button_;
    std::vector<tk::Command> commands_;
};

}  // namespace vistrel::ui

/*
 * Turns a stored `filters` group into effect values and back, formats the text beside each slider,
 * and builds the borderless side window whose scales, switch and reset button drive an
 * EffectsModel. Each Tk callback comes through a command kept in commands_: on_slider,
 * on_enabled_change and reset_values first update the widgets, then call the model, which hands
 * the owner a fresh copy of the whole set. The window path and the switch's global Tcl variable
 * both carry one run-wide serial. The window is built withdrawn, and show places it beside the
 * control window before mapping it. The destructor destroys the window if it still exists and
 * unsets the variable.
 */
#include "ui/effects_panel.hpp"

#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>
#include <utility>

#include "core/i18n.hpp"
#include "tk/interpreter.hpp"
#include "ui/panel_parts.hpp"

namespace vistrel::ui {
namespace {

using tk::Arg;

// The panel keeps its own look whatever the theme; only the custom panel
// colour later reaches its plain frames and labels.
constexpr const char* PANEL_BG = "#1a1a1a";
constexpr const char* PANEL_FG = "#e0e0e0";
constexpr const char* PANEL_FG_DIM = "#b0b0b0";
constexpr const char* PANEL_FONT = "Segoe UI";
// Blue of the scale handles (their -background) and of the switch's check box (-selectcolor).
constexpr const char* HANDLE = "#2d5f9e";

// The enumerators run 0..3 in EFFECT_SLIDERS order, so each one indexes its own slot in the
// four-element sliders_ and value_labels_ arrays.
std::size_t index_of(Effect effect) {
    return static_cast<std::size_t>(effect);
}

// The six characters isspace accepts in the "C" locale, tested directly so the current locale
// plays no part.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A finite real in `text`, which must hold nothing else but blanks around it.
std::optional<double> parse_real(std::string_view text) {
    // Both ends are trimmed, so " 1.25\n" is parsed as "1.25".
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    // from_chars takes a minus sign but no plus sign.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // Only one plus is dropped: "+1.5" gives 1.5, but "+-1.5" and "++1.5" are refused, because
        // from_chars would otherwise accept the "-1.5" left after the plus.
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
            return std::nullopt;
        }
    }
    double value = 0.0;
    const char* const end = text.data() + text.size();
    // from_chars in its general format also reads exponents, "inf" and "nan"; "1e400" gives
    // result_out_of_range.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Refused: nothing left after trimming, a parse error, trailing characters ("1.5x" stops at
    // the x, so ptr != end) and the infinities and NaN that isfinite rejects.
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Applied to each slider key: a JSON number must be finite, and a string goes through parse_real,
// so 1.2 and " 1.2 " both give 1.2, while true, null, an object or an array give nothing.
std::optional<double> finite_number(const Json& value) {
    if (value.is_number()) {  // booleans are not numbers here
        const double number = value.get<double>();
        return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
    }
    if (value.is_string()) {
        return parse_real(value.get_ref<const std::string&>());
    }
    return std::nullopt;
}

// Only these four count as off: 0 and -0.0 are false-like, but the string "0" is not (it is not
// empty), so "0" leaves the effects enabled.
bool is_false_like(const Json& value) {
    return value.is_null() || (value.is_boolean() && !value.get<bool>()) ||
           (value.is_number() && value.get<double>() == 0.0) ||
           (value.is_string() && value.get_ref<const std::string&>().empty());
}

// The root "." takes no second dot: child(".", "x") is ".x", while child(".a", "x") is ".a.x".
std::string child(const std::string& parent, const std::string& name) {
    return parent == "." ? "." + name : parent + "." + name;
}

// Window and variable names are unique for the whole run, so a window built
// while an old one still exists never collides with it.
int next_serial() {
    static int serial = 0;
    return ++serial;
}

}  // namespace

// Reuses the non-const mapping; the result is returned as a copied double, so nothing is written
// through the cast.
double value_of(const EffectValues& values, Effect effect) {
    return value_of(const_cast<EffectValues&>(values), effect);
}

// Hue breaks out of the switch, so any value outside the four enumerators also ends at the final
// return and the function always yields a reference.
double& value_of(EffectValues& values, Effect effect) {
    switch (effect) {
        case Effect::brightness:
            return values.brightness;
        case Effect::contrast:
            return values.contrast;
        case Effect::saturation:
            return values.saturation;
        case Effect::hue:
            break;
    }
    return values.hue;
}

// Starts from the defaults, so a missing or unusable key keeps its default while the others still
// apply; {"brightness":"1.2","hue":true} gives brightness 1.2, hue 0 and enabled true.
EffectValues effect_values_from_json(const Json& filters) {
    EffectValues values;
    if (!filters.is_object()) {
        return values;
    }
    for (const EffectSlider& slider : EFFECT_SLIDERS) {
        const auto found = filters.find(slider.key);
        if (found != filters.end()) {
            if (const auto number = finite_number(*found)) {
                value_of(values, slider.effect) = *number;
            }
        }
    }
    const auto enabled = filters.find("enabled");
    // A missing "enabled" key counts as on.
    values.enabled = enabled == filters.end() || !is_false_like(*enabled);
    return values;
}

// Every slider key is written, even when it holds its default, followed by the switch.
Json to_json(const EffectValues& values) {
    Json filters = Json::object();
    for (const EffectSlider& slider : EFFECT_SLIDERS) {
        filters[slider.key] = value_of(values, slider.effect);
    }
    filters["enabled"] = values.enabled;
    return filters;
}

std::string format_effect_value(Effect effect, double value) {
    // Room for the longest fixed-notation double (309 digits) plus decimals.
    char buffer[400];
    std::to_chars_result result{};
    if (effect == Effect::hue) {
        // Adding 0.0 turns -0.0 into 0.0, so -0.4 reads "0°", not "-0°".
        const double degrees = std::nearbyint(value) + 0.0;
        // Precision 0 prints no decimal point, so 12.0 becomes "12"; the two bytes appended are
        // the UTF-8 encoding of the degree sign.
        result =
            std::to_chars(buffer, buffer + sizeof buffer, degrees, std::chars_format::fixed, 0);
        return std::string(buffer, result.ptr) + "\xC2\xB0";
    }
    // Two fixed decimals round the value, e.g. 1.234 → "1.23" and 0.5 → "0.50".
    result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return std::string(buffer, result.ptr);
}

// ---- EffectsModel ----

EffectsModel::EffectsModel(const EffectValues& start, ChangeFn on_change)
    : values_(start), on_change_(std::move(on_change)) {}

// Stores the value as given, with no clamp to the slider's range, and then notifies once.
void EffectsModel::set_value(Effect effect, double value) {
    value_of(values_, effect) = value;
    notify();
}

void EffectsModel::set_enabled(bool enabled) {
    values_.enabled = enabled;
    notify();
}

// Only the four effect fields are copied from a default-built set, so enabled keeps its value; the
// owner hears of the whole reset in one notification.
void EffectsModel::reset() {
    const EffectValues defaults;
    for (const EffectSlider& slider : EFFECT_SLIDERS) {
        value_of(values_, slider.effect) = value_of(defaults, slider.effect);
    }
    notify();
}

void EffectsModel::notify() const {
    if (on_change_) {
        // The receiver gets its own copy: a later change, or a change the
        // receiver makes to what it got, never reaches the other.
        const EffectValues copy = values_;
        on_change_(copy);
    }
}

// ---- placement ----

std::string effects_window_geometry(int cx, int cy, int cw, int reqwidth) {
    // Example with reqwidth 0 (so pw is 260): cx=100, cw=300 gives x = 100-260-4 = -164, which is
    // negative, so x = 100+300+4 = 404 and the result is "+404+cy"; with cx=600 it would be
    // "+336+cy".
    const int pw = reqwidth == 0 ? EFFECTS_WINDOW_WIDTH : reqwidth;
    int x = cx - pw - 4;
    if (x < 0) {
        x = cx + cw + 4;
    }
    return "+" + std::to_string(x) + "+" + std::to_string(cy);
}

// ---- EffectsPanelWindow ----

EffectsPanelWindow::EffectsPanelWindow(tk::Interpreter& tk, const std::string& ctrl_win,
                                       const Palette& palette, const EffectValues& start,
                                       std::function<void(const EffectValues&)> on_change,
                                       std::function<void(bool visible)> on_visibility)
    : tk_(tk),
      ctrl_win_(ctrl_win),
      model_(start, std::move(on_change)),
      on_visibility_(std::move(on_visibility)) {
    // One serial names both the window and its variable: under ".ctrl" with serial 3 they are
    // ".ctrl.effects3" and "::vistrel_effects_enabled3".
    const int serial = next_serial();
    path_ = child(ctrl_win_, "effects" + std::to_string(serial));
    enabled_var_ = "::vistrel_effects_enabled" + std::to_string(serial);
    try {
        build(palette);
    } catch (...) {
        // The destructor does not run for a half-built object.
        try {
            // Destroying the toplevel also removes every child built so far; -nocomplain covers a
            // variable that was never set, and the rethrow passes the original error on.
            tk_.call({"destroy", path_});
            tk_.call({"unset", "-nocomplain", enabled_var_});
        } catch (...) {
        }
        throw;
    }
}

EffectsPanelWindow::~EffectsPanelWindow() {
    // The window's commands die with this object, so the window goes too.
    // Tk may be shutting down already (the root destroyed): nothing to do then.
    try {
        // The check skips a window already destroyed along with its control-window parent.
        if (tk_.call({"winfo", "exists", path_}).as_bool()) {
            tk_.call({"destroy", path_});
        }
    } catch (...) {
    }
    try {
        tk_.call({"unset", "-nocomplain", enabled_var_});
    } catch (...) {
    }
}

// Registers fn as a Tcl command held in commands_ and returns the name used as a widget's
// -command, so the command lives exactly as long as this object.
std::string EffectsPanelWindow::command(std::function<void(const std::vector<std::string>&)> fn) {
    commands_.push_back(tk_.create_command(std::move(fn)));
    return commands_.back().name();
}

void EffectsPanelWindow::build(const Palette& p) {
    // Withdrawn before anything else so that it is never mapped half-built;
    // the window attributes go on once its wrapper exists.
    tk_.call({"toplevel", path_, "-background", p.SEP});
    tk_.call({"wm", "withdraw", path_});
    tk_.call({"update", "idletasks"});
    tk_.call({"wm", "overrideredirect", path_, 1});
    tk_.call({"wm", "attributes", path_, "-topmost", 1});

    // The SEP background shows as a 1-px border around the main frame.
    const std::string main = child(path_, "main");
    tk_.call({"frame", main, "-background", p.BG});
    tk_.call({"pack", main, "-fill", "both", "-expand", 1, "-padx", 1, "-pady", 1});

    const std::string title_bar = child(main, "title_bar");
    tk_.call({"frame", title_bar, "-background", p.BG_LIGHT});
    tk_.call({"pack", title_bar, "-side", "top", "-fill", "x"});
    const std::string title = child(title_bar, "title");
    tk_.call({"label", title, "-text", "  Video Effects", "-background", p.BG_LIGHT, "-foreground",
              p.ACCENT, "-font", Arg::list({FONT, 10, "bold"})});
    tk_.call({"pack", title, "-side", "left", "-padx", 6, "-pady", 6});
    close_button_ = child(title_bar, "close");
    // The close button hides rather than destroys, so the widgets and values stay, and
    // on_visibility hears false.
    make_close_button(tk_, close_button_,
                      command([this](const std::vector<std::string>&) { hide(); }), p, 9);
    tk_.call({"pack", close_button_, "-side", "right", "-padx", 4, "-pady", 4});

    const std::string body = child(main, "body");
    tk_.call({"frame", body, "-background", p.BG});
    tk_.call({"pack", body, "-fill", "both", "-expand", 1, "-padx", 8, "-pady", 6});
    // The panel inside uses the fixed PANEL_* colours, not the palette.
    build_panel(body);
}

void EffectsPanelWindow::build_panel(const std::string& parent) {
    const std::string frame = child(parent, "panel");
    tk_.call({"frame", frame, "-background", PANEL_BG});
    tk_.call({"pack", frame, "-fill", "x"});

    const std::string title_row = child(frame, "title_row");
    tk_.call({"frame", title_row, "-background", PANEL_BG});
    tk_.call({"pack", title_row, "-side", "top", "-fill", "x", "-pady", 6});
    const std::string heading = child(title_row, "heading");
    tk_.call({"label", heading, "-text", t("effects_title"), "-background", PANEL_BG, "-foreground",
              PANEL_FG, "-font", Arg::list({PANEL_FONT, 10, "bold"})});
    tk_.call({"pack", heading, "-side", "left", "-padx", 5});

    // Set before the checkbutton exists, so the switch first appears with the stored state; 1 and
    // 0 match its -onvalue and -offvalue.
    tk_.call({"set", enabled_var_, model_.values().enabled ? 1 : 0});
    switch_ = child(title_row, "enable");
    tk_.call({"checkbutton",
              switch_,
              "-text",
              t("effects_enable"),
              "-variable",
              enabled_var_,
              "-onvalue",
              1,
              "-offvalue",
              0,
              "-command",
              command([this](const std::vector<std::string>&) { on_enabled_change(); }),
              "-background",
              PANEL_BG,
              "-foreground",
              PANEL_FG,
              "-selectcolor",
              HANDLE,
              "-activebackground",
              PANEL_BG,
              "-activeforeground",
              "white",
              "-cursor",
              "hand2"});
    tk_.call({"pack", switch_, "-side", "left", "-padx", 5});

    reset_button_ = child(title_row, "reset");
    tk_.call({"button",
              reset_button_,
              "-text",
              t("effects_reset"),
              "-command",
              command([this](const std::vector<std::string>&) { reset_values(); }),
              "-background",
              "#3a3a3a",
              "-foreground",
              PANEL_FG,
              "-activebackground",
              "#4a4a4a",
              "-activeforeground",
              "white",
              "-relief",
              "flat",
              "-padx",
              10,
              "-pady",
              4,
              "-cursor",
              "hand2"});
    tk_.call({"pack", reset_button_, "-side", "right", "-padx", 5});

    const std::string slider_area = child(frame, "sliders");
    tk_.call({"frame", slider_area, "-background", PANEL_BG});
    tk_.call({"pack", slider_area, "-side", "top", "-fill", "x", "-padx", 6, "-pady", 2});
    // Each row fills its slot of sliders_ and value_labels_; update_sliders_state walks all four
    // paths, so it has to follow this loop.
    for (const EffectSlider& slider : EFFECT_SLIDERS) {
        build_slider_row(slider_area, slider);
    }
    // Disabled only now: a disabled scale ignores `set`, and a panel built
    // with the effects off still shows the stored positions.
    update_sliders_state(model_.values().enabled);
}

void EffectsPanelWindow::build_slider_row(const std::string& parent, const EffectSlider& slider) {
    const double start = value_of(model_.values(), slider.effect);
    // The row is named after the settings key, e.g. "<parent>.brightness".
    const std::string row = child(parent, slider.key);
    tk_.call({"frame", row, "-background", PANEL_BG});
    tk_.call({"pack", row, "-side", "top", "-fill", "x", "-pady", 3});
    const std::string name = child(row, "name");
    tk_.call({"label", name, "-text", slider.label, "-background", PANEL_BG, "-foreground",
              PANEL_FG, "-font", Arg::list({PANEL_FONT, 9}), "-width", 10, "-anchor", "w"});
    tk_.call({"pack", name, "-side", "left", "-padx", Arg::list({4, 2})});

    // Packed before the scale, so the scale takes the width between the two
    // labels.
    const std::string value = child(row, "value");
    // Five characters hold the widest texts, "-180°" and "1.50".
    tk_.call({"label", value, "-text", format_effect_value(slider.effect, start), "-background",
              PANEL_BG, "-foreground", PANEL_FG_DIM, "-font", Arg::list({PANEL_FONT, 9}), "-width",
              5});
    tk_.call({"pack", value, "-side", "right", "-padx", 3});

    const Effect effect = slider.effect;
    const std::string scale = child(row, "scale");
    // -showvalue 0 because the label beside the scale shows the formatted value; -resolution snaps
    // positions to 0.01, or to whole degrees for hue.
    tk_.call({"scale",
              scale,
              "-from",
              slider.from,
              "-to",
              slider.to,
              "-resolution",
              slider.resolution,
              "-orient",
              "horizontal",
              "-background",
              HANDLE,
              "-foreground",
              "white",
              "-activebackground",
              "#4a8fd6",
              "-highlightthickness",
              0,
              "-troughcolor",
              "#0a0a0a",
              "-length",
              120,
              "-showvalue",
              0,
              "-sliderrelief",
              "flat",
              "-command",
              command([this, effect](const std::vector<std::string>& args) {
                  // Tk appends the new position as the argument; at() throws if none arrives.
                  on_slider(effect, args.at(0));
              })});
    // Positioned while the scale is still in its normal state; build_panel disables it only later.
    tk_.call({scale, "set", start});
    tk_.call({"pack", scale, "-side", "left", "-fill", "x", "-expand", 1, "-padx", 2});
    sliders_[index_of(effect)] = scale;
    value_labels_[index_of(effect)] = value;
}

// at() throws for a value outside the four effects.
const std::string& EffectsPanelWindow::slider_path(Effect effect) const {
    return sliders_.at(index_of(effect));
}

const std::string& EffectsPanelWindow::value_label_path(Effect effect) const {
    return value_labels_.at(index_of(effect));
}

// The label is updated before the model, so the owner's callback already sees the new text; hue
// position "-12" shows "-12°" and stores -12.
void EffectsPanelWindow::on_slider(Effect effect, const std::string& position) {
    // Tk reports the position as a number; anything else is not a move.
    const auto value = parse_real(position);
    if (!value) {
        return;
    }
    tk_.call({value_labels_[index_of(effect)], "configure", "-text",
              format_effect_value(effect, *value)});
    model_.set_value(effect, *value);
}

void EffectsPanelWindow::on_enabled_change() {
    // Read back from the Tcl variable the checkbutton has just written ("1" or "0").
    const bool enabled = tk_.call({"set", enabled_var_}).as_bool();
    // The sliders follow the switch before anyone hears of it.
    update_sliders_state(enabled);
    model_.set_enabled(enabled);
}

// Moves every scale and label to its default first, then resets the model, giving a single
// notification; the switch is left as it is.
void EffectsPanelWindow::reset_values() {
    const EffectValues defaults;
    for (const EffectSlider& slider : EFFECT_SLIDERS) {
        const double value = value_of(defaults, slider.effect);
        move_slider(slider.effect, value);
        tk_.call({value_labels_[index_of(slider.effect)], "configure", "-text",
                  format_effect_value(slider.effect, value)});
    }
    // Tk reports the moved scales once more when it next redraws them; those
    // notifications carry the same values.
    model_.reset();
}

// Applies to all four scales together; the switch itself stays usable.
void EffectsPanelWindow::update_sliders_state(bool enabled) {
    for (const std::string& scale : sliders_) {
        tk_.call({scale, "configure", "-state", enabled ? "normal" : "disabled"});
    }
}

void EffectsPanelWindow::move_slider(Effect effect, double value) {
    const std::string& scale = sliders_[index_of(effect)];
    // A disabled scale ignores `set`, yet a reset moves it all the same.
    const bool disabled = tk_.call({scale, "cget", "-state"}).str() == "disabled";
    if (disabled) {
        tk_.call({scale, "configure", "-state", "normal"});
    }
    tk_.call({scale, "set", value});
    // The earlier state comes back, so a disabled scale stays disabled after the move.
    if (disabled) {
        tk_.call({scale, "configure", "-state", "disabled"});
    }
}

// Placed before mapping, so the window first appears beside the control window; visible_ is set
// before the owner hears of it.
void EffectsPanelWindow::show() {
    place_beside(ctrl_win_);
    tk_.call({"wm", "deiconify", path_});
    tk_.call({"raise", path_});
    visible_ = true;
    if (on_visibility_) {
        on_visibility_(true);
    }
}

// Also reached from the window's own close button.
void EffectsPanelWindow::hide() {
    tk_.call({"wm", "withdraw", path_});
    visible_ = false;
    if (on_visibility_) {
        on_visibility_(false);
    }
}

// Decides from visible_, not from Tk, so a window withdrawn directly still counts as visible here
// and the next toggle hides it.
void EffectsPanelWindow::toggle() {
    if (visible_) {
        hide();
    } else {
        show();
    }
}

void EffectsPanelWindow::place_beside(const std::string& ctrl_win) {
    // Sizes are only current once Tk has done its pending geometry work.
    tk_.call({"update", "idletasks"});
    const int cx = tk_.call({"winfo", "x", ctrl_win}).as_int();
    const int cy = tk_.call({"winfo", "y", ctrl_win}).as_int();
    const int cw = tk_.call({"winfo", "width", ctrl_win}).as_int();
    // reqwidth may still be 0 before Tk has measured the window; effects_window_geometry then
    // assumes 260.
    const int pw = tk_.call({"winfo", "reqwidth", path_}).as_int();
    tk_.call({"wm", "geometry", path_, effects_window_geometry(cx, cy, cw, pw)});
}

}  // namespace vistrel::ui

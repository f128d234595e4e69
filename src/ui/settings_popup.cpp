/*
 * Builds the theme chooser pop-up: a borderless, topmost toplevel under the control window with a
 * header, a close button and one row per theme holding colour swatches, an apply button, the title
 * and an optional description. The constructor builds everything inside a try, so a failing Tk
 * call destroys the window before the exception leaves, then places the pop-up horizontally
 * centred on the control window, 36 px below its top. Every button callback comes from command(),
 * which keeps the tk::Command in commands_ for the object's lifetime. Closing or applying destroys
 * only the window; the destructor destroys it too, but only while Tk still reports it.
 */
#include "ui/settings_popup.hpp"

#include <utility>

#include "core/i18n.hpp"
#include "tk/interpreter.hpp"
#include "ui/panel_parts.hpp"

namespace vistrel::ui {
namespace {

using tk::Arg;

// The dark text on accent-coloured buttons, whatever the theme.
constexpr const char* kTextOnAccent = "#1e1e2e";

// Rounds toward negative infinity where C++ division truncates toward zero: -7 / 2 gives -3 with
// remainder -1, the signs differ, so the result is -4.
int floor_div(int value, int divisor) {
    int quotient = value / divisor;
    if (value % divisor != 0 && ((value < 0) != (divisor < 0))) {
        --quotient;
    }
    return quotient;
}

// Unique for the whole run: a new pop-up never collides with an open one.
int next_serial() {
    // A function-local static counted across every pop-up built in the run; the first call returns
    // 1.
    static int serial = 0;
    return ++serial;
}

}  // namespace

std::string settings_popup_geometry(int cx, int cy, int cw, int width) {
    // Example: cx 100, cw 300, width 221 give floor_div(79, 2) = 39 and x = 139; a pop-up wider
    // than the control window, cw 200 and width 251, gives floor_div(-51, 2) = -26 and x = 74.
    const int x = cx + floor_div(cw - width, 2);
    const int y = cy + 36;
    // Tk reads "+-3" as x = -3.
    return "+" + std::to_string(x) + "+" + std::to_string(y);
}

SettingsPopup::SettingsPopup(tk::Interpreter& tk, const std::string& ctrl_win, const Palette& p,
                             const std::vector<ThemeEntry>& themes,
                             std::function<void(const std::string& file)> on_apply)
    : tk_(tk),
      path_(ctrl_win + ".settings" + std::to_string(next_serial())),
      on_apply_(std::move(on_apply)) {
    // The window recipe of every floating panel: attributes go on a
    // withdrawn window whose wrapper exists, then it is mapped once placed.
    tk_.call({"toplevel", path_, "-background", p.SEP});
    // The toplevel is created before the try: if that call throws there is no window for the
    // handler to destroy.
    try {
        tk_.call({"wm", "withdraw", path_});
        tk_.call({"update", "idletasks"});
        tk_.call({"wm", "overrideredirect", path_, 1});
        tk_.call({"wm", "attributes", path_, "-topmost", 1});

        const std::string inner = path_ + ".inner";
        tk_.call({"frame", inner, "-background", p.BG});
        // A one-pixel pad lets the toplevel's SEP background show as a border around the
        // BG-coloured content.
        tk_.call({"pack", inner, "-fill", "both", "-expand", 1, "-padx", 1, "-pady", 1});

        const std::string header = inner + ".header";
        tk_.call({"frame", header, "-background", p.BG_LIGHT});
        tk_.call({"pack", header, "-fill", "x"});
        const std::string title = header + ".title";
        tk_.call({"label", title, "-text", "  Settings", "-background", p.BG_LIGHT, "-foreground",
                  p.ACCENT, "-font", Arg::list({FONT, 11, "bold"})});
        tk_.call({"pack", title, "-side", "left", "-padx", 8, "-pady", 8});
        close_button_ = header + ".close";
        // The close button destroys only the window; the object lives on until its owner drops it,
        // and the destructor then finds the window gone.
        make_close_button(tk_, close_button_, command([this] {
                              tk_.call({"destroy", path_});
                          }),
                          p, 10);
        tk_.call({"pack", close_button_, "-side", "right", "-padx", 4, "-pady", 6});

        const std::string body = inner + ".body";
        tk_.call({"frame", body, "-background", p.BG});
        tk_.call({"pack", body, "-fill", "x", "-padx", 14, "-pady", Arg::list({10, 14})});
        const std::string heading = body + ".heading";
        tk_.call({"label", heading, "-text", t("theme_header"), "-background", p.BG, "-foreground",
                  p.FG_DIM, "-font", Arg::list({FONT, 8, "bold"}), "-anchor", "w"});
        tk_.call({"pack", heading, "-anchor", "w", "-pady", Arg::list({4, 4})});

        // With no themes a single notice replaces the rows, and the loop below builds nothing.
        if (themes.empty()) {
            const std::string none = body + ".none";
            tk_.call({"label", none, "-text", t("no_themes_found"), "-background", p.BG,
                      "-foreground", p.FG_DIM, "-font", Arg::list({FONT, 9})});
            tk_.call({"pack", none});
        }
        for (std::size_t i = 0; i < themes.size(); ++i) {
            // The index makes each row's widget names distinct (.row0, .row1 and so on).
            build_row(body, p, themes[i], i);
        }

        // Placed from the size the finished content asks for; only the
        // position is set, and a pop-up partly off the screen stays there.
        tk_.call({"update", "idletasks"});
        // Read after the idle update so the requested width reflects every row packed above.
        const int width = tk_.call({"winfo", "reqwidth", path_}).as_int();
        tk_.call({"wm", "geometry", path_,
                  settings_popup_geometry(tk_.call({"winfo", "x", ctrl_win}).as_int(),
                                          tk_.call({"winfo", "y", ctrl_win}).as_int(),
                                          tk_.call({"winfo", "width", ctrl_win}).as_int(), width)});
        // Mapped only once the geometry is set, so it first appears at its final position.
        tk_.call({"wm", "deiconify", path_});
        tk_.call({"raise", path_});
    } catch (...) {
        // No half-built window bound to commands that die with this object.
        try {
            // Errors from this destroy are swallowed so that the original exception is the one
            // rethrown.
            tk_.call({"destroy", path_});
        } catch (...) {
        }
        throw;
    }
}

SettingsPopup::~SettingsPopup() {
    // Tk may be shutting down already (the root destroyed): nothing to do then.
    try {
        // Closing or applying may already have destroyed the window, and destroying a missing path
        // would raise a Tcl error.
        if (tk_.call({"winfo", "exists", path_}).as_bool()) {
            tk_.call({"destroy", path_});
        }
    } catch (...) {
    }
}

std::string SettingsPopup::command(std::function<void()> fn) {
    commands_.push_back(tk_.create_command(
        [fn = std::move(fn)](const tk::CommandArgs&) -> std::optional<std::string> {
            fn();
            return std::nullopt;
        }));
    // The returned command name is what the widgets take as their -command.
    return commands_.back().name();
}

void SettingsPopup::build_row(const std::string& body, const Palette& p, const ThemeEntry& theme,
                              std::size_t index) {
    const std::string row = body + ".row" + std::to_string(index);
    tk_.call({"frame", row, "-background", p.BG_SURFACE});
    tk_.call({"pack", row, "-fill", "x", "-pady", 3});
    // Row and apply-button paths are recorded in build order, one entry per theme.
    rows_.push_back(row);

    const std::string swatches = row + ".swatches";
    tk_.call({"frame", swatches, "-background", p.BG_SURFACE});
    tk_.call({"pack", swatches, "-side", "left", "-padx", 8, "-pady", 8});
    for (std::size_t i = 0; i < theme.swatches.size(); ++i) {
        const std::string swatch = swatches + ".s" + std::to_string(i);
        // Two characters by one line of Tk's default font.
        tk_.call({"label", swatch, "-background", theme.swatches[i], "-width", 2, "-height", 1,
                  "-relief", "flat"});
        tk_.call({"pack", swatch, "-side", "left", "-padx", 1});
    }

    // Packed before the text block, so the text takes what is left.
    const std::string apply = row + ".apply";
    // A theme without its own accent colours uses the current palette's accent and hover colours.
    const std::string accent = theme.accent.empty() ? p.ACCENT : theme.accent;
    const std::string accent_hover =
        theme.accent_hover.empty() ? p.ACCENT_HOVER : theme.accent_hover;
    tk_.call({"button",
              apply,
              "-text",
              t("apply"),
              "-command",
              command([this, file = theme.file] {
                  // This pop-up goes first; applying may then destroy the
                  // control window and every other pop-up with it.
                  tk_.call({"destroy", path_});
                  // The theme file is copied into the lambda, so the call does not need the
                  // ThemeEntry the row was built from.
                  on_apply_(file);
              }),
              "-background",
              accent,
              "-activebackground",
              accent_hover,
              "-foreground",
              kTextOnAccent,
              "-activeforeground",
              kTextOnAccent,
              "-relief",
              "flat",
              "-borderwidth",
              0,
              "-padx",
              12,
              "-pady",
              4,
              "-font",
              Arg::list({FONT, 8, "bold"}),
              "-cursor",
              "hand2"});
    tk_.call({"pack", apply, "-side", "right", "-padx", 8, "-pady", 6});
    apply_buttons_.push_back(apply);

    const std::string text = row + ".text";
    tk_.call({"frame", text, "-background", p.BG_SURFACE});
    // Packed after the apply button, this frame expands into whatever width is left between the
    // swatches and the button.
    tk_.call({"pack", text, "-side", "left", "-fill", "x", "-expand", 1, "-padx", 4});
    const std::string title = text + ".title";
    tk_.call({"label", title, "-text", theme.title, "-background", p.BG_SURFACE, "-foreground",
              p.FG, "-font", Arg::list({FONT, 9, "bold"}), "-anchor", "w"});
    tk_.call({"pack", title, "-anchor", "w"});
    // Only themes with a description get the second, smaller, dimmed line.
    if (!theme.description.empty()) {
        const std::string description = text + ".description";
        tk_.call({"label", description, "-text", theme.description, "-background", p.BG_SURFACE,
                  "-foreground", p.FG_DIM, "-font", Arg::list({FONT, 7}), "-anchor", "w"});
        tk_.call({"pack", description, "-anchor", "w"});
    }
}

}  // namespace vistrel::ui

#pragma once

// The settings pop-up: a small borderless window under the control window's
// title bar that lists the colour themes, each with four swatches, its
// title, an optional description and an Apply button in the theme's own
// accent colour.
//
// Does: build and place the window from the themes it is given, close
// itself by its " X " button, and on Apply close itself and report the
// theme's file name.
// Does not: read theme files (the owner lists them, see app/theme.hpp),
// apply a theme, store anything, close on Escape or on focus loss, or
// scroll. Several pop-ups may be open at once; each dies with the control
// window, its parent. Tk thread only.

#include <functional>
#include <string>
#include <vector>

#include "tk/command.hpp"
#include "ui/palette.hpp"
#include "ui/theme_entry.hpp"

namespace vistrel::tk {
class Interpreter;
}

namespace vistrel::ui {

// Where a pop-up `width` pixels wide goes under a control window at
// (cx, cy) that is `cw` wide, as a position-only geometry: centred on it,
// the odd pixel on the left (floor division), 36 px below its top edge. It
// is not kept on the screen.
std::string settings_popup_geometry(int cx, int cy, int cw, int width);

class SettingsPopup {
  public:
    // Builds the pop-up as a child toplevel of `ctrl_win`, drawn in
    // `palette` (the swatches and Apply buttons in each theme's colours),
    // and places it under the control window. on_apply(file) runs after the
    // pop-up's window is destroyed; it may destroy the control window.
    // Throws tk::TclError when Tk refuses a widget.
    SettingsPopup(tk::Interpreter& tk, const std::string& ctrl_win, const Palette& palette,
                  const std::vector<ThemeEntry>& themes,
                  std::function<void(const std::string& file)> on_apply);
    // Destroys the window when it still exists.
    ~SettingsPopup();
    SettingsPopup(const SettingsPopup&) = delete;
    SettingsPopup& operator=(const SettingsPopup&) = delete;

    const std::string& path() const { return path_; }
    // Widget paths, so that the pop-up can be driven and checked from outside.
    const std::string& close_button_path() const { return close_button_; }
    // One row frame per theme, in list order; empty with no themes.
    const std::vector<std::string>& row_paths() const { return rows_; }
    const std::vector<std::string>& apply_button_paths() const { return apply_buttons_; }

  private:
    void build_row(const std::string& body, const Palette& palette, const ThemeEntry& theme,
                   std::size_t index);
    std::string command(std::function<void()> fn);

    tk::Interpreter& tk_;
    std::string path_;
    std::string close_button_;
    std::vector<std::string> rows_;
    std::vector<std::string> apply_buttons_;
    std::function<void(const std::string&)> on_apply_;
    std::vector<tk::Command> commands_;
};

}  // namespace vistrel::ui

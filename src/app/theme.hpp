#pragma once

// The interface palette and colour themes.
//
// Does: hold the ten palette colours with their built-in values, read a
// theme file from the templates folder, and copy a theme's colours onto a
// palette.
// Does not: touch Tk, store the chosen theme in the settings or rebuild any
// window (the application object does that). The font family is fixed.

#include <array>
#include <filesystem>
#include <iostream>
#include <ostream>
#include <string>
#include <string_view>

#include "core/json_format.hpp"

namespace vistrel {

// The colours every window is built with. A theme replaces some of them for
// the rest of the run; a window that already exists keeps its colours.
struct Palette {
    std::string BG = "#1e1e2e";            // background of every window and panel
    std::string BG_LIGHT = "#2a2a3c";      // title bars and header strips
    std::string BG_SURFACE = "#313145";    // buttons, list rows, switches that are off
    std::string ACCENT = "#7aa2f7";        // titles, main buttons, switches that are on
    std::string ACCENT_HOVER = "#89b4fa";  // pressed accent buttons
    std::string RED = "#f38ba8";           // pause/play, exit text, close glyphs, warnings
    std::string RED_HOVER = "#f7a8b8";     // pressed red buttons
    std::string FG = "#cdd6f4";            // main text
    std::string FG_DIM = "#a6adc8";        // headings, hints, switches that are off
    std::string SEP = "#45475a";           // separator lines and borders of borderless windows

    // The colour slot named `key` (one of PALETTE_KEYS), or nullptr.
    std::string* find(std::string_view key);
};

// Font family of every window. A theme cannot change it.
inline constexpr const char* FONT = "Segoe UI";

// The themable keys, in the order a theme is applied.
inline constexpr std::array<std::string_view, 10> PALETTE_KEYS = {
    "BG",  "BG_LIGHT",  "BG_SURFACE", "ACCENT", "ACCENT_HOVER",
    "RED", "RED_HOVER", "FG",         "FG_DIM", "SEP"};

// The JSON object in templates_dir/theme_file. Gives an empty object, and
// reports nothing, when the file is missing, unreadable, not a regular file,
// not valid JSON, starts with a byte-order mark or does not hold an object.
// `theme_file` must be a plain file name: an empty name, ".", "..", or one
// containing '/' or NUL also gives an empty object, so a stored or typed name
// never reaches outside the folder.
Json read_theme(const std::filesystem::path& templates_dir, const std::string& theme_file);

// True for the colour forms Tk reads everywhere: "#" followed by 3, 6, 9 or
// 12 hexadecimal digits. Colour names are refused too: their set depends on
// the X server, and one colour Tk rejects would make every window (and so
// every start with that theme) fail.
bool is_theme_colour(std::string_view value);

// Copies the theme colours in `data` onto `palette`, key by key in
// PALETTE_KEYS order. A key holding anything but a valid colour is skipped
// and reported as one line on `log`:
//   Warning: ignoring invalid theme colour <KEY>: <the value as JSON>
// Absent keys, "FONT", "name", "description" and every other key change
// nothing; so does a `data` that is not an object.
void apply_theme_data(Palette& palette, const Json& data, std::ostream& log = std::cout);

}  // namespace vistrel

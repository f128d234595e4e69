#pragma once

// The interface palette and colour themes.
//
// Does: hold the ten palette colours with their built-in values, read a
// theme file from the templates folder, and copy a theme's colours onto a
// palette.
// Does not: touch Tk, store the chosen theme in the settings or rebuild any
// window (the application object does that). The font family is fixed.

#include <filesystem>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_format.hpp"
#include "ui/palette.hpp"
#include "ui/theme_entry.hpp"

namespace vistrel {

// The JSON object in templates_dir/theme_file. Gives an empty object, and
// reports nothing, when the file is missing, unreadable, not a regular file,
// not valid JSON, starts with a byte-order mark or does not hold an object.
// `theme_file` must be a plain file name: an empty name, ".", "..", or one
// containing '/' or NUL also gives an empty object, so a stored or typed name
// never reaches outside the folder.
Json read_theme(const std::filesystem::path& templates_dir, const std::string& theme_file);
// The same, with nothing for every failure, so an empty object stays apart
// from a broken file.
std::optional<Json> read_theme_object(const std::filesystem::path& templates_dir,
                                      const std::string& theme_file);

// The themes in `templates_dir` as the settings pop-up lists them: every
// entry whose name ends in ".json" in any letter case, ordered by the
// ASCII-lower-cased name, byte by byte (ties keep the directory order).
// Files read_theme_object refuses are left out without a message. The
// title is the string "name", else the file name with each lower-case
// ".json" removed; a "name", "description" or colour that is not a string
// (or not a colour Tk reads, see is_theme_colour) counts as absent. No
// folder gives an empty list.
std::vector<ui::ThemeEntry> list_themes(const std::filesystem::path& templates_dir);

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

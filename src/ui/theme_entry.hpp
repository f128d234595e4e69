#pragma once

// One colour theme as the settings pop-up lists it: plain data, read from
// the theme files by the application (list_themes in app/theme.hpp).

#include <array>
#include <string>

namespace vistrel::ui {

struct ThemeEntry {
    std::string file;         // the file name as found on disk, ".json" included
    std::string title;        // the theme's "name", else the file name without ".json"
    std::string description;  // "" when there is none: no second line
    // The swatch colours: the theme's BG, ACCENT, FG and RED, each replaced
    // by a fixed stand-in when the file lacks it or holds no valid colour.
    std::array<std::string, 4> swatches;
    // The Apply button's colours; "" means the palette's own at build time.
    std::string accent;
    std::string accent_hover;

    bool operator==(const ThemeEntry&) const = default;
};

// The swatch stand-ins for a missing BG, ACCENT, FG and RED.
inline constexpr std::array<const char*, 4> SWATCH_FALLBACKS = {"#222", "#7af", "#ddd", "#f88"};

}  // namespace vistrel::ui

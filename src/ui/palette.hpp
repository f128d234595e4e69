#pragma once

// The interface palette: the ten colours every window and panel is drawn
// with, and the fixed font family. Widgets get a palette from whoever builds
// them; reading theme files and choosing colours is the application's part.

#include <array>
#include <string>
#include <string_view>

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

}  // namespace vistrel

/*
 * Looks up a palette colour slot by its key name and returns a writable pointer into the palette,
 * so a theme can replace that one colour.
 */
#include "ui/palette.hpp"

namespace vistrel {

std::string* Palette::find(std::string_view key) {
    if (key == "BG")
        return &BG;
    if (key == "BG_LIGHT")
        return &BG_LIGHT;
    if (key == "BG_SURFACE")
        return &BG_SURFACE;
    if (key == "ACCENT")
        return &ACCENT;
    if (key == "ACCENT_HOVER")
        return &ACCENT_HOVER;
    if (key == "RED")
        return &RED;
    if (key == "RED_HOVER")
        return &RED_HOVER;
    if (key == "FG")
        return &FG;
    if (key == "FG_DIM")
        return &FG_DIM;
    if (key == "SEP")
        return &SEP;
    // Keys match exactly and case-sensitively, so "bg" gives nullptr.
    return nullptr;
}

}  // namespace vistrel

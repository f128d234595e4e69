#include "app/panel_color_logic.hpp"

#include <array>

namespace vistrel {
namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Both members of each pair, so that a panel can go from light to dark and
// back any number of times.
constexpr std::array<std::string_view, 3> PRIMARY_TEXTS = {"#e0e0e0", "#cdd6f4", "#2a2a2a"};
constexpr std::array<std::string_view, 3> DIM_TEXTS = {"#a6adc8", "#b0b0b0", "#555555"};

bool is_one_of(std::string_view text, std::string_view palette_colour,
               const std::array<std::string_view, 3>& fixed) {
    if (text == palette_colour) {
        return true;
    }
    for (const std::string_view colour : fixed) {
        if (text == colour) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<ColorComponents> parse_hex_color(std::string_view text) {
    if (text.size() != 7 || text[0] != '#') {
        return std::nullopt;
    }
    int values[3] = {};
    for (int i = 0; i < 3; ++i) {
        const int high = hex_digit(text[1 + 2 * i]);
        const int low = hex_digit(text[2 + 2 * i]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        values[i] = high * 16 + low;
    }
    return ColorComponents{values[0], values[1], values[2], 255};
}

double luminance(const ColorComponents& color) {
    // Each product is rounded on its own (volatile keeps the compiler from
    // fusing a multiply and an add where the processor can), so colours
    // right at 0.5 stay on their side on every machine.
    const volatile double red = 0.299 * color.r;
    const volatile double green = 0.587 * color.g;
    const volatile double blue = 0.114 * color.b;
    return (red + green + blue) / color.max;
}

TextColors text_colors_for(double luminance) {
    if (luminance < 0.5) {
        return {"#cdd6f4", "#a6adc8"};
    }
    return {"#2a2a2a", "#555555"};
}

std::optional<std::string> remapped_foreground(std::string_view current, const TextColors& colors,
                                               std::string_view palette_fg,
                                               std::string_view palette_fg_dim) {
    if (is_one_of(current, palette_fg, PRIMARY_TEXTS)) {
        return colors.primary;
    }
    if (is_one_of(current, palette_fg_dim, DIM_TEXTS)) {
        return colors.dim;
    }
    return std::nullopt;
}

}  // namespace vistrel

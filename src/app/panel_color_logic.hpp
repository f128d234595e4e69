#pragma once

// Pure rules of the control window's own background colour: reading a
// "#rrggbb" colour, its luminance, the text colours that stay readable on it,
// and which label foregrounds follow the background. No Tk here: the
// recolouring walk over the widgets is in panel_color.cpp, which also asks Tk
// for colours in any other form.

#include <optional>
#include <string>
#include <string_view>

namespace vistrel {

// Colour components on a scale from 0 to `max` (255 for "#rrggbb", 65535 for
// what Tk's `winfo rgb` reports).
struct ColorComponents {
    int r = 0;
    int g = 0;
    int b = 0;
    int max = 255;
};

// The components of exactly "#" and six hexadecimal digits (either case);
// nothing for every other text, so a hand-edited "#222" or "white" is
// left to Tk.
std::optional<ColorComponents> parse_hex_color(std::string_view text);

// (0.299 R + 0.587 G + 0.114 B) / max, evaluated in this order in double
// precision, so that a colour right at the middle falls on the same side as
// it always has (#00cc44 gives 0.49999999999999994, #01ade1 exactly 0.5).
double luminance(const ColorComponents& color);

// The foregrounds for a background: light texts below a luminance of 0.5,
// dark ones from 0.5 on.
struct TextColors {
    std::string primary;  // main text
    std::string dim;      // hints and value labels
};
TextColors text_colors_for(double luminance);

// The foreground a label gets on the new background, decided by its current
// foreground as exact text ("#CDD6F4" is not "#cdd6f4"): the palette's FG and
// both members of the main text pair become `colors.primary`; FG_DIM and the
// dim pair become `colors.dim` (main text is tested first, in case a palette
// has FG equal to FG_DIM). Any other foreground (accent, red, a colour name)
// is kept: nothing is returned.
std::optional<std::string> remapped_foreground(std::string_view current, const TextColors& colors,
                                               std::string_view palette_fg,
                                               std::string_view palette_fg_dim);

}  // namespace vistrel

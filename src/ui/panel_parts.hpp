#pragma once

// Pieces every floating panel draws the same way.

#include <initializer_list>
#include <string>

#include "tk/value.hpp"
#include "ui/palette.hpp"

namespace vistrel::tk {
class Interpreter;
}

namespace vistrel::ui {

// Makes (does not pack) the " X " button of a panel's title bar at `path`,
// running the Tcl command `command`: red glyph on the surface colour, white on
// red while pressed, `font_size` points bold. `extra` options follow.
void make_close_button(tk::Interpreter& tk, const std::string& path, const std::string& command,
                       const Palette& p, int font_size, std::initializer_list<tk::Arg> extra = {});

}  // namespace vistrel::ui

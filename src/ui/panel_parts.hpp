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

// The colours, padding and font of a flat button: no border or relief, a
// hand cursor, and `active_*` colours while pressed (and on hover, on X11).
struct FlatButtonLook {
    std::string background;
    std::string foreground;
    std::string active_background;
    std::string active_foreground;
    int padx = 0;
    int pady = 0;
    tk::Arg font{""};
};

// Makes (does not pack) a flat button at `path` showing `text` and running
// the Tcl command `command`. `extra` options follow the look's.
void make_flat_button(tk::Interpreter& tk, const std::string& path, const std::string& text,
                      const std::string& command, const FlatButtonLook& look,
                      std::initializer_list<tk::Arg> extra = {});

// Makes (does not pack) the " X " button of a panel's title bar at `path`,
// running the Tcl command `command`: red glyph on the surface colour, white on
// red while pressed, `font_size` points bold. `extra` options follow.
void make_close_button(tk::Interpreter& tk, const std::string& path, const std::string& command,
                       const Palette& p, int font_size, std::initializer_list<tk::Arg> extra = {});

}  // namespace vistrel::ui

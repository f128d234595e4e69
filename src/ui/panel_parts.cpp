/*
 * Builds the two button kinds that floating panels share. Each is made by assembling one Tk
 * `button` command word by word and running it in a single interpreter call. Both come out flat
 * and borderless with a hand cursor. The flat button takes its colours, padding and font from a
 * FlatButtonLook, while the close button takes fixed colours from the palette. Neither packs the
 * widget, so the caller must place it afterwards.
 */
#include "ui/panel_parts.hpp"

#include <vector>

#include "tk/interpreter.hpp"

namespace vistrel::ui {

void make_flat_button(tk::Interpreter& tk, const std::string& path, const std::string& text,
                      const std::string& command, const FlatButtonLook& look,
                      std::initializer_list<tk::Arg> extra) {
    // The look's options come before `extra`, and Tk applies options in order, so an option
    // repeated in `extra` wins; for example, extra {"-pady", 8} overrides look.pady.
    std::vector<tk::Arg> words = {"button",
                                  path,
                                  "-text",
                                  text,
                                  "-command",
                                  command,
                                  "-background",
                                  look.background,
                                  "-foreground",
                                  look.foreground,
                                  "-activebackground",
                                  look.active_background,
                                  "-activeforeground",
                                  look.active_foreground,
                                  "-relief",
                                  "flat",
                                  "-borderwidth",
                                  0,
                                  "-padx",
                                  look.padx,
                                  "-pady",
                                  look.pady,
                                  "-font",
                                  look.font,
                                  "-cursor",
                                  "hand2"};
    words.insert(words.end(), extra.begin(), extra.end());
    tk.call(words);
}

void make_close_button(tk::Interpreter& tk, const std::string& path, const std::string& command,
                       const Palette& p, int font_size, std::initializer_list<tk::Arg> extra) {
    // No -padx or -pady is given here, so Tk's default padding applies. The font goes in as a
    // three-element Tcl list (family, size, bold), so the two-word family stays a single element.
    std::vector<tk::Arg> words = {"button",
                                  path,
                                  "-text",
                                  " X ",
                                  "-command",
                                  command,
                                  "-background",
                                  p.BG_SURFACE,
                                  "-foreground",
                                  p.RED,
                                  "-activebackground",
                                  p.RED,
                                  "-activeforeground",
                                  "white",
                                  "-relief",
                                  "flat",
                                  "-borderwidth",
                                  0,
                                  "-font",
                                  tk::Arg::list({FONT, font_size, "bold"}),
                                  "-cursor",
                                  "hand2"};
    words.insert(words.end(), extra.begin(), extra.end());
    tk.call(words);
}

}  // namespace vistrel::ui

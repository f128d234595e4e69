// The control window's own background colour: the presets and the colour
// chooser of the colour row store it, and the recolouring walk gives every
// plain frame and label below the control window (its child windows
// included, shown or not) the colour and a readable text colour. Buttons,
// sliders, canvases and the themed boxes keep their colours; the mini bar is
// a child of the root, so the walk never reaches it.

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/panel_color_logic.hpp"
#include "core/config.hpp"
#include "tk/interpreter.hpp"

namespace vistrel {
namespace {

// Components of any colour Tk accepts ("#222", "white"); nothing when Tk
// rejects it.
std::optional<ColorComponents> tk_color(tk::Interpreter& tk, const std::string& color) {
    try {
        const std::vector<tk::Value> rgb = tk.call({"winfo", "rgb", ".", color}).as_list();
        if (rgb.size() != 3) {
            return std::nullopt;
        }
        return ColorComponents{rgb[0].as_int(), rgb[1].as_int(), rgb[2].as_int(), 65535};
    } catch (const tk::TclError&) {
        return std::nullopt;
    }
}

}  // namespace

void DoruVuvuziduzApp::set_menu_color(const std::string& color) {
    menu_color = color;
    tk.call({menu_color_indicator, "configure", "-background", color});
    apply_menu_color(color);
    config_manager->set("menu_color", color);
}

void DoruVuvuziduzApp::pick_menu_color() {
    // Tk refuses to open the chooser on a colour it cannot read.
    const std::string initial = tk_color(tk, menu_color) ? menu_color : palette.BG;
    const std::string chosen =
        tk.call({"tk_chooseColor", "-initialcolor", initial, "-title", "Choose Panel Colour"})
            .str();
    // The chooser runs its own event loop: the program may have begun to
    // close, or a theme change rebuilt the window, in the meantime.
    if (chosen.empty() || closing || !window_exists(menu_color_indicator)) {
        return;
    }
    set_menu_color(chosen);
}

void DoruVuvuziduzApp::apply_menu_color(const std::string& requested) {
    std::string color = requested;
    std::optional<ColorComponents> components = parse_hex_color(color);
    if (!components) {
        components = tk_color(tk, color);
    }
    if (!components) {
        // Only a hand-edited setting gets here; the palette's background
        // keeps the window usable.
        std::cout << "Warning: panel colour " << requested << " is not a colour, using "
                  << palette.BG << std::endl;
        color = palette.BG;
        components = parse_hex_color(color);
        if (!components) {
            components = tk_color(tk, color);
        }
    }
    const TextColors texts = text_colors_for(components ? luminance(*components) : 0.0);

    tk.call({ctrl_win, "configure", "-background", color});
    // Depth first over the widget tree. Tk lists child toplevels among the
    // children, so the effects window is recoloured too, withdrawn or not.
    std::vector<std::string> pending = {ctrl_win};
    while (!pending.empty()) {
        const std::string parent = pending.back();
        pending.pop_back();
        std::vector<std::string> children;
        try {
            children = tk.call({"winfo", "children", parent}).as_strings();
        } catch (const tk::TclError&) {
            continue;  // gone meanwhile
        }
        for (const std::string& widget : children) {
            // One widget that refuses keeps its colours; the walk goes on
            // below it either way.
            try {
                const std::string kind = tk.call({"winfo", "class", widget}).str();
                if (kind == "Frame") {
                    tk.call({widget, "configure", "-background", color});
                } else if (kind == "Label") {
                    const std::string foreground = tk.call({widget, "cget", "-foreground"}).str();
                    if (widget != menu_color_indicator) {
                        tk.call({widget, "configure", "-background", color});
                    }
                    if (const auto remapped =
                            remapped_foreground(foreground, texts, palette.FG, palette.FG_DIM)) {
                        tk.call({widget, "configure", "-foreground", *remapped});
                    }
                }
            } catch (const tk::TclError&) {
            }
            pending.push_back(widget);
        }
    }
}

}  // namespace vistrel

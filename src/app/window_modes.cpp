// The wallpaper's opacity and rounded corners as the sliders change them,
// full screen on a monitor's whole bounds, and taking mouse input again for
// the move-and-resize mode.

#include <iostream>

#include "app/app.hpp"
#include "app/interface_scale.hpp"
#include "app/playlist_label.hpp"
#include "app/window_modes_logic.hpp"
#include "core/config.hpp"
#include "core/i18n.hpp"
#include "platform/x11_window.hpp"
#include "tk/interpreter.hpp"

namespace vistrel {

void DoruVuvuziduzApp::on_opacity_change(const std::string& value) {
    // Read first: a text that is no number changes nothing at all.
    opacity = slider_number(value);
    tk.call({"wm", "attributes", root, "-alpha", opacity});
    // The panels stay fully opaque whatever the wallpaper shows.
    for (const std::string* window : {&ctrl_win, &mini_bar}) {
        if (window_exists(*window)) {
            tk.call({"wm", "attributes", *window, "-alpha", 1.0});
        }
    }
    if (window_exists(opacity_label)) {
        tk.call({opacity_label, "configure", "-text", opacity_label_text(opacity)});
    }
    config_manager->set("opacity", opacity);
    if (facilities.window_effects) {
        // Re-publishes the alpha byte from `opacity` as it is when the timer
        // fires, and puts the windows back in their stacking order.
        after(100, [this] { make_click_through(); });
    }
}

void DoruVuvuziduzApp::on_corner_radius_change(const std::string& value) {
    corner_radius = corner_radius_from_text(value);
    if (window_exists(corner_val_label)) {
        tk.call({corner_val_label, "configure", "-text", corner_label_text(corner_radius)});
    }
    config_manager->set("corner_radius", corner_radius);
    apply_corner_radius();
}

Rect DoruVuvuziduzApp::get_current_monitor_bounds() {
    return fullscreen_bounds(config_manager->get_object("monitors"), *monitor_manager);
}

Rect DoruVuvuziduzApp::root_rect() {
    // Tk applies a new geometry when idle; read right after a change, winfo
    // would still report the old rectangle.
    tk.call({"update", "idletasks"});
    return Rect{tk.call({"winfo", "x", root}).as_int(), tk.call({"winfo", "y", root}).as_int(),
                tk.call({"winfo", "width", root}).as_int(),
                tk.call({"winfo", "height", root}).as_int()};
}

void DoruVuvuziduzApp::toggle_fullscreen() {
    if (is_fullscreen) {
        if (normal_geometry) {
            tk.call({"wm", "geometry", root, geometry_text(*normal_geometry)});
        }
        is_fullscreen = false;
        if (window_exists(fullscreen_button)) {
            tk.call({fullscreen_button, "configure", "-text", t("fullscreen")});
        }
    } else {
        normal_geometry = root_rect();
        tk.call({"wm", "geometry", root, geometry_text(get_current_monitor_bounds())});
        is_fullscreen = true;
        if (window_exists(fullscreen_button)) {
            tk.call({fullscreen_button, "configure", "-text", t("exit_fullscreen")});
        }
    }
    // Full screen is not remembered: window_geometry stays as it was.
    if (facilities.window_effects) {
        after(100, [this] { make_click_through(); });
        if (corner_radius > 0) {
            // The corner shape keeps the size it was made for.
            after(200, [this] { apply_corner_radius(); });
        }
    }
}

void DoruVuvuziduzApp::remove_click_through() {
    if (!facilities.window_effects) {
        return;
    }
    try {
        _XDisplay* const d = display();
        const unsigned long top = toplevel_xid(root);
        platform::set_click_through(d, top, false);
        platform::set_alpha_byte(d, top, platform::opacity_alpha_byte(opacity));
    } catch (const std::exception& e) {
        std::cout << "Warning: Could not remove click-through: " << e.what() << std::endl;
    }
}

}  // namespace vistrel

// Where the control window sits and whether the controls are shown:
// centring on the work area, dragging by the title bar, hide/show/toggle.

#include "app/app.hpp"
#include "app/interface_scale.hpp"
#include "core/config.hpp"
#include "tk/interpreter.hpp"

namespace vistrel {

void DoruVuvuziduzApp::position_control_window() {
    // The requested size is current after idle work, also while withdrawn.
    tk.call({"update", "idletasks"});
    const int width = tk.call({"winfo", "reqwidth", ctrl_win}).as_int();
    const int height = tk.call({"winfo", "reqheight", ctrl_win}).as_int();
    const Point corner = centred_position(monitor_manager->get_work_area(), width, height);
    tk.call({"wm", "geometry", ctrl_win, position_text(corner.x, corner.y)});
}

void DoruVuvuziduzApp::start_drag(int x, int y) {
    drag_x = x;
    drag_y = y;
}

void DoruVuvuziduzApp::on_drag(int x, int y) {
    // No clamping and no monitor enumeration here: this runs per motion event.
    const int left = tk.call({"winfo", "x", ctrl_win}).as_int() + x - drag_x;
    const int top = tk.call({"winfo", "y", ctrl_win}).as_int() + y - drag_y;
    tk.call({"wm", "geometry", ctrl_win, position_text(left, top)});
    // Open side panels follow the window once they exist (later work).
}

bool DoruVuvuziduzApp::is_on_screen(int x, int y, int w, int h) {
    const auto monitors = monitor_manager->detect_monitors();
    if (monitors.empty()) {
        return true;
    }
    for (const Monitor& m : monitors) {
        const long long right = static_cast<long long>(m.x) + m.width;
        const long long bottom = static_cast<long long>(m.y) + m.height;
        if (static_cast<long long>(x) + w > m.x && x<right&& static_cast<long long>(y) + h> m.y &&
            y < bottom) {
            return true;
        }
    }
    return false;
}

void DoruVuvuziduzApp::show_controls() {
    if (is_mini_mode && window_exists(mini_bar)) {
        const Json stored = config_manager->get("mini_bar_position");
        int mx = 0;
        int my = 0;
        if (stored.is_object() && !stored.empty() && stored.value("x", Json()).is_number() &&
            stored.value("y", Json()).is_number()) {
            mx = static_cast<int>(stored["x"].get<double>());
            my = static_cast<int>(stored["y"].get<double>());
        } else {
            mx = tk.call({"winfo", "x", mini_bar}).as_int();
            my = tk.call({"winfo", "y", mini_bar}).as_int();
        }
        if (is_on_screen(mx, my, 100, 36)) {
            tk.call({"wm", "deiconify", mini_bar});
            tk.call({"raise", mini_bar});
        } else {
            tk.call({"wm", "withdraw", mini_bar});
            is_mini_mode = false;
            position_control_window();
            tk.call({"wm", "deiconify", ctrl_win});
            tk.call({"raise", ctrl_win});
            tk.call({"wm", "attributes", ctrl_win, "-topmost", 1});
        }
    } else {
        tk.call({"wm", "deiconify", ctrl_win});
        tk.call({"raise", ctrl_win});
        tk.call({"wm", "attributes", ctrl_win, "-topmost", 1});
        // The side panels whose flags are set are shown again here once
        // they exist (later work).
    }
    controls_visible = true;
}

void DoruVuvuziduzApp::hide_controls() {
    tk.call({"wm", "withdraw", ctrl_win});
    if (window_exists(mini_bar)) {
        tk.call({"wm", "withdraw", mini_bar});
    }
    is_mini_mode = false;
    controls_visible = false;
    // A plain withdraw keeps the panels' flags, so the next show re-opens them.
    if (playlist_visible && window_exists(playlist_panel)) {
        tk.call({"wm", "withdraw", playlist_panel});
    }
    if (effects_visible && window_exists(effects_panel)) {
        tk.call({"wm", "withdraw", effects_panel});
    }
}

void DoruVuvuziduzApp::manual_toggle_controls() {
    if (is_mini_mode) {
        // Expanding the mini bar arrives with the mini bar itself; until
        // then mini mode cannot be entered.
        show_controls();
    } else if (controls_visible) {
        hide_controls();
    } else {
        show_controls();
    }
}

void DoruVuvuziduzApp::raise_mini_bar() {
    if (is_mini_mode && window_exists(mini_bar)) {
        tk.call({"wm", "deiconify", mini_bar});
        tk.call({"raise", mini_bar});
        tk.call({"wm", "attributes", mini_bar, "-topmost", 1});
    } else {
        show_controls();
    }
}

}  // namespace vistrel

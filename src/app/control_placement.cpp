// Where the control window sits and whether the controls are shown:
// centring on the work area, dragging by the title bar, hide/show/toggle.

#include "app/app.hpp"
#include "app/interface_scale.hpp"
#include "app/placement.hpp"
#include "core/config.hpp"
#include "tk/interpreter.hpp"
#include "ui/effects_panel.hpp"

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

void DoruVuvuziduzApp::on_drag(int /*x*/, int /*y*/) {
    // The window is put where the pointer is now, with the press point of
    // the title bar under it. Adding the event's title-bar coordinates to
    // `winfo x` instead mixes two moments: motion events still queued from
    // before the last move are relative to the old place while Tk already
    // reports the new one, and a quick drag overshoots or falls short.
    // No clamping and no monitor enumeration here: this runs per motion event.
    const auto pointer = tk.call({"winfo", "pointerxy", ctrl_win}).as_list();
    if (pointer.size() != 2 || (pointer[0].as_int() == -1 && pointer[1].as_int() == -1)) {
        return;  // the pointer is on another screen
    }
    // The title bar as create_control_window names it; the press point
    // (`drag_x`, `drag_y`) is relative to it, one border pixel inside.
    const std::string title_bar = ctrl_win + ".border.main.title_bar";
    const int bar_x = tk.call({"winfo", "rootx", title_bar}).as_int() -
                      tk.call({"winfo", "rootx", ctrl_win}).as_int();
    const int bar_y = tk.call({"winfo", "rooty", title_bar}).as_int() -
                      tk.call({"winfo", "rooty", ctrl_win}).as_int();
    const int left = pointer[0].as_int() - bar_x - drag_x;
    const int top = pointer[1].as_int() - bar_y - drag_y;
    tk.call({"wm", "geometry", ctrl_win, position_text(left, top)});
    // Open side panels follow; a closed one stays where it was.
    place_playlist_panel();
    if (effects_visible && effects_window && window_exists(effects_panel)) {
        effects_window->place_beside(ctrl_win);
    }
}

bool DoruVuvuziduzApp::is_on_screen(int x, int y, int w, int h) {
    // Asked afresh: a monitor unplugged since start-up must not count.
    return rect_on_any_monitor(monitor_manager->detect_monitors(), x, y, w, h);
}

void DoruVuvuziduzApp::show_controls() {
    if (is_mini_mode && window_exists(mini_bar)) {
        int mx = 0;
        int my = 0;
        if (const auto stored = stored_position(config_manager->get("mini_bar_position"))) {
            mx = stored->x;
            my = stored->y;
        } else {
            mx = tk.call({"winfo", "x", mini_bar}).as_int();
            my = tk.call({"winfo", "y", mini_bar}).as_int();
        }
        if (is_on_screen(mx, my, 100, mini_bar_size().height)) {
            tk.call({"wm", "deiconify", mini_bar});
        } else {
            tk.call({"wm", "withdraw", mini_bar});
            is_mini_mode = false;
            position_control_window();
            tk.call({"wm", "deiconify", ctrl_win});
            tk.call({"wm", "attributes", ctrl_win, "-topmost", 1});
        }
    } else {
        tk.call({"wm", "deiconify", ctrl_win});
        tk.call({"wm", "attributes", ctrl_win, "-topmost", 1});
        // The side panels whose flags are set come back with it.
        reshow_playlist_panel();
        if (effects_visible && effects_window && window_exists(effects_panel)) {
            effects_window->show();
        }
    }
    // Raised in the program's order: above the wallpaper, below its own
    // panels, dialogs and lists.
    restack_windows();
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
        // The toggle never hides the mini bar: it expands it.
        expand_controls();
    } else if (controls_visible) {
        hide_controls();
    } else {
        show_controls();
    }
}

void DoruVuvuziduzApp::raise_mini_bar() {
    if (is_mini_mode && window_exists(mini_bar)) {
        tk.call({"wm", "deiconify", mini_bar});
        tk.call({"wm", "attributes", mini_bar, "-topmost", 1});
        restack_windows();
    } else {
        show_controls();
    }
}

}  // namespace vistrel

// The move-and-resize mode: the wallpaper takes the mouse, a nearly
// invisible overlay over it turns drags into moves and resizes, four accent
// strips frame it, and leaving the mode stores the rectangle for the next
// start.

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "app/app.hpp"
#include "app/interface_scale.hpp"
#include "app/window_modes_logic.hpp"
#include "core/config.hpp"
#include "core/i18n.hpp"
#include "platform/x11_window.hpp"
#include "tk/interpreter.hpp"
#include "vlc/player.hpp"

namespace vistrel {
namespace {

const char* const OVERLAY_PATH = ".resize_overlay";
const char* const STRIP_PATHS[4] = {".resize_strip_top", ".resize_strip_bottom",
                                    ".resize_strip_left", ".resize_strip_right"};

// A %X or %Y field of a pointer event.
int event_coordinate(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        throw std::invalid_argument("unexpected pointer coordinate: \"" + text + "\"");
    }
    return value;
}

}  // namespace

void DoruVuvuziduzApp::toggle_resize_mode() {
    if (is_resize_mode) {
        exit_resize_mode();
    } else {
        enter_resize_mode();
    }
}

void DoruVuvuziduzApp::enter_resize_mode() {
    is_resize_mode = true;
    if (window_exists(resize_button)) {
        tk.call({resize_button, "configure", "-text", t("done_lock")});
    }
    was_playing_before_resize = player->is_playing();
    if (was_playing_before_resize) {
        player->set_pause(true);  // leaving the mode resumes it
    }
    pre_resize_opacity = opacity;
    remove_click_through();

    resize_action.clear();
    resize_start_x = 0;
    resize_start_y = 0;
    resize_start_geom.reset();
    edge_size = RESIZE_EDGE_SIZE;

    if (!has_custom_geometry) {
        // A window covering the whole monitor has no edges left to grab.
        tk.call({"wm", "geometry", root, geometry_text(first_entry_inset(root_rect()))});
    }

    const double shown = resize_mode_opacity(opacity);
    tk.call({"wm", "attributes", root, "-alpha", shown});
    if (facilities.window_effects) {
        try {
            platform::set_alpha_byte(display(), toplevel_xid(root),
                                     platform::opacity_alpha_byte(shown));
        } catch (const std::exception&) {
            // Tk's own -alpha above still says how the window should show.
        }
    }

    const Rect window = root_rect();

    if (resize_commands.empty()) {
        const auto pointer = [this](void (DoruVuvuziduzApp::*method)(int, int)) {
            return command([this, method](const std::vector<std::string>& args) {
                if (args.size() != 2) {
                    throw std::invalid_argument("expected the pointer's x and y");
                }
                (this->*method)(event_coordinate(args[0]), event_coordinate(args[1]));
            });
        };
        const std::string press = pointer(&DoruVuvuziduzApp::resize_press);
        const std::string drag = pointer(&DoruVuvuziduzApp::resize_drag);
        const std::string release =
            command([this](const std::vector<std::string>&) { resize_release(); });
        const std::string cursor = pointer(&DoruVuvuziduzApp::resize_cursor);
        resize_commands = {press + " %X %Y", drag + " %X %Y", release, cursor + " %X %Y"};
    }

    // The window recipe: on a withdrawn window whose wrapper exists, or Tk
    // silently drops -alpha.
    resize_overlay = OVERLAY_PATH;
    tk.call({"toplevel", resize_overlay});
    tk.call({"wm", "withdraw", resize_overlay});
    tk.call({"update", "idletasks"});
    tk.call({"wm", "overrideredirect", resize_overlay, 1});
    tk.call({"wm", "geometry", resize_overlay, geometry_text(window)});
    tk.call({"wm", "attributes", resize_overlay, "-alpha", RESIZE_OVERLAY_ALPHA});
    tk.call({"wm", "attributes", resize_overlay, "-topmost", 1});
    tk.call({resize_overlay, "configure", "-cursor", "fleur"});
    tk.call({"wm", "deiconify", resize_overlay});
    tk.call({"bind", resize_overlay, "<Button-1>", resize_commands[0]});
    tk.call({"bind", resize_overlay, "<B1-Motion>", resize_commands[1]});
    tk.call({"bind", resize_overlay, "<ButtonRelease-1>", resize_commands[2]});
    tk.call({"bind", resize_overlay, "<Motion>", resize_commands[3]});

    border_strips.clear();
    const auto strips = border_strip_rects(window);
    for (std::size_t i = 0; i < strips.size(); ++i) {
        const std::string strip = STRIP_PATHS[i];
        tk.call({"toplevel", strip, "-background", palette.ACCENT});
        tk.call({"wm", "overrideredirect", strip, 1});
        tk.call({"wm", "geometry", strip, geometry_text(strips[i])});
        tk.call({"wm", "attributes", strip, "-topmost", 1});
        border_strips.push_back(strip);
    }
    // Mapped now, so that the restack below sees them.
    tk.call({"update", "idletasks"});

    // The overlay lies over the control window where the two overlap (the
    // panel is centred on the wallpaper), and its "done" button must stay
    // clickable: the program's order keeps the overlay and strips just above
    // the wallpaper, under the control window and everything above it.
    restack_windows();
}

void DoruVuvuziduzApp::exit_resize_mode() {
    is_resize_mode = false;
    if (window_exists(resize_button)) {
        tk.call({resize_button, "configure", "-text", t("resize_move")});
    }
    for (const std::string& strip : border_strips) {
        try {
            tk.call({"destroy", strip});
        } catch (const std::exception&) {
            // One strip failing must not keep the others on screen.
        }
    }
    border_strips.clear();
    if (window_exists(resize_overlay)) {
        tk.call({"destroy", resize_overlay});
    }
    resize_overlay.clear();

    tk.call({"wm", "attributes", root, "-alpha", pre_resize_opacity});

    const Rect window = root_rect();
    normal_geometry = window;
    has_custom_geometry = true;
    is_fullscreen = false;
    if (window_exists(fullscreen_button)) {
        tk.call({fullscreen_button, "configure", "-text", t("fullscreen")});
    }
    Json geometry = Json::object();
    geometry["x"] = window.x;
    geometry["y"] = window.y;
    geometry["w"] = window.width;
    geometry["h"] = window.height;
    config_manager->set("window_geometry", std::move(geometry));

    if (facilities.window_effects) {
        after(100, [this] { make_click_through(); });
    }
    // Only what the mode paused, and only if it is still paused: a video
    // the user started (or that moved on) during the mode plays on.
    if (was_playing_before_resize && player->state() == vlc::PlayerState::Paused) {
        player->set_pause(false);
    }
    was_playing_before_resize = false;
}

std::string DoruVuvuziduzApp::get_edge(int x_root, int y_root) {
    // The overlay covers the wallpaper exactly, so the wallpaper's own
    // rectangle places the pointer.
    const Rect window = root_rect();
    return std::string(
        resize_edge(x_root - window.x, y_root - window.y, window.width, window.height, edge_size));
}

void DoruVuvuziduzApp::resize_cursor(int x_root, int y_root) {
    const std::string cursor(edge_cursor(get_edge(x_root, y_root)));
    if (window_exists(resize_overlay)) {
        tk.call({resize_overlay, "configure", "-cursor", cursor});
    }
}

void DoruVuvuziduzApp::resize_press(int x_root, int y_root) {
    resize_action = get_edge(x_root, y_root);
    resize_start_x = x_root;
    resize_start_y = y_root;
    resize_start_geom = root_rect();
}

void DoruVuvuziduzApp::resize_drag(int x_root, int y_root) {
    if (resize_action.empty() || !resize_start_geom) {
        return;
    }
    // Every step starts from the rectangle at the press, so no rounding or
    // clamping of earlier steps adds up.
    const Rect next = resize_drag_rect(resize_action, *resize_start_geom, x_root - resize_start_x,
                                       y_root - resize_start_y);
    tk.call({"wm", "geometry", root, geometry_text(next)});
    if (window_exists(resize_overlay)) {
        tk.call({"wm", "geometry", resize_overlay, geometry_text(next)});
    }
    // The video follows by itself: libVLC's X11 output keeps its picture
    // window inside the canvas placed (letterboxed) as the canvas resizes,
    // and sizing that window from here would undo the letterboxing.
    if (border_strips.size() == 4) {
        const auto strips = border_strip_rects(next);
        for (std::size_t i = 0; i < strips.size(); ++i) {
            tk.call({"wm", "geometry", border_strips[i], geometry_text(strips[i])});
        }
    }
    // The windows follow the pointer now, not when the event loop idles.
    tk.call({"update", "idletasks"});
}

void DoruVuvuziduzApp::resize_release() {
    resize_action.clear();
    if (corner_radius > 0) {
        // The corner shape keeps the size it was made for.
        after(50, [this] { apply_corner_radius(); });
    }
}

}  // namespace vistrel

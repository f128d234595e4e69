// The Tk root window as the wallpaper: its rectangle, the borderless
// translucent topmost recipe, click-through, corners and the video canvas.

#include <tk.h>
#include <algorithm>
#include <charconv>
#include <iostream>
#include <stdexcept>

#include "app/app.hpp"
#include "app/interface_scale.hpp"
#include "core/config.hpp"
#include "platform/x11_window.hpp"
#include "tk/interpreter.hpp"
#include "vlc/player.hpp"

namespace vistrel {
namespace {

unsigned long parse_window_id(const std::string& text) {
    std::string_view digits = text;
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        digits.remove_prefix(2);
    }
    unsigned long id = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id, 16);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        throw std::runtime_error("unexpected window id: " + text);
    }
    return id;
}

}  // namespace

_XDisplay* DoruVuvuziduzApp::display() const {
    return Tk_Display(Tk_MainWindow(tk.raw()));
}

void DoruVuvuziduzApp::setup_wallpaper_window() {
    monitor_manager->detect_monitors();

    const Json saved = config_manager->get("window_geometry");
    Rect rect;
    if (const auto stored = stored_window_geometry(saved)) {
        rect = *stored;
        has_custom_geometry = true;
    } else {
        // Tk rejects negative or fractional sizes, which would make every
        // start fail; such a rectangle is ignored like an incomplete one.
        if (saved.is_object() && saved.contains("x") && saved.contains("y") &&
            saved.contains("w") && saved.contains("h")) {
            std::cout << "Warning: ignoring invalid window_geometry " << saved.dump() << std::endl;
        }
        has_custom_geometry = false;
        rect = choose_wallpaper_rect(config_manager->get_object("monitors"),
                                     monitor_manager->monitors, monitor_manager->get_work_area());
    }
    normal_geometry = rect;

    // Tk drops -alpha given before the window's wrapper exists, so the
    // attributes go on a withdrawn window that Tk has already created.
    tk.call({"wm", "withdraw", root});
    tk.call({"update", "idletasks"});
    tk.call({"wm", "overrideredirect", root, 1});
    tk.call({"wm", "geometry", root, geometry_text(rect)});
    tk.call({"wm", "attributes", root, "-alpha", opacity});
    tk.call({"wm", "attributes", root, "-topmost", 1});
    tk.call({"wm", "deiconify", root});
    // From here on every window the program maps takes its place in the
    // program's order, dialogs included.
    watch_window_mapping();

    if (facilities.window_effects) {
        after(200, [this] { make_click_through(); });
        if (corner_radius > 0) {
            after(300, [this] { apply_corner_radius(); });
        }
    }
}

void DoruVuvuziduzApp::create_video_surface() {
    video_frame = ".video";
    tk.call({"frame", video_frame, "-background", "black"});
    tk.call({"pack", video_frame, "-fill", "both", "-expand", 1});
    video_canvas = video_frame + ".canvas";
    tk.call({"canvas", video_canvas, "-background", "black", "-highlightthickness", 0});
    tk.call({"pack", video_canvas, "-fill", "both", "-expand", 1});
    // `winfo id` makes the X window exist, so libVLC has a target at once.
    const unsigned long id = parse_window_id(tk.call({"winfo", "id", video_canvas}).str());
    player->set_xwindow(static_cast<std::uint32_t>(id));
}

unsigned long DoruVuvuziduzApp::toplevel_xid(const std::string& window) {
    const unsigned long id = parse_window_id(tk.call({"winfo", "id", window}).str());
    return platform::toplevel_of(display(), id);
}

void DoruVuvuziduzApp::make_click_through() {
    if (!facilities.window_effects) {
        return;
    }
    try {
        _XDisplay* const d = display();
        const unsigned long top = toplevel_xid(root);
        platform::set_click_through(d, top, true);
        platform::set_alpha_byte(d, top, platform::opacity_alpha_byte(opacity));
    } catch (const std::exception& e) {
        std::cout << "Warning: Could not make window click-through: " << e.what() << std::endl;
        return;
    }
    restack_windows();
}

void DoruVuvuziduzApp::apply_corner_radius() {
    if (!facilities.window_effects) {
        return;
    }
    try {
        const unsigned long top = toplevel_xid(root);
        const int width = tk.call({"winfo", "width", root}).as_int();
        const int height = tk.call({"winfo", "height", root}).as_int();
        platform::set_rounded_corners(
            display(), top, width, height,
            static_cast<int>(std::clamp<std::int64_t>(corner_radius, 0, 100000)));
    } catch (const std::exception& e) {
        std::cout << "Warning: Could not apply corner radius: " << e.what() << std::endl;
    }
}

}  // namespace vistrel

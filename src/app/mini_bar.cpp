// The mini bar: the compact strip (420 x 36 at 1080 pixels, grown with the
// interface scale) that stands in for the control window (previous, pause,
// next, snapshot, its own seek bar and expand), the switches to it and back,
// and dragging it by its margins. Its size and where it opens are chosen in
// mini_bar_logic.hpp.

#include <charconv>
#include <utility>

#include "app/app.hpp"
#include "app/mini_bar_logic.hpp"
#include "core/config.hpp"
#include "core/i18n.hpp"
#include "tk/interpreter.hpp"
#include "ui/timeline.hpp"

namespace vistrel {
namespace {

using tk::Arg;

int parse_int(const std::string& text) {
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace

void DoruVuvuziduzApp::create_mini_bar() {
    const Palette& p = palette;
    // A child of the root, so the panel colour's walk below the control
    // window never reaches it. Attributes go on a withdrawn window whose
    // wrapper exists, or Tk silently drops -alpha.
    mini_bar = ".mini_bar";
    tk.call({"toplevel", mini_bar, "-background", p.SEP});
    tk.call({"wm", "withdraw", mini_bar});
    tk.call({"update", "idletasks"});
    tk.call({"wm", "overrideredirect", mini_bar, 1});
    tk.call({"wm", "attributes", mini_bar, "-alpha", 1.0});
    tk.call({"wm", "attributes", mini_bar, "-topmost", 1});

    // The SEP background shows as a 1-px border around the inner frame.
    const std::string inner = mini_bar + ".inner";
    tk.call({"frame", inner, "-background", p.BG});
    tk.call({"pack", inner, "-fill", "both", "-expand", 1, "-padx", 1, "-pady", 1});
    const std::string row = inner + ".row";
    tk.call({"frame", row, "-background", p.BG});
    // Centred in the height the bar gets beyond the row's own on large
    // screens.
    tk.call({"pack", row, "-fill", "x", "-expand", 1, "-padx", 6, "-pady", 4});

    const auto button = [&](const std::string& path, const std::string& text,
                            void (DoruVuvuziduzApp::*method)(), const std::string& bg,
                            const std::string& fg, const std::string& active_bg,
                            const std::string& active_fg, int padx, Arg font) {
        tk.call({"button",
                 path,
                 "-text",
                 text,
                 "-command",
                 command([this, method](const std::vector<std::string>&) { (this->*method)(); }),
                 "-background",
                 bg,
                 "-foreground",
                 fg,
                 "-activebackground",
                 active_bg,
                 "-activeforeground",
                 active_fg,
                 "-relief",
                 "flat",
                 "-borderwidth",
                 0,
                 "-padx",
                 padx,
                 "-pady",
                 2,
                 "-font",
                 std::move(font),
                 "-cursor",
                 "hand2"});
    };
    const auto plain = [&](const std::string& path, const std::string& text,
                           void (DoruVuvuziduzApp::*method)()) {
        button(path, text, method, p.BG_SURFACE, p.FG, p.BG_LIGHT, "white", 6,
               Arg::list({FONT, 8}));
        tk.call({"pack", path, "-side", "left", "-padx", 2});
    };
    plain(row + ".prev", t("prev"), &DoruVuvuziduzApp::previous_video);
    // Its text stays t("pause") whether the video plays or not.
    mini_pause_btn = row + ".pause";
    button(mini_pause_btn, t("pause"), &DoruVuvuziduzApp::toggle_pause, p.RED, "#1e1e2e",
           p.RED_HOVER, "#1e1e2e", 8, Arg::list({FONT, 8, "bold"}));
    tk.call({"pack", mini_pause_btn, "-side", "left", "-padx", 2});
    plain(row + ".next", t("next"), &DoruVuvuziduzApp::next_video);
    plain(row + ".snapshot", "\xF0\x9F\x93\xB7", &DoruVuvuziduzApp::take_snapshot);
    // Packed before the seek bar, so it keeps the right end.
    const std::string expand = row + ".expand";
    button(expand, " + ", &DoruVuvuziduzApp::expand_controls, p.ACCENT, "#1e1e2e", p.ACCENT_HOVER,
           "#1e1e2e", 6, Arg::list({FONT, 9, "bold"}));
    tk.call({"pack", expand, "-side", "right", "-padx", 2});
    mini_timeline = std::make_shared<ui::TimelineWidget>(
        tk, row, row + ".timeline", p,
        [this](std::int64_t position_ms) { on_timeline_seek(position_ms); });
    tk.call({"pack", mini_timeline->path(), "-side", "left", "-fill", "x", "-expand", 1, "-padx",
             Arg::list({6, 4})});

    // Only the margins drag: a press on a button or the seek bar goes to
    // that widget's bindings, not the inner frame's.
    tk.call({"bind", inner, "<Button-1>", command([this](const std::vector<std::string>& args) {
                                              mini_start_drag(parse_int(args.at(0)),
                                                              parse_int(args.at(1)));
                                          }) + " %x %y"});
    tk.call({"bind", inner, "<B1-Motion>",
             command([this](const std::vector<std::string>&) { mini_on_drag(); })});
    tk.call({"bind", mini_bar, "<FocusIn>", command([this](const std::vector<std::string>&) {
                 tk.call({"wm", "attributes", mini_bar, "-topmost", 1});
                 restack_windows();
             })});
}

MiniBarSize DoruVuvuziduzApp::mini_bar_size() const {
    return vistrel::mini_bar_size(ui_scale);
}

void DoruVuvuziduzApp::mini_start_drag(int x, int y) {
    mini_drag_x = x;
    mini_drag_y = y;
}

void DoruVuvuziduzApp::mini_on_drag() {
    // As with the control window: the bar goes where the pointer is now,
    // with the press point of the inner frame under it, so motion events
    // queued from before the last move cannot make it overshoot.
    const auto pointer = tk.call({"winfo", "pointerxy", mini_bar}).as_list();
    if (pointer.size() != 2 || (pointer[0].as_int() == -1 && pointer[1].as_int() == -1)) {
        return;  // the pointer is on another screen
    }
    const std::string inner = mini_bar + ".inner";
    const int inner_x = tk.call({"winfo", "rootx", inner}).as_int() -
                        tk.call({"winfo", "rootx", mini_bar}).as_int();
    const int inner_y = tk.call({"winfo", "rooty", inner}).as_int() -
                        tk.call({"winfo", "rooty", mini_bar}).as_int();
    const int left = pointer[0].as_int() - inner_x - mini_drag_x;
    const int top = pointer[1].as_int() - inner_y - mini_drag_y;
    tk.call({"wm", "geometry", mini_bar, position_text(left, top)});
    // In memory only: the settings file follows once the drag pauses.
    config_manager->set("mini_bar_position", Json{{"x", left}, {"y", top}});
}

void DoruVuvuziduzApp::minimize_controls() {
    if (!window_exists(mini_bar)) {
        create_mini_bar();
    }
    const Point control_corner{tk.call({"winfo", "x", ctrl_win}).as_int(),
                               tk.call({"winfo", "y", ctrl_win}).as_int()};
    // Asked afresh: a monitor unplugged since start-up must not count.
    const std::vector<Monitor> monitors = monitor_manager->detect_monitors();
    const MiniBarSize size = mini_bar_size();
    const MiniBarPlace place =
        choose_mini_bar_place(config_manager->get("mini_bar_position"), control_corner, monitors,
                              monitor_manager->get_primary_monitor(), size);
    if (place.store) {
        config_manager->set("mini_bar_position",
                            Json{{"x", place.corner.x}, {"y", place.corner.y}});
    }
    tk.call({"wm", "geometry", mini_bar,
             geometry_text({place.corner.x, place.corner.y, size.width, size.height})});
    if (timeline && mini_timeline) {
        mini_timeline->show_state(timeline->duration(), timeline->position());
    }
    tk.call({"wm", "withdraw", ctrl_win});
    // A plain withdraw keeps playlist_visible, so expanding re-opens it. The
    // effects window stays where it is.
    if (playlist_visible && window_exists(playlist_panel)) {
        tk.call({"wm", "withdraw", playlist_panel});
    }
    tk.call({"wm", "deiconify", mini_bar});
    tk.call({"raise", mini_bar});
    is_mini_mode = true;
    controls_visible = true;
    restack_windows();
}

void DoruVuvuziduzApp::expand_controls() {
    if (window_exists(mini_bar)) {
        tk.call({"wm", "withdraw", mini_bar});
    }
    if (timeline && mini_timeline) {
        timeline->show_state(mini_timeline->duration(), mini_timeline->position());
    }
    // Not moved: it comes back where it was before the switch.
    tk.call({"wm", "deiconify", ctrl_win});
    tk.call({"raise", ctrl_win});
    tk.call({"wm", "attributes", ctrl_win, "-topmost", 1});
    is_mini_mode = false;
    controls_visible = true;
    reshow_playlist_panel();
    restack_windows();
}

}  // namespace vistrel

// The control window's frame: borderless topmost toplevel, title bar with
// its buttons, the content area and the footer. The content rows beyond the
// video label arrive with later work.

#include <charconv>

#include "app/app.hpp"
#include "core/i18n.hpp"
#include "tk/interpreter.hpp"

namespace vistrel {
namespace {

using tk::Arg;

int parse_int(const std::string& text) {
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace

void DoruVuvuziduzApp::sep(const std::string& parent) {
    static int count = 0;
    const std::string line = parent + ".sep" + std::to_string(++count);
    tk.call({"frame", line, "-background", palette.SEP, "-height", 1});
    tk.call({"pack", line, "-fill", "x", "-pady", 6});
}

void DoruVuvuziduzApp::create_control_window() {
    const Palette& p = palette;
    ctrl_win = ".ctrl";
    // The window recipe: attributes on a withdrawn window whose wrapper
    // exists, or Tk silently drops -alpha.
    tk.call({"toplevel", ctrl_win, "-background", p.BG});
    tk.call({"wm", "withdraw", ctrl_win});
    tk.call({"wm", "title", ctrl_win, "Doru Vuvuziduz Controls"});
    tk.call({"update", "idletasks"});
    tk.call({"wm", "overrideredirect", ctrl_win, 1});
    tk.call({"wm", "attributes", ctrl_win, "-alpha", 1.0});
    tk.call({"wm", "attributes", ctrl_win, "-topmost", 1});

    const std::string border = ctrl_win + ".border";
    tk.call({"frame", border, "-background", p.SEP});
    tk.call({"pack", border, "-fill", "both", "-expand", 1, "-padx", 1, "-pady", 1});
    const std::string main = border + ".main";
    tk.call({"frame", main, "-background", p.BG});
    tk.call({"pack", main, "-fill", "both", "-expand", 1});
    const std::string title_bar = main + ".title_bar";
    tk.call({"frame", title_bar, "-background", p.BG_LIGHT});
    tk.call({"pack", title_bar, "-fill", "x", "-side", "top"});

    if (!logo_img.empty()) {
        const std::string logo = title_bar + ".logo";
        tk.call({"label", logo, "-image", logo_img, "-background", p.BG_LIGHT});
        tk.call({"pack", logo, "-side", "left", "-padx", Arg::list({8, 0}), "-pady", 6});
    }
    const std::string title = title_bar + ".title";
    tk.call({"label", title, "-text", " Vistrel_", "-background", p.BG_LIGHT, "-foreground",
             p.ACCENT, "-font", Arg::list({FONT, 11, "bold"})});
    tk.call({"pack", title, "-side", "left", "-padx", Arg::list({2, 8}), "-pady", 8});

    struct TitleButton {
        const char* name;
        const char* text;
        std::function<void()> action;
        std::string fg, active_bg, active_fg;
        bool bold;
        int padx;
    };
    // Help, the mini bar and the settings pop-up arrive with later work;
    // their buttons already hold their places in the title bar.
    const TitleButton buttons[] = {
        {"help", " ? ", [this] { show_help(); }, p.ACCENT, p.ACCENT, "white", true, 4},
        {"hide", " X ", [this] { hide_controls(); }, p.RED, p.RED, "white", true, 4},
        {"minimize", " _ ", [this] { minimize_controls(); }, p.FG_DIM, p.BG_LIGHT, "white", true,
         4},
        {"settings", " \xE2\x97\x88 ", [this] { show_theme_picker(); }, p.FG_DIM, p.BG_LIGHT, p.FG,
         false, 2},
    };
    for (const TitleButton& b : buttons) {
        const std::string path = title_bar + "." + b.name;
        const auto font = b.bold ? Arg::list({FONT, 10, "bold"}) : Arg::list({FONT, 10});
        tk.call({"button",
                 path,
                 "-text",
                 b.text,
                 "-command",
                 command([action = b.action](const std::vector<std::string>&) { action(); }),
                 "-background",
                 p.BG_SURFACE,
                 "-foreground",
                 b.fg,
                 "-activebackground",
                 b.active_bg,
                 "-activeforeground",
                 b.active_fg,
                 "-font",
                 font,
                 "-relief",
                 "flat",
                 "-borderwidth",
                 0,
                 "-cursor",
                 "hand2"});
        tk.call({"pack", path, "-side", "right", "-padx", b.padx, "-pady", 6});
    }

    // Only the free part of the title bar drags: Tk delivers a press on a
    // child widget to that widget's bindings, not the frame's.
    const std::string drag_start = command([this](const std::vector<std::string>& args) {
        start_drag(parse_int(args.at(0)), parse_int(args.at(1)));
    });
    const std::string drag_move = command([this](const std::vector<std::string>& args) {
        on_drag(parse_int(args.at(0)), parse_int(args.at(1)));
    });
    tk.call({"bind", title_bar, "<Button-1>", drag_start + " %x %y"});
    tk.call({"bind", title_bar, "<B1-Motion>", drag_move + " %x %y"});

    const std::string content = main + ".content";
    tk.call({"frame", content, "-background", p.BG});
    tk.call(
        {"pack", content, "-fill", "both", "-expand", 1, "-padx", 14, "-pady", Arg::list({4, 14})});

    // Folder row: only its label so far; the folder button and the other
    // rows come with later work.
    const std::string folder_row = content + ".folder_row";
    tk.call({"frame", folder_row, "-background", p.BG});
    tk.call({"pack", folder_row, "-fill", "x", "-pady", Arg::list({6, 4})});
    video_label = folder_row + ".video_label";
    tk.call({"label", video_label, "-text", t("no_video_loaded"), "-background", p.BG,
             "-foreground", p.FG_DIM, "-font", Arg::list({FONT, 9}), "-anchor", "w"});
    tk.call({"pack", video_label, "-side", "left", "-fill", "x", "-expand", 1});
    sep(content);

    const std::string footer = content + ".footer_row";
    tk.call({"frame", footer, "-background", p.BG});
    tk.call({"pack", footer, "-pady", Arg::list({0, 6})});
    const struct {
        const char* name;
        std::string text;
        std::string fg;
        Arg font;
    } footer_labels[] = {
        {"credit", t("built_by"), p.FG_DIM, Arg::list({FONT, 7})},
        {"maker", "Vistrel", p.ACCENT, Arg::list({FONT, 7, "underline"})},
        {"version", std::string("  \xE2\x80\xA2  v") + APP_VERSION, p.FG_DIM, Arg::list({FONT, 7})},
    };
    for (const auto& label : footer_labels) {
        const std::string path = footer + "." + label.name;
        tk.call({"label", path, "-text", label.text, "-background", p.BG, "-foreground", label.fg,
                 "-font", label.font});
        tk.call({"pack", path, "-side", "left"});
    }

    position_control_window();
    tk.call({"wm", "deiconify", ctrl_win});
    // A stored panel colour other than BG recolours the window here once the
    // custom panel colour arrives with later work.

    const std::string focus_in = command([this](const std::vector<std::string>&) {
        tk.call({"wm", "attributes", ctrl_win, "-topmost", 1});
        tk.call({"raise", ctrl_win});
    });
    tk.call({"bind", ctrl_win, "<FocusIn>", focus_in});
    controls_visible = true;
    update_playlist_ui();
}

}  // namespace vistrel

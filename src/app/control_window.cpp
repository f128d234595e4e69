// The control window: borderless topmost toplevel, title bar with its
// buttons, the playback rows (folder, playlist switches, seek bar,
// transport, volume, speed, opacity, corners), the setting rows
// (control_setting_rows.cpp) and the footer, then centring and the stored
// panel colour.

#include <charconv>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "app/playlist_label.hpp"
#include "app/window_modes_logic.hpp"
#include "core/i18n.hpp"
#include "core/playlist.hpp"
#include "tk/interpreter.hpp"
#include "ui/timeline.hpp"

namespace vistrel {
namespace {

using tk::Arg;

// Reads the leading decimal number of a Tk event field, with an optional minus sign: "37" gives 37
// and "12px" gives 12. When nothing parses, as with "" or "abc", std::from_chars leaves `value`
// untouched, so the result is 0.
int parse_int(const std::string& text) {
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

using Options = std::vector<std::pair<const char*, Arg>>;

// Option pairs as the words of a Tk command.
std::vector<Arg> words_of(const Options& options) {
    // Each pair becomes two consecutive words, name then value, in the given order. For example
    // {{"-padx", 10}, {"-pady", 5}} becomes "-padx" 10 "-pady" 5, ready to append after a widget's
    // kind and path.
    std::vector<Arg> words;
    for (const auto& [name, value] : options) {
        words.emplace_back(name);
        words.push_back(value);
    }
    return words;
}

// The button options shared by the rows; `btn` for main actions, `btn2`
// for the others, and the pause button's own.
std::vector<Arg> button_style(const std::string& bg, const std::string& fg,
                              const std::string& active_bg, const std::string& active_fg, int padx,
                              bool bold) {
    // The relief, border, vertical padding, cursor and font size are fixed here. Only the colours,
    // the horizontal padding and the bold flag differ between the styles built from it.
    return words_of({{"-background", bg},
                     {"-foreground", fg},
                     {"-activebackground", active_bg},
                     {"-activeforeground", active_fg},
                     {"-relief", "flat"},
                     {"-borderwidth", 0},
                     {"-padx", padx},
                     {"-pady", 5},
                     {"-font", bold ? Arg::list({FONT, 9, "bold"}) : Arg::list({FONT, 9})},
                     {"-cursor", "hand2"}});
}

// `btn`: accent style for main actions; `btn2`: plain style for the others.
std::vector<Arg> row_button_style(const Palette& p, DoruVuvuziduzApp::ButtonStyle style) {
    // Only `btn` gets the accent colours, with dark text, padx 12 and a bold font. Every other
    // style value falls through to the plain `btn2` look, with padx 10 and a normal weight.
    if (style == DoruVuvuziduzApp::ButtonStyle::btn) {
        return button_style(p.ACCENT, "#1e1e2e", p.ACCENT_HOVER, "#1e1e2e", 12, true);
    }
    return button_style(p.BG_SURFACE, p.FG, p.BG_LIGHT, "white", 10, false);
}

}  // namespace

// The counter is function-static, so it is shared by every parent and every call and never resets.
// Separators come out as .sep1, .sep2 and so on, and no two get the same Tk path name, which Tk
// would reject.
void DoruVuvuziduzApp::sep(const std::string& parent) {
    static int count = 0;
    const std::string line = parent + ".sep" + std::to_string(++count);
    tk.call({"frame", line, "-background", palette.SEP, "-height", 1});
    tk.call({"pack", line, "-fill", "x", "-pady", 6});
}

// The frame is packed at once, so rows stack top to bottom in the order callers create them. The
// returned path is the parent for the row's caption and widgets.
std::string DoruVuvuziduzApp::make_row(const std::string& content, const std::string& name) {
    const std::string path = content + "." + name;
    tk.call({"frame", path, "-background", palette.BG});
    tk.call({"pack", path, "-fill", "x", "-pady", 4});
    return path;
}

// The caption's path is always row + ".caption", so each row can hold just one caption. A second
// call on the same row would ask Tk for a window name that already exists. Only the right-hand
// padding is adjustable; the left is 0.
void DoruVuvuziduzApp::make_caption(const std::string& row, const std::string& key,
                                    int right_padx) {
    const std::string path = row + ".caption";
    tk.call({"label", path, "-text", t(key), "-background", palette.BG, "-foreground", palette.FG,
             "-font", Arg::list({FONT, 9})});
    tk.call({"pack", path, "-side", "left", "-padx", Arg::list({0, right_padx})});
}

// The std::function is moved into the Tcl command's closure, so it lives as long as that command.
// The style words are appended after -text and -command.
void DoruVuvuziduzApp::make_button(const std::string& path, const std::string& text,
                                   std::function<void()> action, ButtonStyle style) {
    const std::vector<Arg> options = row_button_style(palette, style);
    std::vector<Arg> words = {
        "button",
        path,
        "-text",
        text,
        "-command",
        command([action = std::move(action)](const std::vector<std::string>&) { action(); })};
    words.insert(words.end(), options.begin(), options.end());
    tk.call(words);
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

    // The SEP-coloured border frame, with 1-pixel padding around `main`, draws a one-pixel outline
    // around the borderless window. on_drag rebuilds the path ctrl_win + ".border.main.title_bar"
    // from these names, so renaming any of them breaks dragging.
    const std::string border = ctrl_win + ".border";
    tk.call({"frame", border, "-background", p.SEP});
    tk.call({"pack", border, "-fill", "both", "-expand", 1, "-padx", 1, "-pady", 1});
    const std::string main = border + ".main";
    tk.call({"frame", main, "-background", p.BG});
    tk.call({"pack", main, "-fill", "both", "-expand", 1});
    const std::string title_bar = main + ".title_bar";
    tk.call({"frame", title_bar, "-background", p.BG_LIGHT});
    tk.call({"pack", title_bar, "-fill", "x", "-side", "top"});

    // The logo label is made only when an image name is set. Otherwise the title text is the first
    // thing on the left.
    if (!logo_img.empty()) {
        const std::string logo = title_bar + ".logo";
        tk.call({"label", logo, "-image", logo_img, "-background", p.BG_LIGHT});
        tk.call({"pack", logo, "-side", "left", "-padx", Arg::list({8, 0}), "-pady", 6});
    }
    const std::string title = title_bar + ".title";
    tk.call({"label", title, "-text", " Vistrel_", "-background", p.BG_LIGHT, "-foreground",
             p.ACCENT, "-font", Arg::list({FONT, 11, "bold"})});
    tk.call({"pack", title, "-side", "left", "-padx", Arg::list({2, 8}), "-pady", 8});

    // Each entry holds one title-bar button's widget name, its glyph and its callback. It also
    // sets the colours used while the button is pressed, whether the font is bold, and the
    // horizontal padding.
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
    // Packing with -side right places the array's first entry at the far right. Read left to
    // right, the bar ends with ◈, _, X, ?; moving an entry in the array moves its button.
    for (const TitleButton& b : buttons) {
        const std::string path = title_bar + "." + b.name;
        // The bold flag chooses the font, so the settings glyph alone gets the normal weight.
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
        // Tk substitutes %x %y as the press point relative to the title bar, and these words
        // arrive as args[0] and args[1]. on_drag later subtracts that press point from the pointer
        // position.
        start_drag(parse_int(args.at(0)), parse_int(args.at(1)));
    });
    const std::string drag_move = command([this](const std::vector<std::string>& args) {
        on_drag(parse_int(args.at(0)), parse_int(args.at(1)));
    });
    // The callback command name is followed by " %x %y" so that Tk fills in the coordinates for
    // each event. Both the press and the motion binding sit on the bare title_bar frame only.
    tk.call({"bind", title_bar, "<Button-1>", drag_start + " %x %y"});
    tk.call({"bind", title_bar, "<B1-Motion>", drag_move + " %x %y"});

    // The content frame fills and expands below the title bar. Its 14-pixel side padding and (4,
    // 14) vertical padding give every row the same inner margin.
    const std::string content = main + ".content";
    tk.call({"frame", content, "-background", p.BG});
    tk.call(
        {"pack", content, "-fill", "both", "-expand", 1, "-padx", 14, "-pady", Arg::list({4, 14})});

    // Both builders pack into `content`, so their order is the order on screen: playback rows
    // first, then setting rows. The footer's separator and footer must come after both.
    build_playback_rows(content);
    build_setting_rows(content);
    // The separator above the footer.
    sep(content);

    // The footer is packed without -fill, so its three labels sit centred as a group.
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
    // The labels are packed left in array order, so they read credit, maker, version on one line.
    for (const auto& label : footer_labels) {
        const std::string path = footer + "." + label.name;
        tk.call({"label", path, "-text", label.text, "-background", p.BG, "-foreground", label.fg,
                 "-font", label.font});
        tk.call({"pack", path, "-side", "left"});
    }

    // The window is placed while still withdrawn and only then shown, so it never appears at a
    // default spot first. position_control_window reads the requested size after idle tasks, once
    // all rows exist.
    position_control_window();
    tk.call({"wm", "deiconify", ctrl_win});
    // Compared as text: the same colour written in capitals recolours too.
    // The effects window does not exist yet, so it keeps the palette.
    if (menu_color != p.BG) {
        apply_menu_color(menu_color);
    }

    // Raised through the program's window order, so that its own panels,
    // dialogs and lists stay above it.
    const std::string focus_in = command([this](const std::vector<std::string>&) {
        // On every focus gain the window is made topmost again, and restack_windows then puts the
        // program's other windows back in their order.
        tk.call({"wm", "attributes", ctrl_win, "-topmost", 1});
        restack_windows();
    });
    tk.call({"bind", ctrl_win, "<FocusIn>", focus_in});
    // The flag is set before the effects window and playlist UI are built.
    controls_visible = true;
    create_effects_window();
    update_playlist_ui();
}

void DoruVuvuziduzApp::build_playback_rows(const std::string& content) {
    const Palette& p = palette;
    // Both row styles are built once here and shared by every button in these rows. The pause
    // button gets its own red style further down.
    const std::vector<Arg> btn = row_button_style(p, ButtonStyle::btn);
    const std::vector<Arg> btn2 = row_button_style(p, ButtonStyle::btn2);
    // Turns a member function into a Tcl command name. The callback ignores its arguments, so it
    // suits button -command options.
    const auto action = [this](void (DoruVuvuziduzApp::*method)()) {
        return command([this, method](const std::vector<std::string>&) { (this->*method)(); });
    };
    // A widget made from its kind, path, leading options and a style.
    const auto make = [this](const char* kind, const std::string& path, std::vector<Arg> options,
                             const std::vector<Arg>& style = {}) {
        std::vector<Arg> words = {kind, path};
        words.insert(words.end(), options.begin(), options.end());
        words.insert(words.end(), style.begin(), style.end());
        tk.call(words);
    };
    const auto row = [&](const std::string& name) { return make_row(content, name); };
    const auto caption = [&](const std::string& parent, const std::string& key) {
        make_caption(parent, key);
    };
    const auto value_label = [&](const std::string& path, const std::string& text, int width) {
        tk.call({"label", path, "-text", text, "-background", p.BG, "-foreground", p.FG_DIM,
                 "-font", Arg::list({FONT, 9}), "-width", width});
        tk.call({"pack", path, "-side", "left"});
    };
    // The range words such as -from and -to come first and the shared scale options follow. The
    // starting value is set only after the scale is created, so Tk rounds and clamps it against
    // that range.
    const auto slider = [&](const std::string& path, std::vector<Arg> range,
                            const std::string& on_change, double value) {
        const std::vector<Arg> options = words_of({{"-orient", "horizontal"},
                                                   {"-length", 180},
                                                   {"-background", p.ACCENT},
                                                   {"-foreground", "white"},
                                                   {"-activebackground", p.ACCENT_HOVER},
                                                   {"-highlightthickness", 0},
                                                   {"-troughcolor", p.BG_SURFACE},
                                                   {"-sliderrelief", "flat"},
                                                   {"-showvalue", 0},
                                                   {"-command", on_change}});
        range.insert(range.end(), options.begin(), options.end());
        make("scale", path, range);
        // Tk rounds to the resolution and clamps to the range, and reports
        // the result to the command once the window is drawn.
        tk.call({path, "set", value});
        tk.call({"pack", path, "-side", "left", "-padx", 4});
    };

    // Folder row: the button and the label that shows what plays.
    const std::string folder_row = content + ".folder_row";
    // The folder row is built by hand instead of by make_row, because it needs a top padding of 6
    // where make_row gives 4 on both sides.
    tk.call({"frame", folder_row, "-background", p.BG});
    tk.call({"pack", folder_row, "-fill", "x", "-pady", Arg::list({6, 4})});
    const std::string folder_button = folder_row + ".select";
    make("button", folder_button,
         {"-text", t("select_folder"), "-command", action(&DoruVuvuziduzApp::select_folder)}, btn);
    tk.call({"pack", folder_button, "-side", "left", "-padx", Arg::list({0, 8})});
    // The label fills and expands, so it takes all the width the button leaves. Its -anchor w
    // keeps the text starting at the left edge.
    video_label = folder_row + ".video_label";
    tk.call({"label", video_label, "-text", t("no_video_loaded"), "-background", p.BG,
             "-foreground", p.FG_DIM, "-font", Arg::list({FONT, 9}), "-anchor", "w"});
    tk.call({"pack", video_label, "-side", "left", "-fill", "x", "-expand", 1});
    sep(content);

    // Playlist row.
    const std::string playlist_row = row("playlist_row");
    // The shuffle and repeat paths are stored in members so that other methods can reach these two
    // buttons. The other three playlist buttons keep only local paths.
    shuffle_button = playlist_row + ".shuffle";
    repeat_button = playlist_row + ".repeat";
    const struct {
        std::string path;
        std::string text;
        void (DoruVuvuziduzApp::*method)();
        Arg padx;
    } playlist_buttons[] = {
        {shuffle_button, t(playlist_manager->shuffle_enabled ? "shuffle_on" : "shuffle_off"),
         &DoruVuvuziduzApp::toggle_shuffle, Arg::list({0, 4})},
        {repeat_button, repeat_button_text(), &DoruVuvuziduzApp::cycle_repeat_mode, 4},
        {playlist_row + ".add", t("add_videos"), &DoruVuvuziduzApp::add_videos_to_playlist, 4},
        {playlist_row + ".playlist", t("playlist"), &DoruVuvuziduzApp::toggle_playlist_panel, 4},
        {playlist_row + ".snapshot", t("snapshot_btn"), &DoruVuvuziduzApp::take_snapshot, 4},
    };
    // The buttons are packed left in array order. The first one has a left padding of 0, so it
    // lines up with the rows' left edge.
    for (const auto& b : playlist_buttons) {
        make("button", b.path, {"-text", b.text, "-command", action(b.method)}, btn2);
        tk.call({"pack", b.path, "-side", "left", "-padx", b.padx});
    }

    // Seek bar: a new bar without a length; the watchdog fills it.
    timeline = std::make_shared<ui::TimelineWidget>(
        tk, content, content + ".timeline", p,
        [this](std::int64_t position_ms) { on_timeline_seek(position_ms); });
    tk.call({"pack", timeline->path(), "-pady", 6, "-fill", "x"});
    sep(content);

    // Transport row: not filled, so its buttons stand centred.
    const std::string transport = content + ".transport";
    tk.call({"frame", transport, "-background", p.BG});
    tk.call({"pack", transport, "-pady", 6});
    // The red style with padx 16 makes pause the widest and most prominent transport button. Its
    // bold font matches `btn`.
    const std::vector<Arg> pause_style =
        button_style(p.RED, "#1e1e2e", p.RED_HOVER, "#1e1e2e", 16, true);
    const struct {
        const char* name;
        const char* key;
        void (DoruVuvuziduzApp::*method)();
        const std::vector<Arg>* style;
        Arg padx;
    } transport_buttons[] = {
        {"prev", "prev", &DoruVuvuziduzApp::previous_video, &btn, 4},
        {"pause", "pause_play", &DoruVuvuziduzApp::toggle_pause, &pause_style, 6},
        {"next", "next", &DoruVuvuziduzApp::next_video, &btn, 4},
        {"hide_video", "hide_video", &DoruVuvuziduzApp::toggle_video_layer, &btn2,
         Arg::list({10, 4})},
    };
    // The buttons are packed left in order prev, pause, next, hide. The extra left padding of 10
    // on the last one sets it apart from the three playback buttons.
    for (const auto& b : transport_buttons) {
        const std::string path = transport + "." + b.name;
        make("button", path, {"-text", t(b.key), "-command", action(b.method)}, *b.style);
        tk.call({"pack", path, "-side", "left", "-padx", b.padx});
    }
    sep(content);

    // Volume row, ending with the mute button.
    const std::string volume_row = row("volume_row");
    caption(volume_row, "volume");
    volume_slider = volume_row + ".slider";
    // The volume range is 0 to 100 with Tk's default resolution of 1. The stored volume is
    // converted to double for the set call.
    slider(volume_slider, {"-from", 0, "-to", 100},
           command([this](const std::vector<std::string>& args) { on_volume_change(args.at(0)); }),
           static_cast<double>(volume));
    volume_val_label = volume_row + ".value";
    // The label has a width of 4 characters, so the widest value, "100%", fits without resizing
    // the row.
    value_label(volume_val_label, std::to_string(volume) + "%", 4);
    mute_button = volume_row + ".mute";
    make("button", mute_button,
         {"-text", t(is_muted ? "unmute" : "mute"), "-command",
          action(&DoruVuvuziduzApp::toggle_mute)},
         btn2);
    tk.call({"pack", mute_button, "-side", "left", "-padx", Arg::list({8, 0})});

    // Speed row. Three digits, or Tk reports 1.25 as "1.2" and 0.25 as "0.2".
    const std::string speed_row = row("speed_row");
    caption(speed_row, "playback_speed");
    speed_slider = speed_row + ".slider";
    // Stepping from 0.25 to 2.0 by 0.25 gives 8 positions: 0.25, 0.5, 0.75 and so on up to 2.0.
    slider(speed_slider, {"-from", 0.25, "-to", 2.0, "-resolution", 0.25, "-digits", 3},
           command([this](const std::vector<std::string>& args) { on_speed_change(args.at(0)); }),
           playback_speed);
    speed_val_label = speed_row + ".value";
    value_label(speed_val_label, speed_text(playback_speed), 4);

    // Opacity row. Three digits, so that 0.35 comes back as "0.35".
    const std::string opacity_row = row("opacity_row");
    caption(opacity_row, "wallpaper_opacity");
    opacity_slider = opacity_row + ".slider";
    // Stepping from 0.1 to 1.0 by 0.05 gives 19 positions. The slider cannot go below 0.1, so the
    // wallpaper can never be set fully transparent here.
    slider(opacity_slider, {"-from", 0.1, "-to", 1.0, "-resolution", 0.05, "-digits", 3},
           command([this](const std::vector<std::string>& args) { on_opacity_change(args.at(0)); }),
           opacity);
    opacity_label = opacity_row + ".value";
    value_label(opacity_label, opacity_label_text(opacity), 4);

    // Corner row.
    const std::string corner_row = row("corner_row");
    caption(corner_row, "corner_radius");
    corner_slider = corner_row + ".slider";
    // The corner radius runs from 0 to 150 in whole steps. Its value label is one character wider
    // than the others, at 5, leaving room for the text that corner_label_text returns.
    slider(corner_slider, {"-from", 0, "-to", 150},
           command([this](const std::vector<std::string>& args) {
               on_corner_radius_change(args.at(0));
           }),
           static_cast<double>(corner_radius));
    corner_val_label = corner_row + ".value";
    value_label(corner_val_label, corner_label_text(corner_radius), 5);
}

}  // namespace vistrel

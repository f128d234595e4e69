#include "ui/playlist_panel.hpp"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>

#include "core/config.hpp"
#include "core/i18n.hpp"
#include "core/playlist.hpp"
#include "platform/file_rename.hpp"
#include "tk/interpreter.hpp"
#include "ui/panel_parts.hpp"
#include "ui/text_prompt.hpp"

namespace vistrel::ui {
namespace {

using tk::Arg;

int parse_int(const std::string& text, int fallback = 0) {
    int value = fallback;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size() ? value : fallback;
}

// Window names are unique for the whole run, so a panel built while an old
// one is still being destroyed never collides with it.
int next_serial() {
    static int serial = 0;
    return ++serial;
}

// Rows of the list that fit `height` pixels at `pitch` pixels each.
int rows_fitting(int height, int pitch) {
    return pitch > 0 ? height / pitch : 1;
}

}  // namespace

PlaylistPanel::PlaylistPanel(tk::Interpreter& tk, const std::string& ctrl_win,
                             const Palette& palette, PlaylistManager& playlists,
                             ConfigManager& config, PlaylistPanelHooks hooks)
    : tk_(tk),
      ctrl_win_(ctrl_win),
      palette_(palette),
      playlists_(playlists),
      config_(config),
      hooks_(std::move(hooks)) {
    path_ = ctrl_win_ + ".playlist" + std::to_string(next_serial());
    try {
        build_ui(palette_);
    } catch (...) {
        // The destructor does not run for a half-built object.
        try {
            tk_.call({"destroy", path_});
        } catch (...) {
        }
        throw;
    }
}

PlaylistPanel::~PlaylistPanel() {
    // The window's commands die with this object, so the window goes too.
    // Tk may be shutting down already: nothing to do then.
    try {
        unbind_mousewheel();
        if (tk_.call({"winfo", "exists", path_}).as_bool()) {
            tk_.call({"bind", path_, "<Destroy>", ""});
            tk_.call({"destroy", path_});
        }
    } catch (...) {
    }
}

bool PlaylistPanel::alive() const {
    if (dead_) {
        return false;
    }
    try {
        return tk_.call({"winfo", "exists", path_}).as_bool();
    } catch (...) {
        return false;
    }
}

std::string PlaylistPanel::command(std::function<void(const std::vector<std::string>&)> fn) {
    commands_.push_back(tk_.create_command(std::move(fn)));
    return commands_.back().name();
}

void PlaylistPanel::build_ui(const Palette& p) {
    // The window recipe: withdrawn before anything else so it is never
    // mapped half-built; its attributes go on once its wrapper exists.
    tk_.call({"toplevel", path_, "-background", p.SEP});
    tk_.call({"wm", "withdraw", path_});
    tk_.call({"update", "idletasks"});
    tk_.call({"wm", "overrideredirect", path_, 1});
    tk_.call({"wm", "attributes", path_, "-topmost", 1});
    tk_.call({"bind", path_, "<Destroy>", command([this](const std::vector<std::string>& args) {
                                              if (!args.empty() && args[0] == path_) {
                                                  dead_ = true;
                                                  unbind_mousewheel();
                                              }
                                          }) + " %W"});

    // The SEP background shows as a 1-px border around the body.
    const std::string body = path_ + ".body";
    tk_.call({"frame", body, "-background", p.BG});
    tk_.call({"pack", body, "-fill", "both", "-expand", 1, "-padx", 1, "-pady", 1});

    title_bar_ = body + ".title_bar";
    tk_.call({"frame", title_bar_, "-background", p.BG_LIGHT});
    tk_.call({"pack", title_bar_, "-side", "top", "-fill", "x"});
    const std::string title = title_bar_ + ".title";
    tk_.call({"label", title, "-text", t("playlist_panel_title"), "-background", p.BG_LIGHT,
              "-foreground", p.ACCENT, "-font", Arg::list({FONT, 10, "bold"})});
    tk_.call({"pack", title, "-side", "left", "-padx", 6, "-pady", 6});
    close_button_ = title_bar_ + ".close";
    make_close_button(tk_, close_button_,
                      command([this](const std::vector<std::string>&) { hide(); }), p, 9);
    tk_.call({"pack", close_button_, "-side", "right", "-padx", 4, "-pady", 4});

    const std::string container = body + ".list";
    tk_.call({"frame", container, "-background", p.BG});
    tk_.call({"pack", container, "-side", "top", "-fill", "both", "-expand", 1});
    canvas_ = container + ".canvas";
    tk_.call(
        {"canvas", canvas_, "-background", p.BG, "-highlightthickness", 0, "-width", WIDTH - 18});
    scrollbar_ = container + ".scrollbar";
    tk_.call({"scrollbar", scrollbar_, "-orient", "vertical", "-command",
              command([this](const std::vector<std::string>& args) { on_scrollbar(args); })});
    // The canvas itself never scrolls: the rows in view are changed instead.
    inner_ = canvas_ + ".inner";
    tk_.call({"frame", inner_, "-background", p.BG});
    inner_item_ =
        tk_.call({canvas_, "create", "window", 0, 0, "-anchor", "nw", "-window", inner_}).str();
    tk_.call({"pack", canvas_, "-side", "left", "-fill", "both", "-expand", 1});
    tk_.call({"pack", scrollbar_, "-side", "right", "-fill", "y"});
    empty_label_ = inner_ + ".empty";
    tk_.call({"label", empty_label_, "-text", t("playlist_no_videos"), "-background", p.BG,
              "-foreground", p.FG_DIM, "-font", Arg::list({FONT, 9})});

    // The rows span the list's width, so a row lights up across all of it.
    tk_.call(
        {"bind", canvas_, "<Configure>",
         command([this](const std::vector<std::string>& args) {
             tk_.call({canvas_, "itemconfigure", inner_item_, "-width", parse_int(args.at(0))});
             tk_.call({canvas_, "itemconfigure", inner_item_, "-height", parse_int(args.at(1))});
             layout(parse_int(args.at(1)));
         }) + " %w %h"});
    tk_.call({"bind", canvas_, "<Enter>",
              command([this](const std::vector<std::string>&) { bind_mousewheel(); })});
    // Moving onto a row leaves the canvas for a window inside it: the wheel
    // stays on until the pointer leaves the list area itself.
    tk_.call({"bind", canvas_, "<Leave>", command([this](const std::vector<std::string>& args) {
                                              if (args.at(0) != "NotifyInferior") {
                                                  unbind_mousewheel();
                                              }
                                          }) + " %d"});

    wheel_cmd_ = command(
        [this](const std::vector<std::string>& args) { on_mousewheel(parse_int(args.at(0))); });
    enter_cmd_ = command([this](const std::vector<std::string>& args) {
        on_hover(parse_int(args.at(0), -1), true);
    });
    leave_cmd_ = command([this](const std::vector<std::string>& args) {
        on_hover(parse_int(args.at(0), -1), false);
    });
    click_cmd_ = command(
        [this](const std::vector<std::string>& args) { on_click(parse_int(args.at(0), -1)); });
    menu_cmd_ = command([this](const std::vector<std::string>& args) {
        on_right_click(parse_int(args.at(0), -1), parse_int(args.at(1)), parse_int(args.at(2)));
    });
}

// ---- the wheel ----

void PlaylistPanel::bind_mousewheel() {
    // On the `all` tag: a wheel event reaching any widget (a row, the
    // scroll bar) scrolls the list while the pointer is over it.
    tk_.call({"bind", "all", "<MouseWheel>", wheel_cmd_ + " %D"});
    tk_.call({"bind", "all", "<Button-4>", wheel_cmd_ + " " + std::to_string(WHEEL_UP_DELTA)});
    tk_.call({"bind", "all", "<Button-5>", wheel_cmd_ + " " + std::to_string(WHEEL_DOWN_DELTA)});
    wheel_bound_ = true;
}

void PlaylistPanel::unbind_mousewheel() {
    if (!wheel_bound_) {
        return;
    }
    wheel_bound_ = false;
    for (const char* event : {"<MouseWheel>", "<Button-4>", "<Button-5>"}) {
        tk_.call({"bind", "all", event, ""});
    }
}

void PlaylistPanel::on_mousewheel(int delta) {
    rows_.scroll(wheel_steps(delta));
    render();
}

void PlaylistPanel::on_scrollbar(const std::vector<std::string>& args) {
    // "moveto FRACTION" or "scroll N units|pages".
    if (args.size() >= 2 && args[0] == "moveto") {
        double fraction = 0.0;
        const std::string& text = args[1];
        const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), fraction);
        if (ec != std::errc()) {
            return;
        }
        rows_.move_to(fraction);
    } else if (args.size() >= 3 && args[0] == "scroll") {
        const int n = parse_int(args[1]);
        rows_.scroll(args[2] == "pages" ? n * rows_.page() : n);
    } else {
        return;
    }
    render();
}

// ---- the rows ----

void PlaylistPanel::layout(int height) {
    if (height <= 1) {
        return;  // not laid out yet
    }
    list_height_ = height;
    if (slots_.empty()) {
        add_slot();
    }
    if (row_pitch_ == 0) {
        tk_.call({"update", "idletasks"});
        // pady 1 above and below the row frame.
        row_pitch_ = tk_.call({"winfo", "reqheight", slots_[0].widgets.frame}).as_int() + 2;
        if (row_pitch_ <= 2) {
            row_pitch_ = 0;
            return;
        }
    }
    // One more than fit whole: the last one shows in part.
    const int needed = (height + row_pitch_ - 1) / row_pitch_;
    while (slot_count() < needed) {
        add_slot();
    }
    render();
}

void PlaylistPanel::add_slot() {
    const int s = slot_count();
    const std::string frame = inner_ + ".row" + std::to_string(s);
    Slot slot;
    slot.widgets = {frame, frame + ".number", frame + ".name"};
    const Palette& p = palette_;
    tk_.call({"frame", frame, "-background", p.BG});
    tk_.call({"label", slot.widgets.number, "-text", "", "-background", p.BG, "-foreground",
              p.FG_DIM, "-font", Arg::list({FONT, 8}), "-width", 4, "-anchor", "e"});
    tk_.call({"pack", slot.widgets.number, "-side", "left", "-padx", Arg::list({2, 0})});
    tk_.call({"label", slot.widgets.name, "-text", "", "-background", p.BG, "-foreground", p.FG,
              "-font", Arg::list({FONT, 8}), "-anchor", "w"});
    tk_.call({"pack", slot.widgets.name, "-side", "left", "-fill", "x", "-expand", 1, "-padx", 4});
    // The slot number is ours; the entry's path never enters a script.
    const std::string n = " " + std::to_string(s);
    for (const std::string* widget :
         {&slot.widgets.frame, &slot.widgets.number, &slot.widgets.name}) {
        tk_.call({"bind", *widget, "<Enter>", enter_cmd_ + n});
        tk_.call({"bind", *widget, "<Leave>", leave_cmd_ + n});
        tk_.call({"bind", *widget, "<Button-1>", click_cmd_ + n});
        tk_.call({"bind", *widget, "<Button-3>", menu_cmd_ + n + " %X %Y"});
    }
    slots_.push_back(std::move(slot));
}

int PlaylistPanel::index_in_slot(int s) const {
    return s >= 0 && s < slot_count() ? slots_[static_cast<std::size_t>(s)].index : -1;
}

void PlaylistPanel::refresh() {
    current_index_ = playlists_.current_index;
    render();
}

void PlaylistPanel::render() {
    const Playlist* playlist = playlists_.get_current_playlist();
    const int count = playlist != nullptr ? static_cast<int>(playlist->videos.size()) : 0;
    // The list may have changed since the last refresh (a row action, a
    // step of the playlist): the row window follows it.
    rows_.resize(count, rows_fitting(list_height_, row_pitch_));
    const Palette& p = palette_;
    if (count == 0) {
        if (!empty_shown_) {
            tk_.call({"pack", empty_label_, "-pady", 20});
            empty_shown_ = true;
        }
        tk_.call({empty_label_, "configure", "-background", p.BG, "-foreground", p.FG_DIM});
    } else if (empty_shown_) {
        tk_.call({"pack", "forget", empty_label_});
        empty_shown_ = false;
    }
    for (int s = 0; s < slot_count(); ++s) {
        Slot& slot = slots_[static_cast<std::size_t>(s)];
        const int index = rows_.top() + s;
        if (index >= count) {
            if (slot.packed) {
                tk_.call({"pack", "forget", slot.widgets.frame});
                slot.packed = false;
            }
            slot.index = -1;
            continue;
        }
        const bool current = index == current_index_;
        const std::string& video_path = playlist->videos[static_cast<std::size_t>(index)];
        const std::string& base = current ? p.BG_SURFACE : p.BG;
        const std::string& bg = s == hover_slot_ ? p.BG_LIGHT : base;
        tk_.call({slot.widgets.frame, "configure", "-background", bg});
        tk_.call({slot.widgets.number, "configure", "-text", std::to_string(index + 1) + ".",
                  "-background", bg, "-foreground", current ? p.ACCENT : p.FG_DIM});
        tk_.call({slot.widgets.name, "configure", "-text", display_name(video_path), "-background",
                  bg, "-foreground", current ? p.ACCENT : p.FG, "-font",
                  current ? Arg::list({FONT, 8, "bold"}) : Arg::list({FONT, 8})});
        if (!slot.packed) {
            // Slots after this one are unpacked too, so it goes in its place.
            tk_.call({"pack", slot.widgets.frame, "-fill", "x", "-padx", 4, "-pady", 1});
            slot.packed = true;
        }
        slot.index = index;
    }
    tk_.call({scrollbar_, "set", rows_.first_fraction(), rows_.last_fraction()});
}

void PlaylistPanel::colour_slot(int s, const std::string& colour) {
    const RowWidgets& w = slots_[static_cast<std::size_t>(s)].widgets;
    for (const std::string* widget : {&w.frame, &w.number, &w.name}) {
        try {
            tk_.call({*widget, "configure", "-background", colour});
        } catch (const tk::TclError&) {
            // The next widget is still coloured.
        }
    }
}

void PlaylistPanel::on_hover(int s, bool inside) {
    if (s < 0 || s >= slot_count()) {
        return;
    }
    hover_slot_ = inside ? s : (hover_slot_ == s ? -1 : hover_slot_);
    const int index = slots_[static_cast<std::size_t>(s)].index;
    if (index < 0) {
        return;
    }
    colour_slot(s, inside                    ? palette_.BG_LIGHT
                   : index == current_index_ ? palette_.BG_SURFACE
                                             : palette_.BG);
}

void PlaylistPanel::on_click(int s) {
    const int index = index_in_slot(s);
    if (index >= 0 && hooks_.play_video_at_index) {
        hooks_.play_video_at_index(index);
    }
}

void PlaylistPanel::on_right_click(int s, int x_root, int y_root) {
    const int index = index_in_slot(s);
    const Playlist* playlist = playlists_.get_current_playlist();
    if (index < 0 || playlist == nullptr || index >= static_cast<int>(playlist->videos.size())) {
        return;
    }
    show_context_menu(x_root, y_root, index, playlist->videos[static_cast<std::size_t>(index)]);
}

// ---- the row menu and its actions ----

void PlaylistPanel::show_context_menu(int x_root, int y_root, int index,
                                      const std::string& video_path) {
    const std::string menu = menu_path();
    if (tk_.call({"winfo", "exists", menu}).as_bool()) {
        tk_.call({"destroy", menu});
    }
    // Commands of an older menu may still be running (a rename prompt):
    // Tcl keeps a running command's state alive on its own.
    menu_commands_.clear();
    const auto entry = [this](std::function<void()> action) {
        menu_commands_.push_back(tk_.create_command(
            [action = std::move(action)](const std::vector<std::string>&) { action(); }));
        return menu_commands_.back().name();
    };
    const Playlist* playlist = playlists_.get_current_playlist();
    const int length = playlist != nullptr ? static_cast<int>(playlist->videos.size()) : 0;
    const RowMenuStates states = row_menu_states(index, length);
    const Palette& p = palette_;
    tk_.call({"menu", menu, "-tearoff", 0, "-background", p.BG_SURFACE, "-foreground", p.FG,
              "-activebackground", p.ACCENT, "-activeforeground", "#1e1e2e", "-font",
              Arg::list({FONT, 9})});
    const auto add = [&](const char* key, std::function<void()> action, bool enabled) {
        tk_.call({menu, "add", "command", "-label", t(key), "-command", entry(std::move(action)),
                  "-state", enabled ? "normal" : "disabled"});
    };
    add(
        "pl_play_now",
        [this, index] {
            if (hooks_.play_video_at_index) {
                hooks_.play_video_at_index(index);
            }
        },
        true);
    add(
        "pl_play_next",
        [this, index] {
            if (hooks_.set_next_video) {
                hooks_.set_next_video(index);
            }
        },
        true);
    tk_.call({menu, "add", "separator"});
    add(
        "pl_move_up", [this, index] { move_video(index, index - 1); }, states.move_up);
    add(
        "pl_move_down", [this, index] { move_video(index, index + 1); }, states.move_down);
    tk_.call({menu, "add", "separator"});
    add(
        "pl_rename", [this, index, video_path] { rename_video(index, video_path); }, true);
    add(
        "pl_remove", [this, index] { remove_video(index); }, true);
    add(
        "pl_open_location", [this, video_path] { open_file_location(video_path); }, true);
    tk_.call({"tk_popup", menu, x_root, y_root});
}

void PlaylistPanel::move_video(int from_idx, int to_idx) {
    playlists_.move_video(from_idx, to_idx);
    refresh();
    if (hooks_.update_playlist_ui) {
        hooks_.update_playlist_ui();
    }
}

void PlaylistPanel::remove_video(int index) {
    // The file stays on disk; the video that plays goes on playing.
    playlists_.remove_video_from_current(index);
    refresh();
    if (hooks_.update_playlist_ui) {
        hooks_.update_playlist_ui();
    }
}

void PlaylistPanel::show_error(const std::string& message) {
    tk_.call({"tk_messageBox", "-parent", path_, "-icon", "error", "-type", "ok", "-title",
              t("pl_error_title"), "-message", message});
}

void PlaylistPanel::rename_video(int index, const std::string& video_path) {
    // The prompt waits in a nested event loop, where a theme change or
    // shutdown may drop the owner's hold on this object.
    const std::shared_ptr<PlaylistPanel> keep = weak_from_this().lock();
    const std::string old_name = file_name_of(video_path);
    TextPromptTexts texts;
    texts.title = t("pl_rename_title");
    texts.message = t("pl_rename_prompt", {{"name", old_name}});
    texts.initial = split_ext(old_name).stem;
    const std::optional<std::string> answer =
        ask_text(tk_, path_, texts, [this](const std::string&) {
            if (hooks_.restack) {
                hooks_.restack();
            }
        });
    if (!alive()) {
        return;
    }
    const RenamePlan plan = plan_rename(video_path, answer);
    switch (plan.kind) {
        case RenamePlan::Kind::nothing:
            return;
        case RenamePlan::Kind::refused:
            show_error(t("pl_rename_failed_error", {{"error", std::strerror(EINVAL)}}));
            return;
        case RenamePlan::Kind::rename:
            break;
    }
    // Checked first for the clear message; the rename itself refuses a
    // target that appears after the check all the same.
    if (platform::path_exists(plan.new_path)) {
        show_error(t("pl_file_exists_error", {{"name", plan.new_name}}));
        return;
    }
    const int error = platform::rename_no_replace(video_path, plan.new_path);
    if (error == EEXIST) {
        show_error(t("pl_file_exists_error", {{"name", plan.new_name}}));
        return;
    }
    if (error != 0) {
        show_error(t("pl_rename_failed_error", {{"error", std::strerror(error)}}));
        return;
    }
    // The playlist may have changed while the prompt was open: the entry is
    // the one at `index` if it still holds the old path, else the first one
    // that does.
    if (Playlist* playlist = playlists_.get_current_playlist()) {
        std::vector<std::string>& videos = playlist->videos;
        std::size_t at = videos.size();
        if (index >= 0 && index < static_cast<int>(videos.size()) &&
            videos[static_cast<std::size_t>(index)] == video_path) {
            at = static_cast<std::size_t>(index);
        } else {
            for (std::size_t i = 0; i < videos.size(); ++i) {
                if (videos[i] == video_path) {
                    at = i;
                    break;
                }
            }
        }
        if (at < videos.size()) {
            videos[at] = plan.new_path;
            playlists_.save_to_config();
        }
    }
    const Json stored = config_.get("current_video_path");
    if (stored.is_string() && stored.get_ref<const std::string&>() == video_path) {
        config_.set("current_video_path", plan.new_path);
    }
    refresh();
    if (hooks_.update_playlist_ui) {
        hooks_.update_playlist_ui();
    }
}

void PlaylistPanel::open_file_location(const std::string& video_path) {
    if (hooks_.show_in_file_manager) {
        hooks_.show_in_file_manager(video_path);
    }
}

// ---- placement and visibility ----

void PlaylistPanel::position_panel() {
    tk_.call({"update", "idletasks"});
    const int cx = tk_.call({"winfo", "x", ctrl_win_}).as_int();
    const int cy = tk_.call({"winfo", "y", ctrl_win_}).as_int();
    const int cw = tk_.call({"winfo", "width", ctrl_win_}).as_int();
    const int ch = tk_.call({"winfo", "height", ctrl_win_}).as_int();
    tk_.call({"wm", "geometry", path_,
              std::to_string(WIDTH) + "x" + std::to_string(ch) + "+" + std::to_string(cx + cw + 4) +
                  "+" + std::to_string(cy)});
    // The list area's height follows from the window's; the rows are made
    // now rather than when the window is first drawn.
    const int title = tk_.call({"winfo", "reqheight", title_bar_}).as_int();
    layout(ch - 2 - title);
}

void PlaylistPanel::show() {
    position_panel();
    refresh();
    tk_.call({"wm", "deiconify", path_});
    tk_.call({"raise", path_});
    if (hooks_.restack) {
        hooks_.restack();
    }
    visible_ = true;
    if (hooks_.on_visibility) {
        hooks_.on_visibility(true);
    }
}

void PlaylistPanel::hide() {
    tk_.call({"wm", "withdraw", path_});
    visible_ = false;
    if (hooks_.on_visibility) {
        hooks_.on_visibility(false);
    }
}

void PlaylistPanel::toggle() {
    if (visible_) {
        hide();
    } else {
        show();
    }
}

}  // namespace vistrel::ui

/*
 * Builds a borderless, topmost help window centred over the control window, with two tabs:
 * Shortcuts, which holds a BindingEditor, and Quick Start, which holds fixed text blocks and a
 * home-page link. The constructor builds the window withdrawn, fills both tabs, selects Shortcuts,
 * centres it from its requested size, maps and raises it, and then lets the owner restack it. The
 * close button destroys only the Tk window, and exists() reports this; a <Destroy> binding then
 * cancels a recording the editor was running. The destructor releases the editor before destroying
 * the window.
 */
#include "ui/help_window.hpp"

#include <array>
#include <utility>

#include "core/i18n.hpp"
#include "tk/interpreter.hpp"
#include "ui/panel_parts.hpp"

namespace vistrel::ui {
namespace {

using tk::Arg;

// Text colour of the selected tab, drawn on its ACCENT background.
constexpr const char* PRESSED_TEXT = "#1e1e2e";

struct QuickStartBlock {
    const char* title;
    const char* body;
};

// Fixed English on purpose: the same in every interface language. Block 6
// names the switch by the label the control window shows on Linux.
constexpr std::array<QuickStartBlock, 6> QUICK_START = {{
    {"1 \u2014 Select your videos",
     "Click  Select Folder  and pick a folder of video files.\n"
     "All videos load into the playlist and loop automatically."},
    {"2 \u2014 Show or hide this panel",
     "Press  Ctrl+Shift+H  or right-click the tray icon.\n"
     "Use  _  to collapse to a compact mini-bar."},
    {"3 \u2014 Resize & position",
     "Click  Resize / Move  \u2192 drag the blue-bordered window\n"
     "to any size or position on your screen."},
    {"4 \u2014 Adjust the look",
     "Opacity blends the video with your desktop.\n"
     "Corner Radius rounds the wallpaper edges.\n"
     "Effects panel tweaks brightness, contrast & saturation."},
    {"5 \u2014 Themes & panel colour",
     "The  \u25c8  button in the title bar opens the theme picker.\n"
     "Use  Panel Color  for a quick custom tint."},
    {"6 \u2014 Launch at login",
     "Enable  Start at Login  so Vistrel_ runs automatically\n"
     "every time you log in \u2014 no manual launch needed."},
}};

// Rounds toward minus infinity where C++ division truncates toward zero: floor_div(-7, 2) gives
// quotient -3 with remainder -1 and differing signs, so -4.
int floor_div(int a, int b) {
    const int quotient = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? quotient - 1 : quotient;
}

// Gives each help window a fresh path, so a new one never collides with one still being destroyed.
int next_serial() {
    static int serial = 0;
    return ++serial;
}

}  // namespace

// Example: control window at 100,50 and 400x300, help window 380x500 → x = 100+10 = 110, y =
// 50-100 = -50; a difference of -1 gives -1, where truncation would give 0.
WindowPosition centred_over(int px, int py, int pw, int ph, int width, int height) {
    return {px + floor_div(pw - width, 2), py + floor_div(ph - height, 2)};
}

HelpWindow::HelpWindow(tk::Interpreter& tk, const std::string& ctrl_win, const Palette& palette,
                       const std::string& version, const std::string& maker_domain,
                       HotkeyRecording& recording, HelpWindowCallbacks callbacks)
    : tk_(tk), palette_(palette), recording_(recording), callbacks_(std::move(callbacks)) {
    // E.g. ".ctrl.help1" for the first window under ".ctrl".
    path_ = ctrl_win + ".help" + std::to_string(next_serial());
    build(ctrl_win, version, maker_domain);
}

HelpWindow::~HelpWindow() {
    // The editor goes first, while its frame and window still exist; then the window.
    editor_.reset();
    destroy();
}

// Asks Tk on each call, so it turns false once the close button or anything else has destroyed the
// window, while this object lives on.
bool HelpWindow::exists() const {
    return tk_.call({"winfo", "exists", path_}).as_bool();
}

// Removes only the Tk window; the editor and the commands stay until the destructor. Tcl errors
// are swallowed, so this also runs when the window is already half gone.
void HelpWindow::destroy() {
    try {
        if (exists()) {
            tk_.call({"destroy", path_});
        }
    } catch (const tk::TclError&) {
    }
}

// Same pattern as the other panels: commands_ keeps each registered command alive as long as this
// object, and the returned name goes into a -command option.
std::string HelpWindow::command(std::function<void(const std::vector<std::string>&)> fn) {
    commands_.push_back(tk_.create_command(std::move(fn)));
    return commands_.back().name();
}

void HelpWindow::build(const std::string& ctrl_win, const std::string& version,
                       const std::string& maker_domain) {
    const Palette& p = palette_;
    // Withdrawn until it is complete and placed; the window attributes go on
    // once its wrapper exists.
    tk_.call({"toplevel", path_, "-background", p.SEP});
    tk_.call({"wm", "withdraw", path_});
    tk_.call({"update", "idletasks"});
    tk_.call({"wm", "overrideredirect", path_, 1});
    tk_.call({"wm", "attributes", path_, "-topmost", 1});

    // The 1-px padding lets the toplevel's SEP background show as a border.
    const std::string outer = path_ + ".outer";
    tk_.call({"frame", outer, "-background", p.BG});
    tk_.call({"pack", outer, "-fill", "both", "-expand", 1, "-padx", 1, "-pady", 1});

    const std::string header = outer + ".header";
    tk_.call({"frame", header, "-background", p.BG_LIGHT});
    tk_.call({"pack", header, "-fill", "x"});
    const std::string title = header + ".title";
    tk_.call({"label", title, "-text", "  Vistrel_  \u2014  Help & Info", "-background", p.BG_LIGHT,
              "-foreground", p.ACCENT, "-font", Arg::list({FONT, 11, "bold"})});
    tk_.call({"pack", title, "-side", "left", "-padx", 10, "-pady", 9});
    close_button_ = header + ".close";
    // Unlike the effects panel, closing destroys the window; -takefocus 0 keeps the button out of
    // keyboard traversal.
    make_close_button(tk_, close_button_,
                      command([this](const std::vector<std::string>&) { destroy(); }), p, 10,
                      {"-takefocus", 0});
    tk_.call({"pack", close_button_, "-side", "right", "-padx", 8, "-pady", 8});

    const std::string version_row = outer + ".version_row";
    tk_.call({"frame", version_row, "-background", p.BG});
    tk_.call({"pack", version_row, "-fill", "x", "-padx", 12, "-pady", Arg::list({6, 0})});
    const std::string version_label = version_row + ".version";
    tk_.call({"label", version_label, "-text", "v" + version, "-background", p.BG, "-foreground",
              p.FG_DIM, "-font", Arg::list({"Consolas", 8})});
    tk_.call({"pack", version_label, "-side", "left"});

    const std::string tab_bar = outer + ".tabs";
    tk_.call({"frame", tab_bar, "-background", p.BG_SURFACE});
    tk_.call({"pack", tab_bar, "-fill", "x"});

    // Both tab frames are created now but left unpacked; show_tab packs one at a time.
    shortcuts_frame_ = outer + ".shortcuts";
    quick_start_frame_ = outer + ".quick_start";
    tk_.call({"frame", shortcuts_frame_, "-background", p.BG});
    tk_.call({"frame", quick_start_frame_, "-background", p.BG});

    shortcuts_tab_ = tab_bar + ".shortcuts";
    quick_start_tab_ = tab_bar + ".quick_start";
    // The entries refer to the member path strings; their order puts Shortcuts left of Quick
    // Start.
    const struct {
        const std::string& path;
        const char* text;
        bool shortcuts;
    } tabs[] = {{shortcuts_tab_, "\u2328  Shortcuts", true},
                {quick_start_tab_, "\U0001F680  Quick Start", false}};
    for (const auto& tab : tabs) {
        const bool shortcuts = tab.shortcuts;
        tk_.call(
            {"button",
             tab.path,
             "-text",
             tab.text,
             "-command",
             command([this, shortcuts](const std::vector<std::string>&) { show_tab(shortcuts); }),
             "-relief",
             "flat",
             "-borderwidth",
             0,
             "-padx",
             18,
             "-pady",
             7,
             "-font",
             Arg::list({FONT, 9, "bold"}),
             "-cursor",
             "hand2",
             "-takefocus",
             0});
        tk_.call({"pack", tab.path, "-side", "left"});
    }

    // A copy of the owner's editor callbacks whose take_focus goes through focus_window with this
    // window's path; with no focus_window it does nothing.
    BindingEditorCallbacks editor_callbacks = callbacks_.editor;
    editor_callbacks.take_focus = [this] {
        if (callbacks_.focus_window) {
            callbacks_.focus_window(path_);
        }
    };
    // The editor fills the Shortcuts frame and takes key presses from the whole toplevel.
    editor_ = std::make_unique<BindingEditor>(tk_, shortcuts_frame_, path_, p, recording_,
                                              std::move(editor_callbacks));
    // A window closed while it records must not leave the recording (and
    // with it the paused hotkeys) behind. <Destroy> also reaches the
    // toplevel's binding for each child, hence the check of %W.
    tk_.call({"bind", path_, "<Destroy>",
              commands_
                  .emplace_back(tk_.create_command([this](const std::vector<std::string>& args) {
                      // args[0] is %W, the widget actually destroyed; only the toplevel's own
                      // destruction cancels, and that cancellation counts as not ended by a key.
                      if (!args.empty() && args[0] == path_ && editor_) {
                          editor_->cancel_recording();
                      }
                  }))
                  .script({"%W"})});

    // Both tabs are filled and Shortcuts packed before place_over, so the requested size it
    // centres on is that of the finished window showing Shortcuts.
    build_quick_start(maker_domain);
    show_tab(true);
    place_over(ctrl_win);
    tk_.call({"wm", "deiconify", path_});
    tk_.call({"raise", path_});
    // Runs after the raise, with the window already mapped.
    if (callbacks_.restack) {
        callbacks_.restack(path_);
    }
}

void HelpWindow::build_quick_start(const std::string& maker_domain) {
    const Palette& p = palette_;
    int index = 0;
    for (const QuickStartBlock& block : QUICK_START) {
        // Frames are numbered from 1: block1 … block6.
        const std::string frame = quick_start_frame_ + ".block" + std::to_string(++index);
        tk_.call({"frame", frame, "-background", p.BG_SURFACE});
        tk_.call({"pack", frame, "-fill", "x", "-pady", 4});
        const std::string title = frame + ".title";
        tk_.call({"label", title, "-text", std::string("  ") + block.title, "-background",
                  p.BG_SURFACE, "-foreground", p.ACCENT, "-font", Arg::list({FONT, 9, "bold"}),
                  "-anchor", "w"});
        tk_.call({"pack", title, "-fill", "x", "-padx", 8, "-pady", Arg::list({6, 2})});
        const std::string body = frame + ".body";
        // -wraplength is in pixels: lines wider than 340 wrap.
        tk_.call({"label", body, "-text", block.body, "-background", p.BG_SURFACE, "-foreground",
                  p.FG, "-font", Arg::list({FONT, 8}), "-anchor", "w", "-justify", "left",
                  "-wraplength", 340});
        tk_.call({"pack", body, "-fill", "x", "-padx", 16, "-pady", Arg::list({0, 8})});
    }

    const std::string footer = quick_start_frame_ + ".footer";
    tk_.call({"frame", footer, "-background", p.BG});
    tk_.call({"pack", footer, "-pady", Arg::list({6, 0})});
    const std::string enjoy = footer + ".enjoy";
    tk_.call({"label", enjoy, "-text", t("enjoy_vistrel"), "-background", p.BG, "-foreground",
              p.FG_DIM, "-font", Arg::list({FONT, 8, "italic"})});
    tk_.call({"pack", enjoy, "-side", "left"});
    link_label_ = footer + ".link";
    // The domain is only shown here; a click hands the opening to the owner's open_home_page, if
    // set.
    tk_.call({"label", link_label_, "-text", maker_domain, "-background", p.BG, "-foreground",
              p.ACCENT, "-font", Arg::list({FONT, 8, "italic underline"}), "-cursor", "hand2"});
    tk_.call({"pack", link_label_, "-side", "left"});
    tk_.call({"bind", link_label_, "<Button-1>", command([this](const std::vector<std::string>&) {
                  if (callbacks_.open_home_page) {
                      callbacks_.open_home_page();
                  }
              })});
}

// The selected tab is shown in ACCENT with dark text, the other in the surface colour with dim
// text; the other tab's frame is unpacked first so that only one fills the window.
void HelpWindow::show_tab(bool shortcuts) {
    const std::string& shown = shortcuts ? shortcuts_frame_ : quick_start_frame_;
    const std::string& hidden = shortcuts ? quick_start_frame_ : shortcuts_frame_;
    const std::string& shown_tab = shortcuts ? shortcuts_tab_ : quick_start_tab_;
    const std::string& hidden_tab = shortcuts ? quick_start_tab_ : shortcuts_tab_;
    tk_.call({"pack", "forget", hidden});
    tk_.call({"pack", shown, "-fill", "both", "-expand", 1, "-padx", 18, "-pady", 14});
    tk_.call({shown_tab, "configure", "-background", palette_.ACCENT, "-foreground", PRESSED_TEXT});
    tk_.call({hidden_tab, "configure", "-background", palette_.BG_SURFACE, "-foreground",
              palette_.FG_DIM});
}

void HelpWindow::place_over(const std::string& ctrl_win) {
    // Pending geometry work is flushed first, so that reqwidth and reqheight are current.
    tk_.call({"update", "idletasks"});
    const auto number = [this](const char* what, const std::string& window) {
        return tk_.call({"winfo", what, window}).as_int();
    };
    const WindowPosition at = centred_over(number("x", ctrl_win), number("y", ctrl_win),
                                           number("width", ctrl_win), number("height", ctrl_win),
                                           number("reqwidth", path_), number("reqheight", path_));
    // A position-only geometry: Tk keeps the requested size and only moves the window.
    tk_.call({"wm", "geometry", path_, "+" + std::to_string(at.x) + "+" + std::to_string(at.y)});
}

}  // namespace vistrel::ui

// The control window's setting rows, the panel colour, the monitor choice,
// the language box, the Esc switch and the panel reset, through the
// application object in process: the real start-up, Tk event loop and
// libVLC, widgets read back from Tk and message boxes closed with the
// pointer (xdotool). Each test runs the program once (one Tk interpreter per
// process, as CTest runs them); run the binary by hand with --gtest_filter
// for one test at a time.
//
// A test is a list of steps run on the Tk thread: each does something, then
// waits (polling, bounded) until its condition holds; the last closes the
// program, which writes the settings file read back at the end.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/interface_scale.hpp"
#include "core/config.hpp"
#include "core/i18n.hpp"
#include "support/app_steps.hpp"
#include "support/process.hpp"
#include "support/program_probe.hpp"
#include "support/tk_events.hpp"
#include "tk/interpreter.hpp"

namespace vistrel {
namespace {

using namespace std::chrono_literals;
using testing::Step;
using testing::widgets_of_class;
namespace fs = std::filesystem;

// Monitors as the test wants them, inside the server's one 1920x1080 screen
// or beyond it: the application only computes with them.
class FakeMonitors final : public MonitorSource {
  public:
    // Keeps the monitor list handed in; each call to enumerate returns a copy of it, so every
    // detection in a run sees the same monitors.
    explicit FakeMonitors(std::vector<SourceMonitor> monitors) : monitors_(std::move(monitors)) {}
    // Always reports the source as available, so the program works from the given list rather than
    // from any fallback.
    bool available() override { return true; }
    std::vector<SourceMonitor> enumerate() override { return monitors_; }
    // Nothing is published as a desktop work area, as with no window manager, so the work area
    // comes from the monitors alone.
    std::optional<Rect> desktop_work_area() override { return std::nullopt; }
    // The size is fixed at the private server's 1920x1080 screen whatever the monitors say; the
    // two-monitor tests place one at x 1920, beyond it.
    std::optional<ScreenSize> screen_size() override { return ScreenSize{1920, 1080}; }

  private:
    // The monitors exactly as the test wrote them, in order, primary flags included.
    std::vector<SourceMonitor> monitors_;
};

// One program run per test: settings are written before `run`, the steps execute inside the live
// program, and `saved_settings` reads the file the program wrote when the last step closed it.
class SettingRowsInProgram : public testing::InProcessProgramTest {
  protected:
    // Must be called before `run`, since the program reads the settings file once, at start-up.
    void write_settings(const Json& values) { program_.write_settings(values); }
    // Only meaningful after `run` returns, once the program has written its settings on exit.
    Json saved_settings() const { return program_.settings(); }

    // Runs the program with `steps` and returns its exit status.
    int run(std::vector<Step> steps, std::vector<SourceMonitor> monitors = {}) {
        // Default options; an empty monitor list leaves the program's own monitor source, the test
        // runner's X server, in place.
        testing::StepsOptions options;
        if (!monitors.empty()) {
            // The list is captured by value, because both lambdas are called after this function
            // has returned.
            options.prepare = [monitors](AppEnvironment& environment) {
                // Each call of the factory builds a fresh FakeMonitors over the same list, so a
                // second detection starts from the same data.
                environment.monitor_source = [monitors] {
                    return std::make_unique<FakeMonitors>(monitors);
                };
            };
        }
        // Blocks until the program has run every step and closed, then returns its exit status.
        return run_steps(std::move(steps), std::move(options));
    }
};

// Reads one Tk option through `cget`, as Tk's string form; the helpers below only fix the option
// name.
std::string option(DoruVuvuziduzApp& app, const std::string& widget, const char* name) {
    return app.tk.call({widget, "cget", name}).str();
}
std::string text(DoruVuvuziduzApp& app, const std::string& widget) {
    return option(app, widget, "-text");
}
std::string background(DoruVuvuziduzApp& app, const std::string& widget) {
    return option(app, widget, "-background");
}
std::string foreground(DoruVuvuziduzApp& app, const std::string& widget) {
    return option(app, widget, "-foreground");
}
// The frame that packs the setting rows, built from the control window's path.
std::string content_of(DoruVuvuziduzApp& app) {
    return app.ctrl_win + ".border.main.content";
}
// The Tk path one level up; the tests use it to reach sibling buttons, such as `.apply` next to
// the monitor box.
std::string parent_of(DoruVuvuziduzApp& app, const std::string& widget) {
    return app.tk.call({"winfo", "parent", widget}).str();
}

// A modal dialog of Tk's (message box, colour chooser) seen while it was
// open, and closed with a pointer click on one of its buttons, as a user
// would.
struct DialogWatch {
    // Incremented once per click; every test expects exactly 1, and 0 means the dialog never
    // showed in time.
    int closed = 0;
    std::string title;
    std::string shown;           // the message, or the chooser's colour text
    // 1 means a single window carries that title, so the box was not shown twice.
    int windows_with_title = 0;  // as xdotool finds them by name
};

// Waits for `dialog` to be mapped, records it and clicks its `button`. The
// dialog runs its own event loop, in which these timers fire. The click
// waits until the server has the button under its middle, on top (Tk asks
// the server which of its windows lies under a point): the raise and the
// window manager's placing of the dialog take their time. When that never
// comes the click goes all the same, so that a test fails, not hangs.
void close_dialog_when_shown(DoruVuvuziduzApp& app, const std::string& dialog,
                             const std::string& button, std::shared_ptr<DialogWatch> watch,
                             std::function<std::string()> read_shown, int attempts = 200) {
    // Polls every 100 ms; each miss reschedules with one attempt fewer, so the default 200
    // attempts wait at least about 20 seconds. `app` is captured by reference and must outlive the
    // dialog.
    app.scheduler.schedule_after(100ms, [&app, dialog, button, watch, read_shown, attempts] {
        tk::Interpreter& tk = app.tk;
        const std::string target = dialog + "." + button;
        // The button does not exist or is not mapped yet: try again. With no attempts left it
        // returns without clicking, and `closed` stays 0.
        if (!app.window_exists(target) || !tk.call({"winfo", "ismapped", target}).as_bool()) {
            if (attempts > 0) {
                close_dialog_when_shown(app, dialog, button, watch, read_shown, attempts - 1);
            }
            return;
        }
        // Above the panels, which stay raised over ordinary windows.
        tk.call({"raise", dialog});
        // Lets the raise and any pending geometry take effect before the button's position is
        // read.
        tk.call({"update", "idletasks"});
        // The button's centre on the screen: a button at root x 800 and 80 pixels wide is clicked
        // at x 840; y is found the same way.
        const int x = tk.call({"winfo", "rootx", target}).as_int() +
                      tk.call({"winfo", "width", target}).as_int() / 2;
        const int y = tk.call({"winfo", "rooty", target}).as_int() +
                      tk.call({"winfo", "height", target}).as_int() / 2;
        // A button that is mapped but covered is retried while attempts remain; on the last
        // attempt the check is skipped and the click goes anyway.
        if (attempts > 0 && !testing::on_top_at(tk, {x, y}, target)) {
            close_dialog_when_shown(app, dialog, button, watch, read_shown, attempts - 1);
            return;
        }
        // Title and contents are read before the click, since the click closes the dialog and its
        // widgets go with it.
        watch->title = tk.call({"wm", "title", dialog}).str();
        watch->shown = read_shown();
        // Anchored at both ends, so only windows named exactly like the title count.
        watch->windows_with_title =
            static_cast<int>(testing::find_windows({"--name", "^" + watch->title + "$"}).size());
        // A real pointer move and a button-1 click through the server; the dialog handles it in
        // its own event loop once this timer callback returns.
        testing::run_tool(
            {"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
        // Counted once the click has been sent.
        ++watch->closed;
    });
}

// The information box owned by `parent`, closed with its OK button.
void close_box_when_shown(DoruVuvuziduzApp& app, const std::string& parent,
                          std::shared_ptr<DialogWatch> watch) {
    // Tk puts the box under its parent's path; for the root "." that gives ".__tk__messagebox"
    // rather than a doubled dot.
    const std::string box = (parent == "." ? "" : parent) + ".__tk__messagebox";
    // What the box showed is the text of its `.msg` label.
    close_dialog_when_shown(app, box, "ok", watch, [&app, box] { return text(app, box + ".msg"); });
}

// The colour chooser, closed with "ok" or "cancel".
void close_chooser_when_shown(DoruVuvuziduzApp& app, const std::string& button,
                              std::shared_ptr<DialogWatch> watch) {
    // The chooser sits under the root, and its buttons sit in its `bot` frame, hence "bot." before
    // "ok" or "cancel".
    const std::string chooser = ".__tk__color";
    close_dialog_when_shown(app, chooser, "bot." + button, watch, [&app, chooser] {
        const auto entries = widgets_of_class(app, chooser, "Entry");
        // The first Entry holds the colour text; with no Entry found an empty string is recorded
        // and the comparison fails.
        return entries.empty() ? std::string() : app.tk.call({entries.front(), "get"}).str();
    });
}

// The stored settings below are chosen to differ from the defaults, so each can be seen to reach
// its row.
TEST_F(SettingRowsInProgram, RowsShowTheStoredStatesInTheirPlacesAndTheEscSwitchToggles) {
    // Japanese, span over all monitors, Esc exit off, and non-default opacity and corner radius.
    write_settings({{"language", "ja"},
                    {"monitors", {{"mode", "all_span"}}},
                    {"esc_exit_enabled", false},
                    {"opacity", 0.35},
                    {"corner_radius", 12}});
    const int status = run({
        {"the content rows are packed in their order, with their separators",
         [](DoruVuvuziduzApp& app) {
             const std::string content = content_of(app);
             std::vector<std::string> order;
             for (const std::string& slave :
                  app.tk.call({"pack", "slaves", content}).as_strings()) {
                 // Strips the content frame's path and its dot, and any name that starts with
                 // "sep" counts as a separator: with content "A.content", "A.content.sep3" becomes
                 // "sep".
                 const std::string name = slave.substr(content.size() + 1);
                 order.push_back(name.rfind("sep", 0) == 0 ? "sep" : name);
             }
             // The rows in packing order, 24 slaves, 9 of them separators.
             const std::vector<std::string> expected = {
                 "folder_row", "sep",        "playlist_row", "timeline",  "sep",
                 "transport",  "sep",        "volume_row",   "speed_row", "opacity_row",
                 "corner_row", "window_row", "display_row",  "sep",       "language_row",
                 "sep",        "color_row",  "startup_row",  "sep",       "effects_toggle",
                 "sep",        "exit_row",   "sep",          "footer_row"};
             EXPECT_EQ(order, expected);
         },
         {}},
        {"the buttons show their translated creation texts",
         [](DoruVuvuziduzApp& app) {
             // The exit button is the sibling named `exit` in the Esc switch's frame: everything
             // up to the switch's last dot, then ".exit".
             const std::string exit_button =
                 app.esc_toggle_btn.substr(0, app.esc_toggle_btn.rfind('.')) + ".exit";
             // Read at test time, because the startup button's text depends on the state the
             // program finds.
             const bool startup = app.is_in_startup();
             const struct {
                 std::string widget;
                 std::string text;
             } cases[] = {
                 {app.fullscreen_button, t("fullscreen")},
                 {app.resize_button, t("resize_move")},
                 {app.startup_btn, "  " + t(startup ? "startup_on" : "startup_off")},
                 {app.effects_toggle, t("show_effects")},
                 {exit_button, "  " + t("exit_btn") + "  "},
                 {app.esc_toggle_btn, "  " + t("esc_off") + "  "},
                 {parent_of(app, app.monitor_combo) + ".apply", t("apply")},
                 {parent_of(app, app.menu_color_indicator) + ".blue", t("color_blue")},
                 {parent_of(app, app.menu_color_indicator) + ".custom", t("custom_color")},
             };
             // Guard: if the English table were in use, the t() comparisons below would say
             // nothing about translation.
             EXPECT_NE(t("fullscreen"), "Fullscreen") << "the Japanese table is in use";
             for (const auto& c : cases) {
                 SCOPED_TRACE(c.widget);
                 EXPECT_EQ(text(app, c.widget), c.text);
             }
             // The switch of a disabled Esc exit is drawn off.
             EXPECT_EQ(background(app, app.esc_toggle_btn), app.palette.BG_SURFACE);
             EXPECT_EQ(foreground(app, app.esc_toggle_btn), app.palette.FG_DIM);
         },
         {}},
        {"the boxes show the stored monitor mode and language",
         [](DoruVuvuziduzApp& app) {
             // Two fixed entries first, then one description per detected monitor, in the
             // manager's order.
             std::vector<std::string> expected = {t("primary_monitor"), t("span_all_monitors")};
             for (const std::string& d : app.monitor_manager->get_monitor_descriptions()) {
                 expected.push_back(d);
             }
             EXPECT_EQ(app.tk.call({app.monitor_combo, "cget", "-values"}).as_strings(), expected);
             EXPECT_EQ(app.tk.call({app.monitor_combo, "get"}).str(), t("span_all_monitors"));
             // Stored "ja" shows the language's own name; the list holds 10 languages.
             EXPECT_EQ(app.tk.call({app.language_combo, "get"}).str(), "日本語");
             EXPECT_EQ(app.tk.call({app.language_combo, "cget", "-values"}).as_strings().size(),
                       10u);
             // Both boxes are read-only, so only listed values can be chosen.
             EXPECT_EQ(app.tk.call({app.monitor_combo, "cget", "-state"}).str(), "readonly");
             EXPECT_EQ(app.tk.call({app.language_combo, "cget", "-state"}).str(), "readonly");
         },
         {}},
        {"the opacity and corner sliders stand at the stored values",
         [](DoruVuvuziduzApp& app) {
             // The slider reports the stored 0.35 as is; its label shows it as a percentage, 35%.
             EXPECT_EQ(app.tk.call({app.opacity_slider, "get"}).str(), "0.35");
             EXPECT_EQ(app.tk.call({app.corner_slider, "get"}).str(), "12");
             EXPECT_EQ(text(app, app.opacity_label), "35%");
             EXPECT_EQ(text(app, app.corner_val_label), "12px");
             // The swatch shows the palette background while no colour is stored.
             EXPECT_EQ(background(app, app.menu_color_indicator), app.palette.BG);
         },
         {}},
        {"the finished window fits a 1920x1080 screen",
         [](DoruVuvuziduzApp& app) {
             // The size Tk requests, not the mapped size; it is printed so the Japanese layout's
             // size shows in the test log.
             const int width = app.tk.call({"winfo", "reqwidth", app.ctrl_win}).as_int();
             const int height = app.tk.call({"winfo", "reqheight", app.ctrl_win}).as_int();
             std::cout << "control window requests " << width << "x" << height << " (ja)\n";
             EXPECT_LE(width, 1920);
             EXPECT_LE(height, 1080);
         },
         {}},
        {"the Esc switch turns the exit on",
         [](DoruVuvuziduzApp& app) {
             // `invoke` runs the button's command as a click would; the new value is in the config
             // manager at once, before any save.
             app.tk.call({app.esc_toggle_btn, "invoke"});
             EXPECT_EQ(app.config_manager->get("esc_exit_enabled"), Json(true));
             // The on text is compared with a literal here, not with t().
             EXPECT_EQ(text(app, app.esc_toggle_btn), "  ESC: ON  ");
             EXPECT_EQ(background(app, app.esc_toggle_btn), "#45273a");
             EXPECT_EQ(foreground(app, app.esc_toggle_btn), app.palette.RED);
         },
         {}},
        {"and off again",
         [](DoruVuvuziduzApp& app) {
             app.tk.call({app.esc_toggle_btn, "invoke"});
             EXPECT_EQ(app.config_manager->get("esc_exit_enabled"), Json(false));
             EXPECT_EQ(text(app, app.esc_toggle_btn), "  ESC: OFF  ");
             EXPECT_EQ(background(app, app.esc_toggle_btn), app.palette.BG_SURFACE);
             EXPECT_EQ(foreground(app, app.esc_toggle_btn), app.palette.FG_DIM);
         },
         {}},
    });
    // Two toggles bring Esc exit back to off, which is what reaches the settings file.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(saved_settings()["esc_exit_enabled"], false);
}

TEST_F(SettingRowsInProgram, EscSwitchStartsOnWithoutTheSettingAndItsFirstToggleStoresOff) {
    // No `esc_exit_enabled` key at all, so the default state is what shows.
    write_settings(Json::object());
    const int status = run({
        {"the switch shows the on state",
         [](DoruVuvuziduzApp& app) {
             EXPECT_EQ(text(app, app.esc_toggle_btn), "  " + t("esc_on") + "  ");
             EXPECT_EQ(background(app, app.esc_toggle_btn), "#45273a");
             EXPECT_EQ(foreground(app, app.esc_toggle_btn), app.palette.RED);
             // Calls the handler directly rather than through the button; the first toggle turns
             // the default on to off.
             app.toggle_esc_exit();
             EXPECT_EQ(text(app, app.esc_toggle_btn), "  ESC: OFF  ");
         },
         {}},
    });
    EXPECT_EQ(status, 0);
    // The off state reaches the file even though the key was absent at start-up.
    EXPECT_EQ(saved_settings()["esc_exit_enabled"], false);
}

// Frames and labels of the control window and the (hidden) effects window.
struct PanelLook {
    std::string ctrl_bg;
    std::string content_bg;
    std::string caption_fg;  // a caption in the palette's FG
    std::string caption_bg;
    std::string value_fg;  // a value label in FG_DIM
    std::string title_fg;  // the title in ACCENT
    std::string swatch_bg;
};

// The caption is the label named `caption` beside the fullscreen button; the title is read from
// the title bar by its fixed path.
PanelLook look_of(DoruVuvuziduzApp& app) {
    const std::string caption = parent_of(app, app.fullscreen_button) + ".caption";
    return {background(app, app.ctrl_win),
            background(app, content_of(app)),
            foreground(app, caption),
            background(app, caption),
            foreground(app, app.corner_val_label),
            foreground(app, app.ctrl_win + ".border.main.title_bar.title"),
            background(app, app.menu_color_indicator)};
}

// `color` must cover the window, content, caption background and swatch; `primary` and `dim` are
// the two text colours; the title keeps `accent`.
void expect_look(const PanelLook& look, const std::string& color, const std::string& primary,
                 const std::string& dim, const std::string& accent) {
    EXPECT_EQ(look.ctrl_bg, color);
    EXPECT_EQ(look.content_bg, color);
    EXPECT_EQ(look.caption_bg, color);
    EXPECT_EQ(look.caption_fg, primary);
    EXPECT_EQ(look.value_fg, dim);
    EXPECT_EQ(look.title_fg, accent);
    EXPECT_EQ(look.swatch_bg, color);
}

TEST_F(SettingRowsInProgram, StoredColourRecoloursTheBuildAndAPresetRecoloursEverythingBelow) {
    // What an earlier run stored with the white preset.
    write_settings({{"menu_color", "#f0f0f0"}});
    const int status = run({
        {"the build recolours the control window with dark texts, not the effects window",
         [](DoruVuvuziduzApp& app) {
             // A light panel colour gets dark texts, while the title stays the palette's accent.
             expect_look(look_of(app), "#f0f0f0", "#2a2a2a", "#555555", app.palette.ACCENT);
             // Buttons keep the palette.
             EXPECT_EQ(background(app, app.fullscreen_button), app.palette.BG_SURFACE);
             EXPECT_EQ(foreground(app, app.fullscreen_button), app.palette.FG);
             // The effects window is made after the colour was applied.
             const auto frames = widgets_of_class(app, app.effects_panel, "Frame");
             ASSERT_FALSE(frames.empty());
             for (const std::string& frame : frames) {
                 EXPECT_NE(background(app, frame), "#f0f0f0") << frame;
             }
         },
         {}},
        {"the blue preset recolours both windows, the hidden effects window too",
         [](DoruVuvuziduzApp& app) {
             // The effects window has not been shown, so this also checks that a hidden window
             // gets recoloured.
             ASSERT_FALSE(app.tk.call({"winfo", "ismapped", app.effects_panel}).as_bool());
             // The scales' backgrounds are recorded first, to show that the preset leaves them
             // untouched.
             const auto scales = widgets_of_class(app, app.effects_panel, "Scale");
             ASSERT_FALSE(scales.empty());
             std::vector<std::string> scale_colours;
             for (const std::string& scale : scales) {
                 scale_colours.push_back(background(app, scale));
             }
             // The preset button is a sibling of the swatch, named `blue`.
             app.tk.call({parent_of(app, app.menu_color_indicator) + ".blue", "invoke"});

             expect_look(look_of(app), "#1a2a42", "#cdd6f4", "#a6adc8", app.palette.ACCENT);
             EXPECT_EQ(app.menu_color, "#1a2a42");
             // The preset is stored in the config manager at once, not only at exit.
             EXPECT_EQ(app.config_manager->get("menu_color"), Json("#1a2a42"));
             for (const std::string& frame : widgets_of_class(app, app.effects_panel, "Frame")) {
                 EXPECT_EQ(background(app, frame), "#1a2a42") << frame;
             }
             for (const std::string& label : widgets_of_class(app, app.effects_panel, "Label")) {
                 EXPECT_EQ(background(app, label), "#1a2a42") << label;
             }
             // Compared by index, since the same widget list is read before and after the preset.
             for (std::size_t i = 0; i < scales.size(); ++i) {
                 EXPECT_EQ(background(app, scales[i]), scale_colours[i]) << scales[i];
             }
             // The seek bar's frames are reached inside the control window.
             for (const std::string& frame : widgets_of_class(app, app.ctrl_win, "Frame")) {
                 EXPECT_EQ(background(app, frame), "#1a2a42") << frame;
             }
         },
         {}},
        {"white again gives every text its dark colour back",
         [](DoruVuvuziduzApp& app) {
             // Back to the light colour gives dark texts again; the blue is then set again so that
             // blue is what the file holds at the end.
             app.set_menu_color("#f0f0f0");
             expect_look(look_of(app), "#f0f0f0", "#2a2a2a", "#555555", app.palette.ACCENT);
             app.set_menu_color("#1a2a42");
         },
         {}},
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(saved_settings()["menu_color"], "#1a2a42");
}

TEST_F(SettingRowsInProgram, ShortColourFormIsReadByTkAndAnUnknownColourFallsBackToThePalette) {
    // "#222" passes the settings check but is no "#rrggbb".
    write_settings({{"menu_color", "#222"}});
    const int status = run({
        {"the short form recolours with light texts",
         [](DoruVuvuziduzApp& app) {
             // Tk accepts the three-digit form, and the panel gets the light texts used for a dark
             // colour.
             expect_look(look_of(app), "#222", "#cdd6f4", "#a6adc8", app.palette.ACCENT);
         },
         {}},
        {"a colour Tk does not know leaves the palette background and fails nothing",
         [](DoruVuvuziduzApp& app) {
             // An unknown name must raise nothing; the backgrounds fall back to the palette, and
             // the texts keep the light colours from "#222".
             EXPECT_NO_THROW(app.apply_menu_color("no such colour"));
             const PanelLook look = look_of(app);
             EXPECT_EQ(look.ctrl_bg, app.palette.BG);
             EXPECT_EQ(look.content_bg, app.palette.BG);
             EXPECT_EQ(look.caption_fg, "#cdd6f4");
             // The swatch shows the stored colour until another is chosen.
             EXPECT_EQ(look.swatch_bg, "#222");
         },
         {}},
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(saved_settings()["menu_color"], "#222");
}

// The chooser is modal: `invoke` returns only after it closes, so its watcher is scheduled before
// the button is invoked.
TEST_F(SettingRowsInProgram, ChooserStartsOnTheColourInForceAndCancelChangesNothing) {
    write_settings({{"menu_color", "#f0f0f0"}});
    // A separate watch for each step, so each count starts at 0.
    auto cancelled = std::make_shared<DialogWatch>();
    auto accepted = std::make_shared<DialogWatch>();
    // The custom-colour button is a sibling of the swatch, named `custom`.
    const auto custom = [](DoruVuvuziduzApp& app) {
        app.tk.call({parent_of(app, app.menu_color_indicator) + ".custom", "invoke"});
    };
    const int status = run({
        {"cancel keeps the colour",
         [&](DoruVuvuziduzApp& app) {
             // The timer fires inside the chooser's own event loop, while `custom(app)` below is
             // still blocked.
             close_chooser_when_shown(app, "cancel", cancelled);
             custom(app);
             EXPECT_EQ(cancelled->closed, 1);
             EXPECT_EQ(cancelled->title, "Choose Panel Colour");
             // The chooser opens on the colour in force, and cancel leaves the colour, the panel
             // and the swatch as they were.
             EXPECT_EQ(cancelled->shown, "#f0f0f0");
             EXPECT_EQ(app.menu_color, "#f0f0f0");
             EXPECT_EQ(background(app, app.ctrl_win), "#f0f0f0");
             EXPECT_EQ(background(app, app.menu_color_indicator), "#f0f0f0");
         },
         {}},
        {"a colour Tk cannot read opens the chooser on the palette background",
         [&](DoruVuvuziduzApp& app) {
             // Set on the object directly, bypassing any check, so the chooser receives a colour
             // Tk cannot parse.
             app.menu_color = "no such colour";
             close_chooser_when_shown(app, "ok", accepted);
             custom(app);
             EXPECT_EQ(accepted->closed, 1);
             // The unreadable colour is replaced by the palette background as the chooser's
             // starting colour.
             EXPECT_EQ(accepted->shown, app.palette.BG);
             // OK on the unchanged chooser gives that colour, which is stored.
             EXPECT_EQ(app.menu_color, app.palette.BG);
             EXPECT_EQ(app.config_manager->get("menu_color"), Json(app.palette.BG));
             EXPECT_EQ(background(app, app.ctrl_win), app.palette.BG);
             EXPECT_EQ(background(app, app.menu_color_indicator), app.palette.BG);
         },
         {}},
    });
    EXPECT_EQ(status, 0);
    // The literal is the palette background stored in the second step.
    EXPECT_EQ(saved_settings()["menu_color"], "#1e1e2e");
}

TEST_F(SettingRowsInProgram, ApplyStoresTheMonitorChoiceAndTellsEveryTime) {
    // A stored selection of monitor 0 plus a per-monitor video, so the test can check that Apply
    // keeps the members it does not change.
    write_settings({{"monitors",
                     {{"mode", "selected"},
                      {"selected_monitors", Json::array({0})},
                      {"per_monitor_videos", {{"0", "/videos/a.mp4"}}}}}});
    // One watch per Apply, because every press shows its own box.
    auto first = std::make_shared<DialogWatch>();
    auto second = std::make_shared<DialogWatch>();
    auto third = std::make_shared<DialogWatch>();
    const auto apply = [](DoruVuvuziduzApp& app) {
        app.tk.call({parent_of(app, app.monitor_combo) + ".apply", "invoke"});
    };
    const int status = run(
        {
            {"a stored selection shows the primary entry; the monitors follow the fixed ones",
             [](DoruVuvuziduzApp& app) {
                 // The "selected" mode shows the primary entry, because the box has no entry for a
                 // stored selection.
                 EXPECT_EQ(app.tk.call({app.monitor_combo, "get"}).str(), t("primary_monitor"));
                 const std::vector<std::string> expected = {
                     t("primary_monitor"), t("span_all_monitors"), "Monitor 1: 1920x1080",
                     "Monitor 2: 1920x1080 (Primary)"};
                 EXPECT_EQ(app.tk.call({app.monitor_combo, "cget", "-values"}).as_strings(),
                           expected);
             },
             {}},
            {"choosing the second monitor stores it, keeping the other members",
             [&](DoruVuvuziduzApp& app) {
                 // Index 3 is "Monitor 2" after the two fixed entries, and it is stored as
                 // selected monitor 1 (3 minus 2).
                 app.tk.call({app.monitor_combo, "current", 3});
                 // The box belongs to the root window, so its path is ".__tk__messagebox".
                 close_box_when_shown(app, ".", first);
                 apply(app);
                 EXPECT_EQ(first->closed, 1);
                 EXPECT_EQ(first->title, t("restart_required_title"));
                 EXPECT_EQ(first->shown, t("restart_required_monitor"));
                 EXPECT_EQ(first->windows_with_title, 1);
                 // Only the mode and the selection may change; `per_monitor_videos` stays as
                 // stored.
                 EXPECT_EQ(app.config_manager->get("monitors"),
                           (Json{{"mode", "selected"},
                                 {"selected_monitors", Json::array({1})},
                                 {"per_monitor_videos", {{"0", "/videos/a.mp4"}}}}));
             },
             {}},
            {"pressing Apply again without a change tells again",
             [&](DoruVuvuziduzApp& app) {
                 close_box_when_shown(app, ".", second);
                 apply(app);
                 EXPECT_EQ(second->closed, 1);
                 EXPECT_EQ(second->windows_with_title, 1);
             },
             {}},
            {"the span keeps the stored selection",
             [&](DoruVuvuziduzApp& app) {
                 // Index 1 is the span entry: the mode becomes "all_span" and the selection from
                 // before is kept.
                 app.tk.call({app.monitor_combo, "current", 1});
                 close_box_when_shown(app, ".", third);
                 apply(app);
                 EXPECT_EQ(third->closed, 1);
                 EXPECT_EQ(app.config_manager->get("monitors"),
                           (Json{{"mode", "all_span"},
                                 {"selected_monitors", Json::array({1})},
                                 {"per_monitor_videos", {{"0", "/videos/a.mp4"}}}}));
             },
             {}},
        },
        {{{0, 0, 1920, 1080}, false}, {{1920, 0, 1920, 1080}, true}});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(saved_settings()["monitors"]["mode"], "all_span");
}

TEST_F(SettingRowsInProgram, ChoosingALanguageStoresItsCodeAndTellsOverTheControlWindow) {
    write_settings(Json::object());
    auto box = std::make_shared<DialogWatch>();
    const int status = run({
        {"English is shown; choosing 日本語 stores ja and leaves the texts",
         [&](DoruVuvuziduzApp& app) {
             EXPECT_EQ(app.tk.call({app.language_combo, "get"}).str(), "English");
             // Index 7 in the language list is 日本語, which is stored as the code "ja".
             app.tk.call({app.language_combo, "current", 7});
             // This box is owned by the control window, not by the root.
             close_box_when_shown(app, app.ctrl_win, box);
             // What a choice in the box's list sends.
             app.tk.call({"event", "generate", app.language_combo, "<<ComboboxSelected>>"});
             EXPECT_EQ(box->closed, 1);
             EXPECT_EQ(box->title, t("language_label"));
             EXPECT_EQ(box->shown, t("restart_to_apply_language"));
             EXPECT_EQ(app.config_manager->get("language"), Json("ja"));
             // The interface language does not change until a restart, so the button texts stay
             // English.
             EXPECT_EQ(get_language(), "en");
             EXPECT_EQ(text(app, app.fullscreen_button), "Fullscreen");
         },
         {}},
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(saved_settings()["language"], "ja");
}

TEST_F(SettingRowsInProgram, ResetBringsTheFullPanelBackCentredAndMovesTheMiniBarSpot) {
    write_settings(Json::object());
    // The primary monitor is the second one: the mini bar's spot follows it,
    // the panel is centred on the first monitor's work area.
    const int status = run(
        {
            {"a panel moved away and hidden behind a mini bar",
             [](DoruVuvuziduzApp& app) {
                 // Moves the panel off centre and hides it, with a toplevel standing in for the
                 // mini bar and the mode flags set by hand.
                 app.tk.call({"wm", "geometry", app.ctrl_win, "+5+5"});
                 app.tk.call({"wm", "withdraw", app.ctrl_win});
                 app.tk.call({"toplevel", ".mini_bar_stand_in"});
                 app.mini_bar = ".mini_bar_stand_in";
                 app.is_mini_mode = true;
                 app.controls_visible = false;
             },
             [](DoruVuvuziduzApp& app) {
                 return app.tk.call({"winfo", "ismapped", app.mini_bar}).as_bool() &&
                        !app.tk.call({"winfo", "ismapped", app.ctrl_win}).as_bool();
             }},
            {"the reset shows the panel in the middle of the work area",
             [](DoruVuvuziduzApp& app) {
                 // The reset must show the panel again, clear mini mode, withdraw the mini bar and
                 // store a new mini bar spot.
                 app.reset_menu_position();
                 EXPECT_TRUE(app.controls_visible);
                 EXPECT_FALSE(app.is_mini_mode);
                 // The spot is 40 pixels right of and below the primary monitor's corner at (1920,
                 // 0), which gives (1960, 40).
                 EXPECT_EQ(app.config_manager->get("mini_bar_position"),
                           (Json{{"x", 1960}, {"y", 40}}));
                 EXPECT_EQ(app.tk.call({"wm", "state", app.mini_bar}).str(), "withdrawn");
                 EXPECT_EQ(app.tk.call({"wm", "state", app.ctrl_win}).str(), "normal");
             },
             [](DoruVuvuziduzApp& app) {
                 if (!app.tk.call({"winfo", "ismapped", app.ctrl_win}).as_bool()) {
                     return false;
                 }
                 const Point expected = centred_position(
                     {0, 0, 1920, 1080}, app.tk.call({"winfo", "reqwidth", app.ctrl_win}).as_int(),
                     app.tk.call({"winfo", "reqheight", app.ctrl_win}).as_int());
                 return app.tk.call({"winfo", "rootx", app.ctrl_win}).as_int() == expected.x &&
                        app.tk.call({"winfo", "rooty", app.ctrl_win}).as_int() == expected.y;
             }},
            {"a reset without a mini bar does the rest",
             [](DoruVuvuziduzApp& app) {
                 app.tk.call({"destroy", app.mini_bar});
                 app.tk.call({"wm", "geometry", app.ctrl_win, "+7+9"});
                 app.reset_menu_position();
                 EXPECT_TRUE(app.controls_visible);
             },
             [](DoruVuvuziduzApp& app) {
                 // Moved from x 7 to the middle of the screen; past 100 is enough to tell it
                 // moved.
                 return app.tk.call({"winfo", "rootx", app.ctrl_win}).as_int() > 100;
             }},
        },
        {{{0, 0, 1920, 1080}, false}, {{1920, 0, 1920, 1080}, true}});
    // The spot from the first reset is what reaches the settings file.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(saved_settings()["mini_bar_position"], (Json{{"x", 1960}, {"y", 40}}));
}

}  // namespace
}  // namespace vistrel

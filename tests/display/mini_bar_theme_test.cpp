// The mini bar, the settings pop-up and theme switching through the
// application object in process, on the X server in $DISPLAY, with a short
// clip playing and then paused: buttons pressed and the bar dragged with the
// X pointer (xdotool), windows and widgets read back from Tk.
//
// One application object serves the harness tests (one Tk main window per
// process); each puts the state it relies on in place first. The closing
// test runs the program's own start-up and shutdown instead.

#include <gtest/gtest.h>

#include <tk.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "app/mini_bar_logic.hpp"
#include "app/theme.hpp"
#include "core/config.hpp"
#include "core/i18n.hpp"
#include "platform/x11_window.hpp"
#include "support/app_harness.hpp"
#include "support/app_steps.hpp"
#include "support/pointer.hpp"
#include "support/process.hpp"
#include "support/tk_events.hpp"
#include "tk/interpreter.hpp"
#include "ui/settings_popup.hpp"
#include "ui/timeline.hpp"
#include "vlc/player.hpp"

namespace vistrel {
namespace {

using namespace std::chrono_literals;
using testing::pump_for;
using testing::pump_until;
using testing::run_tool;
namespace fs = std::filesystem;

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Box&) const = default;
};

class MiniBarAndThemes : public testing::AppHarnessTest {
  protected:
    testing::AppHarnessOptions harness_options() const override {
        testing::AppHarnessOptions options;
        options.prepare_folder = [](testing::ProgramFolder& folder) {
            folder.add_video("clip.mp4", testing::ClipKind::EightSecond);
            folder.write_settings({{"video_folder", folder.videos().string()}});
        };
        // The program's own stacking, so the control window lies above the
        // wallpaper as it does for a user.
        options.prepare = [](AppEnvironment& environment) {
            environment.facilities.window_effects = platform::window_effects_available(
                Tk_Display(Tk_MainWindow(environment.tk->raw())));
        };
        // The wallpaper's first click-through (after 200 ms) is behind us.
        options.settle = 400ms;
        return options;
    }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(AppHarnessTest::SetUp());
        set_language("en");
        if (app->is_mini_mode) {
            app->expand_controls();
        }
        app->show_controls();
        app->restack_windows();
        for (const auto& popup : app->settings_popups) {
            if (app->window_exists(popup->path())) {
                app->tk.call({"destroy", popup->path()});
            }
        }
        app->config_manager->set("mini_bar_position", nullptr);
        // A known length and a still position, so both seek bars can be
        // compared while the watchdog keeps ticking: paused, and the seek
        // bar showing the paused time (the next tick after the pause).
        ASSERT_TRUE(pump_until([&] { return app->player->length_ms() > 0; }));
        ASSERT_TRUE(pump_until([&] {
            const vlc::PlayerState state = app->player->state();
            return state == vlc::PlayerState::Playing || state == vlc::PlayerState::Paused;
        }));
        if (app->player->is_playing()) {
            app->toggle_pause();
        }
        ASSERT_TRUE(pump_until([&] {
            const std::int64_t time = app->player->time_ms();
            return app->player->state() == vlc::PlayerState::Paused && app->timeline &&
                   app->timeline->duration() == app->player->length_ms() &&
                   app->timeline->position() == (time > 0 ? time : 0);
        }));
        // The control window where the server and the window manager have
        // put it, so that its place can be read and its buttons clicked.
        ASSERT_TRUE(pump_until([&] { return settled(app->ctrl_win); }));
    }

    tk::Interpreter& tk() { return app->tk; }
    bool mapped(const std::string& window) {
        return app->window_exists(window) && tk().call({"winfo", "ismapped", window}).as_bool();
    }
    Box box(const std::string& widget) {
        return {tk().call({"winfo", "rootx", widget}).as_int(),
                tk().call({"winfo", "rooty", widget}).as_int(),
                tk().call({"winfo", "width", widget}).as_int(),
                tk().call({"winfo", "height", widget}).as_int()};
    }
    bool settled(const std::string& window) { return testing::window_settled(tk(), window); }
    // Clicks the middle of `widget` once the server has it there, on top.
    void click(const std::string& widget) {
        tk().call({"update", "idletasks"});
        const auto at = testing::wait_until_on_top(tk(), widget);
        ASSERT_TRUE(at) << widget << " is not under its own middle";
        ASSERT_EQ(run_tool({"xdotool", "mousemove", std::to_string(at->first),
                            std::to_string(at->second), "click", "1"}),
                  0)
            << widget;
    }
    std::string title_button(const char* name) {
        return app->ctrl_win + ".border.main.title_bar." + name;
    }
    std::string mini_row() { return app->mini_bar + ".inner.row"; }
    std::string option(const std::string& widget, const char* name) {
        return tk().call({widget, "cget", name}).str();
    }
    void expect_seek_bars_equal(const char* when) {
        ASSERT_TRUE(app->timeline && app->mini_timeline) << when;
        EXPECT_GT(app->timeline->duration(), 0) << when;
        EXPECT_EQ(app->timeline->duration(), app->mini_timeline->duration()) << when;
        EXPECT_EQ(app->timeline->position(), app->mini_timeline->position()) << when;
    }
    void minimise_by_click() {
        click(title_button("minimize"));
        ASSERT_TRUE(pump_until([&] { return app->is_mini_mode && mapped(app->mini_bar); }));
        tk().call({"update", "idletasks"});
        ASSERT_TRUE(pump_until([&] { return settled(app->mini_bar); }));
    }
    // A theme file of this test in the program folder's templates.
    void write_theme(const std::string& name, const std::string& content) {
        h->dir.write("templates/" + name, content);
    }
};

TEST_F(MiniBarAndThemes, MinimiseAndExpandByClicksKeepBothSeekBarsEqual) {
    const Box control = box(app->ctrl_win);
    minimise_by_click();
    EXPECT_FALSE(mapped(app->ctrl_win));
    EXPECT_TRUE(app->controls_visible);
    // No stored place: the bar opens at the control window's corner, and
    // nothing is stored until it is dragged.
    const Box bar = box(app->mini_bar);
    EXPECT_EQ(bar.x, control.x);
    EXPECT_EQ(bar.y, control.y);
    EXPECT_EQ(bar.width, MINI_BAR_WIDTH);
    EXPECT_EQ(bar.height, MINI_BAR_HEIGHT);
    EXPECT_TRUE(app->config_manager->get("mini_bar_position").is_null());
    expect_seek_bars_equal("after minimising");

    // The bar's seek bar moves on while the control window's is hidden.
    // Read the moment the expand is done: the watchdog's next tick puts the
    // player's time back on the control window's bar, and on it alone.
    app->mini_timeline->update_position(app->mini_timeline->position() + 1234);
    click(mini_row() + ".expand");
    ASSERT_TRUE(pump_until([&] { return !app->is_mini_mode; }));
    expect_seek_bars_equal("after expanding");
    ASSERT_TRUE(pump_until([&] { return mapped(app->ctrl_win); }));
    EXPECT_FALSE(mapped(app->mini_bar));
    EXPECT_TRUE(app->controls_visible);
    ASSERT_TRUE(pump_until([&] { return settled(app->ctrl_win); }));
    const Box back = box(app->ctrl_win);
    EXPECT_EQ(back.x, control.x);
    EXPECT_EQ(back.y, control.y);

    // The toggle hotkey's action expands as well.
    minimise_by_click();
    app->manual_toggle_controls();
    EXPECT_FALSE(app->is_mini_mode);
    pump_until([&] { return mapped(app->ctrl_win); });
    EXPECT_TRUE(mapped(app->ctrl_win));
    EXPECT_FALSE(mapped(app->mini_bar));
}

TEST_F(MiniBarAndThemes, DragOnTheMarginMovesAndStoresAPressOnAButtonDoesNot) {
    minimise_by_click();
    const Box start = box(app->mini_bar);
    // The left margin of the inner frame, beside the first button.
    const testing::ScreenPoint margin{start.x + 3, start.y + start.height / 2};
    ASSERT_TRUE(pump_until([&] { return testing::on_top_at(tk(), margin, app->mini_bar); }));
    ASSERT_TRUE(testing::press_drag_release(margin, {margin.first + 150, margin.second + 90}));
    // The window manager may report a move in steps: wait for the place the
    // drag asked for, then read it.
    pump_until([&] {
        const Box now = box(app->mini_bar);
        return now.x == start.x + 150 && now.y == start.y + 90;
    });
    const Box moved = box(app->mini_bar);
    EXPECT_EQ(moved.x, start.x + 150);
    EXPECT_EQ(moved.y, start.y + 90);
    EXPECT_EQ(app->config_manager->get("mini_bar_position"),
              (Json{{"x", moved.x}, {"y", moved.y}}));

    // Pressed on a button and dragged off it: no move, and the button does
    // not fire either.
    const std::string prev = mini_row() + ".prev";
    ASSERT_TRUE(pump_until([&] { return settled(app->mini_bar); }));
    const Box button = box(prev);
    ASSERT_TRUE(
        testing::press_drag_release({button.x + button.width / 2, button.y + button.height / 2},
                                    {button.x + 200, button.y + 150}));
    // xdotool has ended, so the server has sent every event of the drag;
    // `update` makes a round trip and handles them.
    tk().call({"update"});
    pump_for(300ms);
    const Box after = box(app->mini_bar);
    EXPECT_EQ(after.x, moved.x);
    EXPECT_EQ(after.y, moved.y);

    // Back to the control window and down again: the stored place holds.
    app->expand_controls();
    minimise_by_click();
    const Box again = box(app->mini_bar);
    EXPECT_EQ(again.x, moved.x);
    EXPECT_EQ(again.y, moved.y);
}

TEST_F(MiniBarAndThemes, StoredPlaceOffScreenOrMalformed) {
    // Off every monitor: the primary monitor's origin + (40, 40), stored.
    app->config_manager->set("mini_bar_position", Json{{"x", 9000}, {"y", 9000}});
    app->minimize_controls();
    const Monitor primary = app->monitor_manager->get_primary_monitor();
    tk().call({"update", "idletasks"});
    EXPECT_EQ(box(app->mini_bar).x, primary.x + 40);
    EXPECT_EQ(box(app->mini_bar).y, primary.y + 40);
    EXPECT_EQ(app->config_manager->get("mini_bar_position"),
              (Json{{"x", primary.x + 40}, {"y", primary.y + 40}}));
    app->expand_controls();

    // Without integer coordinates it counts as absent: the switch completes
    // at the control window's corner and leaves the value alone.
    const Json malformed = {{"x", "left"}, {"y", 20}};
    app->config_manager->set("mini_bar_position", malformed);
    const Box control = box(app->ctrl_win);
    app->minimize_controls();
    tk().call({"update", "idletasks"});
    EXPECT_TRUE(app->is_mini_mode);
    EXPECT_TRUE(mapped(app->mini_bar));
    EXPECT_FALSE(mapped(app->ctrl_win));
    EXPECT_EQ(box(app->mini_bar).x, control.x);
    EXPECT_EQ(box(app->mini_bar).y, control.y);
    EXPECT_EQ(app->config_manager->get("mini_bar_position"), malformed);
}

TEST_F(MiniBarAndThemes, EveryButtonFitsInEveryLanguage) {
    for (const Language& language : SUPPORTED_LANGUAGES) {
        SCOPED_TRACE(std::string(language.code));
        set_language(language.code);
        // The bar's texts are read when it is built.
        if (app->window_exists(app->mini_bar)) {
            tk().call({"destroy", app->mini_bar});
        }
        app->minimize_controls();
        tk().call({"update", "idletasks"});
        const int row_width = tk().call({"winfo", "width", mini_row()}).as_int();
        std::string widths;
        for (const char* name : {"prev", "pause", "next", "snapshot", "expand"}) {
            const std::string button = mini_row() + "." + name;
            const int width = tk().call({"winfo", "width", button}).as_int();
            const int wanted = tk().call({"winfo", "reqwidth", button}).as_int();
            const int x = tk().call({"winfo", "x", button}).as_int();
            EXPECT_GE(width, wanted) << name << " is clipped";
            EXPECT_LE(x + width, row_width) << name << " runs past the bar";
            widths += std::string(name) + "=" + std::to_string(width) + " ";
        }
        // The seek bar keeps room of its own between the buttons.
        const int seek = tk().call({"winfo", "width", app->mini_timeline->path()}).as_int();
        EXPECT_GT(seek, 0);
        std::cout << "[ widths ] " << language.code << ": " << widths << "seek bar=" << seek
                  << std::endl;
        app->expand_controls();
    }
    set_language("en");
}

TEST_F(MiniBarAndThemes, PopUpListsThemesAndApplyInMiniModeEndsFull) {
    write_theme("zz_accent.json",
                R"({"name": "Accent only", "description": "", "ACCENT": "#c0ffee"})");
    click(title_button("settings"));
    ASSERT_TRUE(pump_until([&] {
        return !app->settings_popups.empty() && mapped(app->settings_popups.back()->path());
    }));
    const auto popup = app->settings_popups.back();
    const std::vector<ui::ThemeEntry> themes = list_themes(app->templates_dir);
    ASSERT_EQ(popup->row_paths().size(), themes.size());
    const std::string last_row = popup->row_paths().back();
    EXPECT_EQ(option(last_row + ".text.title", "-text"), "Accent only");
    EXPECT_FALSE(app->window_exists(last_row + ".text.description"))
        << "an empty description gets no line";
    EXPECT_EQ(option(popup->apply_button_paths().back(), "-background"), "#c0ffee");
    // Placed under the control window's top edge, centred on it.
    const Box control = box(app->ctrl_win);
    const Box shown = box(popup->path());
    EXPECT_EQ(shown.y, control.y + 36);
    EXPECT_EQ(shown.x,
              control.x + static_cast<int>(std::floor((control.width - shown.width) / 2.0)));

    // With the effects window open and the mini bar shown, Apply ends in
    // the full control window with both closed.
    app->toggle_effects_panel();
    ASSERT_TRUE(app->effects_visible);
    app->minimize_controls();
    ASSERT_TRUE(app->is_mini_mode);
    app->config_manager->set("menu_color", "#123456");
    click(popup->apply_button_paths().back());
    ASSERT_TRUE(pump_until([&] { return !app->is_mini_mode; }));
    tk().call({"update", "idletasks"});
    EXPECT_FALSE(app->window_exists(popup->path()));
    EXPECT_TRUE(app->controls_visible);
    EXPECT_TRUE(mapped(app->ctrl_win));
    EXPECT_FALSE(app->window_exists(app->mini_bar));
    EXPECT_FALSE(app->effects_visible);
    EXPECT_FALSE(mapped(app->effects_panel));
    EXPECT_EQ(app->palette.ACCENT, "#c0ffee");
    EXPECT_EQ(option(app->ctrl_win + ".border.main.title_bar.title", "-foreground"), "#c0ffee");
    EXPECT_EQ(app->config_manager->get_string("theme", ""), "zz_accent.json");
    EXPECT_EQ(app->config_manager->get_string("menu_color", ""), app->palette.BG);
    // The next switch builds a bar in the new colours.
    app->minimize_controls();
    EXPECT_EQ(option(mini_row() + ".expand", "-background"), "#c0ffee");
    app->expand_controls();

    // Back to the built-in colours through the shipped file holding them.
    app->apply_theme("classic.json");
    EXPECT_EQ(app->palette.ACCENT, Palette{}.ACCENT);
}

TEST_F(MiniBarAndThemes, EmptyOrBrokenThemeRebuildsNothing) {
    write_theme("zz_empty.json", "{}");
    write_theme("zz_list.json", R"(["#000000"])");
    const std::string stored_theme = app->config_manager->get_string("theme", "");
    const std::string window_id = tk().call({"winfo", "id", app->ctrl_win}).str();
    const Palette before = app->palette;
    for (const char* file : {"zz_empty.json", "zz_list.json", "missing.json", "../settings.json"}) {
        app->apply_theme(file);
        EXPECT_EQ(tk().call({"winfo", "id", app->ctrl_win}).str(), window_id) << file;
        EXPECT_EQ(app->config_manager->get_string("theme", ""), stored_theme) << file;
        EXPECT_EQ(app->palette.BG, before.BG) << file;
    }
    // A theme whose colours are all unreadable still rebuilds, in the old
    // colours: never without a control window.
    write_theme("zz_bad.json", R"({"BG": "no colour", "FG": 12})");
    app->apply_theme("zz_bad.json");
    EXPECT_TRUE(mapped(app->ctrl_win));
    EXPECT_EQ(app->palette.BG, before.BG);
    EXPECT_EQ(app->palette.FG, before.FG);
    app->apply_theme("classic.json");
}

TEST_F(MiniBarAndThemes, ApplyFromOneOfTwoPopUpsClosesBothAndNoThemesShowsText) {
    app->show_theme_picker();
    app->show_theme_picker();
    ASSERT_GE(app->settings_popups.size(), 2u);
    const auto under = app->settings_popups[app->settings_popups.size() - 2];
    const auto over = app->settings_popups.back();  // at the same place, on top
    ASSERT_FALSE(over->apply_button_paths().empty());
    ASSERT_TRUE(pump_until([&] { return mapped(over->path()); }));
    click(over->apply_button_paths().front());
    ASSERT_TRUE(pump_until([&] { return !app->window_exists(over->path()); }));
    EXPECT_FALSE(app->window_exists(under->path()));
    EXPECT_TRUE(mapped(app->ctrl_win));

    // Without a templates folder: the empty-list text instead of rows.
    const fs::path templates = app->templates_dir;
    app->templates_dir = h->dir.path() / "no_templates_here";
    // The rebuilt control window settles first.
    ASSERT_TRUE(pump_until([&] { return settled(app->ctrl_win); }));
    // Closed pop-ups are dropped at the next open: compare the newest.
    const auto before = app->settings_popups.back();
    click(title_button("settings"));
    ASSERT_TRUE(pump_until([&] { return app->settings_popups.back() != before; }));
    const auto empty = app->settings_popups.back();
    EXPECT_TRUE(empty->row_paths().empty());
    EXPECT_EQ(option(empty->path() + ".inner.body.none", "-text"), t("no_themes_found"));
    ASSERT_TRUE(pump_until([&] { return mapped(empty->path()); }));
    click(empty->close_button_path());
    EXPECT_TRUE(pump_until([&] { return !app->window_exists(empty->path()); }));
    app->templates_dir = templates;
}

// ---- through the program's own start-up and shutdown ----

class MiniBarInProgram : public testing::InProcessProgramTest {};

TEST_F(MiniBarInProgram, SwitchesThemeAndClosingInMiniModeKeepWhatIsStored) {
    const fs::path video = program_.add_video("clip.mp4", testing::ClipKind::EightSecond);
    program_.write_settings({{"video_folder", program_.videos().string()}});
    using testing::Step;
    const int status = run_steps({
        Step{"playing, a second in",
             {},
             [](DoruVuvuziduzApp& a) { return a.player->time_ms() > 1000; }},
        Step{"down, up, down",
             [](DoruVuvuziduzApp& a) {
                 a.minimize_controls();
                 a.expand_controls();
                 a.minimize_controls();
             }},
        Step{"a theme from mini mode", [](DoruVuvuziduzApp& a) { a.apply_theme("midnight.json"); },
             [](DoruVuvuziduzApp& a) { return !a.is_mini_mode; }},
        Step{"down again and placed",
             [](DoruVuvuziduzApp& a) {
                 a.minimize_controls();
                 a.tk.call({"wm", "geometry", a.mini_bar, "+300+400"});
                 a.tk.call({"update", "idletasks"});
             },
             [](DoruVuvuziduzApp& a) {
                 return a.tk.call({"winfo", "x", a.mini_bar}).as_int() == 300;
             }},
    });
    EXPECT_EQ(status, 0);
    const auto saved = program_.settings();
    ASSERT_TRUE(saved.is_object());
    EXPECT_EQ(saved.value("mini_bar_position", nlohmann::ordered_json()),
              (nlohmann::ordered_json{{"x", 300}, {"y", 400}}));
    EXPECT_EQ(saved.value("theme", ""), "midnight.json");
    EXPECT_EQ(saved.value("current_video_path", ""), video.string());
    EXPECT_GT(saved.value("current_video_time", 0), 1000);
}

}  // namespace
}  // namespace vistrel

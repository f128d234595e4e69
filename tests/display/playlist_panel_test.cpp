// The playlist panel on the X server in $DISPLAY, in process: the real
// application object, its control window's playlist button, rows clicked,
// hovered and scrolled with xdotool, the row menu through the real menu,
// and the rename prompt and error boxes through their own buttons.
//
// The prompt and the boxes are modal: the action under test waits in Tk's
// nested event loop while timers go on running, so ModalAnswers plays the
// user's part from such timers.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "core/config.hpp"
#include "core/i18n.hpp"
#include "core/playlist.hpp"
#include "support/app_harness.hpp"
#include "support/app_steps.hpp"
#include "support/pointer.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/tk_events.hpp"
#include "tk/interpreter.hpp"
#include "ui/playlist_panel.hpp"
#include "ui/text_prompt.hpp"
#include "vlc/player.hpp"

namespace vistrel {
namespace {

using namespace std::chrono_literals;
using testing::pump_for;
using testing::pump_until;
namespace fs = std::filesystem;

// Answers modal windows that open one after another: each step waits until
// its window is mapped, then acts on it. Steps left when 10 s have passed
// fail the test and the windows are destroyed, so a test never hangs.
class ModalAnswers {
  public:
    // One modal window to answer: `window` is the Tk path polled for, and `act` gets that same
    // path once it is mapped. Steps are taken strictly in vector order, so a later step's window
    // is not looked for until every earlier one has shown.
    struct Step {
        std::string window;
        std::function<void(const std::string& window)> act;
    };

    // Build it before the call that opens the first window: that call waits in the nested event
    // loop, and only the timers set up here answer it. The 10 s deadline covers all steps
    // together, not each step.
    ModalAnswers(DoruVuvuziduzApp& app, std::vector<Step> steps)
        : state_(std::make_shared<State>()) {
        state_->app = &app;
        state_->steps = std::move(steps);
        state_->deadline = std::chrono::steady_clock::now() + 10s;
        // The first poll runs 50 ms later.
        poll_later(state_);
    }
    // Timers already queued still hold the State through their own shared_ptr copies, so the flag
    // stays readable after this object is gone; each such timer then returns at once and sets no
    // new one.
    ~ModalAnswers() { state_->stopped = true; }
    ModalAnswers(const ModalAnswers&) = delete;
    ModalAnswers& operator=(const ModalAnswers&) = delete;

    // True once every step's `act` has run. It does not mean the windows have closed; a window
    // left open is reported as a failure by poll.
    bool all_answered() const { return state_->next == state_->steps.size(); }

  private:
    // Shared by the object and the one pending timer. Each poll sets at most one successor, so
    // there is a single chain of timers.
    struct State {
        DoruVuvuziduzApp* app = nullptr;
        std::vector<Step> steps;
        // Index of the step now waited for; equals steps.size() once every step has been acted on.
        std::size_t next = 0;
        std::chrono::steady_clock::time_point deadline;
        bool stopped = false;
    };

    static void poll_later(const std::shared_ptr<State>& state) {
        state->app->after(50, [state] { poll(state); });
    }

    static void poll(const std::shared_ptr<State>& state) {
        if (state->stopped) {
            return;
        }
        tk::Interpreter& tk = state->app->tk;
        // Every step has acted. The chain now only watches for the windows to go away, and stops
        // as soon as none of them exists.
        if (state->next == state->steps.size()) {
            // Answered: the windows must close on their own (a click that
            // missed leaves one open).
            bool open = false;
            // One open window of any step keeps the chain alive.
            for (const Step& s : state->steps) {
                open = open || tk.call({"winfo", "exists", s.window}).as_bool();
            }
            if (!open) {
                return;
            }
            // Past the deadline with a window still open: report it and destroy whatever is left,
            // so nothing stays modal.
            if (std::chrono::steady_clock::now() > state->deadline) {
                ADD_FAILURE() << "a window stayed open after its answer";
                for (const Step& s : state->steps) {
                    if (tk.call({"winfo", "exists", s.window}).as_bool()) {
                        tk.call({"destroy", s.window});
                    }
                }
                return;
            }
            // Windows still open and time left: look again in 50 ms.
            poll_later(state);
            return;
        }
        const Step& step = state->steps[state->next];
        const bool shows = tk.call({"winfo", "exists", step.window}).as_bool() &&
                           tk.call({"winfo", "ismapped", step.window}).as_bool();
        // The step counts as answered before `act` runs. A step whose act throws or misses is
        // therefore never retried; a window it leaves open is caught by the branch above on a
        // later poll.
        if (shows) {
            ++state->next;
            step.act(step.window);
        } else if (std::chrono::steady_clock::now() > state->deadline) {
            ADD_FAILURE() << step.window << " never showed";
            for (const Step& s : state->steps) {
                if (tk.call({"winfo", "exists", s.window}).as_bool()) {
                    tk.call({"destroy", s.window});
                }
            }
            return;
        }
        // Reached when the window was not shown yet, or after an act; the next step is looked for
        // 50 ms later.
        poll_later(state);
    }

    std::shared_ptr<State> state_;
};

// Each test starts with the panel closed, the controls shown, an empty playlist and no stored
// current video.
class PlaylistPanelTest : public testing::AppHarnessTest {
  protected:
    // With the window functions, as the program starts on any X server with
    // SHAPE: the program's own window order decides what lies on top.
    testing::AppHarnessOptions harness_options() const override {
        testing::AppHarnessOptions options;
        // Runs on the environment before the application is built, so the window functions are on
        // from the start.
        options.prepare = [](AppEnvironment& environment) {
            environment.facilities.window_effects = true;
        };
        return options;
    }

    // The order matters: playback stops first, then the panel is closed, so every test builds a
    // new panel. The controls are shown because the panel sits beside the control window and its
    // button is pressed there.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(AppHarnessTest::SetUp());
        tk = h->tk;
        app->player->stop();
        app->close_playlist_panel();
        if (!app->controls_visible) {
            app->show_controls();
        }
        set_videos({});
        app->config_manager->set("current_video_path", "");
        // Lets the events from closing and showing be handled before the test begins.
        pump_for(50ms);
    }

    void TearDown() override {
        // `app` can be null when SetUp failed early, and then there is no player to stop.
        if (app != nullptr) {
            app->player->stop();
        }
    }

    ui::PlaylistPanel& panel() { return *app->playlist_window; }
    std::string panel_path() { return app->playlist_panel; }

    // Writes the list and its position straight into the playlist manager, saves them to the
    // settings and redraws the panel. Nothing starts or stops playing.
    void set_videos(std::vector<std::string> videos, int current = 0) {
        PlaylistManager& playlists = *app->playlist_manager;
        playlists.get_current_playlist()->videos = std::move(videos);
        playlists.current_index = current;
        playlists.save_to_config();
        app->refresh_playlist_panel();
    }
    std::vector<std::string> videos() {
        return app->playlist_manager->get_current_playlist()->videos;
    }
    // Paths that do not exist on disk; only their names are shown. For count 3 they are
    // "/nowhere/video 0.mp4" to "/nowhere/video 2.mp4", so with 10000 the last is "video
    // 9999.mp4".
    std::vector<std::string> fake_videos(int count) {
        std::vector<std::string> paths;
        paths.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            paths.push_back("/nowhere/video " + std::to_string(i) + ".mp4");
        }
        return paths;
    }

    std::string str(std::initializer_list<tk::Arg> words) { return tk->call(words).str(); }
    int num(std::initializer_list<tk::Arg> words) { return tk->call(words).as_int(); }
    bool mapped(const std::string& w) { return testing::widget_mapped(*tk, w); }
    testing::ScreenPoint centre(const std::string& w) { return testing::widget_centre(*tk, w); }
    // The pointer moves and clicks in one xdotool run. A failed run stops only this helper; the
    // calling test goes on.
    void click(testing::ScreenPoint at, int button = 1) {
        ASSERT_EQ(testing::run_tool({"xdotool", "mousemove", std::to_string(at.first),
                                     std::to_string(at.second), "click", std::to_string(button)}),
                  0);
    }
    bool under(testing::ScreenPoint at, const std::string& widget) {
        return testing::on_top_at(*tk, at, widget);
    }
    // Clicks the middle of `widget` once the server has it there, on top.
    void click_on(const std::string& widget, int button = 1) {
        // Waits for `widget` to be the top window at its own middle, so the click lands on it and
        // not on something covering it.
        const auto at = testing::wait_until_on_top(*tk, widget);
        ASSERT_TRUE(at) << widget << " is not under its own middle";
        click(*at, button);
    }
    bool settled(const std::string& window) { return testing::window_settled(*tk, window); }

    // Presses the control window's playlist button with the pointer.
    void press_playlist_button() {
        // The button's screen position depends on the control window, so the click waits until
        // that window has settled.
        const std::string button = app->ctrl_win + ".border.main.content.playlist_row.playlist";
        ASSERT_TRUE(pump_until([&] { return settled(app->ctrl_win); }));
        click_on(button);
    }
    // Needs a non-empty playlist: with no videos, row 0 is never mapped (the empty label shows
    // instead) and the second wait fails.
    void open_panel() {
        press_playlist_button();
        // The panel object must exist before its path can be tested for being mapped.
        ASSERT_TRUE(pump_until([&] { return app->playlist_window && mapped(panel_path()); }));
        ASSERT_TRUE(pump_until([&] { return panel().slot_count() > 0 && mapped(row(0).frame); }));
        // Later coordinates are read from the panel, so it must stop moving first.
        ASSERT_TRUE(pump_until([&] { return settled(panel_path()); }));
    }
    const ui::PlaylistPanel::RowWidgets& row(int slot) { return panel().slot(slot); }
    // The slot showing playlist position `index`, -1 when none does.
    int slot_of(int index) {
        for (int s = 0; s < panel().slot_count(); ++s) {
            if (panel().index_in_slot(s) == index) {
                return s;
            }
        }
        return -1;
    }
    std::string bg(const std::string& w) { return str({w, "cget", "-background"}); }

    tk::Interpreter* tk = nullptr;
};

TEST_F(PlaylistPanelTest, ButtonOpensThePanelBesideTheControlWindowWithTheCurrentRowMarked) {
    const fs::path folder = h->folder("three", {"a.mp4", "b.mp4", "c.mp4"});
    app->load_video_folder(folder.string());
    const Palette& p = app->palette;

    open_panel();
    const std::string w = panel_path();
    EXPECT_TRUE(app->playlist_visible);
    EXPECT_EQ(str({"winfo", "parent", w}), app->ctrl_win);
    // 1 means an override-redirect window: no window manager frame.
    EXPECT_EQ(num({"wm", "overrideredirect", w}), 1);
    EXPECT_EQ(num({"winfo", "width", w}), ui::PlaylistPanel::WIDTH);
    EXPECT_EQ(num({"winfo", "height", w}), num({"winfo", "height", app->ctrl_win}));
    // The panel starts 4 px to the right of the control window's right edge. A control window at x
    // 100 and 300 px wide puts the panel at x 404.
    EXPECT_EQ(num({"winfo", "rootx", w}),
              num({"winfo", "rootx", app->ctrl_win}) + num({"winfo", "width", app->ctrl_win}) + 4);
    EXPECT_EQ(num({"winfo", "rooty", w}), num({"winfo", "rooty", app->ctrl_win}));

    // After loading the folder, position 0 is current: its frame uses BG_SURFACE and its name and
    // number use ACCENT, while the others use BG, FG and FG_DIM.
    const struct {
        const char* number;
        const char* name;
        bool current;
    } rows[] = {{"1.", "a.mp4", true}, {"2.", "b.mp4", false}, {"3.", "c.mp4", false}};
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE(rows[s].name);
        EXPECT_EQ(str({row(s).number, "cget", "-text"}), rows[s].number);
        EXPECT_EQ(str({row(s).name, "cget", "-text"}), rows[s].name);
        EXPECT_EQ(bg(row(s).frame), rows[s].current ? p.BG_SURFACE : p.BG);
        EXPECT_EQ(str({row(s).name, "cget", "-foreground"}), rows[s].current ? p.ACCENT : p.FG);
        EXPECT_EQ(str({row(s).number, "cget", "-foreground"}),
                  rows[s].current ? p.ACCENT : p.FG_DIM);
    }
    // Three videos fill slots 0 to 2; slot 3 shows no position.
    EXPECT_EQ(panel().index_in_slot(3), -1);
    EXPECT_FALSE(mapped(panel().empty_label_path()));

    // The close button hides it like a second press; the next press shows
    // the same window, refreshed.
    click_on(panel().close_button_path());
    ASSERT_TRUE(pump_until([&] { return !mapped(w); }));
    EXPECT_FALSE(app->playlist_visible);
    // The list is emptied while the panel is hidden, so the next press must show the empty state.
    set_videos({});
    press_playlist_button();
    ASSERT_TRUE(pump_until([&] { return mapped(w); }));
    // Same path: the window was hidden and shown again, not rebuilt.
    EXPECT_EQ(panel_path(), w);
    EXPECT_TRUE(pump_until([&] { return mapped(panel().empty_label_path()); }));
    EXPECT_EQ(str({panel().empty_label_path(), "cget", "-text"}), t("playlist_no_videos"));
    EXPECT_FALSE(mapped(row(0).frame));
}

TEST_F(PlaylistPanelTest, HoverLightsTheWholeRowAndAClickPlaysIt) {
    const fs::path folder = h->folder("hover", {"a.mp4", "b.mp4", "c.mp4"});
    app->load_video_folder(folder.string());
    open_panel();
    const Palette& p = app->palette;

    // The pointer is moved only once the name label is on top there, so the Enter event reaches
    // this row.
    ASSERT_TRUE(pump_until([&] { return under(centre(row(1).name), row(1).name); }));
    ASSERT_TRUE(testing::pointer_to(centre(row(1).name)));
    // Hovering lights the frame and both labels alike; row 0, the current one, keeps its marked
    // colour.
    ASSERT_TRUE(pump_until([&] { return bg(row(1).frame) == p.BG_LIGHT; }));
    EXPECT_EQ(bg(row(1).number), p.BG_LIGHT);
    EXPECT_EQ(bg(row(1).name), p.BG_LIGHT);
    EXPECT_EQ(bg(row(0).frame), p.BG_SURFACE);

    // Clicks the number label, not the name: the whole row takes the click.
    click_on(row(1).number);
    ASSERT_TRUE(pump_until([&] { return app->playlist_manager->current_index == 1; }));
    // The start of the video refreshed the panel: the mark moved.
    EXPECT_TRUE(pump_until([&] { return str({row(1).name, "cget", "-foreground"}) == p.ACCENT; }));
    // Row 0 is no longer current, so it falls back to BG.
    EXPECT_EQ(bg(row(0).frame), p.BG);
    EXPECT_EQ(app->config_manager->get_string("current_video_path", ""), videos()[1]);

    // Leaving the row gives it its base colour back.
    ASSERT_TRUE(testing::pointer_to({5, 5}));
    // Row 1 is now current, so the colour it gets back is BG_SURFACE, not BG.
    EXPECT_TRUE(pump_until([&] { return bg(row(1).frame) == p.BG_SURFACE; }));
}

TEST_F(PlaylistPanelTest, WheelScrollsTheListOnlyWhileThePointerIsOverIt) {
    // 100 rows are more than the panel's slots, so the list can scroll.
    set_videos(fake_videos(100));
    open_panel();
    ASSERT_TRUE(pump_until([&] { return under(centre(row(2).name), row(2).name); }));
    ASSERT_TRUE(testing::pointer_to(centre(row(2).name)));
    // Handles the Enter from the pointer move before the first wheel click.
    tk->call({"update"});

    const struct {
        int button;
        int top;
    } turns[] = {{5, 1}, {5, 2}, {5, 3}, {4, 2}, {4, 1}, {4, 0}, {4, 0}};
    for (const auto& turn : turns) {
        click_on(row(2).name, turn.button);
        ASSERT_TRUE(pump_until([&] { return panel().rows().top() == turn.top; }))
            << "button " << turn.button << " top " << panel().rows().top();
        // The first slot always shows position top, numbered from 1.
        EXPECT_EQ(str({row(0).number, "cget", "-text"}), std::to_string(turn.top + 1) + ".");
    }
    // Leaves top at 1, a value the next check expects to see unchanged.
    click_on(row(2).name, 5);
    ASSERT_TRUE(pump_until([&] { return panel().rows().top() == 1; }));

    // Over the control window the wheel does nothing to the list. xdotool
    // has ended, so the server has sent the wheel's events; `update` makes a
    // round trip and handles them.
    click_on(app->video_label, 5);
    tk->call({"update"});
    pump_for(200ms);
    EXPECT_EQ(panel().rows().top(), 1);
}

TEST_F(PlaylistPanelTest, TheLastOfTenThousandRowsCanBeScrolledToAndClicked) {
    // 10000 rows make a large scroll range, so the slider is small.
    set_videos(fake_videos(10000));
    open_panel();

    // The scroll bar's slider dragged past the end of its trough.
    const std::string bar = panel().scrollbar_path();
    const int height = num({"winfo", "height", bar});
    const int width = num({"winfo", "width", bar});
    int slider_y = -1;
    // Scans down the middle of the bar for the first pixel Tk identifies as the slider.
    for (int y = 0; y < height && slider_y < 0; ++y) {
        if (str({bar, "identify", width / 2, y}) == "slider") {
            slider_y = y;
        }
    }
    ASSERT_GE(slider_y, 0);
    const int x = num({"winfo", "rootx", bar}) + width / 2;
    // One pixel into the slider, so the press grabs it and not the trough.
    const int y = num({"winfo", "rooty", bar}) + slider_y + 1;
    ASSERT_TRUE(pump_until([&] { return under({x, y}, bar); }));
    // The drag goes 200 px beyond the bar's full height, past the end of the trough, so the list
    // ends at its last top.
    ASSERT_TRUE(testing::press_drag_release({x, y}, {x, y + height + 200}));
    ASSERT_TRUE(pump_until([&] { return slot_of(9999) >= 0; }));
    EXPECT_EQ(panel().rows().top(), panel().rows().max_top());

    // The slot found by the wait above, holding position 9999.
    const int last = slot_of(9999);
    EXPECT_TRUE(mapped(row(last).frame));
    EXPECT_EQ(str({row(last).number, "cget", "-text"}), "10000.");
    EXPECT_EQ(str({row(last).name, "cget", "-text"}), "video 9999.mp4");
    // The row lies inside the panel, not at a wrapped coordinate.
    const int panel_bottom =
        num({"winfo", "rooty", panel_path()}) + num({"winfo", "height", panel_path()});
    // The row's bottom must not pass the panel's bottom.
    EXPECT_LE(num({"winfo", "rooty", row(last).frame}) + num({"winfo", "height", row(last).frame}),
              panel_bottom);

    click_on(row(last).name);
    // Position 9999 is the 10000th video; clicking it makes it current.
    EXPECT_TRUE(pump_until([&] { return app->playlist_manager->current_index == 9999; }));
}

TEST_F(PlaylistPanelTest, RowMenuOffersMovesByPositionAndMovesThroughTheRealMenu) {
    set_videos(fake_videos(3), 0);
    open_panel();
    const std::string menu = panel().menu_path();

    const struct {
        int slot;
        const char* up;
        const char* down;
    } cases[] = {{0, "disabled", "normal"}, {1, "normal", "normal"}, {2, "normal", "disabled"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        // Button 3 posts the row menu.
        click_on(row(c.slot).name, 3);
        ASSERT_TRUE(pump_until([&] { return mapped(menu); }));
        EXPECT_EQ(str({menu, "entrycget", 0, "-label"}), t("pl_play_now"));
        EXPECT_EQ(str({menu, "entrycget", 3, "-label"}), t("pl_move_up"));
        EXPECT_EQ(str({menu, "entrycget", 3, "-state"}), c.up);
        EXPECT_EQ(str({menu, "entrycget", 4, "-state"}), c.down);
        EXPECT_EQ(str({menu, "entrycget", 8, "-label"}), t("pl_open_location"));
        // A click beside it closes it.
        click({5, 5});
        ASSERT_TRUE(pump_until([&] { return !mapped(menu); }));
    }

    // "Move down" on the playing first row, clicked in the posted menu: the
    // mark moves with the entry.
    const std::vector<std::string> before = videos();
    click_on(row(0).name, 3);
    ASSERT_TRUE(pump_until([&] { return mapped(menu); }));
    testing::ScreenPoint entry;
    // The entry's point is worked out again on each try, as the menu may still be moving when it
    // first maps.
    ASSERT_TRUE(pump_until([&] {
        // 20 px into the menu and 5 px below the top of entry 4.
        entry = {num({"winfo", "rootx", menu}) + 20,
                 num({"winfo", "rooty", menu}) + num({menu, "yposition", 4}) + 5};
        return under(entry, menu);
    }));
    click(entry);
    // "Move down" on position 0 swaps the first two videos.
    ASSERT_TRUE(pump_until([&] { return videos()[1] == before[0]; }));
    EXPECT_EQ(videos()[0], before[1]);
    // The current index follows the moved video from 0 to 1, so it keeps playing the same entry.
    EXPECT_EQ(app->playlist_manager->current_index, 1);
    EXPECT_EQ(str({row(1).name, "cget", "-foreground"}), app->palette.ACCENT);
    EXPECT_EQ(app->config_manager->get("playlists")["saved_playlists"]["default"]["videos"][1],
              before[0]);
}

TEST_F(PlaylistPanelTest, RemovingThePlayingRowKeepsItPlayingAndTheFileOnDisk) {
    const fs::path folder = h->folder("remove", {"a.mp4", "b.mp4"}, testing::ClipKind::EightSecond);
    app->load_video_folder(folder.string());
    open_panel();
    // Waits for playback, so the check below shows that removing left it running.
    ASSERT_TRUE(pump_until([&] { return app->player->is_playing(); }));
    const std::string playing = videos()[0];

    // Called directly on the panel, not through the menu.
    panel().remove_video(0);
    EXPECT_EQ(videos(), std::vector<std::string>{(folder / "b.mp4").string()});
    // Removing takes the video out of the list only; the file stays.
    EXPECT_TRUE(fs::exists(playing));
    EXPECT_TRUE(app->player->is_playing());
    // The stored current path still names the removed but playing video.
    EXPECT_EQ(app->config_manager->get_string("current_video_path", ""), playing);
    EXPECT_EQ(str({row(0).name, "cget", "-text"}), "b.mp4");
}

TEST_F(PlaylistPanelTest, PanelFollowsTheControlWindowsDragsAndItsHidingAndShowing) {
    set_videos(fake_videos(5), 0);
    open_panel();
    const std::string w = panel_path();
    // The same placement as at opening: 4 px right of the control window, same top.
    const auto beside = [&] {
        return num({"winfo", "rootx", w}) == num({"winfo", "rootx", app->ctrl_win}) +
                                                 num({"winfo", "width", app->ctrl_win}) + 4 &&
               num({"winfo", "rooty", w}) == num({"winfo", "rooty", app->ctrl_win});
    };

    // Dragged by the free part of its title bar.
    const std::string title_bar = app->ctrl_win + ".border.main.title_bar";
    ASSERT_TRUE(pump_until([&] { return settled(app->ctrl_win); }));
    const int x0 = num({"winfo", "rootx", app->ctrl_win});
    // 150 px into the title bar and 4 px down.
    const testing::ScreenPoint grip = {num({"winfo", "rootx", title_bar}) + 150,
                                       num({"winfo", "rooty", title_bar}) + 4};
    ASSERT_TRUE(pump_until([&] { return under(grip, title_bar); }));
    // Drags 120 px left and 40 px down; only the x move is checked, then the panel must catch up.
    ASSERT_TRUE(testing::press_drag_release(grip, {grip.first - 120, grip.second + 40}));
    ASSERT_TRUE(pump_until([&] { return num({"winfo", "rootx", app->ctrl_win}) == x0 - 120; }));
    EXPECT_TRUE(pump_until(beside));

    // Hiding the controls withdraws it and keeps its flag; showing them
    // brings it back, refreshed.
    app->hide_controls();
    ASSERT_TRUE(pump_until([&] { return !mapped(w); }));
    EXPECT_TRUE(app->playlist_visible);
    // Two videos with position 1 current: slot 2 shows nothing and row 1 carries the mark.
    set_videos(fake_videos(2), 1);  // refreshed while hidden
    EXPECT_EQ(panel().index_in_slot(2), -1);
    EXPECT_EQ(str({row(1).name, "cget", "-foreground"}), app->palette.ACCENT);
    app->show_controls();
    EXPECT_TRUE(pump_until([&] { return mapped(w); }));
    EXPECT_TRUE(pump_until(beside));

    // A panel that was closed stays closed.
    panel().hide();
    app->hide_controls();
    app->show_controls();
    pump_for(200ms);
    EXPECT_FALSE(mapped(w));
    EXPECT_FALSE(app->playlist_visible);
    app->position_control_window();
}

TEST_F(PlaylistPanelTest, ClosingForAThemeChangeLetsTheNextPressBuildItInTheNewColours) {
    set_videos(fake_videos(3), 0);
    open_panel();
    const std::string old_path = panel_path();

    // Closing destroys the window and drops the panel object, unlike hiding.
    app->close_playlist_panel();
    EXPECT_FALSE(tk->call({"winfo", "exists", old_path}).as_bool());
    EXPECT_FALSE(app->playlist_visible);
    EXPECT_EQ(app->playlist_window, nullptr);

    // The palette is changed only while the new panel is built and restored right after; the panel
    // keeps the colours it was built with.
    const Palette saved = app->palette;
    app->palette.BG = "#102030";
    app->palette.BG_SURFACE = "#405060";
    open_panel();
    app->palette = saved;
    // A new window under a new path, not the old one shown again.
    EXPECT_NE(panel_path(), old_path);
    EXPECT_EQ(bg(panel_path() + ".body"), "#102030");
    // Row 0 is current and takes the changed BG_SURFACE; row 1 takes the changed BG.
    EXPECT_EQ(bg(row(0).frame), "#405060");
    EXPECT_EQ(bg(row(1).frame), "#102030");
}

// The rename prompt and its boxes, through their own buttons.
class PlaylistRename : public PlaylistPanelTest {
  protected:
    // Each test gets its own folder, named with a counter, so a file renamed in one test never
    // meets the files of another.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PlaylistPanelTest::SetUp());
        folder = h->dir.path() / ("rename" + std::to_string(++serial));
        fs::create_directories(folder);
        for (const char* name : {"clip.mp4", "other.mp4", "third.mp4"}) {
            // Each file holds its own name as text, which a later test reads back to see it was
            // not overwritten.
            h->dir.write(fs::relative(folder / name, h->dir.path()).string(), name);
        }
        set_videos({path("clip.mp4"), path("other.mp4"), path("third.mp4")}, 0);
        // clip.mp4 is current, so a rename of it must update the stored path too.
        app->config_manager->set("current_video_path", path("clip.mp4"));
        open_panel();
    }

    std::string path(const std::string& name) { return (folder / name).string(); }
    std::string prompt() { return ui::text_prompt_path(panel_path()); }
    // The message box is a child of the panel with Tk's fixed name.
    std::string box() { return panel_path() + ".__tk__messagebox"; }

    // Records the prompt's title, message and initial entry text before typing over them, then
    // presses `button` ("ok" or "cancel"). `before_answer`, when set, runs while the prompt is
    // still open.
    ModalAnswers::Step type_and_press(const std::string& text, const char* button) {
        return {prompt(), [this, text, button](const std::string& w) {
                    prompt_title = str({"wm", "title", w});
                    prompt_text = str({w + ".message", "cget", "-text"});
                    prompt_initial = str({w + ".entry", "get"});
                    if (before_answer) {
                        before_answer();
                    }
                    tk->call({w + ".entry", "delete", 0, "end"});
                    tk->call({w + ".entry", "insert", 0, text});
                    tk->call({w + ".buttons." + button, "invoke"});
                }};
    }
    // Records the box's title and text, then presses its OK.
    ModalAnswers::Step read_box() {
        return {box(), [this](const std::string& w) {
                    box_title = str({"wm", "title", w});
                    box_text = str({w + ".msg", "cget", "-text"});
                    tk->call({w + ".ok", "invoke"});
                }};
    }
    // Sorted, so comparisons do not depend on the order in which the directory lists files.
    std::vector<std::string> files() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Shared by all tests of this fixture, so each SetUp makes a new folder name.
    static inline int serial = 0;
    fs::path folder;
    // Empty unless a test sets it.
    std::function<void()> before_answer;
    std::string prompt_title, prompt_text, prompt_initial, box_title, box_text;
};

TEST_F(PlaylistRename, NewNameRenamesTheFileAndFollowsInPlaylistAndSettings) {
    // The answer is a stem only; the .mp4 extension is kept, as the expected path below shows.
    ModalAnswers answers(*app, {type_and_press("new name \xC3\xA9", "ok")});
    panel().rename_video(0, path("clip.mp4"));

    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(prompt_title, t("pl_rename_title"));
    EXPECT_EQ(prompt_text, t("pl_rename_prompt", {{"name", std::string("clip.mp4")}}));
    // The entry starts with the stem, without extension.
    EXPECT_EQ(prompt_initial, "clip");
    const std::string renamed = path("new name \xC3\xA9.mp4");
    EXPECT_EQ(files(),
              (std::vector<std::string>{"new name \xC3\xA9.mp4", "other.mp4", "third.mp4"}));
    EXPECT_EQ(videos()[0], renamed);
    EXPECT_EQ(app->config_manager->get_string("current_video_path", ""), renamed);
    EXPECT_EQ(app->config_manager->get("playlists")["saved_playlists"]["default"]["videos"][0],
              renamed);
    EXPECT_EQ(str({row(0).name, "cget", "-text"}), "new name \xC3\xA9.mp4");
    // The prompt is destroyed once answered.
    EXPECT_FALSE(tk->call({"winfo", "exists", prompt()}).as_bool());
}

TEST_F(PlaylistRename, PromptOpensAboveThePanelAndTakesARealClick) {
    // Set only when the xdotool click ran without error.
    bool clicked = false;
    ModalAnswers answers(
        *app, {{prompt(), [&](const std::string& w) {
                    tk->call({w + ".entry", "delete", 0, "end"});
                    tk->call({w + ".entry", "insert", 0, "clicked"});
                    // The pointer reaches OK only when nothing covers it.
                    const std::string ok = w + ".buttons.ok";
                    // Waits until the server has it under its middle, on top
                    // (bounded: a covered button stays covered, and the
                    // click then misses, as the test expects to see).
                    pump_until([&] { return mapped(ok) && under(centre(ok), ok); });
                    // Read again after the wait, in case the button moved.
                    const testing::ScreenPoint at = centre(ok);
                    clicked = testing::run_tool({"xdotool", "mousemove", std::to_string(at.first),
                                                 std::to_string(at.second), "click", "1"}) == 0;
                }}});
    // Position 1 is not the current video.
    panel().rename_video(1, path("other.mp4"));

    EXPECT_TRUE(answers.all_answered());
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(fs::exists(path("clicked.mp4")));
    EXPECT_EQ(videos()[1], path("clicked.mp4"));
    // Not the current video: its stored path stays.
    EXPECT_EQ(app->config_manager->get_string("current_video_path", ""), path("clip.mp4"));
}

TEST_F(PlaylistRename, RefusedOrCancelledAnswersChangeNothing) {
    const struct {
        const char* what;
        std::string answer;
        const char* button;
        std::string box;  // "" when no box may show
    } cases[] = {
        {"cancel", "whatever", "cancel", ""},
        {"empty", "", "ok", ""},
        {"unchanged stem", "clip", "ok", ""},
        {"slash", "../clip", "ok",
         t("pl_rename_failed_error", {{"error", std::string("Invalid argument")}})},
        {"existing file", "other", "ok",
         t("pl_file_exists_error", {{"name", std::string("other.mp4")}})},
    };
    const std::vector<std::string> files_before = files();
    const std::vector<std::string> videos_before = videos();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared each round, so a case with no box must end with "".
        box_text.clear();
        std::vector<ModalAnswers::Step> steps = {type_and_press(c.answer, c.button)};
        // A box step is added only when a box is expected, or ModalAnswers would fail with "never
        // showed".
        if (!c.box.empty()) {
            steps.push_back(read_box());
        }
        ModalAnswers answers(*app, steps);
        panel().rename_video(0, path("clip.mp4"));
        EXPECT_TRUE(answers.all_answered());
        EXPECT_EQ(box_text, c.box);
        if (!c.box.empty()) {
            EXPECT_EQ(box_title, t("pl_error_title"));
        }
        // Gives a box that should not show time to appear before the check.
        pump_for(100ms);
        EXPECT_FALSE(mapped(box()));
        EXPECT_EQ(files(), files_before);
        // other.mp4 still holds its own name, so the "existing file" case did not overwrite it.
        EXPECT_EQ(testing::TempDir::read(path("other.mp4")), "other.mp4");
        EXPECT_EQ(videos(), videos_before);
        EXPECT_EQ(app->config_manager->get_string("current_video_path", ""), path("clip.mp4"));
    }
}

TEST_F(PlaylistRename, EntryMovedWhileThePromptWasOpenIsFoundByItsOldPath) {
    // The user moves the entry (another way in) before answering.
    before_answer = [this] { app->playlist_manager->move_video(0, 2); };
    ModalAnswers answers(*app, {type_and_press("moved", "ok")});
    panel().rename_video(0, path("clip.mp4"));

    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(videos(),
              (std::vector<std::string>{path("other.mp4"), path("third.mp4"), path("moved.mp4")}));
    EXPECT_TRUE(fs::exists(path("moved.mp4")));
}

// The prompt has no words of its own: its buttons speak as Tk's dialogs do,
// in the interface language (one run per language: Tk's catalogue is
// chosen at start-up).
class PlaylistRenameLanguage : public testing::InProcessProgramTest {};

TEST_F(PlaylistRenameLanguage, PromptButtonsUseTkDialogWordsOfTheInterfaceLanguage) {
    // Written before the program starts, since Tk's catalogue is chosen at start-up.
    program_.write_settings({{"language", "de"}});
    std::string ok;
    std::string cancel;
    const int status = testing::run_steps(
        program_.path(),
        {
            {"the panel with one video",
             [](DoruVuvuziduzApp& app) {
                 app.playlist_manager->get_current_playlist()->videos = {
                     (app.program_dir / "clip.mp4").string()};
                 app.toggle_playlist_panel();
             },
             [](DoruVuvuziduzApp& app) {
                 return app.playlist_window && app.playlist_window->slot_count() > 0;
             }},
            {"the rename prompt",
             [](DoruVuvuziduzApp& app) {
                 // Started from a timer rather than directly: rename_video waits until the prompt
                 // is answered, and the check below must run while the prompt is open.
                 app.after(0, [&app] {
                     app.playlist_window->rename_video(0, (app.program_dir / "clip.mp4").string());
                 });
             },
             [&](DoruVuvuziduzApp& app) {
                 const std::string buttons = ui::text_prompt_path(app.playlist_panel) + ".buttons";
                 // Not yet shown: the check is tried again.
                 if (!app.window_exists(buttons + ".cancel")) {
                     return false;
                 }
                 ok = app.tk.call({buttons + ".ok", "cget", "-text"}).str();
                 cancel = app.tk.call({buttons + ".cancel", "cget", "-text"}).str();
                 // Cancel closes the prompt without renaming.
                 app.tk.call({buttons + ".cancel", "invoke"});
                 return true;
             }},
        });
    // Zero means both steps ran and the program ended normally.
    EXPECT_EQ(status, 0);
    // Tk's German catalogue.
    EXPECT_EQ(ok, "OK");
    EXPECT_EQ(cancel, "Abbruch");
}

}  // namespace
}  // namespace vistrel

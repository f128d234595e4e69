// The playlist commands on the X server in $DISPLAY, in process: the real
// application object with its control window, Tk's own file and folder
// choosers, and libVLC playing generated clips.
//
// The choosers are modal: the command under test waits in Tk's nested event
// loop while timers go on running. A ChooserAnswer drives the chooser from
// such timers through its own widgets (entry, OK, Cancel, file list), which
// is what a user's typing and clicks end up calling. That is independent of
// keyboard focus and of where the dialog lands on the screen, which makes it
// steadier than sending keys with xdotool. The menu, which is not modal, is
// clicked with xdotool for real.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "core/config.hpp"
#include "core/i18n.hpp"
#include "core/playlist.hpp"
#include "support/app_harness.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_clips.hpp"
#include "support/tk_events.hpp"
#include "tk/interpreter.hpp"
#include "vlc/player.hpp"

namespace vistrel {
namespace {

using namespace std::chrono_literals;
using testing::ClipKind;
using testing::pump_for;
using testing::pump_until;
namespace fs = std::filesystem;

// Tk's choosers are children of the root window with fixed names; they are
// withdrawn, not destroyed, when they close.
const std::string FILE_CHOOSER = ".__tk_filedialog";
const std::string FOLDER_CHOOSER = ".__tk_choosedir";

// Plays the user's part in one of Tk's modal choosers. Each action runs on a
// timer once the chooser shows; an action returning false runs again 100 ms
// later (the chooser fills its lists when idle). A chooser that outlasts its
// actions or 10 s is cancelled, so a failing test never hangs.
class ChooserAnswer {
  public:
    using Action = std::function<bool()>;

    ChooserAnswer(DoruVuvuziduzApp& app, std::string dialog, std::vector<Action> actions)
        : state_(std::make_shared<State>()) {
        state_->app = &app;
        state_->dialog = std::move(dialog);
        state_->actions = std::move(actions);
        state_->deadline = std::chrono::steady_clock::now() + 10s;
        poll_later(state_, 50);
    }
    ~ChooserAnswer() { state_->stopped = true; }
    ChooserAnswer(const ChooserAnswer&) = delete;
    ChooserAnswer& operator=(const ChooserAnswer&) = delete;

    // The chooser's title as last seen, "" when it never showed.
    const std::string& title() const { return state_->title; }
    bool all_actions_ran() const { return state_->next == state_->actions.size(); }

    // The chooser's widgets.
    std::string widget(const std::string& name) const { return state_->dialog + name; }

  private:
    struct State {
        DoruVuvuziduzApp* app = nullptr;
        std::string dialog;
        std::vector<Action> actions;
        std::size_t next = 0;
        std::string title;
        std::chrono::steady_clock::time_point deadline;
        bool stopped = false;
    };

    static void poll_later(const std::shared_ptr<State>& state, int ms) {
        state->app->after(ms, [state] { poll(state); });
    }

    static void poll(const std::shared_ptr<State>& state) {
        if (state->stopped) {
            return;
        }
        tk::Interpreter& tk = state->app->tk;
        const bool shows = tk.call({"winfo", "exists", state->dialog}).as_bool() &&
                           tk.call({"winfo", "ismapped", state->dialog}).as_bool();
        const bool finished = state->next == state->actions.size();
        if (!shows && (finished || state->next > 0)) {
            return;  // answered, or closed early (the test sees the actions left)
        }
        if (std::chrono::steady_clock::now() > state->deadline || (shows && finished)) {
            ADD_FAILURE() << state->dialog
                          << (shows ? " did not close on its answer" : " never showed");
            if (shows) {
                tk.call({state->dialog + ".contents.f2.cancel", "invoke"});
            }
            return;
        }
        if (shows) {
            state->title = tk.call({"wm", "title", state->dialog}).str();
            try {
                if (state->actions[state->next]()) {
                    ++state->next;
                }
            } catch (const std::exception& e) {
                ADD_FAILURE() << "answering " << state->dialog << ": " << e.what();
                state->next = state->actions.size();
            }
        }
        poll_later(state, 100);
    }

    std::shared_ptr<State> state_;
};

// Every test uses the process's one application object.
class PlaylistCommands : public testing::AppHarnessTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(AppHarnessTest::SetUp());
        tk = h->tk;
        // Every test starts from an empty default playlist with nothing
        // playing, as before the first folder is ever chosen.
        app->player->stop();
        PlaylistManager& playlists = *app->playlist_manager;
        playlists.set_shuffle(false);
        playlists.set_repeat_mode(RepeatMode::ALL);
        playlists.get_current_playlist()->videos.clear();
        playlists.current_index = 0;
        playlists.save_to_config();
        app->update_playlist_ui();
    }

    std::vector<std::string> videos() {
        return app->playlist_manager->get_current_playlist()->videos;
    }
    std::vector<std::string> stored_videos() {
        return app->config_manager->get("playlists")["saved_playlists"]["default"]["videos"]
            .get<std::vector<std::string>>();
    }
    std::string label() { return tk->call({app->video_label, "cget", "-text"}).str(); }
    std::string stored_current() {
        return app->config_manager->get_string("current_video_path", "");
    }
    // A Tcl list of `items`, as a user types several names into the chooser.
    std::string typed_list(const std::vector<std::string>& items) {
        std::vector<tk::Arg> words = {"list"};
        words.insert(words.end(), items.begin(), items.end());
        return tk->call(words).str();
    }

    // Chooser actions.
    ChooserAnswer::Action type_and_ok(const std::string& dialog, const std::string& text) {
        return [this, dialog, text] {
            const std::string entry = dialog + ".contents.f2.ent";
            tk->call({entry, "delete", 0, "end"});
            tk->call({entry, "insert", 0, text});
            tk->call({dialog + ".contents.f2.ok", "invoke"});
            return true;
        };
    }
    ChooserAnswer::Action ok(const std::string& dialog) {
        return [this, dialog] {
            tk->call({dialog + ".contents.f2.ok", "invoke"});
            return true;
        };
    }
    ChooserAnswer::Action cancel(const std::string& dialog) {
        return [this, dialog] {
            tk->call({dialog + ".contents.f2.cancel", "invoke"});
            return true;
        };
    }

    // What nothing in these commands may change: the video that plays, its
    // position in the list and the last media change.
    struct Playing {
        std::optional<std::string> video;
        int index = 0;
        std::string stored;
        Scheduler::Clock::time_point last_change;
        bool operator==(const Playing&) const = default;
    };
    Playing playing() {
        return {app->playlist_manager->get_current_video(), app->playlist_manager->current_index,
                stored_current(), app->last_video_transition_time};
    }

    tk::Interpreter* tk = nullptr;
};

std::vector<std::string> joined(const fs::path& folder, const std::vector<std::string>& names) {
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        paths.push_back((folder / name).string());
    }
    return paths;
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(PlaylistCommands, TheAddButtonPopsOneMenuAtThePointerWhoseFileEntryOffersUpperCaseNames) {
    const fs::path folder = h->folder("offered", {"A.MP4", "Z.avi", "b.mkv", "c.txt"});
    const std::string button = app->ctrl_win + ".border.main.content.playlist_row.add";
    const Playing before = playing();

    ASSERT_EQ(testing::run_tool({"xdotool", "mousemove", "400", "300"}), 0);
    // Two presses in a row: the second menu replaces the first.
    tk->call({button, "invoke"});
    tk->call({button, "invoke"});
    const std::string menu = app->add_menu;
    ASSERT_TRUE(app->window_exists(menu));
    int menus = 0;
    for (const std::string& child : tk->call({"winfo", "children", app->ctrl_win}).as_strings()) {
        menus += tk->call({"winfo", "class", child}).str() == "Menu" ? 1 : 0;
    }
    EXPECT_EQ(menus, 1);
    ASSERT_TRUE(pump_until([&] { return tk->call({"winfo", "ismapped", menu}).as_bool(); }));
    EXPECT_EQ(tk->call({"winfo", "rootx", menu}).as_int(), 400);
    EXPECT_EQ(tk->call({"winfo", "rooty", menu}).as_int(), 300);

    const struct {
        const char* option;
        std::string expected;
    } looks[] = {
        {"-tearoff", "0"},
        {"-background", app->palette.BG_SURFACE},
        {"-foreground", app->palette.FG},
        {"-activebackground", app->palette.ACCENT},
        {"-activeforeground", "#1e1e2e"},
        {"-font", tk->call({"list", FONT, 9}).str()},
        {"-borderwidth", "0"},
    };
    for (const auto& look : looks) {
        EXPECT_EQ(tk->call({menu, "cget", look.option}).str(), look.expected) << look.option;
    }
    ASSERT_EQ(tk->call({menu, "index", "end"}).as_int(), 1);
    EXPECT_EQ(tk->call({menu, "entrycget", 0, "-label"}).str(), t("add_video_files"));
    EXPECT_EQ(tk->call({menu, "entrycget", 1, "-label"}).str(), t("add_folder"));

    // A click beside it dismisses it and does nothing else.
    ASSERT_EQ(testing::run_tool({"xdotool", "mousemove", "150", "150", "click", "1"}), 0);
    EXPECT_TRUE(pump_until([&] { return !tk->call({"winfo", "ismapped", menu}).as_bool(); }));
    EXPECT_TRUE(videos().empty());

    // A real click on the first entry opens the file chooser. Its list shows
    // the folder's videos, upper-case names included, and hides the text file.
    tk->call({button, "invoke"});
    ASSERT_TRUE(pump_until([&] {
        return tk->call({"winfo", "ismapped", app->add_menu}).as_bool();
    }));
    const int left = tk->call({"winfo", "rootx", app->add_menu}).as_int();
    const int top = tk->call({"winfo", "rooty", app->add_menu}).as_int();
    const int first = tk->call({app->add_menu, "yposition", 0}).as_int();
    const int second = tk->call({app->add_menu, "yposition", 1}).as_int();
    ASSERT_EQ(testing::run_tool({"xdotool", "mousemove", std::to_string(left + 20),
                                 std::to_string(top + (first + second) / 2)}),
              0);
    ASSERT_TRUE(pump_until([&] {
        return tk->call({app->add_menu, "index", "active"}).str() == "0";
    }));

    std::vector<std::string> listed;
    const std::string icons = FILE_CHOOSER + ".contents.icons";
    ChooserAnswer answer(
        *app, FILE_CHOOSER,
        {type_and_ok(FILE_CHOOSER, folder.string()),
         [&] {
             // Wait until the list shows the typed folder.
             const std::string shown =
                 tk->call({"set", "::tk::dialog::file::__tk_filedialog(selectPath)"}).str();
             listed.clear();
             const int count = tk->call({icons, "index", "end"}).as_int();
             for (int i = 0; i < count; ++i) {
                 listed.push_back(tk->call({icons, "get", i}).str());
             }
             return shown == folder.string() &&
                    std::find(listed.begin(), listed.end(), "b.mkv") != listed.end();
         },
         type_and_ok(FILE_CHOOSER, "A.MP4")});
    ASSERT_EQ(testing::run_tool({"xdotool", "click", "1"}), 0);
    EXPECT_TRUE(pump_until([&] { return !videos().empty(); }));
    EXPECT_TRUE(answer.all_actions_ran());
    EXPECT_EQ(answer.title(), "Select Videos");
    EXPECT_EQ(listed, (std::vector<std::string>{"A.MP4", "b.mkv", "Z.avi"}));  // Tk's own order
    EXPECT_EQ(videos(), joined(folder, {"A.MP4"}));
    EXPECT_EQ(stored_videos(), videos());
    EXPECT_EQ(label(), "1/1: A.MP4 | Repeat");
    // Added before any folder was chosen: nothing starts to play.
    EXPECT_EQ(playing(),
              (Playing{joined(folder, {"A.MP4"})[0], 0, before.stored, before.last_change}));
    EXPECT_NE(app->player->state(), vlc::PlayerState::Playing);
}

TEST_F(PlaylistCommands, ChosenFilesAreAppendedInTheirOrderAndACancelAddsNothing) {
    const fs::path playing_folder =
        h->folder("playing", {"p1.mp4", "p2.mp4"}, ClipKind::EightSecond);
    app->load_video_folder(playing_folder.string());
    // U+D800 in the form Tcl keeps it: no valid UTF-8, so no settings file
    // could hold the name.
    const std::string not_utf8 = "bad \xED\xA0\x80.mp4";
    const fs::path files =
        h->folder("files", {"one.mp4", "notes.txt", "my clip [1] {a}.mkv", "unused.mp4", not_utf8});
    const std::vector<std::string> start = joined(playing_folder, {"p1.mp4", "p2.mp4"});
    ASSERT_EQ(videos(), start);
    const Playing before = playing();

    const struct {
        const char* name;
        std::vector<ChooserAnswer::Action> answer;
        std::vector<std::string> added;
    } cases[] = {
        {"the same file twice, a text file and a name with blanks and brackets",
         {type_and_ok(FILE_CHOOSER, typed_list(joined(files, {"one.mp4", "one.mp4", "notes.txt",
                                                              "my clip [1] {a}.mkv"})))},
         joined(files, {"one.mp4", "one.mp4", "notes.txt", "my clip [1] {a}.mkv"})},
        {"cancelled", {cancel(FILE_CHOOSER)}, {}},
        {"the same file again",
         {type_and_ok(FILE_CHOOSER, (files / "one.mp4").string())},
         joined(files, {"one.mp4"})},
        {"a name that is not UTF-8 beside a good one",
         {type_and_ok(FILE_CHOOSER, typed_list(joined(files, {not_utf8, "unused.mp4"})))},
         joined(files, {"unused.mp4"})},
    };
    std::vector<std::string> expected = start;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChooserAnswer answer(*app, FILE_CHOOSER, c.answer);
        app->add_video_files();
        EXPECT_TRUE(answer.all_actions_ran());
        EXPECT_EQ(answer.title(), "Select Videos");
        expected = concat(expected, c.added);
        EXPECT_EQ(videos(), expected);
        EXPECT_EQ(stored_videos(), expected);
        EXPECT_EQ(label(), "1/" + std::to_string(expected.size()) + ": p1.mp4 | Repeat");
        EXPECT_EQ(playing(), before);
    }
    // Every name added can be written.
    app->config_manager->save_now();
    const Json written = Json::parse(testing::TempDir::read(app->config_manager->config_file()));
    EXPECT_EQ(written["playlists"]["saved_playlists"]["default"]["videos"], Json(expected));
}

TEST_F(PlaylistCommands, AFolderAddsItsVideosInNameOrderAndOtherwiseNothing) {
    const fs::path playing_folder = h->folder("playing2", {"q.mp4"}, ClipKind::EightSecond);
    app->load_video_folder(playing_folder.string());
    const fs::path mixed = h->folder("mixed", {"b.mkv", "c.txt", "Z.avi", "A.MP4", "clip.mp4/"});
    const fs::path no_videos = h->folder("no_videos", {"c.txt", "clip.mp4.txt"});
    const fs::path start_list = playing_folder / "q.mp4";
    const Playing before = playing();

    // The folder chooser takes a typed folder at the second OK: the first
    // moves into it.
    const struct {
        const char* name;
        std::vector<ChooserAnswer::Action> answer;
        std::vector<std::string> added;
    } cases[] = {
        // Upper-case letters sort first; sub-folders named like videos are
        // not files and stay out.
        {"videos, a text file and a sub-folder",
         {type_and_ok(FOLDER_CHOOSER, mixed.string()), ok(FOLDER_CHOOSER)},
         joined(mixed, {"A.MP4", "Z.avi", "b.mkv"})},
        {"no videos", {type_and_ok(FOLDER_CHOOSER, no_videos.string()), ok(FOLDER_CHOOSER)}, {}},
        {"cancelled", {cancel(FOLDER_CHOOSER)}, {}},
    };
    std::vector<std::string> expected = {start_list.string()};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChooserAnswer answer(*app, FOLDER_CHOOSER, c.answer);
        app->add_video_folder();
        EXPECT_TRUE(answer.all_actions_ran());
        EXPECT_EQ(answer.title(), "Select Folder to Add");
        expected = concat(expected, c.added);
        EXPECT_EQ(videos(), expected);
        EXPECT_EQ(stored_videos(), expected);
        EXPECT_EQ(label(), "1/" + std::to_string(expected.size()) + ": q.mp4 | Repeat");
        EXPECT_EQ(playing(), before);
    }

    // A folder that cannot be listed ends the command with its error, which
    // the event loop reports; nothing is added.
    const std::string gone = (h->dir.path() / "gone").string();
    ChooserAnswer answer(*app, FOLDER_CHOOSER,
                         {type_and_ok(FOLDER_CHOOSER, gone), ok(FOLDER_CHOOSER)});
    EXPECT_THROW(app->add_video_folder(), std::runtime_error);
    EXPECT_TRUE(answer.all_actions_ran());
    EXPECT_EQ(videos(), expected);
    EXPECT_EQ(playing(), before);
}

TEST_F(PlaylistCommands, AnEntryPlaysNowOrNextOnlyWhenItIsInThePlaylist) {
    const fs::path folder =
        h->folder("three", {"n0.mp4", "n1.mp4", "n2.mp4"}, ClipKind::EightSecond);
    app->load_video_folder(folder.string());
    const std::vector<std::string> paths = joined(folder, {"n0.mp4", "n1.mp4", "n2.mp4"});
    const Playing before = playing();
    ASSERT_EQ(before.video, paths[0]);

    for (const int outside : {-1, 3}) {
        SCOPED_TRACE(outside);
        app->play_video_at_index(outside);
        EXPECT_EQ(playing(), before);
        EXPECT_EQ(label(), "1/3: n0.mp4 | Repeat");
    }

    app->play_video_at_index(2);
    EXPECT_EQ(app->playlist_manager->current_index, 2);
    EXPECT_EQ(stored_current(), paths[2]);
    EXPECT_NE(app->last_video_transition_time, before.last_change);
    EXPECT_EQ(label(), "3/3: n2.mp4 | Repeat");
    EXPECT_TRUE(pump_until([&] { return app->player->state() == vlc::PlayerState::Playing; }));

    // The second choice replaces the first; it applies to one step only.
    app->set_next_video(0);
    app->set_next_video(1);
    EXPECT_EQ(stored_current(), paths[2]);  // marking plays nothing
    app->next_video();
    EXPECT_EQ(stored_current(), paths[1]);
    EXPECT_EQ(label(), "2/3: n1.mp4 | Repeat");
    app->next_video();
    EXPECT_EQ(stored_current(), paths[2]);
}

}  // namespace
}  // namespace vistrel

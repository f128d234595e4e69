// Playback on the X server in $DISPLAY with real libVLC and generated clips:
// the real application object in this process (its commands, its control
// window's rows, the watchdog), and the built program from outside for a
// whole run through a folder.

#include <tcl.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "app/playlist_label.hpp"
#include "core/config.hpp"
#include "core/i18n.hpp"
#include "core/json_format.hpp"
#include "core/playlist.hpp"
#include "support/app_harness.hpp"
#include "support/process.hpp"
#include "support/program_folder.hpp"
#include "support/test_clips.hpp"
#include "support/tk_events.hpp"
#include "tk/interpreter.hpp"
#include "ui/timeline.hpp"
#include "vlc/player.hpp"

namespace vistrel {
namespace {

using namespace std::chrono_literals;
using testing::ClipKind;
using testing::test_clip;
namespace fs = std::filesystem;

// Services Tk events until `done` or the timeout; false on timeout.
using testing::pump_for;
using testing::pump_until;

// Every test uses the process's one application object.
class AppPlayback : public testing::AppHarnessTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(AppHarnessTest::SetUp());
        app->playlist_manager->set_shuffle(false);
        app->playlist_manager->set_repeat_mode(RepeatMode::ALL);
        if (app->video_layer_hidden) {
            app->toggle_video_layer();
        }
    }

    std::string label() { return text_of(app->video_label); }
    std::string text_of(const std::string& widget) {
        return h->tk->call({widget, "cget", "-text"}).str();
    }
    vlc::PlayerState state() { return app->player->state(); }
    bool wait_for_state(vlc::PlayerState wanted) {
        return pump_until([&] { return state() == wanted; });
    }
    std::string current_video() { return app->playlist_manager->get_current_video().value_or(""); }
    // The path of a row widget of the control window.
    std::string row_widget(const std::string& row, const std::string& name) {
        return app->ctrl_win + ".border.main.content." + row + "." + name;
    }
};

TEST_F(AppPlayback, AFolderPlaysInOrderWhileTheSeekBarFollowsThePlayer) {
    const fs::path folder = h->folder("three", {"c.mp4", "a.mp4", "b.mp4"});
    app->load_video_folder(folder.string());
    EXPECT_EQ(label(), "1/3: a.mp4 | Repeat");
    EXPECT_EQ(app->config_manager->get_string("video_folder", ""), folder.string());
    EXPECT_EQ(app->config_manager->get_string("current_video_path", ""),
              (folder / "a.mp4").string());

    ASSERT_TRUE(pump_until([&] { return app->timeline->duration() > 0; }));
    EXPECT_NEAR(static_cast<double>(app->timeline->duration()), 2000.0, 100.0);
    ASSERT_TRUE(pump_until([&] { return app->timeline->position() > 0; }));
    const std::int64_t early = app->timeline->position();
    // The next watchdog tick moves it on (every 500 ms, later when loaded).
    EXPECT_TRUE(pump_until([&] { return app->timeline->position() > early; })) << early;

    // The end moves on to the next clip, with a fresh media and flags.
    ASSERT_TRUE(pump_until([&] { return current_video() == (folder / "b.mp4").string(); }));
    EXPECT_EQ(label(), "2/3: b.mp4 | Repeat");
    EXPECT_FALSE(app->eof_transition_pending);
    EXPECT_TRUE(wait_for_state(vlc::PlayerState::Playing));
}

TEST_F(AppPlayback, FoldersWithoutPlayableVideosShowTheNoticeAndKeepThePlayingVideo) {
    const fs::path good = h->folder("good", {"one.mp4"});
    app->load_video_folder(good.string());
    ASSERT_TRUE(wait_for_state(vlc::PlayerState::Playing));

    const fs::path empty = h->folder("empty", {});
    h->dir.write("empty/notes.txt", "not a video");
    // A name that is not UTF-8 can be neither shown nor stored: the scan
    // leaves it out.
    const fs::path latin1 = h->folder("latin1", {});
    fs::copy_file(test_clip(ClipKind::Short), latin1 / "caf\xE9.mp4");
    const struct {
        const char* name;
        fs::path folder;
    } cases[] = {
        {"no videos", empty},
        {"vanished folder", h->dir.path() / "gone"},
        {"only a name that is not UTF-8", latin1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app->load_video_folder(c.folder.string());
        EXPECT_EQ(label(), t("no_videos_found"));
        EXPECT_EQ(app->config_manager->get_string("video_folder", ""), good.string());
        pump_for(300ms);
        EXPECT_NE(state(), vlc::PlayerState::Error);
        EXPECT_EQ(app->config_manager->get_string("current_video_path", ""),
                  (good / "one.mp4").string());
    }
}

TEST_F(AppPlayback, UnplayableAndOddlyNamedFilesNeitherCrashNorStopTheWatchdog) {
    // A ':' in a local name once sent the path to the network opener, which
    // hung and then crashed at the next media change.
    const fs::path colon = h->folder("colon", {"clip:2 colon.mp4"});
    app->load_video_folder(colon.string());
    EXPECT_EQ(label(), "1/1: clip:2 colon.mp4 | Repeat");
    ASSERT_TRUE(wait_for_state(vlc::PlayerState::Playing));
    ASSERT_TRUE(pump_until([&] { return app->player->time_ms() > 0; }));

    // A file that is no video: the player gives up on its own; the name
    // stays in the label and the next video (the same one, under repeat
    // all) is asked for, again and again, without harm.
    const fs::path broken = h->folder("broken", {});
    h->dir.write("broken/bad.mp4", "this is not a video");
    app->load_video_folder(broken.string());
    EXPECT_EQ(label(), "1/1: bad.mp4 | Repeat");
    // Four ticks of 500 ms, or more time when timers run late under load.
    const int ticks = app->watchdog_ticks;
    EXPECT_TRUE(pump_until([&] { return app->watchdog_ticks >= ticks + 4; }))
        << app->watchdog_ticks - ticks << " ticks";
    EXPECT_EQ(label(), "1/1: bad.mp4 | Repeat");

    // A file that vanished from a loaded playlist behaves the same.
    const fs::path vanishing = h->folder("vanishing", {"x.mp4", "y.mp4"});
    app->load_video_folder(vanishing.string());
    fs::remove(vanishing / "y.mp4");
    app->next_video();
    EXPECT_EQ(label(), "2/2: y.mp4 | Repeat");
    ASSERT_TRUE(pump_until([&] { return current_video() == (vanishing / "x.mp4").string(); }));
    EXPECT_TRUE(wait_for_state(vlc::PlayerState::Playing));
}

TEST_F(AppPlayback, HidingTheVideoLayerPausesShowingItPlaysAndPauseToggles) {
    app->load_video_folder(h->folder("pause", {"p.mp4"}, ClipKind::EightSecond).string());
    ASSERT_TRUE(wait_for_state(vlc::PlayerState::Playing));
    const std::string pause_button = row_widget("transport", "pause");
    const std::string hide_button = row_widget("transport", "hide_video");

    h->tk->call({pause_button, "invoke"});
    EXPECT_TRUE(wait_for_state(vlc::PlayerState::Paused));
    // Paused, hidden, shown again: it plays.
    h->tk->call({hide_button, "invoke"});
    EXPECT_EQ(h->tk->call({"wm", "state", "."}).str(), "withdrawn");
    h->tk->call({hide_button, "invoke"});
    EXPECT_EQ(h->tk->call({"wm", "state", "."}).str(), "normal");
    EXPECT_TRUE(wait_for_state(vlc::PlayerState::Playing));

    // Hiding while playing pauses; pause pressed while hidden plays behind
    // the withdrawn window; showing then plays on.
    h->tk->call({hide_button, "invoke"});
    EXPECT_TRUE(wait_for_state(vlc::PlayerState::Paused));
    h->tk->call({pause_button, "invoke"});
    EXPECT_TRUE(wait_for_state(vlc::PlayerState::Playing));
    EXPECT_EQ(h->tk->call({"wm", "state", "."}).str(), "withdrawn");
    h->tk->call({hide_button, "invoke"});
    EXPECT_TRUE(wait_for_state(vlc::PlayerState::Playing));
    EXPECT_FALSE(app->video_layer_hidden);
    // The pause button keeps its text in both states.
    EXPECT_EQ(text_of(pause_button), t("pause_play"));
}

// Without the window functions the window order is kept with Tk's raise.
// Raising the control window under the pointer makes crossings that arrive
// as focus events, and the control window restacks on focus: the order must
// come to rest rather than raise again on every pass.
TEST_F(AppPlayback, WithoutTheWindowFunctionsTheWindowOrderComesToRestUnderThePointer) {
    ASSERT_FALSE(app->facilities.window_effects);
    app->show_controls();
    ASSERT_TRUE(pump_until([&] {
        return h->tk->call({"winfo", "ismapped", app->ctrl_win}).as_bool();
    }));
    const std::string bound = h->tk->call({"bind", app->ctrl_win, "<FocusIn>"}).str();
    int focus_events = 0;
    const std::string counter =
        app->command([&](const std::vector<std::string>&) { ++focus_events; });
    h->tk->call({"bind", app->ctrl_win, "<FocusIn>", "+" + counter});
    const int x = h->tk->call({"winfo", "rootx", app->ctrl_win}).as_int() +
                  h->tk->call({"winfo", "width", app->ctrl_win}).as_int() / 2;
    const int y = h->tk->call({"winfo", "rooty", app->ctrl_win}).as_int() + 10;
    ASSERT_EQ(testing::run_tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}), 0);
    app->restack_windows();
    // The pointer's move and the raise bring a few focus events of their
    // own, as late as the server and the machine's load decide: counting
    // starts once none has come for half a second. An order that never
    // comes to rest keeps them coming, and is counted all the same.
    auto last_count = focus_events;
    auto quiet_since = std::chrono::steady_clock::now();
    pump_until([&] {
        const auto now = std::chrono::steady_clock::now();
        if (focus_events != last_count) {
            last_count = focus_events;
            quiet_since = now;
        }
        return now - quiet_since >= 500ms;
    });
    focus_events = 0;
    pump_for(1s);
    h->tk->call({"bind", app->ctrl_win, "<FocusIn>", bound});
    testing::run_tool({"xdotool", "mousemove", "5", "5"});
    EXPECT_LE(focus_events, 2);
}

TEST_F(AppPlayback, VolumeMuteAndSpeedReachThePlayerTheLabelsAndTheSettings) {
    app->load_video_folder(h->folder("sound", {"s.mp4"}, ClipKind::EightSecond).string());
    ASSERT_TRUE(wait_for_state(vlc::PlayerState::Playing));
    if (app->is_muted) {
        app->toggle_mute();
    }
    const std::string mute_button = row_widget("volume_row", "mute");

    // The slider reports its value as text; the volume is cut, not rounded.
    app->on_volume_change("42.9");
    EXPECT_EQ(text_of(app->volume_val_label), "42%");
    EXPECT_EQ(app->player->volume(), 42);
    EXPECT_EQ(app->config_manager->get("volume"), Json(42));

    h->tk->call({mute_button, "invoke"});
    EXPECT_EQ(text_of(mute_button), t("unmute"));
    EXPECT_EQ(app->player->volume(), 0);
    // Moving the slider while muted only stores the volume.
    h->tk->call({app->volume_slider, "set", 73});
    ASSERT_TRUE(pump_until([&] { return text_of(app->volume_val_label) == "73%"; }));
    EXPECT_EQ(app->player->volume(), 0);
    EXPECT_EQ(app->config_manager->get("volume"), Json(73));
    EXPECT_EQ(app->config_manager->get("is_muted"), Json(true));
    h->tk->call({mute_button, "invoke"});
    EXPECT_EQ(text_of(mute_button), t("mute"));
    EXPECT_EQ(app->player->volume(), 73);

    // The quarter steps come back from the slider exactly.
    for (const double speed : {1.25, 0.25, 1.75}) {
        SCOPED_TRACE(speed);
        h->tk->call({app->speed_slider, "set", speed});
        ASSERT_TRUE(pump_until([&] { return app->playback_speed == speed; }));
        EXPECT_EQ(text_of(app->speed_val_label), speed_text(speed));
        EXPECT_FLOAT_EQ(app->player->rate(), static_cast<float>(speed));
        EXPECT_EQ(app->config_manager->get("playback_speed"), Json(speed));
    }
    // The hotkey steps stop at the ends and move the slider with them.
    for (int i = 0; i < 3; ++i) {
        app->increase_speed();
    }
    pump_for(100ms);
    EXPECT_EQ(app->playback_speed, 2.0);
    EXPECT_EQ(text_of(app->speed_val_label), "2.0x");
    EXPECT_EQ(h->tk->call({app->speed_slider, "get"}).as_double(), 2.0);
    for (int i = 0; i < 9; ++i) {
        app->decrease_speed();
    }
    pump_for(100ms);
    EXPECT_EQ(app->playback_speed, 0.25);
    EXPECT_EQ(text_of(app->speed_val_label), "0.25x");
    app->on_speed_change("1.00");
    EXPECT_EQ(text_of(app->speed_val_label), "1.0x");
}

TEST_F(AppPlayback, PlaylistRowSwitchesChangeTheirTextsAndTheVideoLabel) {
    app->load_video_folder(h->folder("switches", {"k.mp4"}, ClipKind::EightSecond).string());
    const std::string shuffle = row_widget("playlist_row", "shuffle");
    const std::string repeat = row_widget("playlist_row", "repeat");
    EXPECT_EQ(text_of(shuffle), t("shuffle_off"));
    EXPECT_EQ(text_of(repeat), t("repeat_all"));
    const struct {
        const std::string* button;
        std::string text;
        const char* label;
    } steps[] = {
        {&repeat, t("repeat_one"), "1/1: k.mp4 | Repeat 1"},
        {&shuffle, t("shuffle_on"), "1/1: k.mp4 | Shuffle, Repeat 1"},
        {&repeat, t("repeat_off"), "1/1: k.mp4 | Shuffle"},
        {&shuffle, t("shuffle_off"), "1/1: k.mp4"},
        {&repeat, t("repeat_all"), "1/1: k.mp4 | Repeat"},
    };
    for (const auto& step : steps) {
        h->tk->call({*step.button, "invoke"});
        EXPECT_EQ(text_of(*step.button), step.text);
        EXPECT_EQ(label(), step.label);
    }
    EXPECT_EQ(app->config_manager->get("playlists")["repeat_mode"], "all");
}

TEST_F(AppPlayback, TheFolderButtonAsksForAFolderAndACancelChangesNothing) {
    const fs::path before = h->folder("before", {"z.mp4"});
    app->load_video_folder(before.string());
    const fs::path chosen = h->folder("chosen", {"m.mp4", "n.mp4"});
    const std::string button = row_widget("folder_row", "select");
    // Tk's own folder chooser, driven from a timer while it waits modally.
    const std::string dialog = ".__tk_choosedir";
    std::string title;
    std::function<void()> act;   // what the user does in the chooser
    std::function<void()> poll;  // waits for the chooser, then acts
    poll = [&] {
        if (!h->tk->call({"winfo", "exists", dialog}).as_bool()) {
            app->after(50, poll);
            return;
        }
        title = h->tk->call({"wm", "title", dialog}).str();
        act();
    };
    const auto answer = [&](std::function<void()> action) {
        act = std::move(action);
        app->after(50, poll);
    };

    answer([&] { h->tk->call({dialog + ".contents.f2.cancel", "invoke"}); });
    h->tk->call({button, "invoke"});
    EXPECT_EQ(title, "Select Video Folder");
    EXPECT_EQ(label(), "1/1: z.mp4 | Repeat");
    EXPECT_EQ(app->config_manager->get_string("video_folder", ""), before.string());

    title.clear();
    answer([&] {
        const std::string entry = dialog + ".contents.f2.ent";
        h->tk->call({entry, "delete", 0, "end"});
        h->tk->call({entry, "insert", 0, chosen.string()});
        // The first OK moves into the typed folder, the second takes it.
        h->tk->call({dialog + ".contents.f2.ok", "invoke"});
        h->tk->call({dialog + ".contents.f2.ok", "invoke"});
    });
    h->tk->call({button, "invoke"});
    EXPECT_EQ(title, "Select Video Folder");
    EXPECT_EQ(label(), "1/2: m.mp4 | Repeat");
    EXPECT_EQ(app->config_manager->get_string("video_folder", ""), chosen.string());
}

TEST_F(AppPlayback, ASeekIntoTheLastMomentsSwitchesTheEffectsOffUntilTheNextVideo) {
    const fs::path folder = h->folder("seek", {"s1.mp4", "s2.mp4"}, ClipKind::EightSecond);
    app->load_video_folder(folder.string());
    ASSERT_TRUE(pump_until([&] { return app->player->length_ms() > 0; }));
    app->on_timeline_seek(500);
    EXPECT_FALSE(app->eof_filter_disarmed);
    app->on_timeline_seek(app->player->length_ms() - 300);
    EXPECT_TRUE(app->eof_filter_disarmed);
    app->on_timeline_seek(200);
    EXPECT_TRUE(app->eof_filter_disarmed);
    app->next_video();
    EXPECT_FALSE(app->eof_filter_disarmed);
    EXPECT_EQ(current_video(), (folder / "s2.mp4").string());
}

// ---- the built program from outside ----

class ProgramPlayback : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "display tests need $DISPLAY";
        for (const char* name : {"a.mp4", "b.mp4", "c.mp4"}) {
            folder_.add_video(name);
        }
    }

    // The stored current video, or "" while the file cannot be read.
    std::string stored_video() const {
        const Json settings = folder_.settings();
        if (!settings.is_object()) {
            return "";
        }
        const auto it = settings.find("current_video_path");
        return it != settings.end() && it->is_string() ? it->get<std::string>() : "";
    }

    // The stored current video names, without repeats, added to `seen`
    // until it holds `count` names or `duration` has passed.
    void watch(std::vector<std::string>& seen, std::size_t count,
               std::chrono::milliseconds duration) {
        const auto deadline = std::chrono::steady_clock::now() + duration;
        while (seen.size() < count && std::chrono::steady_clock::now() < deadline) {
            const std::string path = stored_video();
            if (!path.empty()) {
                const std::string name = fs::path(path).filename().string();
                if (seen.empty() || seen.back() != name) {
                    seen.push_back(name);
                }
            }
            std::this_thread::sleep_for(50ms);
        }
    }

    testing::ProgramFolder folder_;
    fs::path videos_ = folder_.videos();
};

TEST_F(ProgramPlayback, RepeatAllWrapsAroundAndRepeatNoneStopsAfterTheLastVideo) {
    const struct {
        const char* mode;
        std::vector<std::string> expected;
    } cases[] = {
        {"all", {"a.mp4", "b.mp4", "c.mp4", "a.mp4"}},
        {"none", {"a.mp4", "b.mp4", "c.mp4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        fs::remove_all(folder_.path() / "config");
        folder_.write_settings(
            {{"video_folder", videos_.string()}, {"playlists", {{"repeat_mode", c.mode}}}});
        testing::ChildProcess& program = folder_.start();
        ASSERT_TRUE(program.started());
        // Three 2 s clips, each end seen within 0.5 s and followed 0.4 s
        // later, after about 1 s of start-up: the fourth start comes by
        // about 10 s, later on a loaded machine. Under repeat none nothing
        // follows the third: watched for longer than a clip and its change
        // take once the third has started.
        std::vector<std::string> seen;
        watch(seen, c.expected.size(), 40s);
        if (std::string(c.mode) == "none" && seen.size() == c.expected.size()) {
            watch(seen, c.expected.size() + 1, 4s);
        }
        EXPECT_EQ(seen, c.expected);
        EXPECT_TRUE(program.running());
        program.terminate();
    }
}

}  // namespace
}  // namespace vistrel

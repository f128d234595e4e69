// The tray icon wired into the running program, in process with a tray
// host of the test's own: clicks on the icon and the Tk menu's items drive
// the application, the menu texts follow its state (the pause text whatever
// paused the player), Quit shuts it down, the menu opens beside the pointer
// in the screen's corner; the update check's boxes, and a Quit arriving
// while one is open. Each test runs the program once (one Tk interpreter
// per process).

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "core/i18n.hpp"
#include "core/playlist.hpp"
#include "support/app_steps.hpp"
#include "support/fake_tray_manager.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "tk/interpreter.hpp"
#include "tray/tray.hpp"
#include "vlc/player.hpp"

namespace vistrel {
namespace {

using testing::Step;
using testing::TempDir;
namespace fs = std::filesystem;

// Moves the pointer to (x, y) with xdotool and clicks `button` (1 is the left button, 3 the
// right); true only when the tool exits with status 0.
bool click(int x, int y, int button) {
    return testing::run_tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click",
                              std::to_string(button)}) == 0;
}

// Tk path of the tray's popup menu, which every menu helper below queries.
const std::string MENU = ".tray_menu";

// The existence check comes first because Tk raises an error when `winfo ismapped` is asked about
// a window that does not exist.
bool menu_shown(DoruVuvuziduzApp& app) {
    return app.window_exists(MENU) && app.tk.call({"winfo", "ismapped", MENU}).as_bool();
}

// Menu indices count from 0 and include separators, so entry 3 is the fourth row.
std::string entry_label(DoruVuvuziduzApp& app, int index) {
    return app.tk.call({MENU, "entrycget", index, "-label"}).str();
}

// A click on the menu's entry `index`, as the user chooses it.
void choose_entry(DoruVuvuziduzApp& app, int index) {
    // The click lands 20 pixels inside the menu's left edge and 6 pixels below the top of the
    // entry's row; for example, a menu at root y 500 whose entry 3 starts at y position 60 is
    // clicked at y 566.
    const int x = app.tk.call({"winfo", "rootx", MENU}).as_int() + 20;
    const int y = app.tk.call({"winfo", "rooty", MENU}).as_int() +
                  app.tk.call({MENU, "yposition", index}).as_int() + 6;
    EXPECT_TRUE(click(x, y, 1));
}

// Two steps: a right click on the icon at (`x`, `y`) opens the menu, whose
// Pause / Play item says the text of `key`; a click beside the menu closes it.
std::vector<Step> pause_item_says(const std::string& when, const char* key, int x, int y) {
    // Both lambdas capture by value because the steps run after this function has returned.
    // Clicking 400 pixels right of and below the icon puts the pointer outside the menu, so that
    // click closes the menu without choosing an entry.
    return {
        {when + ": the menu offers " + key, [=](DoruVuvuziduzApp&) { EXPECT_TRUE(click(x, y, 3)); },
         [key](DoruVuvuziduzApp& app) { return menu_shown(app) && entry_label(app, 3) == t(key); }},
        {when + ": the menu closes",
         [=](DoruVuvuziduzApp&) { EXPECT_TRUE(click(x + 400, y + 400, 1)); },
         [](DoruVuvuziduzApp& app) { return !menu_shown(app); }},
    };
}

// True only for the Paused state; Stopped or Ended do not count.
bool paused(DoruVuvuziduzApp& app) {
    return app.player->state() == vlc::PlayerState::Paused;
}

// Reads tray_debug.log from the program folder; it is used for the failure report while steps run
// and for the checks after the program ends.
std::string tray_log(const testing::ProgramFolder& program) {
    return TempDir::read(program.path() / "tray_debug.log");
}

// The fake tray manager gives the icon somewhere to dock; `icon_` stays 0 until docking is seen
// and then holds the docked icon's id.
class TrayWiring : public testing::InProcessProgramTest {
  protected:
    testing::FakeTrayManager tray_;
    unsigned long icon_ = 0;
};

TEST_F(TrayWiring, IconAndMenuDriveTheProgramAndQuitEndsIt) {
    // The clicks in this test are sent to the tray's centre, where the docked icon is clicked.
    const int cx = tray_.centre_x();
    const int cy = tray_.centre_y();
    const int status = run_steps(
        {
            {"the icon docks",
             {},
             [&](DoruVuvuziduzApp&) {
                 // Keeps the first nonzero id so that later polls do not wait again; each poll
                 // waits at most 50 ms for the dock.
                 icon_ = icon_ != 0 ? icon_ : tray_.wait_for_dock(std::chrono::milliseconds(50));
                 return icon_ != 0;
             }},
            {"a left click shows the hidden control window",
             [&](DoruVuvuziduzApp& app) {
                 // Hiding the window first means `controls_visible` can only become true through
                 // the click.
                 app.hide_controls();
                 EXPECT_TRUE(click(cx, cy, 1));
             },
             [](DoruVuvuziduzApp& app) { return app.controls_visible; }},
            {"a right click opens the menu of the moment",
             [&](DoruVuvuziduzApp&) { EXPECT_TRUE(click(cx, cy, 3)); }, menu_shown},
            {"the menu's entries",
             [](DoruVuvuziduzApp& app) {
                 // An `end` index of 11 means the menu has 12 rows, numbered 0 to 11.
                 EXPECT_EQ(app.tk.call({MENU, "index", "end"}).as_int(), 11);
                 EXPECT_EQ(entry_label(app, 0), t("tray_show_window"));
                 EXPECT_EQ(entry_label(app, 3), t("tray_pause"));
                 EXPECT_EQ(entry_label(app, 5), t("tray_hide_video"));
                 EXPECT_EQ(entry_label(app, 11), t("tray_quit"));
                 EXPECT_EQ(app.tk.call({MENU, "type", 2}).str(), "separator");
                 // Only entry 0 is checked for a bold font.
                 EXPECT_NE(app.tk.call({MENU, "entrycget", 0, "-font"}).str().find("bold"),
                           std::string::npos);
                 // Choosing Hide video must update both the application's flag and the icon's own
                 // state.
                 choose_entry(app, 5);
             },
             [](DoruVuvuziduzApp& app) {
                 return app.video_layer_hidden && app.tray_icon->is_video_hidden();
             }},
            {"the menu then offers to show the video",
             [&](DoruVuvuziduzApp&) { EXPECT_TRUE(click(cx, cy, 3)); },
             [](DoruVuvuziduzApp& app) {
                 // After the video is hidden, the same row's label switches to the show-video
                 // text.
                 return menu_shown(app) && entry_label(app, 5) == t("tray_show_video");
             }},
            {"Quit shuts the program down", [](DoruVuvuziduzApp& app) { choose_entry(app, 11); },
             // Never true while the program runs: the loop ends first.
             [](DoruVuvuziduzApp& app) { return app.closing.load(); }},
        },
        {.last_seen = [this] { return "tray log: " + tray_log(program_); }});
    // Status 0 shows that Quit ended the run normally rather than by a timeout or a failed step.
    EXPECT_EQ(status, 0);
    const std::string log = tray_log(program_);
    // The log line shows that the icon's loop returned on its own during shutdown.
    EXPECT_NE(log.find("] icon.run() exited normally\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("setup_tray FAILED"), std::string::npos) << log;
}

TEST_F(TrayWiring, PauseItemSaysPlayExactlyWhilePlaybackIsPaused) {
    // A real clip is needed so that the player has something to play and pause.
    program_.add_video("clip.mp4", testing::ClipKind::EightSecond);
    program_.write_settings({{"video_folder", program_.videos().string()}});
    const int cx = tray_.centre_x();
    const int cy = tray_.centre_y();
    // Asserts the widget exists, then runs its command through Tk's `invoke`, as a click on the
    // button would.
    const auto invoke = [](DoruVuvuziduzApp& app, const std::string& button) {
        ASSERT_TRUE(app.window_exists(button)) << button;
        app.tk.call({button, "invoke"});
    };
    const auto control_pause_button = [](DoruVuvuziduzApp& app) {
        // Searches the control window's Button widgets by path suffix; an empty string is returned
        // when none matches.
        for (const std::string& b : testing::widgets_of_class(app, app.ctrl_win, "Button")) {
            if (b.ends_with(".transport.pause")) {
                return b;
            }
        }
        return std::string();
    };
    // Set only by the final step, so a program that ends early leaves it false.
    bool finished = false;
    std::vector<Step> steps = {
        {"the icon docks and the video plays",
         {},
         [&](DoruVuvuziduzApp& app) {
             icon_ = icon_ != 0 ? icon_ : tray_.wait_for_dock(std::chrono::milliseconds(50));
             return icon_ != 0 && app.player->is_playing();
         }},
    };
    // Appends steps in order, so the sequence below runs top to bottom.
    const auto then = [&](std::vector<Step> more) {
        steps.insert(steps.end(), more.begin(), more.end());
    };
    then(pause_item_says("playing", "tray_pause", cx, cy));
    then({{"the control window's pause button",
           [&](DoruVuvuziduzApp& app) { invoke(app, control_pause_button(app)); },
           // The icon hears of it at once, the player a moment later.
           [](DoruVuvuziduzApp& app) { return app.tray_icon->is_paused() && paused(app); }}});
    // Checks that the menu follows a pause made outside the tray, not only one made through the
    // tray.
    then(pause_item_says("paused from the control window", "tray_play", cx, cy));
    then({{"Play chosen in the tray menu",
           [&](DoruVuvuziduzApp&) { EXPECT_TRUE(click(cx, cy, 3)); }, menu_shown},
          {"Play chosen in the tray menu: playing",
           [](DoruVuvuziduzApp& app) { choose_entry(app, 3); },
           [](DoruVuvuziduzApp& app) {
               return !app.tray_icon->is_paused() && app.player->is_playing();
           }}});
    then(pause_item_says("played from the tray", "tray_pause", cx, cy));
    then({{"the mini bar's pause button",
           [&](DoruVuvuziduzApp& app) {
               // The mini bar's button is used only after the controls are minimised into it.
               app.minimize_controls();
               invoke(app, app.mini_pause_btn);
           },
           [](DoruVuvuziduzApp& app) { return app.tray_icon->is_paused() && paused(app); }}});
    then(pause_item_says("paused from the mini bar", "tray_play", cx, cy));
    then({{"the mini bar's play button",
           [&](DoruVuvuziduzApp& app) {
               // The same mini bar button now resumes playback; expanding again restores the full
               // control window for the steps that follow.
               invoke(app, app.mini_pause_btn);
               app.expand_controls();
           },
           [](DoruVuvuziduzApp& app) { return app.player->is_playing(); }}});
    then(pause_item_says("played from the mini bar", "tray_pause", cx, cy));
    // Hiding the video layer should leave the player paused, which the check confirms.
    then({{"the video layer hidden", [](DoruVuvuziduzApp& app) { app.toggle_video_layer(); },
           paused}});
    then(pause_item_says("video layer hidden", "tray_play", cx, cy));
    then({{"the video layer shown", [](DoruVuvuziduzApp& app) { app.toggle_video_layer(); },
           [](DoruVuvuziduzApp& app) { return app.player->is_playing(); }}});
    then(pause_item_says("video layer shown", "tray_pause", cx, cy));
    // The last video of the playlist ends: nothing plays, so the item offers
    // to play it again.
    then({{"the last video plays to its end",
           [](DoruVuvuziduzApp& app) {
               // With repeat off, the end of the last video is not followed by another playback,
               // so the player can stay in Ended.
               app.playlist_manager->set_repeat_mode(RepeatMode::NONE);
               // Seeks to 300 ms before the end; for an 8000 ms clip that is 7700 ms, so the end
               // arrives quickly.
               app.player->set_time_ms(app.player->length_ms() - 300);
           },
           [](DoruVuvuziduzApp& app) { return app.player->state() == vlc::PlayerState::Ended; }}});
    then(pause_item_says("the last video ended", "tray_play", cx, cy));
    // This step has no check; it only marks that every earlier step passed.
    then({{"all steps ran", [&](DoruVuvuziduzApp&) { finished = true; }}});
    const int status =
        run_steps(steps, {.last_seen = [this] { return "tray log: " + tray_log(program_); }});
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(finished);
}

// The tray in the screen's bottom-right corner, where panels put it.
class TrayInTheCorner : public testing::InProcessProgramTest {
  protected:
    // `xdotool getdisplaygeometry` prints the width and height; when `sscanf` cannot parse them,
    // the defaults of 1920 by 1080 remain. The tray is a 24-pixel square flush with the
    // bottom-right corner, for example at (1896, 1056) on a 1920 by 1080 screen.
    static testing::FakeTrayManagerOptions corner() {
        const auto size = testing::run_tool_output({"xdotool", "getdisplaygeometry"});
        int width = 1920;
        int height = 1080;
        std::sscanf(size.output.c_str(), "%d %d", &width, &height);
        return {.x = width - 24, .y = height - 24, .size = 24};
    }
    // Built from `corner()` so that the icon docks in the screen's corner instead of at the
    // default position.
    testing::FakeTrayManager tray_{corner()};
};

// The pointer's position against the open menu's rectangle.
bool pointer_over_menu(DoruVuvuziduzApp& app) {
    // Tk reports the pointer position as two strings; the test uses a half-open rectangle, so a
    // pointer exactly on the right or bottom edge counts as outside.
    const auto pointer = app.tk.call({"winfo", "pointerxy", MENU}).as_strings();
    const int px = std::stoi(pointer.at(0));
    const int py = std::stoi(pointer.at(1));
    const int x = app.tk.call({"winfo", "rootx", MENU}).as_int();
    const int y = app.tk.call({"winfo", "rooty", MENU}).as_int();
    return px >= x && px < x + app.tk.call({"winfo", "width", MENU}).as_int() && py >= y &&
           py < y + app.tk.call({"winfo", "height", MENU}).as_int();
}

TEST_F(TrayInTheCorner, MenuOpensBesideThePointerAndASecondRightClickOnlyClosesIt) {
    const int cx = tray_.centre_x();
    const int cy = tray_.centre_y();
    // Local to this test, because this fixture has no `icon_` member.
    unsigned long icon = 0;
    bool finished = false;
    const int status = run_steps({
        {"the icon docks",
         {},
         [&](DoruVuvuziduzApp&) {
             icon = icon != 0 ? icon : tray_.wait_for_dock(std::chrono::milliseconds(50));
             return icon != 0;
         }},
        {"a right click opens the menu", [&](DoruVuvuziduzApp&) { EXPECT_TRUE(click(cx, cy, 3)); },
         menu_shown},
        {"the menu lies left of and above the pointer, on the screen",
         [](DoruVuvuziduzApp& app) {
             // The pointer must not lie inside the menu just after the right click that opened it.
             EXPECT_FALSE(pointer_over_menu(app));
             const int x = app.tk.call({"winfo", "rootx", MENU}).as_int();
             const int y = app.tk.call({"winfo", "rooty", MENU}).as_int();
             // These four checks keep the whole menu inside the screen.
             EXPECT_GE(x, 0);
             EXPECT_GE(y, 0);
             EXPECT_LE(x + app.tk.call({"winfo", "width", MENU}).as_int(),
                       app.tk.call({"winfo", "screenwidth", MENU}).as_int());
             EXPECT_LE(y + app.tk.call({"winfo", "height", MENU}).as_int(),
                       app.tk.call({"winfo", "screenheight", MENU}).as_int());
             // In the corner: left of and above it.
             const auto pointer = app.tk.call({"winfo", "pointerxy", MENU}).as_strings();
             // The menu's right and bottom edges must not pass the pointer, which is what places
             // the menu left of and above it in this corner.
             EXPECT_LE(x + app.tk.call({"winfo", "width", MENU}).as_int(),
                       std::stoi(pointer.at(0)));
             EXPECT_LE(y + app.tk.call({"winfo", "height", MENU}).as_int(),
                       std::stoi(pointer.at(1)));
         }},
        {"a second right click closes it and quits nothing",
         [&](DoruVuvuziduzApp&) { EXPECT_TRUE(click(cx, cy, 3)); },
         [](DoruVuvuziduzApp& app) { return !menu_shown(app) && !app.closing.load(); },
         std::chrono::milliseconds(500)},
        {"still running a while later",
         [&](DoruVuvuziduzApp& app) {
             // Checked again in a later step, so a Quit that arrives late is still caught.
             EXPECT_FALSE(app.closing.load());
             finished = true;
         }},
    });
    EXPECT_EQ(status, 0);
    // `finished` stays false if the program shut down before this last step ran.
    EXPECT_TRUE(finished) << "the program ended before its last step";
}

// Answers the update box with `button` once it is shown, keeping its text.
void answer_box(DoruVuvuziduzApp& app, const std::string& button, std::string* text) {
    // Every 100 ms it checks for Tk's message box and reschedules itself until the box is mapped.
    // The lambda captures `app` by reference and `text` as a pointer, so both must outlive the
    // answer.
    app.after(100, [&app, button, text] {
        const std::string box = ".__tk__messagebox";
        if (!app.window_exists(box) || !app.tk.call({"winfo", "ismapped", box}).as_bool()) {
            answer_box(app, button, text);
            return;
        }
        *text = app.tk.call({box + ".msg", "cget", "-text"}).str();
        // This label names no button: it sends the tray's quit action while the box stays open.
        if (button == "quit from the tray") {
            app.tray_icon->activate(TrayAction::quit);
        } else {
            app.tk.call({box + "." + button, "invoke"});
        }
    });
}

TEST_F(TrayWiring, UpdateBoxesAndAQuitWhileOneIsOpen) {
    // A stand-in browser opener that notes what it was asked to open.
    const fs::path opened = program_.path() / "opened";
    // A shell script that writes each argument it receives, one per line, into `opened`.
    const fs::path opener = program_.write(
        "bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + opened.string() + "'\n");
    // `owner_all` includes execute permission, which lets the script be run as a program.
    fs::permissions(opener, fs::perms::owner_all);
    // Putting `bin` first in PATH makes any `xdg-open` lookup find the script before a system
    // copy.
    testing::ScopedEnvironmentVariable path(
        "PATH", (program_.path() / "bin").string() + ":" + std::getenv("PATH"));
    std::string text;
    const int status = run_steps({
        {"a failed check: the warning box",
         [&](DoruVuvuziduzApp& app) {
             // Nothing listens on port 1, so the update check fails and shows the warning box.
             app.release_request.api_base = "https://127.0.0.1:1";  // nobody listens
             answer_box(app, "ok", &text);
             app.check_for_updates();
         },
         [&](DoruVuvuziduzApp&) { return text == t("dlg_update_failed_body"); }},
        {"up to date: the information box",
         [&](DoruVuvuziduzApp& app) {
             // The expectation right after `show_update_result` depends on the box already having
             // been answered, so the answer is scheduled before the call.
             answer_box(app, "ok", &text);
             // 1.0.9 is older than the current 1.1.2, so the result is the up-to-date box.
             app.show_update_result("1.0.9");
             EXPECT_EQ(text, t("dlg_up_to_date_body", {{"current", "1.1.2"}}));
         }},
        {"newer, No: nothing opens",
         [&](DoruVuvuziduzApp& app) {
             answer_box(app, "no", &text);
             app.show_update_result("1.2.0");
             EXPECT_EQ(text,
                       t("dlg_update_available_body", {{"latest", "1.2.0"}, {"current", "1.1.2"}}));
         },
         [&](DoruVuvuziduzApp&) { return !fs::exists(opened); }},
        {"newer, Yes: the product page opens",
         [&](DoruVuvuziduzApp& app) {
             answer_box(app, "yes", &text);
             app.show_update_result("1.2.0");
         },
         [&](DoruVuvuziduzApp&) {
             // The trailing newline comes from the script's printf.
             return TempDir::read(opened) == std::string(PRODUCT_PAGE) + "\n";
         }},
        {"a tray Quit while the question is open ends the program and opens nothing",
         [&](DoruVuvuziduzApp& app) {
             // Removing the file first makes the final check show that the Quit path opened
             // nothing.
             fs::remove(opened);
             answer_box(app, "quit from the tray", &text);
             app.show_update_result("1.2.0");
         },
         [](DoruVuvuziduzApp& app) { return app.closing.load(); }},
    });
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(fs::exists(opened));
}

TEST_F(TrayWiring, StartMinimizedHidesOnlyTheControlWindow) {
    // With only `start_minimized` set, the tray setting for minimising to the tray keeps whatever
    // value it would otherwise have.
    program_.write_settings({{"tray", {{"start_minimized", true}}}});
    const int status = run_steps({
        {"the control window goes, the wallpaper stays",
         {},
         [](DoruVuvuziduzApp& app) {
             // The control window must be unmapped while the root window stays mapped.
             return app.tray_icon && !app.controls_visible &&
                    !app.tk.call({"winfo", "ismapped", app.ctrl_win}).as_bool() &&
                    app.tk.call({"winfo", "ismapped", app.root}).as_bool();
         }},
    });
    EXPECT_EQ(status, 0);
}

TEST_F(TrayWiring, WithoutTheTrayEverythingElseStillWorks) {
    // With `minimize_to_tray` false no icon is expected, and `start_minimized` is expected to have
    // no effect.
    program_.write_settings({{"tray", {{"minimize_to_tray", false}, {"start_minimized", true}}}});
    const int status = run_steps({
        {"no icon, and the start-minimised wish is ignored",
         [](DoruVuvuziduzApp& app) {
             EXPECT_EQ(app.tray_icon, nullptr);
             // Pausing and toggling the video layer twice must work even though `tray_icon` is
             // null.
             app.toggle_pause();
             app.toggle_video_layer();
             app.toggle_video_layer();
         },
         [](DoruVuvuziduzApp& app) { return app.controls_visible; },
         std::chrono::milliseconds(300)},
    });
    EXPECT_EQ(status, 0);
    const std::string log = tray_log(program_);
    // The start-up check still runs and logs; no icon is ever made.
    EXPECT_NE(log.find("tray libraries loaded"), std::string::npos) << log;
    // The libraries are still loaded and logged, but the absence of this line shows no icon was
    // made.
    EXPECT_EQ(log.find("icon created"), std::string::npos) << log;
}

}  // namespace
}  // namespace vistrel

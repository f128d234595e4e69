// Global hotkeys, the Esc exit, the help window and its binding editor,
// through the application in process: the real start-up (which probes
// XInput 2 and hands the listener its dispatcher), the Tk event loop and
// keys typed through XTEST with plain `xdotool key`, as a user's keyboard
// would type them. Each test runs the program once.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "core/config.hpp"
#include "core/i18n.hpp"
#include "core/playlist.hpp"
#include "platform/hotkey_listener.hpp"
#include "support/app_steps.hpp"
#include "support/fake_tray_manager.hpp"
#include "support/process.hpp"
#include "tk/interpreter.hpp"
#include "ui/help_window.hpp"
#include "ui/playlist_panel.hpp"
#include "ui/text_prompt.hpp"

namespace vistrel {
namespace {

using namespace std::chrono_literals;
using testing::Step;

// Types keys through XTEST and waits for xdotool to finish.
void xdotool(const std::vector<std::string>& words) {
    // The words follow the tool's name, so one call can chain several xdotool commands such as
    // keydown, sleep and keyup in a single run.
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), words.begin(), words.end());
    // The child gets the test's own environment, so xdotool types on the display the program under
    // test is using.
    testing::ChildProcess child(argv, testing::current_environment());
    ASSERT_TRUE(child.started());
    // Bounded at ten seconds, so a hung xdotool fails the test instead of stalling it; the fatal
    // assertion returns only from this helper, not from the step that called it.
    const auto status = child.wait(10s);
    ASSERT_TRUE(status.has_value()) << "xdotool did not end";
}

// A step that types one chord: the whole keys string is a single word for `xdotool key`, so
// "ctrl+shift+m" is pressed together, not as three separate keys. The until check and the settle
// time pass through unchanged, and both default to empty.
Step press(const std::string& keys, std::function<bool(DoruVuvuziduzApp&)> until = {},
           std::chrono::milliseconds settle = 0ms) {
    // The step's description is the command line itself, so a failing step names the keys it
    // typed.
    return {"xdotool key " + keys,
            [keys](DoruVuvuziduzApp&) {
                xdotool({"key", keys});
            },
            std::move(until), settle};
}

// Long enough for a posted action to have run, and past the time a
// recording ended by a key holds the hotkeys back.
constexpr auto SETTLED = 700ms;

// The text a widget shows right now, read through Tk's cget; the editor tests compare it with the
// expected combination or prompt.
std::string text_of(DoruVuvuziduzApp& app, const std::string& widget) {
    return app.tk.call({widget, "cget", "-text"}).str();
}
// The foreground colour, which the editor uses to mark a row as recording, recorded or refused.
std::string colour_of(DoruVuvuziduzApp& app, const std::string& widget) {
    return app.tk.call({widget, "cget", "-foreground"}).str();
}

// The most recently opened help window; calling it needs at least one open, because back() on an
// empty vector is undefined.
ui::HelpWindow& help(DoruVuvuziduzApp& app) {
    return *app.help_windows.back();
}

// Row indexes in the binding editor; the tests below show row 8 defaulting to Ctrl + Shift + S and
// row 10 to Ctrl + Shift + ].
constexpr std::size_t TOGGLE_MUTE_ROW = 0;
constexpr std::size_t SNAPSHOT_ROW = 8;
constexpr std::size_t SPEED_UP_ROW = 10;

// Opens the help window and moves the pointer off it: recording must hear
// the keyboard without the pointer's help.
Step open_help() {
    // The step counts as done only once the window is mapped, not merely created.
    return {"open the help window",
            [](DoruVuvuziduzApp& app) {
                app.show_help();
                // The pointer goes to the screen's top-left corner, away from the help window.
                xdotool({"mousemove", "0", "0"});
            },
            [](DoruVuvuziduzApp& app) {
                // Emptiness is tested first, so help() never calls back() on an empty list while
                // the window is still being created.
                return !app.help_windows.empty() &&
                       app.tk.call({"winfo", "ismapped", help(app).path()}).as_bool();
            }};
}

// Starts recording on one editor row by invoking its edit button, as a click would; the step is
// done once the help window holds the keyboard focus, and it then waits 100 ms more.
Step start_recording(std::size_t row) {
    return {"edit row " + std::to_string(row),
            [row](DoruVuvuziduzApp& app) {
                app.tk.call({help(app).editor().edit_button(row), "invoke"});
            },
            [](DoruVuvuziduzApp& app) { return app.tk.call({"focus"}).str() == help(app).path(); },
            100ms};
}

// Each test starts the program in process and drives it through run_steps, which returns the
// program's exit status.
class HotkeysInProgram : public testing::InProcessProgramTest {};

TEST_F(HotkeysInProgram, DefaultCombinationRunsItsActionOnceAndHeldKeysOnce) {
    // Stays false if the first step never runs, so the final check also proves the program reached
    // its listener.
    bool unmuted_at_start = false;
    // Each press toggles mute: the first press mutes, the held chord unmutes exactly once, the
    // chord with the extra key mutes again, and Ctrl+M alone leaves it muted.
    const int status = run_steps({
        {"hotkeys are listening", [&](DoruVuvuziduzApp& app) { unmuted_at_start = !app.is_muted; },
         [](DoruVuvuziduzApp& app) { return app.hotkey_listener != nullptr; }},
        press("ctrl+shift+m", [](DoruVuvuziduzApp& app) { return app.is_muted; }),
        {"muted once, not toggled back",
         {},
         [](DoruVuvuziduzApp& app) { return app.is_muted; },
         SETTLED},
        // Held for half a second: no auto-repeat reaches the listener.
        {"hold ctrl+shift+m",
         [](DoruVuvuziduzApp&) {
             // One xdotool run holds the chord for half a second; if auto-repeat presses reached
             // the listener, the mute state would flip more than once and could end muted.
             xdotool({"keydown", "ctrl+shift+m", "sleep", "0.5", "keyup", "ctrl+shift+m"});
         },
         [](DoruVuvuziduzApp& app) { return !app.is_muted; }, SETTLED},
        // Extra keys held and the right Ctrl instead of the left.
        {"with an extra key and the right control",
         [](DoruVuvuziduzApp&) {
             // The stray "a" and the right Control are both down while m is typed, yet the
             // expected state flips to muted, so extra keys and either Control still match.
             xdotool({"keydown", "a", "keydown", "Control_R", "keydown", "Shift_L", "key", "m",
                      "keyup", "Shift_L", "keyup", "Control_R", "keyup", "a"});
         },
         [](DoruVuvuziduzApp& app) { return app.is_muted; }, SETTLED},
        // Ctrl+M alone is no combination of the program.
        press(
            "ctrl+m", [](DoruVuvuziduzApp& app) { return app.is_muted; }, SETTLED),
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(unmuted_at_start);
}

// The listener must observe keys without taking them from the focused window: both the action and
// the window's own binding have to see the same chord.
TEST_F(HotkeysInProgram, TheFocusedWindowStillGetsTheKeys) {
    // The Esc exit off, so that Escape can be seen arriving.
    program_.write_settings({{"esc_exit_enabled", false}});
    // Keysyms the help window's KeyPress binding receives, in order.
    std::vector<std::string> received;
    const int status = run_steps({
        open_help(),
        {"the help window has the focus, not recording",
         [&](DoruVuvuziduzApp& app) {
             // A Tcl command that calls back into this test; the binding's %K substitution arrives
             // as its first argument.
             const std::string record = app.command(
                 [&](const std::vector<std::string>& args) { received.push_back(args[0]); });
             // With Shift held, X reports the keysym "M" rather than "m", which the check below
             // expects.
             app.tk.call({"bind", help(app).path(), "<KeyPress>", record + " %K"});
             app.focus_window(help(app).path());
         },
         [](DoruVuvuziduzApp& app) { return app.tk.call({"focus"}).str() == help(app).path(); }},
        press("ctrl+shift+m",
              [&](DoruVuvuziduzApp& app) {
                  // The check waits for both effects: the mute action ran and the focused window
                  // still got the key.
                  return app.is_muted && !received.empty() && received.back() == "M";
              }),
        press("Escape",
              [&](DoruVuvuziduzApp&) { return !received.empty() && received.back() == "Escape"; }),
    });
    EXPECT_EQ(status, 0);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back(), "Escape");
    // The mute the hotkey set was also written to the settings file.
    EXPECT_EQ(program_.settings().value("is_muted", false), true);
}

// Escape quits only while the Esc-exit switch is on; the last step fails the test if it ever runs.
TEST_F(HotkeysInProgram, EscQuitsWhileTheSwitchIsOn) {
    const int status = run_steps({
        press("Escape", [](DoruVuvuziduzApp& app) { return app.closing.load(); }),
        {"never reached: the program has quit",
         [](DoruVuvuziduzApp&) { ADD_FAILURE() << "still running after Escape"; }},
    });
    EXPECT_EQ(status, 0);
    // The start-up log line shows the hotkeys came from the XInput 2 path.
    EXPECT_TRUE(program_.log_has("XInput2 hotkeys OK"));
}

// With the switch off, Escape must not quit, even with a modifier held.
TEST_F(HotkeysInProgram, EscDoesNothingWhileTheSwitchIsOff) {
    program_.write_settings({{"esc_exit_enabled", false}});
    const int status = run_steps({
        press(
            "Escape", [](DoruVuvuziduzApp& app) { return !app.closing; }, SETTLED),
        // With modifiers held too.
        press(
            "ctrl+Escape", [](DoruVuvuziduzApp& app) { return !app.closing; }, SETTLED),
        // The switch turns it on again without a rebuild.
        {"switch on", [](DoruVuvuziduzApp& app) { app.toggle_esc_exit(); }},
        press("Escape", [](DoruVuvuziduzApp& app) { return app.closing.load(); }),
        {"never reached: the program has quit",
         [](DoruVuvuziduzApp&) { ADD_FAILURE() << "still running after Escape"; }},
    });
    EXPECT_EQ(status, 0);
}

// One unparseable override stops every hotkey, including the Escape exit, until its row is reset
// in the editor.
TEST_F(HotkeysInProgram, ABadStoredCombinationDisablesAllHotkeysUntilItIsReset) {
    // The snapshot row gets a key name that cannot be parsed.
    program_.write_settings({{"hotkey_overrides", {{"snapshot", "<ctrl>+<bogus>"}}}});
    const int status = run_steps({
        press(
            "ctrl+shift+m", [](DoruVuvuziduzApp& app) { return !app.is_muted; }, SETTLED),
        press(
            "Escape", [](DoruVuvuziduzApp& app) { return !app.closing; }, SETTLED),
        open_help(),
        {"the row shows the stored text",
         {},
         [](DoruVuvuziduzApp& app) {
             // The row shows the stored text converted to labels, "<ctrl>+<bogus>" becoming "Ctrl
             // + <BOGUS>", rather than hiding the bad entry.
             return text_of(app, help(app).editor().key_label(SNAPSHOT_ROW)) == "Ctrl + <BOGUS>";
         }},
        {"reset the row",
         [](DoruVuvuziduzApp& app) {
             app.tk.call({help(app).editor().reset_button(SNAPSHOT_ROW), "invoke"});
         },
         [](DoruVuvuziduzApp& app) {
             // After the reset the row shows its default, and the last press proves every hotkey
             // works again.
             return text_of(app, help(app).editor().key_label(SNAPSHOT_ROW)) == "Ctrl + Shift + S";
         }},
        press("ctrl+shift+m", [](DoruVuvuziduzApp& app) { return app.is_muted; }),
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(
        program_.log_has("WARNING: hotkeys failed: unknown key name '<bogus>' in hotkey "
                         "'<ctrl>+<bogus>'"))
        << program_.output();
    // The reset removed the override, leaving an empty object in the settings.
    EXPECT_EQ(program_.settings()["hotkey_overrides"], nlohmann::ordered_json::object());
}

TEST_F(HotkeysInProgram, OverridesOfTheWrongKindStillLetTheProgramStart) {
    // A number where a combination text should be, beside a valid override for quit.
    program_.write_settings({{"hotkey_overrides", {{"toggle_mute", 7}, {"quit", "<ctrl>+k"}}}});
    const int status = run_steps({
        // The bad entry keeps its default; the good one counts.
        press("ctrl+shift+m", [](DoruVuvuziduzApp& app) { return app.is_muted; }),
        press("ctrl+k", [](DoruVuvuziduzApp& app) { return app.closing.load(); }),
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(program_.log_has(
        "WARNING: setting hotkey_overrides.toggle_mute is not a text, using its default"));
    // The wrong type only logs a warning for that entry, so the hotkeys never fail as a whole.
    EXPECT_FALSE(program_.log_has("WARNING: hotkeys failed"));
}

// Existence is checked first because Tk's `winfo ismapped` raises an error for a path that names
// no window.
bool shows(DoruVuvuziduzApp& app, const std::string& path) {
    return app.window_exists(path) && app.tk.call({"winfo", "ismapped", path}).as_bool();
}

// Moves the pointer and clicks with the given X button (3 is the right button); true when xdotool
// exits with status 0.
bool click_at(int x, int y, int button) {
    return testing::run_tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click",
                              std::to_string(button)}) == 0;
}

// Escape typed while one of the program's own prompts, boxes or menus is
// open closes that one and nothing else; with none open it quits. Each case
// opens its window, as the user would where a click can, and waits until it
// shows; the key then has to close it and leave the program running.
TEST_F(HotkeysInProgram, EscapeClosesTheProgramsOwnOpenWindowInsteadOfQuitting) {
    testing::FakeTrayManager tray;
    unsigned long icon = 0;
    const std::string video = (program_.path() / "clip.mp4").string();
    // Window paths are looked up only when asked, because some of them exist only once their
    // window has opened.
    const auto prompt = [](DoruVuvuziduzApp& app) {
        return ui::text_prompt_path(app.playlist_panel);
    };
    const auto row_menu = [](DoruVuvuziduzApp& app) { return app.playlist_window->menu_path(); };
    const std::string box = ".__tk__messagebox";
    // Each case pairs a way to open a window with a lookup of that window's path.
    const struct {
        const char* what;
        std::function<void(DoruVuvuziduzApp&)> open;
        std::function<std::string(DoruVuvuziduzApp&)> window;
    } cases[] = {
        {"the rename prompt",
         // Modal: it waits in a nested event loop, run from a timer of its own.
         [](DoruVuvuziduzApp& app) {
             // Deferred through after(0): called directly, the step's action would block inside
             // the prompt's nested loop, and the Escape step could never run.
             app.after(0, [&app] {
                 app.playlist_window->rename_video(0, (app.program_dir / "clip.mp4").string());
             });
         },
         prompt},
        {"the tray menu",
         [&](DoruVuvuziduzApp&) { EXPECT_TRUE(click_at(tray.centre_x(), tray.centre_y(), 3)); },
         [](DoruVuvuziduzApp& app) { return app.tray_menu; }},
        {"a message box",
         [](DoruVuvuziduzApp& app) { app.after(0, [&app] { app.show_update_result("1.0.9"); }); },
         [&](DoruVuvuziduzApp&) { return box; }},
        {"a row's menu",
         [](DoruVuvuziduzApp& app) {
             // The right-click lands 10 and 5 pixels inside the first row's top-left corner, using
             // its screen coordinates.
             const std::string name = app.playlist_window->slot(0).name;
             EXPECT_TRUE(click_at(app.tk.call({"winfo", "rootx", name}).as_int() + 10,
                                  app.tk.call({"winfo", "rooty", name}).as_int() + 5, 3));
         },
         row_menu},
    };
    // Setup step: one video in the current playlist, the playlist panel shown, and the tray icon
    // docked, so that each case below can open its window.
    std::vector<Step> steps{
        {"the icon docks and the playlist panel shows one video",
         [&](DoruVuvuziduzApp& app) {
             app.playlist_manager->get_current_playlist()->videos = {video};
             app.playlist_manager->current_index = 0;
             app.toggle_playlist_panel();
         },
         [&](DoruVuvuziduzApp& app) {
             // The icon is kept once it has docked, so later polls do not wait again; each wait
             // lasts up to 50 ms.
             icon = icon != 0 ? icon : tray.wait_for_dock(std::chrono::milliseconds(50));
             return icon != 0 && app.playlist_window && shows(app, app.playlist_panel) &&
                    app.playlist_window->slot_count() > 0 &&
                    shows(app, app.playlist_window->slot(0).name);
         }},
    };
    // Two steps per case: open the window and wait until it is mapped, then press Escape and
    // expect that window gone while the program keeps running.
    for (const auto& c : cases) {
        // The lookup is copied out of the case so the step's lambdas capture their own copy.
        const auto window = c.window;
        steps.push_back({std::string("open ") + c.what, c.open,
                         [window](DoruVuvuziduzApp& app) {
                             const std::string path = window(app);
                             // An empty path means the window does not exist yet, so the step
                             // keeps waiting.
                             return !path.empty() && shows(app, path);
                         },
                         200ms});
        // Checked once the exit the listener posted has had its turn.
        steps.push_back(press(
            "Escape",
            [window](DoruVuvuziduzApp& app) { return !app.closing && !shows(app, window(app)); },
            SETTLED));
    }
    // Nothing of the program's open any more: Escape quits again.
    bool every_case_ran = false;
    // Runs only if no case's Escape quit the program, since the steps after a quit are never
    // reached.
    steps.push_back({"every case ran", [&](DoruVuvuziduzApp&) { every_case_ran = true; }});
    steps.push_back(press("Escape", [](DoruVuvuziduzApp& app) { return app.closing.load(); }));
    steps.push_back({"never reached: the program has quit",
                     [](DoruVuvuziduzApp&) { ADD_FAILURE() << "still running after Escape"; }});
    EXPECT_EQ(run_steps(std::move(steps)), 0);
    EXPECT_TRUE(every_case_ran) << "an Escape meant for the program's own window quit it";
}

class BindingEditorInProgram : public testing::InProcessProgramTest {};

// The recorded chord replaces the old one at once: the old chord stops muting and the new one
// mutes, and Reset all brings the default back in a fresh window.
TEST_F(BindingEditorInProgram, RecordsACombinationThatWorksAtOnceAndKillsTheOldOne) {
    std::string old_window;
    const int status = run_steps({
        open_help(),
        start_recording(TOGGLE_MUTE_ROW),
        {"the prompt",
         {},
         [](DoruVuvuziduzApp& app) {
             // While recording, the row shows the dimmed prompt and its edit button shows an
             // ellipsis.
             const std::string label = help(app).editor().key_label(TOGGLE_MUTE_ROW);
             return text_of(app, label) == t("press_keys_prompt") &&
                    colour_of(app, label) == app.palette.FG_DIM &&
                    text_of(app, help(app).editor().edit_button(TOGGLE_MUTE_ROW)) == "\u2026";
         }},
        // A modifier alone and a key without one keep the recording going.
        press("shift", [](DoruVuvuziduzApp& app) { return app.hotkey_recording.active(); }),
        press("k", [](DoruVuvuziduzApp& app) { return app.hotkey_recording.active(); }),
        press("ctrl+shift+k",
              [](DoruVuvuziduzApp& app) {
                  const std::string label = help(app).editor().key_label(TOGGLE_MUTE_ROW);
                  // Recording ends on the first chord that has both a modifier and a key; the row
                  // then shows it in the accent colour.
                  return !app.hotkey_recording.active() &&
                         text_of(app, label) == "Ctrl + Shift + K" &&
                         colour_of(app, label) == app.palette.ACCENT;
              }),
        // The recorded keys did not run the action.
        {"not muted by the recording",
         {},
         [](DoruVuvuziduzApp& app) { return !app.is_muted; },
         SETTLED},
        press(
            "ctrl+shift+m", [](DoruVuvuziduzApp& app) { return !app.is_muted; }, SETTLED),
        press("ctrl+shift+k", [](DoruVuvuziduzApp& app) { return app.is_muted; }),
        // Reset all: a new window with every default, the old one gone.
        {"reset all",
         [&](DoruVuvuziduzApp& app) {
             // The old path is kept so the check can tell that Reset all built a new window and
             // destroyed this one.
             old_window = help(app).path();
             app.tk.call({help(app).editor().reset_all_button(), "invoke"});
         },
         [&](DoruVuvuziduzApp& app) {
             // The fresh window must exist, the old one must be gone, and the row must show its
             // default again.
             return help(app).path() != old_window && help(app).exists() &&
                    !app.tk.call({"winfo", "exists", old_window}).as_bool() &&
                    text_of(app, help(app).editor().key_label(TOGGLE_MUTE_ROW)) ==
                        "Ctrl + Shift + M";
         }},
        press("ctrl+shift+m", [](DoruVuvuziduzApp& app) { return !app.is_muted; }),
    });
    EXPECT_EQ(status, 0);
    // Reset all cleared every override, leaving an empty object.
    EXPECT_EQ(program_.settings()["hotkey_overrides"], nlohmann::ordered_json::object());
}

// A chord that another action already uses is refused: the row shows the conflict in red, then
// returns to its own chord.
TEST_F(BindingEditorInProgram, RefusesACombinationAnotherActionUses) {
    // The conflict text is caught while it is shown, because the row later reverts to its own
    // chord.
    std::string conflict_text;
    const int status = run_steps({
        open_help(),
        start_recording(SPEED_UP_ROW),
        press("ctrl+shift+m",
              [&](DoruVuvuziduzApp& app) {
                  const std::string label = help(app).editor().key_label(SPEED_UP_ROW);
                  conflict_text = text_of(app, label);
                  return !app.hotkey_recording.active() && colour_of(app, label) == app.palette.RED;
              }),
        {"the other action did not run",
         {},
         [](DoruVuvuziduzApp& app) { return !app.is_muted; },
         SETTLED},
        {"back to its own combination",
         {},
         [](DoruVuvuziduzApp& app) {
             // The wait is given 1000 ms for the row to return to Speed-up's chord in the accent
             // colour.
             const std::string label = help(app).editor().key_label(SPEED_UP_ROW);
             return text_of(app, label) == "Ctrl + Shift + ]" &&
                    colour_of(app, label) == app.palette.ACCENT;
         },
         1000ms},
        // Its own combination again is accepted and stored.
        start_recording(TOGGLE_MUTE_ROW),
        press("ctrl+shift+m", [](DoruVuvuziduzApp& app) { return !app.hotkey_recording.active(); }),
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(conflict_text, t("already_used_by", {{"label", t("hotkey_toggle_mute")}}));
    const auto saved = program_.settings();
    // Recording toggle-mute's own default chord still stores it as an override.
    EXPECT_EQ(saved["hotkey_overrides"],
              nlohmann::ordered_json({{"toggle_mute", "<ctrl>+<shift>+m"}}));
    // The conflicting chord typed during the recording never ran the mute action.
    EXPECT_EQ(saved.value("is_muted", true), false);
}

// Starting a second recording cancels the first, and Escape then ends the recording without
// quitting; a later Escape quits as usual.
TEST_F(BindingEditorInProgram, EscapeCancelsARecordingAndTheProgramStays) {
    const int status = run_steps({
        open_help(),
        start_recording(TOGGLE_MUTE_ROW),
        // Another row's edit button first cancels this one.
        start_recording(SNAPSHOT_ROW),
        {"the first row shows its combination again",
         {},
         [](DoruVuvuziduzApp& app) {
             return text_of(app, help(app).editor().key_label(TOGGLE_MUTE_ROW)) ==
                        "Ctrl + Shift + M" &&
                    text_of(app, help(app).editor().edit_button(TOGGLE_MUTE_ROW)) == t("edit_btn");
         }},
        press(
            "Escape",
            [](DoruVuvuziduzApp& app) {
                return !app.closing && !app.hotkey_recording.active() &&
                       text_of(app, help(app).editor().key_label(SNAPSHOT_ROW)) ==
                           "Ctrl + Shift + S";
            },
            SETTLED),
        // Once the recording is over, Escape quits again.
        press("Escape", [](DoruVuvuziduzApp& app) { return app.closing.load(); }),
        {"never reached: the program has quit",
         [](DoruVuvuziduzApp&) { ADD_FAILURE() << "still running after Escape"; }},
    });
    EXPECT_EQ(status, 0);
    // A cancelled recording writes no overrides key at all.
    EXPECT_FALSE(program_.settings().contains("hotkey_overrides"));
}

// The help window opens centred over the control window, showing the Shortcuts tab with that tab
// highlighted.
TEST_F(BindingEditorInProgram, HelpWindowShowsOneTabAtATimeCentredOverTheControls) {
    const int status = run_steps({
        open_help(),
        {"centred, the Shortcuts tab shown",
         {},
         [](DoruVuvuziduzApp& app) {
             ui::HelpWindow& window = help(app);
             const auto number = [&](const char* what, const std::string& path) {
                 return app.tk.call({"winfo", what, path}).as_int();
             };
             // The expected position is computed from the control window's geometry and the help
             // window's own size, then compared with where the window really sits.
             const ui::WindowPosition at =
                 ui::centred_over(number("x", app.ctrl_win), number("y", app.ctrl_win),
                                  number("width", app.ctrl_win), number("height", app.ctrl_win),
                                  number("width", window.path()), number("height", window.path()));
             return number("x", window.path()) == at.x && number("y", window.path()) == at.y &&
                    number("ismapped", window.shortcuts_frame()) == 1 &&
                    number("ismapped", window.quick_start_frame()) == 0 &&
                    app.tk.call({window.shortcuts_tab(), "cget", "-background"}).str() ==
                        app.palette.ACCENT;
         }},
        {"Quick Start",
         [](DoruVuvuziduzApp& app) {
             // Switching tabs unmaps the shortcuts frame and maps the quick-start frame.
             app.tk.call({help(app).quick_start_tab(), "invoke"});
         },
         [](DoruVuvuziduzApp& app) {
             ui::HelpWindow& window = help(app);
             // One quick-start block's body must mention "Start at Login", so the tab shows its
             // texts and not an empty frame.
             return app.tk.call({"winfo", "ismapped", window.shortcuts_frame()}).as_int() == 0 &&
                    app.tk.call({"winfo", "ismapped", window.quick_start_frame()}).as_int() == 1 &&
                    app.tk.call({window.quick_start_frame() + ".block6.body", "cget", "-text"})
                            .str()
                            .find("Start at Login") != std::string::npos;
         }},
        {"close",
         [](DoruVuvuziduzApp& app) {
             // Closing through the button destroys the window; it is not merely hidden.
             app.tk.call({help(app).close_button(), "invoke"});
         },
         [](DoruVuvuziduzApp& app) { return !help(app).exists(); }},
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace vistrel

// The start-at-log-in switch of the control window, in process: pressing it
// writes or removes the autostart entry under $XDG_CONFIG_HOME, and the
// switch shows what is on disk afterwards, also when the write fails. Each
// test runs the program once (one Tk interpreter per process, as CTest runs
// them); run the binary by hand with --gtest_filter for one test at a time.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app/app.hpp"
#include "core/i18n.hpp"
#include "platform/autostart_entry.hpp"
#include "support/app_steps.hpp"
#include "support/temp_dir.hpp"
#include "tk/interpreter.hpp"

namespace vistrel {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

struct SwitchLook {
    std::string text;
    std::string background;
    std::string foreground;
    bool operator==(const SwitchLook&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SwitchLook& look) {
    return out << '"' << look.text << "\" on " << look.background << " in " << look.foreground;
}

SwitchLook look_of(DoruVuvuziduzApp& app) {
    return {app.tk.call({app.startup_btn, "cget", "-text"}).str(),
            app.tk.call({app.startup_btn, "cget", "-background"}).str(),
            app.tk.call({app.startup_btn, "cget", "-foreground"}).str()};
}

SwitchLook on_look(DoruVuvuziduzApp& app) {
    return {"  ● ON", app.palette.ACCENT, "#1e1e2e"};
}
SwitchLook off_look(DoruVuvuziduzApp& app) {
    return {"  ○ OFF", app.palette.BG_SURFACE, app.palette.FG_DIM};
}

void press(DoruVuvuziduzApp& app) {
    app.tk.call({app.startup_btn, "invoke"});
}

class StartAtLogin : public testing::InProcessProgramTest {
  protected:
    // Runs the program and `check` on the Tk thread once the control window
    // stands, then closes it; the program's exit status. `prepare` may
    // change the environment before the application is built.
    int run(std::function<void(DoruVuvuziduzApp&)> check,
            std::function<void(AppEnvironment&)> prepare = {}) {
        const auto checked = [&check](DoruVuvuziduzApp& app) {
            if (app.window_exists(app.startup_btn)) {
                check(app);
            } else {
                ADD_FAILURE() << "the control window has no start-at-log-in switch";
            }
        };
        return run_steps({{"the start-at-log-in switch", checked, {}}},
                         {.prepare = std::move(prepare)});
    }

    fs::path config_home_ = program_.path() / "xdg config";
    fs::path entry_ = config_home_ / "autostart" / "Vistrel_.desktop";
    testing::ScopedEnvironmentVariable config_home_variable_{"XDG_CONFIG_HOME",
                                                             config_home_.string()};
};

TEST_F(StartAtLogin, SwitchWritesAndRemovesTheEntryAndShowsTheStateOnDisk) {
    const std::string exe = fs::read_symlink("/proc/self/exe").string();
    const fs::path blocker = program_.write("blocker", "a file where a folder belongs");

    const int status = run([&](DoruVuvuziduzApp& app) {
        // Built while no entry exists: the translated "off" text.
        EXPECT_EQ(look_of(app), (SwitchLook{"  " + t("startup_off"), app.palette.BG_SURFACE,
                                            app.palette.FG_DIM}));

        press(app);
        EXPECT_EQ(TempDir::read(entry_), platform::autostart::entry_text(exe));
        EXPECT_EQ(look_of(app), on_look(app));

        press(app);
        EXPECT_FALSE(fs::exists(fs::symlink_status(entry_)));
        EXPECT_EQ(look_of(app), off_look(app));

        // Any entry already there reads on, so the press turns it off.
        program_.write("xdg config/autostart/Vistrel_.desktop", "");
        EXPECT_TRUE(app.is_in_startup());
        press(app);
        EXPECT_FALSE(fs::exists(fs::symlink_status(entry_)));
        EXPECT_EQ(look_of(app), off_look(app));

        // A folder that cannot be made: one console line, no dialog, and
        // the switch keeps showing off.
        config_home_variable_.set(blocker.string());
        ::testing::internal::CaptureStdout();
        press(app);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  "Startup toggle error: cannot create folder " + blocker.string() +
                      ": Not a directory\n");
        EXPECT_EQ(look_of(app), off_look(app));
        EXPECT_EQ(TempDir::read(blocker), "a file where a folder belongs");
    });
    EXPECT_EQ(status, 0);
}

TEST_F(StartAtLogin, WithoutTheAutostartFacilityTheSwitchReadsOffAndTouchesNothing) {
    program_.write("xdg config/autostart/Vistrel_.desktop", "someone else's");

    const int status = run(
        [&](DoruVuvuziduzApp& app) {
            EXPECT_FALSE(app.is_in_startup());
            press(app);
            EXPECT_EQ(look_of(app), off_look(app));
            EXPECT_EQ(TempDir::read(entry_), "someone else's");
        },
        [](AppEnvironment& environment) { environment.facilities.autostart = false; });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace vistrel

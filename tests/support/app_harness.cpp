/*
 * Builds one application object per test process the way start-up builds it, and keeps it for the
 * whole process. shared_app_harness creates the harness on its first call and stores it in
 * the_harness, and AppHarnessTest::SetUp reads that harness for each test. The constructor does
 * not throw: a missing $DISPLAY or any exception is recorded in failure, which SetUp turns into a
 * test failure. A global test environment torn down at the end of the run stops the player and
 * removes the harness's program folder, but leaves the harness itself in place.
 */
#include "support/app_harness.hpp"

#include <tk.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <utility>

#include "core/i18n.hpp"
#include "platform/x_errors.hpp"
#include "support/tk_events.hpp"
#include "tk/timer_queue.hpp"
#include "vlc/libvlc_api.hpp"
#include "vlc/player.hpp"

namespace vistrel::testing {

namespace fs = std::filesystem;

AppHarness::AppHarness(const AppHarnessOptions& options) {
    try {
        // The display callback is called inside the try, so an exception it throws also ends up in
        // failure.
        if (options.display) {
            ::setenv("DISPLAY", options.display().c_str(), 1);
        } else if (std::getenv("DISPLAY") == nullptr) {
            // Returning here leaves tk and app null; SetUp's check on failure keeps tests from
            // reaching them.
            failure = "display tests need $DISPLAY";
            return;
        }
        if (options.prepare_folder) {
            // This runs before anything reads the folder, so settings and videos placed here are
            // what the object starts with.
            options.prepare_folder(dir);
        }
        set_locales_dir(dir.path() / "locales");

        // As the program starts: X errors routed, an invisible root whose
        // wrapper exists.
        static const std::string test_program = fs::read_symlink("/proc/self/exe").string();
        // The path string is static, so the pointer from c_str stays valid after this constructor
        // returns.
        tk = new tk::Interpreter(test_program.c_str());
        platform::install_x_error_handler(Tk_Display(Tk_MainWindow(tk->raw())));
        tk->call({"wm", "withdraw", "."});
        tk->call({"update", "idletasks"});
        tk->call({"wm", "attributes", ".", "-alpha", 0.0});

        AppEnvironment environment;
        environment.tk = tk;
        environment.scheduler = new tk::TimerQueue();
        environment.libvlc = vlc::load_libvlc(dir.path()).api;
        environment.program_dir = dir.path();
        if (options.prepare) {
            // At this point tk, scheduler and libvlc are already set, so prepare may replace any
            // of them before the object takes the environment.
            options.prepare(environment);
        }
        app = new DoruVuvuziduzApp(std::move(environment));
        pump_for(options.settle);
    } catch (const std::exception& e) {
        // This catches filesystem errors and a throwing callback alike; anything built before the
        // throw stays as it is.
        failure = e.what();
    }
}

fs::path AppHarness::folder(const std::string& name, const std::vector<std::string>& files,
                            ClipKind clip) {
    const fs::path path = dir.path() / name;
    fs::create_directories(path);
    for (const std::string& file : files) {
        // The '/' test comes first, so "x.txt/" becomes a folder. Entries are handled in the given
        // order, so "sub/" must come before "sub/a.mp4".
        if (file.ends_with("/")) {
            fs::create_directories(path / file);
        } else if (file.ends_with(".txt")) {
            dir.write(name + "/" + file, "not a video\n");
        } else {
            // With overwrite_existing, calling again with the same names replaces the earlier
            // copies instead of throwing.
            fs::copy_file(test_clip(clip), path / file, fs::copy_options::overwrite_existing);
        }
    }
    return path;
}

namespace {

// This is null until the first call to shared_app_harness; if no test used the harness, teardown
// does nothing.
AppHarness* the_harness = nullptr;

class StopPlaybackAtExit : public ::testing::Environment {
  public:
    void TearDown() override {
        if (the_harness == nullptr) {
            return;
        }
        if (the_harness->app != nullptr) {
            the_harness->app->player->stop();
        }
        // The object outlives the tests, so its folder (a copy of the
        // program, some tens of megabytes) would outlive the process too.
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of teardown.
        std::filesystem::remove_all(the_harness->dir.path(), ignored);
    }
};
// Registration runs during static initialization; gtest then calls TearDown once all tests have
// run.
[[maybe_unused]] const auto* const stop_playback_at_exit =
    ::testing::AddGlobalTestEnvironment(new StopPlaybackAtExit);

}  // namespace

bool pump_past_timers(DoruVuvuziduzApp& app, int ms) {
    // The flag is shared rather than captured by reference, so the timer can still write it safely
    // if it fires after this returns false. For example, ms = 500 waits at most 20.5 s.
    const auto ran = std::make_shared<bool>(false);
    app.after(ms, [ran] { *ran = true; });
    return pump_until([ran] { return *ran; },
                      std::chrono::milliseconds(ms) + std::chrono::seconds(20));
}

AppHarness& shared_app_harness(const AppHarnessOptions& options) {
    if (the_harness == nullptr) {
        the_harness = new AppHarness(options);
    }
    return *the_harness;
}

void AppHarnessTest::SetUp() {
    h = &shared_app_harness(harness_options());
    // A fatal failure in SetUp skips the test body, so app is never read while it is null.
    ASSERT_EQ(h->failure, "");
    app = h->app;
}

}  // namespace vistrel::testing

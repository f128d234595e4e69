// The start-up sequence in process, with an application object that fails
// while it is being built.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/startup.hpp"
#include "support/process.hpp"
#include "support/program_folder.hpp"
#include "support/temp_dir.hpp"
#include "vlc/libvlc_api.hpp"

namespace vistrel {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Dismisses every start-up box it sees, `dwell` after it shows, and counts
// them. A box counts once however often it is seen: one that shows before
// it takes keys (Tk binds them a moment after mapping it) gets Return again.
class BoxDismisser {
  public:
    explicit BoxDismisser(std::chrono::milliseconds dwell = 0ms)
        : thread_([this, dwell] { run(dwell); }) {}
    ~BoxDismisser() { stop(); }
    BoxDismisser(const BoxDismisser&) = delete;
    BoxDismisser& operator=(const BoxDismisser&) = delete;

    // Stops looking; the number of boxes seen.
    int stop() {
        done_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        return boxes_;
    }

  private:
    void run(std::chrono::milliseconds dwell) {
        std::set<std::string> seen;
        while (!done_) {
            // Only a box on the screen can take the focus.
            const auto found = testing::run_tool_output(
                {"xdotool", "search", "--onlyvisible", "--name", "^Startup Error$"});
            if (found.status == 0 && !found.output.empty()) {
                const std::string id = found.output.substr(0, found.output.find('\n'));
                if (seen.insert(id).second) {
                    ++boxes_;
                    std::this_thread::sleep_for(dwell);
                }
                testing::run_tool({"xdotool", "windowfocus", "--sync", id});
                testing::run_tool({"xdotool", "key", "Return"});
                std::this_thread::sleep_for(500ms);
            }
            std::this_thread::sleep_for(50ms);
        }
    }

    std::atomic<bool> done_ = false;
    std::atomic<int> boxes_ = 0;
    std::thread thread_;
};

TEST(Startup, FailingConstructionShowsOneBoxAndSkipsTheEventLoop) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    testing::TempDir dir;
    fs::copy(fs::path(VISTREL_APP_DIR) / "locales", dir.path() / "locales",
             fs::copy_options::recursive);

    BoxDismisser dismisser;
    StartupOptions options;
    options.program_dir = dir.path();
    bool constructed = false;
    options.make_app = [&](AppEnvironment) -> std::unique_ptr<DoruVuvuziduzApp> {
        constructed = true;
        throw std::runtime_error("no wallpaper today");
    };
    const int status = run_program("app_tests", options);
    const int boxes = dismisser.stop();

    EXPECT_TRUE(constructed);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(boxes, 1);
    const std::string log = testing::TempDir::read(dir.path() / "startup.log");
    // One stamp for the whole multi-line entry, CR LF inside it too.
    EXPECT_NE(log.find("] FATAL in vistrel::DoruVuvuziduzApp::DoruVuvuziduzApp:\r\n"
                       "std::runtime_error: no wallpaper today\r\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("mainloop exited"), std::string::npos);
}

// Forwards to the program's scheduler and counts the callbacks that fall due
// once the application object is gone, instead of running them on freed
// memory.
class WatchedScheduler final : public Scheduler {
  public:
    explicit WatchedScheduler(Scheduler& real) : real_(real) {}

    TimerId schedule_after(std::chrono::milliseconds delay,
                           std::function<void()> callback) override {
        return real_.schedule_after(delay, [this, callback = std::move(callback)] {
            if (object_gone) {
                ++late_callbacks;
            } else {
                callback();
            }
        });
    }
    void cancel(TimerId id) noexcept override { real_.cancel(id); }
    Clock::time_point now() const override { return real_.now(); }

    bool object_gone = false;
    int late_callbacks = 0;

  private:
    Scheduler& real_;
};

TEST(Startup, AFailureAfterTheWallpaperSetUpLeavesNoTimerOfTheObjectBehind) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    testing::ProgramFolder folder;
    // Corners add a second timer to the wallpaper set-up's click-through.
    folder.write_settings({{"corner_radius", 40}});

    // The box stays up well past the set-up's timers (200 and 300 ms).
    BoxDismisser dismisser(1s);
    std::optional<WatchedScheduler> watched;
    StartupOptions options;
    options.program_dir = folder.path();
    options.make_app = [&](AppEnvironment environment) -> std::unique_ptr<DoruVuvuziduzApp> {
        watched.emplace(*environment.scheduler);
        environment.scheduler = &*watched;
        // The step after the wallpaper set-up hands the video surface to
        // the player: make that fail.
        auto api = std::make_shared<vlc::LibVlcApi>(*environment.libvlc);
        api->player_set_xwindow = [](libvlc_media_player_t*, std::uint32_t) {
            throw std::runtime_error("no video surface today");
        };
        environment.libvlc = api;
        environment.facilities.window_effects = true;
        try {
            return std::make_unique<DoruVuvuziduzApp>(std::move(environment));
        } catch (...) {
            watched->object_gone = true;
            throw;
        }
    };
    const int status = run_program("app_tests", options);
    const int boxes = dismisser.stop();

    EXPECT_EQ(status, 0);
    EXPECT_EQ(boxes, 1);
    ASSERT_TRUE(watched.has_value());
    EXPECT_TRUE(watched->object_gone);
    EXPECT_EQ(watched->late_callbacks, 0);
    const std::string log = testing::TempDir::read(folder.log_file());
    EXPECT_NE(log.find("] FATAL in vistrel::DoruVuvuziduzApp::DoruVuvuziduzApp:\r\n"
                       "std::runtime_error: no video surface today\r\n"),
              std::string::npos)
        << log;
}

}  // namespace
}  // namespace vistrel

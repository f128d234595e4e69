// The start-up sequence in process, with an application object that fails
// while it is being built.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/startup.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace vistrel {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(Startup, FailingConstructionShowsOneBoxAndSkipsTheEventLoop) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    testing::TempDir dir;
    fs::copy(fs::path(VISTREL_APP_DIR) / "locales", dir.path() / "locales",
             fs::copy_options::recursive);

    // Dismisses every start-up box it sees and counts them.
    std::atomic<bool> done = false;
    std::atomic<int> boxes = 0;
    std::thread dismisser([&] {
        while (!done) {
            const auto found =
                testing::run_tool_output({"xdotool", "search", "--name", "^Startup Error$"});
            if (found.status == 0 && !found.output.empty()) {
                const std::string id = found.output.substr(0, found.output.find('\n'));
                ++boxes;
                testing::run_tool({"xdotool", "windowfocus", "--sync", id});
                testing::run_tool({"xdotool", "key", "Return"});
                std::this_thread::sleep_for(500ms);
            }
            std::this_thread::sleep_for(50ms);
        }
    });

    StartupOptions options;
    options.program_dir = dir.path();
    bool constructed = false;
    options.make_app = [&](AppEnvironment) -> std::unique_ptr<DoruVuvuziduzApp> {
        constructed = true;
        throw std::runtime_error("no wallpaper today");
    };
    const int status = run_program("app_tests", options);
    done = true;
    dismisser.join();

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

}  // namespace
}  // namespace vistrel

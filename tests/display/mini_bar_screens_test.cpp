// The mini bar on screens of 1080, 1440 and 2160 pixels, each on an Xvfb of
// the test's own, through the program's own start-up: in every language
// every button and the seek bar's time text show whole, and the seek bar
// keeps at least the length it has at 1080 pixels, although the fonts grow
// with the screen.
//
// One screen per test: the interface scale is chosen at start-up and Tk
// allows one main window per process, and CTest starts each test on its
// own. A larger screen's test takes the lengths at 1080 pixels from a run
// of the 1080-pixel test in a child process.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/interface_scale.hpp"
#include "app/mini_bar_logic.hpp"
#include "core/i18n.hpp"
#include "support/app_steps.hpp"
#include "support/private_xvfb.hpp"
#include "support/process.hpp"
#include "tk/interpreter.hpp"
#include "ui/timeline.hpp"

namespace vistrel {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::Step;

constexpr const char* kBaseScreen = "1920x1080";
constexpr const char* kSuite = "Screens/MiniBarOnScreen";
constexpr const char* kTest = "ButtonsAndTimeTextWholeAndSeekBarKeepsItsLength";

int dimension(DoruVuvuziduzApp& app, const char* which, const std::string& widget) {
    return app.tk.call({"winfo", which, widget}).as_int();
}

class MiniBarOnScreen : public testing::InProcessProgramTest,
                        public ::testing::WithParamInterface<std::string> {
  protected:
    const std::string& screen() const { return GetParam(); }
    int screen_height() const { return std::stoi(screen().substr(screen().find('x') + 1)); }
};

// The seek bar's length in each language, from the lines the 1080-pixel
// test prints ("seek bar at 1920x1080 fr: 123 px").
std::map<std::string, int> lengths_at_1080() {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const testing::ToolResult run = testing::run_tool_output(
        {self, "--gtest_filter=" + std::string(kSuite) + "." + kTest + "/" + kBaseScreen}, 120s);
    EXPECT_EQ(run.status, 0) << run.output;
    std::map<std::string, int> lengths;
    const std::regex line(std::string("seek bar at ") + kBaseScreen + " (\\w+): (\\d+) px");
    for (std::sregex_iterator it(run.output.begin(), run.output.end(), line), end; it != end;
         ++it) {
        lengths[(*it)[1]] = std::stoi((*it)[2]);
    }
    return lengths;
}

TEST_P(MiniBarOnScreen, ButtonsAndTimeTextWholeAndSeekBarKeepsItsLength) {
    std::map<std::string, int> base;
    if (screen() != kBaseScreen) {
        base = lengths_at_1080();
        ASSERT_EQ(base.size(), SUPPORTED_LANGUAGES.size()) << "no lengths at 1080 pixels";
    }
    testing::PrivateXvfb server(screen() + "x24");
    ASSERT_FALSE(server.display().empty());
    testing::ScopedEnvironmentVariable display("DISPLAY", server.display());
    program_.add_video("clip.mp4", testing::ClipKind::EightSecond);
    program_.write_settings({{"video_folder", program_.videos().string()}});

    const MiniBarSize size = mini_bar_size(interface_scale(screen_height()));
    std::vector<Step> steps = {
        {"the interface follows the screen",
         [this](DoruVuvuziduzApp& app) {
             EXPECT_DOUBLE_EQ(app.ui_scale, interface_scale(screen_height()));
         }},
    };
    for (const Language& language : SUPPORTED_LANGUAGES) {
        const std::string code(language.code);
        steps.push_back({code + ": the bar, built in that language, at its size",
                         [code](DoruVuvuziduzApp& app) {
                             set_language(code);
                             // The bar's texts are read when it is built.
                             if (app.window_exists(app.mini_bar)) {
                                 app.tk.call({"destroy", app.mini_bar});
                             }
                             app.minimize_controls();
                         },
                         [size](DoruVuvuziduzApp& app) {
                             app.tk.call({"update", "idletasks"});
                             return app.tk.call({"winfo", "ismapped", app.mini_bar}).as_bool() &&
                                    dimension(app, "width", app.mini_bar) == size.width &&
                                    dimension(app, "height", app.mini_bar) == size.height;
                         }});
        steps.push_back(
            {code + ": every text whole, the seek bar long enough",
             [this, code, &base](DoruVuvuziduzApp& app) {
                 SCOPED_TRACE(screen() + " " + code);
                 const std::string row = app.mini_bar + ".inner.row";
                 const int row_width = dimension(app, "width", row);
                 for (const char* name : {"prev", "pause", "next", "snapshot", "expand"}) {
                     const std::string button = row + "." + name;
                     EXPECT_GE(dimension(app, "width", button), dimension(app, "reqwidth", button))
                         << name << " is clipped";
                     EXPECT_LE(dimension(app, "x", button) + dimension(app, "width", button),
                               row_width)
                         << name << " runs past the bar";
                 }
                 const std::string timeline = app.mini_timeline->path();
                 const std::string time_text = timeline + ".time_label";
                 EXPECT_GE(dimension(app, "width", time_text),
                           dimension(app, "reqwidth", time_text))
                     << "the time text \"" << app.tk.call({time_text, "cget", "-text"}).str()
                     << "\" is cut";
                 const int seek = dimension(app, "width", timeline + ".seekbar_container.seekbar");
                 std::cout << "seek bar at " << screen() << " " << code << ": " << seek << " px"
                           << std::endl;
                 EXPECT_GT(seek, 0);
                 if (!base.empty()) {
                     EXPECT_GE(seek, base[code]) << "shorter than at 1080 pixels";
                 }
                 app.expand_controls();
             }});
    }
    steps.push_back({"back in English", [](DoruVuvuziduzApp&) { set_language("en"); }});
    EXPECT_EQ(run_steps(std::move(steps)), 0);
}

INSTANTIATE_TEST_SUITE_P(Screens, MiniBarOnScreen,
                         ::testing::Values(kBaseScreen, "2560x1440", "3840x2160"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });

}  // namespace
}  // namespace vistrel

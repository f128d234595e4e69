// The video effects through the application object, in process: the real
// start-up, Tk event loop and libVLC, a clip playing in the wallpaper, and
// the picture read back from the X server. Each test runs the program once
// (one Tk interpreter per process, as CTest runs them); run the binary by
// hand with --gtest_filter for one test at a time.
//
// A test is a list of steps run on the Tk thread: each does something, then
// waits (polling, bounded) until the picture or the settings show the
// expected result; the last closes the program.

#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "core/config.hpp"
#include "core/i18n.hpp"
#include "support/app_steps.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "tk/interpreter.hpp"
#include "ui/effects_panel.hpp"
#include "vlc/libvlc_api.hpp"

namespace vistrel {
namespace {

using namespace std::chrono_literals;
using testing::Step;
using testing::TempDir;
namespace fs = std::filesystem;

// A colourful 16:9 pattern that fills the whole 1920x1080 wallpaper and
// plays long enough for every step.
const fs::path& clip() {
    // The static TempDir lives until the process ends, so the generated clip stays on disk for
    // every test in the binary.
    static TempDir dir;
    // The clip is generated once per process with ffmpeg's testsrc: 640x360 at 10 fps for 40
    // seconds. A failure throws, so no test runs without a clip.
    static const fs::path file = [] {
        const fs::path out = dir.path() / "pattern.mp4";
        const int status =
            testing::run_tool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                               "testsrc=duration=40:size=640x360:rate=10", "-pix_fmt", "yuv420p",
                               "-c:v", "libx264", out.string()},
                              60s);
        if (status != 0) {
            throw std::runtime_error("ffmpeg failed");
        }
        return out;
    }();
    return file;
}

// Before each test, the clip is copied into the program's videos folder, so the started program
// has a video to play.
class EffectsInProgram : public testing::InProcessProgramTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(InProcessProgramTest::SetUp());
        fs::create_directories(program_.videos());
        fs::copy_file(clip(), program_.videos() / "pattern.mp4");
    }

    // Settings hold the videos folder and the given filters object, and are written before the
    // program starts.
    void write_settings(Json filters) {
        program_.write_settings(
            {{"video_folder", program_.videos().string()}, {"filters", std::move(filters)}});
    }

    // Mean HSL saturation (0..1) of the wallpaper left of the control
    // window and of the effects window, where only the video shows.
    double picture_saturation(DoruVuvuziduzApp& app) {
        tk::Interpreter& tk = app.tk;
        // The region spans from the root window's left edge to the nearest left edge of whichever
        // of the two windows is mapped. Example: a 1920x1080 root at 0,0 with the control window
        // at x 1500 gives x 20, y 20, width 1500 − 20 − 20 = 1460, height 1040.
        const int left = tk.call({"winfo", "rootx", app.root}).as_int();
        const int top = tk.call({"winfo", "rooty", app.root}).as_int();
        int right = left + tk.call({"winfo", "width", app.root}).as_int();
        const int height = tk.call({"winfo", "height", app.root}).as_int();
        for (const std::string& window : {app.ctrl_win, app.effects_panel}) {
            if (app.window_exists(window) && tk.call({"winfo", "ismapped", window}).as_bool()) {
                right = std::min(right, tk.call({"winfo", "rootx", window}).as_int());
            }
        }
        const int x = left + 20, y = top + 20, w = right - 20 - x, h = height - 40;
        // A region under 50 pixels on either side is too small to judge; the test records a
        // failure and -1 is returned.
        if (w < 50 || h < 50) {
            ADD_FAILURE() << "no free part of the wallpaper to look at";
            return -1.0;
        }
        const std::string shot = (program_.path() / "shot.png").string();
        const std::string region = std::to_string(w) + "x" + std::to_string(h) + "+" +
                                   std::to_string(x) + "+" + std::to_string(y);
        // import grabs the cropped region of the root window into shot.png. convert then reports
        // the mean of the second channel in HSL, which is saturation, as a 0..1 fraction.
        testing::run_tool({"import", "-window", "root", "-crop", region, shot});
        const auto result = testing::run_tool_output(
            {"convert", shot, "-colorspace", "HSL", "-format", "%[fx:mean.g]", "info:"});
        double value = -1.0;
        // If the output does not parse, value keeps -1.
        std::from_chars(result.output.data(), result.output.data() + result.output.size(), value);
        // Kept for the failure message built by run.
        last_saturation_ = value;
        return value;
    }
    // Readings between 0.05 and 0.3 count as neither grey nor colourful, so a polled check keeps
    // waiting while the picture changes.
    bool grey(DoruVuvuziduzApp& app) { return picture_saturation(app) < 0.05; }
    bool colourful(DoruVuvuziduzApp& app) { return picture_saturation(app) > 0.3; }

    // Runs the program with `steps` and returns its exit status. `prepare`
    // may change the environment before the application is built.
    int run(std::vector<Step> steps, std::function<void(AppEnvironment&)> prepare = {}) {
        // When a step times out, this message shows the last measured saturation.
        const auto last_seen = [this] {
            std::ostringstream seen;
            seen << "saturation last seen: " << last_saturation_;
            return seen.str();
        };
        // Every check takes a screen shot.
        return run_steps(
            std::move(steps),
            {.prepare = std::move(prepare), .poll_every = 250ms, .last_seen = last_seen});
    }

    double last_saturation_ = -1.0;
};

// Reads the filters as the application's config manager holds them, that is, what it stored.
Json stored_filters(DoruVuvuziduzApp& app) {
    return app.config_manager->get("filters");
}

// Throws instead of dereferencing a null window, so the step fails with a message.
ui::EffectsPanelWindow& panel(DoruVuvuziduzApp& app) {
    if (!app.effects_window) {
        throw std::runtime_error("no effects window");
    }
    return *app.effects_window;
}

TEST_F(EffectsInProgram, SaturationZeroGreysThePictureFromSettingsPanelAndSwitch) {
    write_settings({{"brightness", 1.0},
                    {"contrast", 1.0},
                    {"saturation", 0.0},
                    {"hue", 0.0},
                    {"enabled", true}});
    // Looked up while the step runs, because the panel exists only once the program has started.
    const auto slider = [](DoruVuvuziduzApp& app) {
        return panel(app).slider_path(ui::Effect::saturation);
    };
    // Invoking the switch toggles enabled, which sends a change through the panel.
    const auto flip_switch = [](DoruVuvuziduzApp& app) {
        app.tk.call({panel(app).switch_path(), "invoke"});
    };
    // Each step is a name, an action and a condition. An empty action only waits for the
    // condition; an empty condition only runs the action.
    const int status = run({
        {"the control window made the effects window, hidden",
         [](DoruVuvuziduzApp& app) {
             EXPECT_EQ(app.effects_panel, panel(app).path());
             EXPECT_TRUE(app.window_exists(app.effects_panel));
             EXPECT_FALSE(app.tk.call({"winfo", "ismapped", app.effects_panel}).as_bool());
             EXPECT_FALSE(app.effects_visible);
         },
         {}},
        {"the stored saturation 0 greys the picture once the video settled",
         {},
         [this](DoruVuvuziduzApp& app) { return grey(app); }},
        {"the control window's effects button opens the panel beside it",
         [](DoruVuvuziduzApp& app) {
             EXPECT_EQ(app.tk.call({app.effects_toggle, "cget", "-text"}).str(), t("show_effects"));
             app.tk.call({app.effects_toggle, "invoke"});
             EXPECT_TRUE(app.effects_visible);
             EXPECT_TRUE(panel(app).visible());
             EXPECT_EQ(app.tk.call({app.effects_toggle, "cget", "-text"}).str(), t("hide_effects"));
         },
         [](DoruVuvuziduzApp& app) {
             return app.tk.call({"winfo", "ismapped", app.effects_panel}).as_bool();
         }},
        {"moving the saturation slider to 1 stores it and brings the colours back",
         [&](DoruVuvuziduzApp& app) {
             app.tk.call({slider(app), "set", 1.0});
         },
         [this](DoruVuvuziduzApp& app) {
             // The -1.0 default makes a missing key fail the comparison instead of passing.
             return stored_filters(app).value("saturation", -1.0) == 1.0 && colourful(app);
         }},
        {"moving it back to 0 greys the picture again",
         [&](DoruVuvuziduzApp& app) {
             app.tk.call({slider(app), "set", 0.0});
         },
         [this](DoruVuvuziduzApp& app) {
             return stored_filters(app).value("saturation", -1.0) == 0.0 && grey(app);
         }},
        {"switched off, the colours come back and saturation 0 stays stored", flip_switch,
         [this](DoruVuvuziduzApp& app) {
             const Json filters = stored_filters(app);
             // The default true means a missing "enabled" key cannot pass as switched off.
             return filters.value("enabled", true) == false &&
                    filters.value("saturation", -1.0) == 0.0 && colourful(app);
         }},
        {"switched on again, the stored saturation 0 greys the picture", flip_switch,
         [this](DoruVuvuziduzApp& app) {
             return stored_filters(app).value("enabled", false) == true && grey(app);
         }},
        {"the end-of-video switch-off brings the colours back",
         [](DoruVuvuziduzApp& app) { app.disable_adjust_for_eof(); },
         [this](DoruVuvuziduzApp& app) { return app.eof_filter_disarmed && colourful(app); }},
        {"a change after the switch-off applies again",
         [](DoruVuvuziduzApp& app) {
             // A default set with only saturation changed, passed straight to the application's
             // change handler.
             ui::EffectValues values;
             values.saturation = 0.0;
             app.on_filter_change(values);
         },
         [this](DoruVuvuziduzApp& app) { return grey(app); }},
        {"the button closes the panel again",
         [](DoruVuvuziduzApp& app) {
             app.tk.call({app.effects_toggle, "invoke"});
             EXPECT_FALSE(app.effects_visible);
             EXPECT_EQ(app.tk.call({app.effects_toggle, "cget", "-text"}).str(), t("show_effects"));
         },
         [](DoruVuvuziduzApp& app) {
             return !app.tk.call({"winfo", "ismapped", app.effects_panel}).as_bool();
         }},
    });
    EXPECT_EQ(status, 0);
}

TEST_F(EffectsInProgram, APlayerWithoutFloatAdjustValuesDisablesTheButtonOnce) {
    write_settings({{"saturation", 0.0}, {"enabled", true}});
    // A button made by the test replaces the application's effects toggle, so its text and state
    // can be read and changed freely.
    const std::string button = ".effects_button_under_test";
    const int status = run(
        {
            {"a shown panel and an effects button before the first apply",
             [&](DoruVuvuziduzApp& app) {
                 app.tk.call({"button", button, "-text", "Show Effects"});
                 app.effects_toggle = button;
                 // The panel is shown before the first apply, so the test can check that the apply
                 // hides it.
                 app.toggle_effects_panel();
                 EXPECT_TRUE(app.effects_visible);
                 EXPECT_EQ(app.tk.call({button, "cget", "-text"}).str(), t("hide_effects"));
             },
             {}},
            {"the first apply hides the panel and disables the button",
             {},
             [&](DoruVuvuziduzApp& app) {
                 return app.tk.call({button, "cget", "-state"}).str() == "disabled";
             }},
            {"the panel is hidden, the button says why and the picture keeps its colours",
             [&](DoruVuvuziduzApp& app) {
                 EXPECT_TRUE(app.filters_warned);
                 EXPECT_FALSE(app.effects_visible);
                 EXPECT_FALSE(app.tk.call({"winfo", "ismapped", app.effects_panel}).as_bool());
                 EXPECT_EQ(app.tk.call({button, "cget", "-text"}).str(),
                           t("effects_not_supported"));
             },
             [this](DoruVuvuziduzApp& app) { return colourful(app); }},
            {"later applies leave the button alone",
             [&](DoruVuvuziduzApp& app) {
                 // Restores the state and sets a marker text, then sends another change. The check
                 // passes only if neither is touched and the colours stay.
                 app.tk.call({button, "configure", "-state", "normal", "-text", "untouched"});
                 ui::EffectValues values;
                 values.saturation = 0.0;
                 app.on_filter_change(values);
             },
             [&](DoruVuvuziduzApp& app) {
                 return app.tk.call({button, "cget", "-text"}).str() == "untouched" &&
                        app.tk.call({button, "cget", "-state"}).str() == "normal" && colourful(app);
             },
             1s},
        },
        [](AppEnvironment& environment) {
            // Copies the environment's libVLC API, clears the float adjust function and its flag
            // in the copy, and installs the copy before the application is built.
            auto api = std::make_shared<vlc::LibVlcApi>(*environment.libvlc);
            api->video_set_adjust_float = nullptr;
            api->has_adjust_float = false;
            environment.libvlc = api;
        });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace vistrel

// Drives the real program under the X server in $DISPLAY: each test runs its
// own copy of the program folder (settings and logs live beside the
// executable) and talks to it only from outside, as a user or desktop would.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/json_format.hpp"
#include "platform/x11_window.hpp"
#include "support/private_xvfb.hpp"
#include "support/process.hpp"
#include "support/program_folder.hpp"
#include "support/program_probe.hpp"
#include "support/test_clips.hpp"

#include <X11/Xlib.h>

namespace vistrel {
namespace {

using namespace std::chrono_literals;
using testing::run_tool;
using testing::run_tool_output;

using testing::find_windows;
using testing::poll_until;
using testing::startup_log_messages;

namespace fs = std::filesystem;

// What a window manager sends when the user closes a window.
void send_close_request(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XCloseDisplay(display);
}

struct Shape {
    int input = -1;
    int bounding = -1;
};
Shape shape_of(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    Shape shape;
    if (display != nullptr) {
        shape.input = platform::input_shape_rect_count(display, window);
        shape.bounding = platform::bounding_shape_rect_count(display, window);
        XCloseDisplay(display);
    }
    return shape;
}

std::string screenshot(const fs::path& dir) {
    const fs::path file = dir / "shot.png";
    EXPECT_EQ(run_tool({"import", "-window", "root", file.string()}), 0);
    return file.string();
}

// The colour of one pixel as "#rrggbb".
std::string pixel(const std::string& png, int x, int y) {
    const auto result = run_tool_output({"convert", png, "-crop",
                                         "1x1+" + std::to_string(x) + "+" + std::to_string(y),
                                         "-depth", "8", "-format", "#%[hex:p{0,0}]", "info:"});
    std::string text = result.output.substr(0, 7);
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Mean brightness 0..1 of a region.
double mean_brightness(const std::string& png, int x, int y, int w, int h) {
    const auto result = run_tool_output({"convert", png, "-crop",
                                         std::to_string(w) + "x" + std::to_string(h) + "+" +
                                             std::to_string(x) + "+" + std::to_string(y),
                                         "-format", "%[fx:mean]", "info:"});
    return std::stod(result.output);
}

class Program : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "display tests need $DISPLAY";
        fs::create_directories(videos_);
    }

    fs::path exe() const { return folder_.exe(); }
    fs::path log_file() const { return folder_.log_file(); }
    fs::path add_video(const std::string& name) {
        return folder_.add_video(name, testing::ClipKind::SixSecond);
    }
    void write_settings(const Json& values) { folder_.write_settings(values); }
    // Stops the program and starts over with only `values` stored and no log.
    void start_over_with(const Json& values) {
        folder_.stop();
        fs::remove_all(folder_.path() / "config");
        fs::remove(log_file());
        write_settings(values);
    }
    Json settings() const { return folder_.settings(); }

    void start() { ASSERT_TRUE(folder_.start().started()); }
    bool log_has(const std::string& message) const { return folder_.log_has(message); }

    // Waits until the constructor is through and the deferred window steps
    // (200 ms click-through, 300 ms corners, 500 ms after a video start) ran.
    unsigned long wait_until_running() {
        EXPECT_TRUE(poll_until(15s, [&] { return log_has("media player created"); }));
        std::vector<unsigned long> ids;
        EXPECT_TRUE(poll_until(10s, [&] {
            ids = find_windows({"--classname", "^vistrel$"});
            return !ids.empty();
        }));
        std::this_thread::sleep_for(900ms);
        return ids.empty() ? 0 : ids.back();
    }

    // Waits until video pixels show on `display` (default: $DISPLAY, whose
    // screen is `screen_width` wide), then lets it play on a little, so the
    // player has a position past 0. It looks at a strip at the top middle:
    // above the centred control window and inside a pillarboxed picture.
    bool wait_until_video_plays(const std::string& display = "", int screen_width = 1920) {
        const auto env = display.empty() ? testing::current_environment()
                                         : testing::environment_with("DISPLAY", display);
        const fs::path shot = folder_.path() / "playing.png";
        const bool plays = poll_until(15s, [&] {
            return run_tool({"import", "-window", "root", shot.string()}, 10s, env) == 0 &&
                   mean_brightness(shot.string(), screen_width / 2 - 200, 0, 400, 20) > 0.1;
        });
        std::this_thread::sleep_for(500ms);
        return plays;
    }

    // Closes the program as a window manager would; returns its wait status.
    std::optional<int> close(unsigned long wallpaper) {
        send_close_request(wallpaper);
        return folder_.process().wait(15s);
    }

    testing::ProgramFolder folder_;
    fs::path videos_ = folder_.videos();
};

TEST_F(Program, NormalStartLogsInOrderPlaysAndSavesOnCloseRequest) {
    add_video("a.mp4");
    const fs::path b = add_video("b.mp4");
    write_settings({{"video_folder", videos_.string()},
                    {"current_video_path", b.string()},
                    {"current_video_time", 3000},
                    {"opacity", 0.5}});
    start();
    const unsigned long wallpaper = wait_until_running();
    ASSERT_NE(wallpaper, 0u);

    // Video pixels in the wallpaper, away from the centred control window.
    const std::string shot = screenshot(folder_.path());
    EXPECT_GT(mean_brightness(shot, 0, 0, 600, 400), 0.1);

    // Tk's -alpha writes opacity x 0xFFFFFFFF; the click-through step then
    // writes the alpha byte rule, and it is the last writer.
    const auto opacity =
        run_tool_output({"xprop", "-id", std::to_string(wallpaper), "_NET_WM_WINDOW_OPACITY"});
    EXPECT_NE(opacity.output.find(std::to_string(127u * 0x01010101u)), std::string::npos)
        << opacity.output;
    const Shape shape = shape_of(wallpaper);
    EXPECT_EQ(shape.input, 0);     // click-through
    EXPECT_EQ(shape.bounding, 1);  // no corners at radius 0

    const auto status = close(wallpaper);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);

    const std::vector<std::string> expected = {
        "--- Vistrel_ starting ---",
        "WARNING: libvlc.so.5 not found at " + (folder_.path() / "libvlc.so.5").string(),
        "importing libvlc...",
        "libvlc OK",
        "importing XInput2 hotkeys...",
        "XInput2 hotkeys OK",
        "main() entered",
        "DoruVuvuziduzApp: construction started",
        "creating libVLC instance...",
    };
    const auto messages = startup_log_messages(log_file());
    ASSERT_GE(messages.size(), expected.size() + 3);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(messages[i], expected[i]) << i;
    }
    EXPECT_TRUE(messages[expected.size()].starts_with("libVLC instance created: 0x"));
    EXPECT_EQ(messages[expected.size() + 1], "media player created");
    EXPECT_EQ(messages.back(), "mainloop exited");

    // The resumed video at its position, written at once on close.
    const Json saved = settings();
    EXPECT_EQ(saved["current_video_path"], b.string());
    ASSERT_TRUE(saved["current_video_time"].is_number_integer());
    EXPECT_GE(saved["current_video_time"].get<int>(), 3000);
}

TEST_F(Program, ResumeFollowsTheRescannedFolder) {
    struct Case {
        const char* name;
        bool folder_exists;
        bool saved_in_folder;
        int saved_time;
        // Expected after about a second of running, then closing.
        bool plays;
        const char* path_after;  // "a" (first video), "b" (the saved one)
        int min_time, max_time;
        // Resumed in its last second: the end of the video may already have
        // moved playback on to the next one (a, under repeat all).
        bool may_move_on = false;
    };
    const Case cases[] = {
        {"folder missing: nothing plays", false, true, 3000, false, "b", 0, 0},
        {"saved video gone: first video from its start", true, false, 3000, true, "a", 1, 2999},
        {"saved video and time: that video there", true, true, 3000, true, "b", 3000, 6000},
        {"near the end: no crash", true, true, 5900, true, "b", 5000, 6000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder_.stop();
        fs::remove_all(videos_);
        fs::remove_all(folder_.path() / "config");
        fs::remove(log_file());
        fs::create_directories(videos_);
        const fs::path a = add_video("a.mp4");
        const fs::path b = add_video("b.mp4");
        const fs::path saved = c.saved_in_folder ? b : folder_.path() / "elsewhere.mp4";
        const std::string folder =
            c.folder_exists ? videos_.string() : (folder_.path() / "gone").string();
        write_settings({{"video_folder", folder},
                        {"current_video_path", saved.string()},
                        {"current_video_time", c.saved_time}});
        start();
        const unsigned long wallpaper = wait_until_running();
        ASSERT_NE(wallpaper, 0u);
        const std::string shot = screenshot(folder_.path());
        const double brightness = mean_brightness(shot, 0, 0, 600, 400);
        if (c.plays) {
            EXPECT_GT(brightness, 0.1);
        } else {
            EXPECT_LT(brightness, 0.01);
        }
        const auto status = close(wallpaper);
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
        const Json after = settings();
        const std::string expected_path =
            std::string(c.path_after) == "a" ? a.string() : saved.string();
        ASSERT_TRUE(after["current_video_time"].is_number_integer());
        const int time = after["current_video_time"].get<int>();
        if (c.may_move_on && after["current_video_path"] == a.string()) {
            EXPECT_LE(time, c.max_time);
            continue;
        }
        EXPECT_EQ(after["current_video_path"], expected_path);
        EXPECT_GE(time, c.min_time);
        EXPECT_LE(time, c.max_time);
    }
}

TEST_F(Program, CornersAreCutWhenARadiusIsStored) {
    write_settings({{"corner_radius", 40},
                    {"window_geometry", {{"x", 100}, {"y", 50}, {"w", 800}, {"h", 600}}}});
    start();
    const unsigned long wallpaper = wait_until_running();
    ASSERT_NE(wallpaper, 0u);
    const Shape shape = shape_of(wallpaper);
    EXPECT_EQ(shape.input, 0);
    EXPECT_GT(shape.bounding, 1);
    const auto geometry =
        run_tool_output({"xdotool", "getwindowgeometry", std::to_string(wallpaper)});
    EXPECT_NE(geometry.output.find("Position: 100,50"), std::string::npos) << geometry.output;
    EXPECT_NE(geometry.output.find("Geometry: 800x600"), std::string::npos) << geometry.output;
    EXPECT_TRUE(close(wallpaper).has_value());
}

TEST_F(Program, ThemeColoursTheControlWindowAndABrokenThemeIsIgnored) {
    const struct {
        const char* name;
        const char* file_text;
        const char* expected_bg;
    } cases[] = {
        {"good", R"({"BG": "#102030", "FONT": "x"})", "#102030"},
        {"malformed", R"({"BG": "#102030",)", "#1e1e2e"},
        {"missing", nullptr, "#1e1e2e"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        folder_.stop();
        fs::remove_all(folder_.path() / "config");
        fs::remove_all(folder_.path() / "templates");
        fs::create_directories(folder_.path() / "templates");
        if (c.file_text != nullptr) {
            folder_.write("templates/mine.json", c.file_text);
        }
        write_settings({{"theme", "mine.json"}});
        start();
        const unsigned long wallpaper = wait_until_running();
        ASSERT_NE(wallpaper, 0u);
        const auto controls = find_windows({"--name", "^Doru Vuvuziduz Controls$"});
        ASSERT_FALSE(controls.empty());
        const auto geometry =
            run_tool_output({"xdotool", "getwindowgeometry", std::to_string(controls.back())});
        int x = 0, y = 0, w = 0, h = 0;
        const auto pos = geometry.output.find("Position: ");
        const auto size = geometry.output.find("Geometry: ");
        ASSERT_NE(pos, std::string::npos);
        ASSERT_NE(size, std::string::npos);
        std::sscanf(geometry.output.c_str() + pos, "Position: %d,%d", &x, &y);
        std::sscanf(geometry.output.c_str() + size, "Geometry: %dx%d", &w, &h);
        const std::string shot = screenshot(folder_.path());
        // Inside the one-pixel border, in the content area's bottom padding.
        EXPECT_EQ(pixel(shot, x + 4, y + h - 4), c.expected_bg);
        EXPECT_TRUE(close(wallpaper).has_value());
    }
}

TEST_F(Program, UnloadableLibVlcShowsOneBoxAndExitsWithoutSettings) {
    // The bundled copy is tried first; a file that is no library fails.
    folder_.write("libvlc.so.5", "not a library");
    start();
    std::vector<unsigned long> boxes;
    ASSERT_TRUE(poll_until(15s, [&] {
        boxes = find_windows({"--name", "^Error$"});
        return !boxes.empty();
    }));
    EXPECT_EQ(boxes.size(), 1u);
    // Without a window manager the box gets the keyboard only when focused.
    run_tool({"xdotool", "windowfocus", "--sync", std::to_string(boxes.front())});
    run_tool({"xdotool", "key", "Return"});
    const auto status = folder_.process().wait(10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    EXPECT_FALSE(fs::exists(folder_.path() / "config"));
    const auto messages = startup_log_messages(log_file());
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[1], "VLC ready: " + (folder_.path() / "libvlc.so.5").string());
    EXPECT_EQ(messages[2], "importing libvlc...");
    EXPECT_TRUE(messages[3].starts_with("FATAL: libvlc import failed: ")) << messages[3];
}

TEST_F(Program, LogOutSignalsEndTheRunAsTheCloseButtonDoesAndSaveThePosition) {
    const fs::path a = add_video("a.mp4");
    const struct {
        const char* name;
        int signal;
    } cases[] = {
        {"the session ends", SIGTERM},
        {"Ctrl+C in its terminal", SIGINT},
        {"its terminal closes", SIGHUP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_over_with({{"video_folder", videos_.string()},
                         {"current_video_path", a.string()},
                         {"current_video_time", 0}});
        start();
        ASSERT_NE(wait_until_running(), 0u);
        ASSERT_TRUE(wait_until_video_plays());
        ASSERT_TRUE(folder_.process().send_signal(c.signal));
        const auto status = folder_.process().wait(15s);
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
        const auto messages = startup_log_messages(log_file());
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), "mainloop exited");
        // About a second into the video, written by the shutdown.
        const Json saved = settings();
        EXPECT_EQ(saved["current_video_path"], a.string());
        ASSERT_TRUE(saved["current_video_time"].is_number_integer());
        EXPECT_GT(saved["current_video_time"].get<int>(), 0);
    }
}

TEST_F(Program, LosingTheXServerSavesThePositionBeforeTheProcessEnds) {
    const fs::path a = add_video("a.mp4");
    // The next video in the folder is one the player never gets a time
    // from, so the state right after a change of video (the new video
    // stored, no time yet) lasts until the server goes.
    const fs::path b = videos_ / "b.mp4";
    std::ofstream(b) << std::string(4096, 'x');
    const struct {
        const char* name;
        int stored_time;
        bool change_video;
    } cases[] = {
        {"while a video plays", 0, false},
        {"right after a change of video", 2000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_over_with({{"video_folder", videos_.string()},
                         {"current_video_path", a.string()},
                         {"current_video_time", c.stored_time}});
        // A server of the test's own, which it can take away.
        std::optional<testing::PrivateXvfb> server;
        server.emplace("1280x720x24");
        ASSERT_FALSE(server->display().empty());
        const auto env = testing::environment_with("DISPLAY", server->display());
        ASSERT_TRUE(folder_.start(env).started());
        ASSERT_TRUE(poll_until(15s, [&] { return log_has("media player created"); }));
        ASSERT_TRUE(wait_until_video_plays(server->display(), 1280));
        ASSERT_TRUE(folder_.running());
        if (c.change_video) {
            // Past the resume's seek, which would also land in the next video.
            std::this_thread::sleep_for(1s);
            ASSERT_EQ(run_tool({"xdotool", "key", "ctrl+shift+Right"}, 10s, env), 0);
            ASSERT_TRUE(poll_until(10s, [&] {
                const Json now = settings();
                return now.is_object() && now.value("current_video_path", "") == b.string();
            }));
        }

        server.reset();
        const auto status = folder_.process().wait(15s);
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
        EXPECT_NE(folder_.output().find("Lost the connection to the X server"), std::string::npos)
            << folder_.output();
        const Json saved = settings();
        ASSERT_TRUE(saved["current_video_time"].is_number_integer());
        if (c.change_video) {
            // The old video's time would seek the new one on the next start.
            EXPECT_EQ(saved["current_video_path"], b.string());
            EXPECT_EQ(saved["current_video_time"].get<int>(), 0);
        } else {
            EXPECT_EQ(saved["current_video_path"], a.string());
            EXPECT_GT(saved["current_video_time"].get<int>(), 0);
        }
    }
}

}  // namespace
}  // namespace vistrel

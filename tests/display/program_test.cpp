// Drives the real program under the X server in $DISPLAY: each test runs its
// own copy of the program folder (settings and logs live beside the
// executable) and talks to it only from outside, as a user or desktop would.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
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
#include <X11/Xutil.h>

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

// What the screen of an X server shows, read straight from the server
// through a connection of the test's own: cheap enough to poll often, so a
// wait ends soon after the pixels change.
class ScreenReader {
  public:
    // `display_name` "" is $DISPLAY.
    explicit ScreenReader(const std::string& display_name = "")
        : display_(XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str())) {}
    ~ScreenReader() {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    bool connected() const { return display_ != nullptr; }
    int width() const { return DisplayWidth(display_, DefaultScreen(display_)); }
    int height() const { return DisplayHeight(display_, DefaultScreen(display_)); }

    // Mean brightness 0..1 of a region; -1 when it cannot be read.
    double mean_brightness(int x, int y, int w, int h) const {
        XImage* image = capture(x, y, w, h);
        if (image == nullptr) {
            return -1;
        }
        double sum = 0;
        for (int row = 0; row < h; ++row) {
            for (int column = 0; column < w; ++column) {
                const unsigned long p = XGetPixel(image, column, row);
                sum += channel(p, image->red_mask) + channel(p, image->green_mask) +
                       channel(p, image->blue_mask);
            }
        }
        XDestroyImage(image);
        return sum / (3.0 * w * h);
    }

    // The colour of one pixel as "#rrggbb"; "" when it cannot be read.
    std::string colour_at(int x, int y) const {
        XImage* image = capture(x, y, 1, 1);
        if (image == nullptr) {
            return "";
        }
        const unsigned long p = XGetPixel(image, 0, 0);
        char text[8];
        std::snprintf(text, sizeof text, "#%02x%02x%02x",
                      static_cast<int>(std::lround(channel(p, image->red_mask) * 255)),
                      static_cast<int>(std::lround(channel(p, image->green_mask) * 255)),
                      static_cast<int>(std::lround(channel(p, image->blue_mask) * 255)));
        XDestroyImage(image);
        return text;
    }

  private:
    XImage* capture(int x, int y, int w, int h) const {
        if (display_ == nullptr) {
            return nullptr;
        }
        return XGetImage(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(w),
                         static_cast<unsigned>(h), AllPlanes, ZPixmap);
    }
    // One colour channel of `pixel` as 0..1.
    static double channel(unsigned long pixel, unsigned long mask) {
        if (mask == 0) {
            return 0.0;
        }
        int shift = 0;
        while (((mask >> shift) & 1) == 0) {
            ++shift;
        }
        return static_cast<double>((pixel & mask) >> shift) / static_cast<double>(mask >> shift);
    }

    Display* display_;
};

// What the six-second test clip, fitted into a wallpaper that covers the
// screen of `display_name` ("" for $DISPLAY), shows on its seconds counter:
// a seven-segment digit at the right of ffmpeg's test pattern. Of the digits
// 0 to 5, 2 has both the middle and the lower left segment lit, 3, 4 and 5
// the middle one only, 0 and 1 not the middle one.
enum class ClipSecond { unreadable, zero_or_one, two, three_to_five };

ClipSecond clip_second_shown(const std::string& display_name = "") {
    const ScreenReader screen(display_name);
    if (!screen.connected()) {
        return ClipSecond::unreadable;
    }
    const double width = screen.width();
    const double height = screen.height();
    const double scale = std::min(width / 320, height / 240);
    const double left = (width - 320 * scale) / 2;
    const double top = (height - 240 * scale) / 2;
    // Rectangles in the clip's 320 x 240 pixels.
    const auto lit = [&](double x, double y, double w, double h) {
        const double mean = screen.mean_brightness(
            static_cast<int>(left + x * scale), static_cast<int>(top + y * scale),
            std::max(1, static_cast<int>(w * scale)), std::max(1, static_cast<int>(h * scale)));
        return mean < 0 ? std::optional<bool>() : std::optional<bool>(mean > 0.35);
    };
    const auto middle = lit(264, 119.8, 12, 1);
    const auto lower_left = lit(257, 127, 2, 11);
    if (!middle || !lower_left) {
        return ClipSecond::unreadable;
    }
    if (!*middle) {
        return ClipSecond::zero_or_one;
    }
    return *lower_left ? ClipSecond::two : ClipSecond::three_to_five;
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

    // Waits until the constructor is through, the wallpaper window stands
    // and its deferred click-through step (200 ms after the set-up) has run:
    // its input shape is then empty. A loaded machine runs that timer late,
    // so the test waits for its effect rather than for a time.
    unsigned long wait_until_running() {
        EXPECT_TRUE(poll_until(20s, [&] { return log_has("media player created"); }));
        std::vector<unsigned long> ids;
        EXPECT_TRUE(poll_until(20s, [&] {
            ids = find_windows({"--classname", "^vistrel$"});
            return !ids.empty();
        }));
        if (ids.empty()) {
            return 0;
        }
        const unsigned long wallpaper = ids.back();
        EXPECT_TRUE(poll_until(20s, [&] { return shape_of(wallpaper).input == 0; }))
            << "the wallpaper never became click-through";
        return wallpaper;
    }

    // Waits until video pixels show in the wallpaper at the screen's top
    // left, away from the centred control window.
    bool wait_until_video_shows() {
        return poll_until(20s,
                          [&] { return ScreenReader().mean_brightness(0, 0, 600, 400) > 0.1; });
    }

    // Waits until the resume's seek to 3 s (800 ms after the video starts)
    // has landed: the picture shows second 3 or later. Playing there from
    // the start instead would show second 2 for a whole second on the way
    // (seen twice running: one reading may mix two pictures). The player
    // reports its position in steps, a little behind the picture, so it
    // plays on half a second.
    bool wait_until_resumed_at_3s() {
        if (!wait_until_video_shows()) {
            return false;
        }
        int twos_running = 0;
        bool played_through_2 = false;
        const bool at_3s = poll_until(20s, [&] {
            const ClipSecond shown = clip_second_shown();
            twos_running = shown == ClipSecond::two ? twos_running + 1 : 0;
            played_through_2 = played_through_2 || twos_running >= 2;
            return shown == ClipSecond::three_to_five;
        });
        EXPECT_FALSE(played_through_2) << "the video played from its start to the saved time";
        std::this_thread::sleep_for(500ms);
        return at_3s;
    }

    // Waits until video pixels show on `display` ("" for $DISPLAY), then
    // lets it play on a second, so the player has a position past 0 (libVLC
    // reports the position in steps, the first one a while after the first
    // picture). It looks at a strip at the top middle: above the centred
    // control window and inside a pillarboxed picture.
    bool wait_until_video_plays(const std::string& display = "") {
        const bool plays = poll_until(20s, [&] {
            const ScreenReader screen(display);
            return screen.connected() &&
                   screen.mean_brightness(screen.width() / 2 - 200, 0, 400, 20) > 0.1;
        });
        std::this_thread::sleep_for(1s);
        return plays;
    }

    // The colour the control window shows inside its one-pixel border, in
    // the content area's bottom padding; "" while it is not there.
    std::string control_window_background() {
        const auto controls =
            find_windows({"--onlyvisible", "--name", "^Doru Vuvuziduz Controls$"});
        if (controls.empty()) {
            return "";
        }
        const auto geometry =
            run_tool_output({"xdotool", "getwindowgeometry", std::to_string(controls.back())});
        int x = 0, y = 0, w = 0, h = 0;
        const auto pos = geometry.output.find("Position: ");
        const auto size = geometry.output.find("Geometry: ");
        if (pos == std::string::npos || size == std::string::npos ||
            std::sscanf(geometry.output.c_str() + pos, "Position: %d,%d", &x, &y) != 2 ||
            std::sscanf(geometry.output.c_str() + size, "Geometry: %dx%d", &w, &h) != 2) {
            return "";
        }
        return ScreenReader().colour_at(x + 4, y + h - 4);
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

    // Video pixels in the wallpaper, away from the centred control window,
    // from the saved time on.
    EXPECT_TRUE(wait_until_resumed_at_3s());

    // Tk's -alpha writes opacity x 0xFFFFFFFF; the click-through steps (one
    // after the set-up, one after the video start) then write the alpha byte
    // rule, and they are the last writers.
    const std::string alpha_byte_rule = std::to_string(127u * 0x01010101u);
    testing::ToolResult opacity;
    EXPECT_TRUE(poll_until(10s, [&] {
        opacity =
            run_tool_output({"xprop", "-id", std::to_string(wallpaper), "_NET_WM_WINDOW_OPACITY"});
        return opacity.output.find(alpha_byte_rule) != std::string::npos;
    })) << opacity.output;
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
        // What the run waits for before it closes the program: nothing
        // (nothing plays); the video's pixels and a second of play (past
        // the moment a resume's seek would have come); the picture at the
        // saved 3 s; the pixels and two seconds (the seek into the last
        // second made, playback perhaps moved on).
        enum class Until { set_up, a_second_of_play, picture_at_3s, two_seconds_of_play };
        Until until;
        const char* path_after;  // "a" (first video), "b" (the saved one)
        int min_time, max_time;
        // Resumed in its last second: the end of the video may already have
        // moved playback on to the next one (a, under repeat all).
        bool may_move_on = false;
    };
    using enum Case::Until;
    const Case cases[] = {
        {"folder missing: nothing plays", false, true, 3000, set_up, "b", 0, 0},
        {"saved video gone: first video from its start", true, false, 3000, a_second_of_play, "a",
         1, 2999},
        {"saved video and time: that video there", true, true, 3000, picture_at_3s, "b", 3000,
         6000},
        {"near the end: no crash", true, true, 5900, two_seconds_of_play, "b", 5000, 6000, true},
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
        switch (c.until) {
            case set_up: {
                // The set-up is through, and whatever would play was
                // started in it.
                const double brightness = ScreenReader().mean_brightness(0, 0, 600, 400);
                EXPECT_GE(brightness, 0);
                EXPECT_LT(brightness, 0.01);
                break;
            }
            case a_second_of_play:
                EXPECT_TRUE(wait_until_video_shows());
                std::this_thread::sleep_for(1s);
                break;
            case picture_at_3s:
                EXPECT_TRUE(wait_until_resumed_at_3s());
                break;
            case two_seconds_of_play:
                EXPECT_TRUE(wait_until_video_shows());
                std::this_thread::sleep_for(2s);
                break;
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
    // The corners step runs 100 ms after the click-through step.
    Shape shape;
    EXPECT_TRUE(poll_until(10s, [&] {
        shape = shape_of(wallpaper);
        return shape.bounding > 1;
    })) << shape.bounding;
    EXPECT_EQ(shape.input, 0);
    testing::ToolResult geometry;
    EXPECT_TRUE(poll_until(10s, [&] {
        geometry = run_tool_output({"xdotool", "getwindowgeometry", std::to_string(wallpaper)});
        return geometry.output.find("Position: 100,50") != std::string::npos &&
               geometry.output.find("Geometry: 800x600") != std::string::npos;
    })) << geometry.output;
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
        // The control window maps, takes its place and draws on its own
        // time: the colour is read until it shows the expected one (a
        // wrong theme colour stays, so it still fails).
        std::string seen;
        EXPECT_TRUE(poll_until(20s, [&] {
            seen = control_window_background();
            return seen == c.expected_bg;
        })) << seen;
        EXPECT_TRUE(close(wallpaper).has_value());
    }
}

TEST_F(Program, UnloadableLibVlcShowsOneBoxAndExitsWithoutSettings) {
    // The bundled copy is tried first; a file that is no library fails.
    folder_.write("libvlc.so.5", "not a library");
    start();
    // Found once it is on the screen: a box still being mapped would take
    // neither the focus nor the key.
    std::vector<unsigned long> boxes;
    ASSERT_TRUE(poll_until(20s, [&] {
        boxes = find_windows({"--onlyvisible", "--name", "^Error$"});
        return !boxes.empty();
    }));
    EXPECT_EQ(boxes.size(), 1u);
    // Without a window manager the box gets the keyboard only when focused.
    // Its own bindings come a moment after it shows, so Return is pressed
    // again while the box is still there.
    std::optional<int> status;
    EXPECT_TRUE(poll_until(20s, [&] {
        const auto shown = find_windows({"--onlyvisible", "--name", "^Error$"});
        if (!shown.empty()) {
            run_tool({"xdotool", "windowfocus", "--sync", std::to_string(shown.front())});
            run_tool({"xdotool", "key", "Return"});
        }
        status = folder_.process().wait(2s);
        return status.has_value();
    }));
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
    // from. With repeat off it is also the last one, so once it has failed
    // the player stays on it: the state right after a change of video (the
    // new video stored, no time yet) lasts until the server goes, however
    // late a loaded machine gets there.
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
                         {"current_video_time", c.stored_time},
                         {"playlists", {{"repeat_mode", "none"}}}});
        // A server of the test's own, which it can take away.
        std::optional<testing::PrivateXvfb> server;
        server.emplace("1280x720x24");
        ASSERT_FALSE(server->display().empty());
        const auto env = testing::environment_with("DISPLAY", server->display());
        ASSERT_TRUE(folder_.start(env).started());
        ASSERT_TRUE(poll_until(15s, [&] { return log_has("media player created"); }));
        ASSERT_TRUE(wait_until_video_plays(server->display()));
        ASSERT_TRUE(folder_.running());
        // The picture shows second 2 or later: the player has a time well
        // past 0 (it reports its time a little behind the picture), and a
        // resume's seek to 2 s, which would also land in the next video,
        // is done.
        ASSERT_TRUE(poll_until(20s, [&] {
            const ClipSecond shown = clip_second_shown(server->display());
            return shown == ClipSecond::two || shown == ClipSecond::three_to_five;
        }));
        if (c.change_video) {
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

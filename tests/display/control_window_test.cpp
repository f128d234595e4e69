// The control window's placement and the program's shutdown, driven from
// outside the real program under the X server in $DISPLAY: the pointer through
// XTEST (xdotool), close requests as a window manager sends them, and the
// settings file and start-up log read back afterwards.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/interface_scale.hpp"
#include "core/json_format.hpp"
#include "core/monitor.hpp"
#include "platform/randr_monitor_source.hpp"
#include "platform/x11_window.hpp"
#include "support/pointer.hpp"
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

// Position and size as `xdotool getwindowgeometry` reports them.
std::optional<Rect> window_geometry(unsigned long window) {
    const std::string out =
        run_tool_output({"xdotool", "getwindowgeometry", std::to_string(window)}).output;
    const auto pos = out.find("Position: ");
    const auto size = out.find("Geometry: ");
    Rect r;
    if (pos == std::string::npos || size == std::string::npos ||
        std::sscanf(out.c_str() + pos, "Position: %d,%d", &r.x, &r.y) != 2 ||
        std::sscanf(out.c_str() + size, "Geometry: %dx%d", &r.width, &r.height) != 2) {
        return std::nullopt;
    }
    return r;
}

// A connection of the test's own, for what xdotool cannot tell: whether a
// window is viewable and where the widgets of a Tk window lie. A request
// about a window that is gone is answered "not there", never by ending the
// test process (Xlib's default error handler exits).
class XConnection {
  public:
    XConnection() : display_(XOpenDisplay(nullptr)) {
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~XConnection() {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    Display* get() const { return display_; }

    bool viewable(unsigned long window) const {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(display_, window, &attributes) != 0 &&
               attributes.map_state == IsViewable;
    }

    // The children in stacking order, bottom first.
    std::vector<unsigned long> children(unsigned long window) const {
        Window root = 0;
        Window parent = 0;
        Window* list = nullptr;
        unsigned int count = 0;
        std::vector<unsigned long> result;
        if (XQueryTree(display_, window, &root, &parent, &list, &count) != 0) {
            result.assign(list, list + count);
        }
        if (list != nullptr) {
            XFree(list);
        }
        return result;
    }

    // The window's rectangle in root coordinates.
    Rect screen_rect(unsigned long window) const {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, window, &attributes);
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        return Rect{x, y, attributes.width, attributes.height};
    }

    // Whether the window takes no clicks: its input shape is empty (the
    // wallpaper once the program has made it click-through).
    bool click_through(unsigned long window) const {
        try {
            return platform::input_shape_rect_count(display_, window) == 0;
        } catch (const std::exception&) {
            return false;
        }
    }

    // The pixels of the whole screen.
    std::vector<char> screen_pixels() const {
        const int screen = DefaultScreen(display_);
        XImage* image =
            XGetImage(display_, DefaultRootWindow(display_), 0, 0,
                      static_cast<unsigned>(DisplayWidth(display_, screen)),
                      static_cast<unsigned>(DisplayHeight(display_, screen)), AllPlanes, ZPixmap);
        if (image == nullptr) {
            return {};
        }
        std::vector<char> data(image->data, image->data + image->bytes_per_line * image->height);
        XDestroyImage(image);
        return data;
    }

    // Whether anything but black shows in the `w` x `h` area at (`x`, `y`)
    // of the screen: libVLC draws its frames straight into the wallpaper.
    bool shows_picture(int x, int y, int w, int h) const {
        XImage* image =
            XGetImage(display_, DefaultRootWindow(display_), x, y, w, h, AllPlanes, ZPixmap);
        if (image == nullptr) {
            return false;
        }
        bool lit = false;
        for (int row = 0; row < h && !lit; row += 4) {
            for (int column = 0; column < w && !lit; column += 4) {
                const unsigned long pixel = XGetPixel(image, column, row);
                lit = ((pixel >> 16) & 0xff) > 0x40 || ((pixel >> 8) & 0xff) > 0x40 ||
                      (pixel & 0xff) > 0x40;
            }
        }
        XDestroyImage(image);
        return lit;
    }

    // What a window manager sends when the user closes a window, `count`
    // times in one burst.
    void send_close_requests(unsigned long window, int count) const {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] =
            static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        for (int i = 0; i < count; ++i) {
            XSendEvent(display_, window, False, NoEventMask, &event);
        }
        XFlush(display_);
    }

  private:
    Display* display_;
};

bool contains(const Rect& r, int x, int y) {
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

// The control window's title bar and its widgets, in screen coordinates.
struct TitleBar {
    Rect bar;
    std::vector<Rect> parts;  // left to right: [logo], title, ◈, _, X, ?

    const Rect& from_right(std::size_t i) const { return parts[parts.size() - 1 - i]; }
    const Rect& help() const { return from_right(0); }
    const Rect& hide() const { return from_right(1); }
    const Rect& minimise() const { return from_right(2); }
    const Rect& settings() const { return from_right(3); }
    const Rect& title() const { return from_right(4); }
    const Rect* logo() const { return parts.size() > 5 ? &parts.front() : nullptr; }
};

// Tk nests the toplevel in a wrapper (the named window), then comes the
// one-pixel border frame, the main frame, and in it the title bar above
// the content.
std::optional<TitleBar> title_bar_of(const XConnection& x, unsigned long wrapper) {
    unsigned long window = wrapper;
    for (int depth = 0; depth < 3; ++depth) {
        const auto children = x.children(window);
        if (children.size() != 1) {
            return std::nullopt;
        }
        window = children.front();
    }
    const auto rows = x.children(window);
    if (rows.empty()) {
        return std::nullopt;
    }
    std::vector<Rect> row_rects;
    for (const unsigned long row : rows) {
        row_rects.push_back(x.screen_rect(row));
    }
    const auto top = std::min_element(row_rects.begin(), row_rects.end(),
                                      [](const Rect& a, const Rect& b) { return a.y < b.y; });
    TitleBar title_bar;
    title_bar.bar = *top;
    for (const unsigned long part : x.children(rows[top - row_rects.begin()])) {
        title_bar.parts.push_back(x.screen_rect(part));
    }
    std::sort(title_bar.parts.begin(), title_bar.parts.end(),
              [](const Rect& a, const Rect& b) { return a.x < b.x; });
    if (title_bar.parts.size() < 5) {
        return std::nullopt;
    }
    return title_bar;
}

std::pair<int, int> centre(const Rect& r) {
    return {r.x + r.width / 2, r.y + r.height / 2};
}

class RunningProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "display tests need $DISPLAY";
        ASSERT_NE(x_.get(), nullptr);
    }

    fs::path log_file() const { return folder_.log_file(); }
    std::string output() const { return folder_.output(); }
    std::string tk_errors() const { return folder_.tk_errors(); }
    Json settings() const { return folder_.settings(); }
    void write_settings(const Json& values) { folder_.write_settings(values); }
    fs::path add_video(const std::string& name, testing::ClipKind kind = testing::ClipKind::Short) {
        return folder_.add_video(name, kind);
    }
    void start() { ASSERT_TRUE(folder_.start().started()); }

    // The wallpaper as soon as it exists (it may still be withdrawn).
    unsigned long wait_for_wallpaper() {
        std::vector<unsigned long> ids;
        EXPECT_TRUE(poll_until(15s, [&] {
            ids = find_windows({"--classname", "^vistrel$"});
            return !ids.empty();
        }));
        return ids.empty() ? 0 : ids.back();
    }

    // Waits until the wallpaper and the control window are on screen and the
    // deferred window steps (click-through after 200 ms) have run: the
    // wallpaper takes no clicks any more.
    void wait_until_shown() {
        wallpaper_ = wait_for_wallpaper();
        ASSERT_NE(wallpaper_, 0u);
        std::vector<unsigned long> ids;
        ASSERT_TRUE(poll_until(20s, [&] {
            ids = find_windows({"--name", "^Doru Vuvuziduz Controls$"});
            return !ids.empty() && x_.viewable(ids.back()) && x_.viewable(wallpaper_);
        }));
        controls_ = ids.back();
        ASSERT_TRUE(poll_until(15s, [&] { return x_.click_through(wallpaper_); }))
            << "the wallpaper never became click-through";
    }

    // Exit status of a run that ended normally, or -1.
    int exit_code(const std::optional<int>& status) const {
        return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    }

    XConnection x_;
    testing::ProgramFolder folder_;
    unsigned long wallpaper_ = 0;
    unsigned long controls_ = 0;
};

class ControlWindow : public RunningProgram {};
class Shutdown : public RunningProgram {};
class Startup : public RunningProgram {};

TEST_F(ControlWindow, StartsCentredAndDragsOnlyByTheFreePartOfTheTitleBar) {
    start();
    wait_until_shown();
    const auto first = window_geometry(controls_);
    ASSERT_TRUE(first.has_value());
    const Rect work_area = MonitorManager(make_x11_monitor_source()).get_work_area();
    EXPECT_EQ((Point{first->x, first->y}), centred_position(work_area, first->width, first->height))
        << "work area " << work_area.x << "," << work_area.y << " " << work_area.width << "x"
        << work_area.height;

    enum class Spot { free, logo, title, settings, minimise, hide, help };
    const struct {
        const char* name;
        Spot spot;
        int dx, dy;  // pointer movement with the button held
        bool moves;
        bool to_left_edge = false;  // instead of dx: to x = 5
    } cases[] = {
        {"free part of the title bar", Spot::free, 120, 80, true},
        {"title text", Spot::title, 120, 80, false},
        {"logo", Spot::logo, 120, 80, false},
        {"settings button", Spot::settings, 120, 80, false},
        {"minimise button", Spot::minimise, 120, 80, false},
        {"hide button, released beside it", Spot::hide, 120, 80, false},
        {"help button", Spot::help, 120, 80, false},
        // Quick drags, repeated: Tk reports a window's new place while
        // motion events from before the move are still queued.
        {"free part, back up and left", Spot::free, -150, -100, true},
        {"free part, straight down", Spot::free, 0, 140, true},
        {"free part, past the screen's left edge: not clamped", Spot::free, 0, -30, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = window_geometry(controls_);
        const auto bar = title_bar_of(x_, controls_);
        ASSERT_TRUE(before && bar);
        std::pair<int, int> from;
        switch (c.spot) {
            case Spot::free:
                // Above every widget: they all keep at least 6 px from the top.
                from = {bar->bar.x + bar->bar.width / 2, bar->bar.y + 2};
                for (const Rect& part : bar->parts) {
                    ASSERT_FALSE(contains(part, from.first, from.second));
                }
                break;
            case Spot::logo:
                if (bar->logo() == nullptr) {
                    continue;  // built without a logo image
                }
                from = centre(*bar->logo());
                break;
            case Spot::title:
                from = centre(bar->title());
                break;
            case Spot::settings:
                from = centre(bar->settings());
                break;
            case Spot::minimise:
                from = centre(bar->minimise());
                break;
            case Spot::hide:
                from = centre(bar->hide());
                break;
            case Spot::help:
                from = centre(bar->help());
                break;
        }
        const std::pair<int, int> to = {c.to_left_edge ? 5 : from.first + c.dx, from.second + c.dy};
        ASSERT_TRUE(testing::press_drag_release(from, to));
        const Rect expected =
            c.moves ? Rect{before->x + to.first - from.first, before->y + to.second - from.second,
                           before->width, before->height}
                    : *before;
        std::optional<Rect> after;
        // A move is waited for; a press that must not move the window gets
        // a moment to show a wrong move.
        poll_until(c.moves ? 15000ms : 300ms, [&] {
            after = window_geometry(controls_);
            return after == expected && c.moves;
        });
        ASSERT_TRUE(after.has_value());
        EXPECT_EQ(after->x, expected.x);
        EXPECT_EQ(after->y, expected.y);
        EXPECT_TRUE(x_.viewable(controls_));
    }
    EXPECT_TRUE(folder_.process().running());
    EXPECT_EQ(tk_errors(), "");
}

TEST_F(ControlWindow, HideButtonWithdrawsTheControlsAndKeepsTheWallpaper) {
    start();
    wait_until_shown();
    const auto bar = title_bar_of(x_, controls_);
    ASSERT_TRUE(bar.has_value());
    const auto [x, y] = centre(bar->hide());
    ASSERT_EQ(
        run_tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}), 0);
    EXPECT_TRUE(poll_until(15s, [&] { return !x_.viewable(controls_); }));
    // The wallpaper and the program stay, and the window is only withdrawn.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(x_.viewable(wallpaper_));
    EXPECT_EQ(find_windows({"--name", "^Doru Vuvuziduz Controls$"}).size(), 1u);
    EXPECT_TRUE(folder_.process().running());
    EXPECT_EQ(tk_errors(), "");
}

TEST_F(Shutdown, TimeWithoutMediaIsStoredAsZeroRightBeforeTheExit) {
    // 0 replaces the earlier time in the same moment the program ends, so it
    // is on disk only if the last change is written at once, not 300 ms later.
    write_settings({{"current_video_time", 5000}, {"volume", 35}});
    start();
    wait_until_shown();
    x_.send_close_requests(wallpaper_, 1);
    EXPECT_EQ(exit_code(folder_.process().wait(15s)), 0);
    Json saved = settings();
    ASSERT_TRUE(saved["current_video_time"].is_number_integer()) << saved.dump();
    EXPECT_EQ(saved["current_video_time"].get<int>(), 0);
    EXPECT_EQ(saved["volume"], 35);
}

TEST_F(Shutdown, CloseRightAfterStartKeepsWhatTheStartStored) {
    // The resume stores the folder's first video as the current one while
    // the program starts; the close request is already waiting by then.
    const fs::path first = add_video("a.mp4");
    add_video("b.mp4");
    write_settings({{"video_folder", first.parent_path().string()}});
    start();
    x_.send_close_requests(wait_for_wallpaper(), 1);
    EXPECT_EQ(exit_code(folder_.process().wait(15s)), 0);
    Json saved = settings();
    EXPECT_EQ(saved["video_folder"], first.parent_path().string());
    EXPECT_EQ(saved["current_video_path"], first.string());
    ASSERT_TRUE(saved["current_video_time"].is_number_integer()) << saved.dump();
    EXPECT_GE(saved["current_video_time"].get<int>(), 0);
    const auto messages = startup_log_messages(log_file());
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "mainloop exited"), 1);
}

TEST_F(Shutdown, SecondCloseRequestInARowChangesNothing) {
    // A clip that does not end (and start again at 0) while the test runs.
    const fs::path video = add_video("a.mp4", testing::ClipKind::EightSecond);
    write_settings({{"video_folder", video.parent_path().string()}});
    start();
    wait_until_shown();
    // Playing for a moment, so that the first request stores a time above
    // 0; a second run of the shutdown would find the player stopped and
    // store 0. libVLC publishes the play time from its input thread only
    // every quarter of a second, so frames shown are not enough: the
    // picture (the clip's pattern moves from frame to frame) must still be
    // moving on two seconds after the first one showed.
    ASSERT_TRUE(poll_until(20s, [&] { return x_.shows_picture(300, 200, 300, 200); }));
    const auto first_shown = std::chrono::steady_clock::now();
    std::vector<char> last_seen = x_.screen_pixels();
    ASSERT_TRUE(poll_until(20s, [&] {
        std::vector<char> now_seen = x_.screen_pixels();
        const bool moving = now_seen != last_seen;
        last_seen = std::move(now_seen);
        return moving && std::chrono::steady_clock::now() - first_shown >= 2s;
    })) << "the video never moved on";
    x_.send_close_requests(wallpaper_, 2);
    EXPECT_EQ(exit_code(folder_.process().wait(15s)), 0);
    const auto messages = startup_log_messages(log_file());
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "mainloop exited"), 1);
    EXPECT_EQ(messages.back(), "mainloop exited");
    Json saved = settings();
    EXPECT_EQ(saved["current_video_path"], video.string());
    ASSERT_TRUE(saved["current_video_time"].is_number_integer()) << saved.dump();
    EXPECT_GT(saved["current_video_time"].get<int>(), 0) << output();
    EXPECT_EQ(tk_errors(), "");
}

TEST_F(Startup, WronglyTypedSettingsFallBackToTheirDefaultsWithALogLine) {
    write_settings({{"volume", "abc"},
                    {"opacity", "x"},
                    {"menu_color", 5},
                    {"window_geometry", {{"x", "a"}, {"y", 0}, {"w", 800}, {"h", 600}}}});
    start();
    wait_until_shown();

    const auto messages = startup_log_messages(log_file());
    for (const char* line : {
             R"(WARNING: setting volume = "abc" is not usable, using 50)",
             R"(WARNING: setting opacity = "x" is not usable, using 0.95)",
             R"(WARNING: setting menu_color = 5 is not usable, using #1e1e2e)",
         }) {
        EXPECT_EQ(std::count(messages.begin(), messages.end(), line), 1) << line;
    }
    EXPECT_NE(output().find(R"(Warning: ignoring invalid window_geometry {"x":"a")"),
              std::string::npos)
        << output();

    // The wallpaper covers the work area instead of the stored rectangle...
    const auto wallpaper = window_geometry(wallpaper_);
    ASSERT_TRUE(wallpaper.has_value());
    EXPECT_EQ(*wallpaper, MonitorManager(make_x11_monitor_source()).get_work_area());
    // ...with the default opacity's alpha byte, trunc(0.95 * 255) = 242.
    EXPECT_TRUE(poll_until(15s, [&] {
        const auto opacity =
            run_tool_output({"xprop", "-id", std::to_string(wallpaper_), "_NET_WM_WINDOW_OPACITY"});
        return opacity.output.find(std::to_string(242u * 0x01010101u)) != std::string::npos;
    }));

    x_.send_close_requests(wallpaper_, 1);
    EXPECT_EQ(exit_code(folder_.process().wait(15s)), 0);
}

}  // namespace
}  // namespace vistrel

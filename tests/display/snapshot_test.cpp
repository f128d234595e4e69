// Screen capture against real X servers, and the snapshot command through
// the application object in process.
//
// The captures map coloured windows of their own and look for those colours
// at those places in the picture. The snapshot tests run the real start-up
// and event loop with $HOME pointing at a test folder (one Tk interpreter per
// process, as CTest runs them; run the binary by hand with --gtest_filter for
// one of them at a time) and read the written file back with ImageMagick.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/snapshot_file.hpp"
#include "core/i18n.hpp"
#include "core/scheduler.hpp"
#include "platform/screen_capture.hpp"
#include "support/app_steps.hpp"
#include "support/private_xvfb.hpp"
#include "support/process.hpp"
#include "support/program_probe.hpp"
#include "support/temp_dir.hpp"
#include "tk/interpreter.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace vistrel {
namespace {

using namespace std::chrono_literals;
using testing::run_tool;
using testing::run_tool_output;
using testing::TempDir;
namespace fs = std::filesystem;

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return out << text;
}

Rgb pixel_at(const platform::RgbImage& image, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 3;
    return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2]};
}

// A connection of the test's own with plain coloured windows on it.
class XConnection {
  public:
    explicit XConnection(const std::string& name = "")
        : display_(XOpenDisplay(name.empty() ? nullptr : name.c_str())) {}
    ~XConnection() {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    Display* get() const { return display_; }
    int width() const { return DisplayWidth(display_, DefaultScreen(display_)); }
    int height() const { return DisplayHeight(display_, DefaultScreen(display_)); }

    // A mapped override-redirect window filled with `colour`, above the rest.
    void show_window(int x, int y, int w, int h, Rgb colour) {
        Visual* visual = DefaultVisual(display_, DefaultScreen(display_));
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = pixel_of(*visual, colour);
        const Window window =
            XCreateWindow(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(w),
                          static_cast<unsigned>(h), 0, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(display_, window);
        XSync(display_, False);
    }

  private:
    static unsigned long pixel_of(const Visual& visual, Rgb colour) {
        auto place = [](unsigned long mask, std::uint8_t value) {
            int shift = 0;
            while (((mask >> shift) & 1) == 0) {
                ++shift;
            }
            int width = 0;
            while (((mask >> (shift + width)) & 1) != 0) {
                ++width;
            }
            const unsigned long scaled = width >= 8
                                             ? static_cast<unsigned long>(value) << (width - 8)
                                             : value >> (8 - width);
            return (scaled << shift) & mask;
        };
        return place(visual.red_mask, colour.r) | place(visual.green_mask, colour.g) |
               place(visual.blue_mask, colour.b);
    }

    Display* display_;
};

struct ColouredWindow {
    int x, y, w, h;
    Rgb colour;
};

// Every corner and the centre of each window shows its colour, and a pixel
// just right of it does not.
void expect_windows_in(const platform::RgbImage& image,
                       const std::vector<ColouredWindow>& windows) {
    for (const ColouredWindow& win : windows) {
        SCOPED_TRACE("window at " + std::to_string(win.x) + "," + std::to_string(win.y));
        const int xs[] = {win.x, win.x + win.w / 2, win.x + win.w - 1};
        const int ys[] = {win.y, win.y + win.h / 2, win.y + win.h - 1};
        for (const int x : xs) {
            for (const int y : ys) {
                EXPECT_EQ(pixel_at(image, x, y), win.colour) << "at " << x << "," << y;
            }
        }
        if (win.x + win.w < image.width) {
            EXPECT_NE(pixel_at(image, win.x + win.w, win.y + win.h / 2), win.colour);
        }
    }
}

TEST(ScreenCapture, ShowsMappedWindowsAtTheirPlaceOnBothPaths) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "display tests need $DISPLAY";
    XConnection x;
    ASSERT_NE(x.get(), nullptr);
    const int w = x.width();
    const int h = x.height();
    // Corners of the screen catch a flipped or shifted picture, odd sizes a
    // wrong row length.
    const std::vector<ColouredWindow> windows = {
        {0, 0, 41, 31, {0x33, 0x66, 0xcc}},
        {w - 53, h - 37, 53, 37, {0xf0, 0x80, 0x10}},
        {w / 3, h / 2, 201, 99, {0x10, 0xe0, 0x70}},
    };
    for (const ColouredWindow& win : windows) {
        x.show_window(win.x, win.y, win.w, win.h, win.colour);
    }
    const bool shm_offered = XShmQueryExtension(x.get()) != 0;

    const platform::RgbImage fastest = platform::capture_screen(x.get());
    const platform::RgbImage plain =
        platform::capture_screen(x.get(), platform::CapturePath::plain_request);

    for (const platform::RgbImage* image : {&fastest, &plain}) {
        SCOPED_TRACE(image == &fastest ? "fastest path" : "plain request");
        ASSERT_EQ(image->width, w);
        ASSERT_EQ(image->height, h);
        ASSERT_EQ(image->pixels.size(), static_cast<std::size_t>(w) * h * 3);
        expect_windows_in(*image, windows);
    }
    EXPECT_EQ(fastest.via_shared_memory, shm_offered);
    EXPECT_FALSE(plain.via_shared_memory);
    EXPECT_TRUE(fastest.pixels == plain.pixels) << "the two paths disagree";
}

TEST(ScreenCapture, WithoutAConnectionThrows) {
    EXPECT_THROW(platform::capture_screen(nullptr), platform::PlatformError);
}

TEST(ScreenCapture, TwoMonitorsSideBySideGiveOnePictureAsWideAsBoth) {
    testing::PrivateXvfb server("3840x1080x24");
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    const auto env = testing::environment_with("DISPLAY", server.display());
    ASSERT_EQ(
        run_tool({"xrandr", "--setmonitor", "LEFT", "1920/508x1080/286+0+0", "screen"}, 10s, env),
        0);
    ASSERT_EQ(
        run_tool({"xrandr", "--setmonitor", "RIGHT", "1920/508x1080/286+1920+0", "none"}, 10s, env),
        0);
    const std::string monitors = run_tool_output({"xrandr", "--listmonitors"}, 10s, env).output;
    ASSERT_NE(monitors.find("Monitors: 2"), std::string::npos) << monitors;

    XConnection x(server.display());
    ASSERT_NE(x.get(), nullptr);
    const std::vector<ColouredWindow> windows = {
        {100, 100, 300, 200, {0xcc, 0x22, 0x44}},    // left monitor
        {3000, 700, 300, 200, {0x22, 0x44, 0xcc}},   // right monitor
        {1800, 400, 240, 100, {0x88, 0x88, 0x22}},   // across the seam
        {3840 - 20, 1080 - 20, 20, 20, {1, 2, 3}}};  // last pixels of the right one
    for (const ColouredWindow& win : windows) {
        x.show_window(win.x, win.y, win.w, win.h, win.colour);
    }

    const platform::RgbImage image = platform::capture_screen(x.get());

    ASSERT_EQ(image.width, 3840);
    ASSERT_EQ(image.height, 1080);
    expect_windows_in(image, windows);
}

// ---- the snapshot command in the running program ----

// "WIDTH HEIGHT DEPTH CHANNELS" of a PNG as ImageMagick reads it, e.g.
// "1920 1080 8 srgb" (no alpha).
std::string picture_format(const fs::path& file) {
    return run_tool_output({"identify", "-format", "%w %h %z %[channels]", file.string()}).output;
}

// The colour of one pixel of a picture file.
std::optional<Rgb> file_pixel(const fs::path& file, int x, int y) {
    const std::string out = run_tool_output({"convert", file.string(), "-crop",
                                             "1x1+" + std::to_string(x) + "+" + std::to_string(y),
                                             "-depth", "8", "txt:-"})
                                .output;
    const auto hash = out.rfind('#');  // after the header line's
    unsigned r = 0, g = 0, b = 0;
    if (hash == std::string::npos ||
        std::sscanf(out.c_str() + hash, "#%2x%2x%2x", &r, &g, &b) != 3) {
        return std::nullopt;
    }
    return Rgb{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
               static_cast<std::uint8_t>(b)};
}

std::vector<fs::path> files_below(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_directory()) {
            files.push_back(entry.path());
        }
    }
    return files;
}

class SnapshotInProgram : public testing::InProcessProgramTest {
  protected:
    // Runs the program, calls `action` on the Tk thread once it is up and
    // has settled (300 ms), and closes it right after.
    void run(std::function<void(DoruVuvuziduzApp&)> action,
             std::function<void(AppEnvironment&)> prepare = {}) {
        EXPECT_EQ(run_steps({{"the program settles", {}, {}, 200ms},
                             {"the snapshot command", std::move(action), {}}},
                            {.prepare = std::move(prepare)}),
                  0);
    }

    std::vector<std::string> log_lines_starting(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& line : program_.log_messages()) {
            if (line.rfind(prefix, 0) == 0) {
                found.push_back(line);
            }
        }
        return found;
    }

    TempDir home_;
    testing::ScopedEnvironmentVariable home_variable_{"HOME", home_.path().string()};
};

// The ids of the windows titled exactly `title`.
std::vector<unsigned long> windows_titled(const std::string& title) {
    return testing::find_windows({"--name", "^" + title + "$"});
}

TEST_F(SnapshotInProgram, WritesTheWholeScreenIntoANewPicturesFolder) {
    const Rgb probe_colour{0x33, 0x66, 0xcc};
    const int probe_x = 300, probe_y = 200;
    int screen_width = 0, screen_height = 0;
    std::time_t before = 0, after = 0;
    run([&](DoruVuvuziduzApp& app) {
        tk::Interpreter& tk = app.tk;
        screen_width = tk.call({"winfo", "screenwidth", "."}).as_int();
        screen_height = tk.call({"winfo", "screenheight", "."}).as_int();
        // A window of a known colour above everything, to find in the picture.
        tk.call({"toplevel", ".probe", "-background", "#3366cc", "-width", 120, "-height", 80});
        tk.call({"wm", "overrideredirect", ".probe", 1});
        tk.call({"wm", "geometry", ".probe",
                 "+" + std::to_string(probe_x) + "+" + std::to_string(probe_y)});
        tk.call({"update"});
        tk.call({"raise", ".probe"});
        tk.call({"update"});
        before = std::time(nullptr);
        app.take_snapshot();
        after = std::time(nullptr);
    });

    // (Other libraries keep files of their own in the home folder.)
    const fs::path folder = home_.path() / "Pictures" / "Vistrel_ Snapshots";
    const std::vector<fs::path> files = files_below(home_.path() / "Pictures");
    ASSERT_EQ(files.size(), 1u);
    const fs::path& file = files.front();
    EXPECT_EQ(file.parent_path(), folder);
    const std::string name = file.filename().string();
    EXPECT_TRUE(name == snapshot_file_name(before) || name == snapshot_file_name(after)) << name;

    EXPECT_EQ(picture_format(file),
              std::to_string(screen_width) + " " + std::to_string(screen_height) + " 8 srgb");
    EXPECT_EQ(file_pixel(file, probe_x + 60, probe_y + 40), probe_colour);
    EXPECT_EQ(file_pixel(file, probe_x + 119, probe_y + 79), probe_colour);
    EXPECT_TRUE(log_lines_starting("Snapshot failed").empty());
    EXPECT_TRUE(windows_titled(t("dlg_snapshot_title")).empty());
}

TEST_F(SnapshotInProgram, WithoutTheImagingFacilityDoesNothing) {
    bool box_seen = false;
    run(
        [&](DoruVuvuziduzApp& app) {
            app.take_snapshot();
            box_seen = !windows_titled(t("dlg_snapshot_title")).empty();
        },
        [](AppEnvironment& environment) { environment.facilities.imaging = false; });

    EXPECT_FALSE(fs::exists(home_.path() / "Pictures"));
    EXPECT_FALSE(box_seen);
    EXPECT_TRUE(log_lines_starting("Snapshot failed").empty());
}

// Polls for the error box while the snapshot waits in it (the box runs its
// own event loop, so timers go on), counts the windows with its title and
// closes it with the keyboard as a user would. Keys reach the box once it
// is on the screen and has the focus; a box that shows before it takes them
// gets them again on the next look. Should the keys not close it, it
// destroys the box through Tk after a while, so that the test ends.
class ErrorBoxCloser {
  public:
    ErrorBoxCloser(DoruVuvuziduzApp& app, std::string title)
        : app_(app), title_(std::move(title)), deadline_(app.scheduler.now() + 20s) {
        poll();
    }

    std::size_t boxes_seen() const { return boxes_seen_; }
    // True once keys were sent and the box went without the fallback.
    bool closed_by_keyboard() const { return keys_sent_ && !destroyed_; }

  private:
    void poll() {
        if (app_.closing) {
            return;
        }
        const std::vector<unsigned long> boxes = windows_titled(title_);
        if (!boxes.empty()) {
            boxes_seen_ = std::max(boxes_seen_, boxes.size());
            const std::vector<unsigned long> shown =
                testing::find_windows({"--onlyvisible", "--name", "^" + title_ + "$"});
            if (!shown.empty() &&
                run_tool({"xdotool", "windowfocus", "--sync", std::to_string(shown.front())}) ==
                    0 &&
                run_tool({"xdotool", "key", "--clearmodifiers", "Return"}) == 0) {
                keys_sent_ = true;
            }
            if (!fallback_scheduled_) {
                fallback_scheduled_ = true;
                app_.scheduler.schedule_after(10s, [this] { destroy_if_still_open(); });
            }
        } else if (boxes_seen_ > 0) {
            return;  // closed
        }
        if (app_.scheduler.now() < deadline_) {
            app_.scheduler.schedule_after(boxes.empty() ? 100ms : 500ms, [this] { poll(); });
        }
    }

    void destroy_if_still_open() {
        if (app_.closing || windows_titled(title_).empty()) {
            return;
        }
        destroyed_ = true;
        tk::Interpreter& tk = app_.tk;
        for (const tk::Value& child : tk.call({"winfo", "children", "."}).as_list()) {
            const std::string path = child.str();
            if (tk.call({"winfo", "toplevel", path}).str() == path &&
                tk.call({"wm", "title", path}).str() == title_) {
                tk.call({"destroy", path});
            }
        }
    }

    DoruVuvuziduzApp& app_;
    std::string title_;
    Scheduler::Clock::time_point deadline_;
    std::size_t boxes_seen_ = 0;
    bool keys_sent_ = false;
    bool fallback_scheduled_ = false;
    bool destroyed_ = false;
};

TEST_F(SnapshotInProgram, APicturesFileGivesOneErrorBoxAndALogLine) {
    home_.write("Pictures", "a file where the folder would go");
    std::unique_ptr<ErrorBoxCloser> closer;
    std::string title;
    std::string message_start;
    run([&](DoruVuvuziduzApp& app) {
        title = t("dlg_snapshot_title");
        closer = std::make_unique<ErrorBoxCloser>(app, title);
        app.take_snapshot();  // returns once the box is closed
    });

    ASSERT_TRUE(closer);
    EXPECT_EQ(title, "Snapshot Failed");
    EXPECT_EQ(closer->boxes_seen(), 1u);
    EXPECT_TRUE(closer->closed_by_keyboard());
    const std::vector<std::string> failures = log_lines_starting("Snapshot failed: ");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures.front().find((home_.path() / "Pictures").string()), std::string::npos)
        << failures.front();
    EXPECT_TRUE(fs::is_regular_file(home_.path() / "Pictures"));
    EXPECT_EQ(TempDir::read(home_.path() / "Pictures"), "a file where the folder would go");
    for (const fs::path& file : files_below(home_.path())) {
        EXPECT_NE(file.extension(), ".png") << file;
    }
}

}  // namespace
}  // namespace vistrel

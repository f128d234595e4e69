// The tray icon in the desktop trays users run, trayer and tint2, started
// as they are on a desktop: the size the host gives the icon window, and
// the picture drawn at that size. (The small host in tests/support shows
// what these cannot be made to do at will: a restart, a 32-bit visual.)

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "tray/tray.hpp"
#include "tray/tray_log.hpp"

namespace vistrel {
namespace {

using testing::TempDir;
using namespace std::chrono_literals;

// The deadline only costs time when the awaited thing never comes; a loaded
// machine may take seconds for a host's start or layout.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// The fallback picture's colours: the dark square and the play triangle.
constexpr unsigned long DARK = 0x1e1e2e;
constexpr unsigned long BLUE = 0x7aa2f7;

// A connection of the test's own, to read what the host made of the icon.
class Screen {
  public:
    Screen() : display_(XOpenDisplay(nullptr)) {}
    ~Screen() {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    bool ok() const { return display_ != nullptr; }

    bool tray_owned() {
        return XGetSelectionOwner(display_, XInternAtom(display_, "_NET_SYSTEM_TRAY_S0", False)) !=
               None;
    }

    struct Geometry {
        int width = 0;
        int height = 0;
        bool viewable = false;
    };
    Geometry geometry(unsigned long window) {
        XWindowAttributes attributes{};
        if (window == 0 || XGetWindowAttributes(display_, window, &attributes) == 0) {
            return {};
        }
        return {attributes.width, attributes.height, attributes.map_state == IsViewable};
    }

    // The window's pixels as 0xRRGGBB, row by row; empty when unreadable.
    std::vector<unsigned long> pixels(unsigned long window, int width, int height) {
        XImage* image = XGetImage(display_, window, 0, 0, width, height, AllPlanes, ZPixmap);
        if (image == nullptr) {
            return {};
        }
        std::vector<unsigned long> out;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                out.push_back(XGetPixel(image, x, y) & 0xffffff);
            }
        }
        XDestroyImage(image);
        return out;
    }

  private:
    Display* display_;
};

struct Host {
    const char* name;
    // The host's command line; `folder` holds whatever files it needs.
    std::function<std::vector<std::string>(const TempDir& folder)> command;
};

void PrintTo(const Host& host, std::ostream* out) {
    *out << host.name;
}

// tint2 reads a configuration file: only a tray, at the bottom-right.
std::vector<std::string> tint2_command(const TempDir& folder) {
    const auto config = folder.write("tint2rc", R"(panel_items = S
panel_size = 200 30
panel_position = bottom right horizontal
panel_margin = 0 0
panel_padding = 0 0 0
panel_background_id = 0
panel_layer = top
wm_menu = 0
panel_dock = 0
strut_policy = none
autohide = 0
systray_padding = 0 0 2
systray_background_id = 0
systray_sort = ascending
systray_icon_size = 0
systray_monitor = 1
)");
    return {"tint2", "-c", config.string()};
}

const Host HOSTS[] = {
    {"trayer",
     [](const TempDir&) {
         return std::vector<std::string>{
             "trayer",  "--edge", "bottom",   "--align", "right",         "--widthtype", "pixel",
             "--width", "200",    "--height", "24",      "--SetDockType", "true"};
     }},
    {"tint2", tint2_command},
};

class TrayInRealHost : public ::testing::TestWithParam<Host> {
  protected:
    void SetUp() override {
        const char* wm = std::getenv("VISTREL_TEST_WM");
        if (std::string(GetParam().name) == "tint2" && (wm == nullptr || *wm == '\0')) {
            GTEST_SKIP() << "tint2 starts its tray only once a window manager runs";
        }
        set_tray_log_file(dir.path() / "tray_debug.log");
        ASSERT_TRUE(screen.ok());
        host = std::make_unique<testing::ChildProcess>(
            GetParam().command(dir), testing::current_environment(), dir.path() / "host.txt");
        ASSERT_TRUE(host->started()) << GetParam().name << " is not installed";
        ASSERT_TRUE(wait_until([&] { return screen.tray_owned(); }))
            << GetParam().name << " did not take the tray: " << host_output();
        TrayCallbacks callbacks;
        callbacks.on_show = [] {};
        callbacks.on_hide = [] {};
        callbacks.on_quit = [] {};
        callbacks.on_pause = [] {};
        callbacks.on_next = [] {};
        TrayOptions options;
        options.available = true;
        options.assets_folder = dir.path() / "assets";  // empty: the fallback picture
        icon = std::make_unique<TrayIcon>("Doru Vuvuziduz", std::move(callbacks), options);
    }
    void TearDown() override {
        icon.reset();
        host.reset();
    }
    std::string host_output() const { return TempDir::read(dir.path() / "host.txt"); }
    std::string log() const { return TempDir::read(dir.path() / "tray_debug.log"); }

    TempDir dir;
    Screen screen;
    std::unique_ptr<testing::ChildProcess> host;
    std::unique_ptr<TrayIcon> icon;
};

TEST_P(TrayInRealHost, GivesTheIconASquareSlotAndItsPictureFillsIt) {
    icon->start();
    Screen::Geometry size;
    // Docked, mapped by the host and given its slot. Hosts settle the slot's
    // size over a few layout passes, each when the host gets to it: the size
    // counts once two readings half a second apart agree.
    const bool docked = wait_until([&] {
        const Screen::Geometry before = screen.geometry(icon->icon_window());
        std::this_thread::sleep_for(500ms);
        size = screen.geometry(icon->icon_window());
        return size.viewable && size.width > 1 && size.height > 1 && before.viewable &&
               before.width == size.width && before.height == size.height;
    });
    ASSERT_TRUE(docked) << GetParam().name << ": " << size.width << "x" << size.height
                        << (size.viewable ? " viewable" : " not viewable") << "\n"
                        << log() << host_output();
    EXPECT_GE(size.width, 16) << size.width << "x" << size.height;
    EXPECT_GE(size.height, 16) << size.width << "x" << size.height;
    EXPECT_EQ(size.width, size.height);

    // The picture scaled to the slot: dark corners, the blue triangle left
    // of the middle (it spans 16..52 of 64 across, 10..54 down).
    std::vector<unsigned long> pixels;
    const auto at = [&](int x, int y) {
        return pixels[static_cast<std::size_t>(y) * size.width + x];
    };
    const int tx = size.width * 24 / 64;
    const int ty = size.height / 2;
    const bool drawn = wait_until([&] {
        pixels = screen.pixels(icon->icon_window(), size.width, size.height);
        return !pixels.empty() && at(tx, ty) == BLUE;
    });
    ASSERT_FALSE(pixels.empty());
    EXPECT_TRUE(drawn) << std::hex << at(tx, ty);
    EXPECT_EQ(at(1, 1), DARK) << std::hex << at(1, 1);
    EXPECT_EQ(at(size.width - 2, size.height - 2), DARK);
    EXPECT_EQ(at(size.width - 2, 1), DARK);
}

INSTANTIATE_TEST_SUITE_P(Hosts, TrayInRealHost, ::testing::ValuesIn(HOSTS),
                         [](const ::testing::TestParamInfo<Host>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vistrel

// Opacity, rounded corners, full screen and the move-and-resize mode through
// the application object in this process, on an X server of the test's own:
// 3840x1080 split into two side-by-side 1920x1080 monitors with
// `xrandr --setmonitor`, so that full screen has a choice of monitors, and
// a published work area that leaves out a bottom bar. The
// pointer is driven with xdotool (XTEST); window rectangles, stacking and
// properties are read back from the X server itself.
//
// One application object serves every test (one Tk main window per
// process); each test first puts the state it relies on in place.

#include <gtest/gtest.h>

#include <tk.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "app/window_modes_logic.hpp"
#include "core/config.hpp"
#include "core/i18n.hpp"
#include "core/playlist.hpp"
#include "platform/x11_window.hpp"
#include "support/app_harness.hpp"
#include "support/pointer.hpp"
#include "support/private_xvfb.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_clips.hpp"
#include "support/tk_events.hpp"
#include "tk/interpreter.hpp"
#include "vlc/player.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace vistrel {

void PrintTo(const Rect& r, std::ostream* os) {
    *os << "Rect(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

namespace {

using namespace std::chrono_literals;
using testing::pump_for;
using testing::pump_past_timers;
using testing::pump_until;
using testing::run_tool;
using testing::TempDir;
namespace fs = std::filesystem;

const Rect kLeft{0, 0, 1920, 1080};
const Rect kRight{1920, 0, 1920, 1080};

// _NET_WM_WINDOW_OPACITY as Tk writes it for -alpha, and as the platform
// layer writes an alpha byte.
unsigned long tk_opacity(double alpha) {
    return static_cast<unsigned long>(alpha * 0xFFFFFFFFu);
}
unsigned long byte_opacity(int byte) {
    return static_cast<unsigned long>(byte) * 0x01010101u;
}

// The server, split into two monitors, or "" when that failed. It lives as
// long as the process: the application object is never destroyed, and
// nothing talks to X once the tests are over.
const std::string& two_monitor_display() {
    static testing::PrivateXvfb xvfb("3840x1080x24");
    static const std::string display = [] {
        if (xvfb.display().empty()) {
            return std::string();
        }
        for (const std::vector<std::string>& monitor : {
                 std::vector<std::string>{"LEFT", "1920/508x1080/286+0+0", "screen"},
                 std::vector<std::string>{"RIGHT", "1920/508x1080/286+1920+0", "none"},
             }) {
            std::vector<std::string> argv = {"xrandr", "-d", xvfb.display(), "--setmonitor"};
            argv.insert(argv.end(), monitor.begin(), monitor.end());
            if (run_tool(argv) != 0) {
                return std::string();
            }
        }
        // A docked bar along the bottom, as a window manager publishes it:
        // full screen must cover it all the same.
        if (run_tool({"xprop", "-display", xvfb.display(), "-root", "-f", "_NET_WORKAREA", "32c",
                      "-set", "_NET_WORKAREA", "0,0,3840,1040"}) != 0) {
            return std::string();
        }
        return xvfb.display();
    }();
    return display;
}

class WindowModes : public testing::AppHarnessTest {
  protected:
    // The process's one application object on that server, started as the
    // program starts it.
    testing::AppHarnessOptions harness_options() const override {
        testing::AppHarnessOptions options;
        options.display = [] {
            const std::string& display = two_monitor_display();
            if (display.empty()) {
                throw std::runtime_error("no Xvfb with two monitors");
            }
            return display;
        };
        options.prepare_folder = [](testing::ProgramFolder& folder) {
            folder.add_video("clip.mp4", testing::ClipKind::EightSecond);
            folder.write_settings({{"opacity", 0.95}, {"corner_radius", 0}});
        };
        options.prepare = [](AppEnvironment& environment) {
            environment.facilities.window_effects = platform::window_effects_available(
                Tk_Display(Tk_MainWindow(environment.tk->raw())));
        };
        // The wallpaper's first click-through (after 200 ms) is behind us.
        options.settle = 400ms;
        return options;
    }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(AppHarnessTest::SetUp());
        if (app->is_resize_mode) {
            app->toggle_resize_mode();
        }
        if (app->is_fullscreen) {
            app->toggle_fullscreen();
        }
        app->on_corner_radius_change("0");
        app->config_manager->set("monitors", Json{{"mode", "primary"}});
        // The re-assertion timers of the above (100 and 200 ms) have run.
        ASSERT_TRUE(pump_past_timers(*app, 250));
    }

    Display* x() const { return app->display(); }
    unsigned long wrapper(const std::string& window) const { return app->toplevel_xid(window); }

    // Where the X server has a window's wrapper, in screen coordinates.
    Rect x_rect(const std::string& window) const {
        app->tk.call({"update", "idletasks"});
        const unsigned long id = wrapper(window);
        XWindowAttributes attributes{};
        XGetWindowAttributes(x(), id, &attributes);
        int sx = 0;
        int sy = 0;
        Window child = 0;
        XTranslateCoordinates(x(), id, DefaultRootWindow(x()), 0, 0, &sx, &sy, &child);
        return Rect{sx, sy, attributes.width, attributes.height};
    }

    std::optional<unsigned long> opacity_property(const std::string& window) const {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long rest = 0;
        unsigned char* data = nullptr;
        std::optional<unsigned long> value;
        if (XGetWindowProperty(x(), wrapper(window),
                               XInternAtom(x(), "_NET_WM_WINDOW_OPACITY", False), 0, 1, False,
                               XA_CARDINAL, &type, &format, &count, &rest, &data) == Success &&
            data != nullptr && count == 1 && format == 32) {
            value = *reinterpret_cast<unsigned long*>(data) & 0xFFFFFFFFul;
        }
        if (data != nullptr) {
            XFree(data);
        }
        return value;
    }

    // The smallest rectangle holding the window's bounding shape.
    Rect shape_extents(const std::string& window) const {
        int count = 0;
        int ordering = 0;
        XRectangle* rects =
            XShapeGetRectangles(x(), wrapper(window), ShapeBounding, &count, &ordering);
        Rect extents;
        if (rects != nullptr && count > 0) {
            int left = rects[0].x;
            int top = rects[0].y;
            int right = left + rects[0].width;
            int bottom = top + rects[0].height;
            for (int i = 1; i < count; ++i) {
                left = std::min<int>(left, rects[i].x);
                top = std::min<int>(top, rects[i].y);
                right = std::max(right, rects[i].x + rects[i].width);
                bottom = std::max(bottom, rects[i].y + rects[i].height);
            }
            extents = Rect{left, top, right - left, bottom - top};
        }
        if (rects != nullptr) {
            XFree(rects);
        }
        return extents;
    }

    // Position of the window's wrapper among the root's children, bottom
    // first; -1 when it is not one of them.
    int stacking_index(const std::string& window) const {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        int index = -1;
        const unsigned long id = wrapper(window);
        if (XQueryTree(x(), DefaultRootWindow(x()), &root, &parent, &children, &count) != 0) {
            for (unsigned int i = 0; i < count; ++i) {
                if (children[i] == id) {
                    index = static_cast<int>(i);
                }
            }
        }
        if (children != nullptr) {
            XFree(children);
        }
        return index;
    }

    double tk_alpha(const std::string& window) const {
        return app->tk.call({"wm", "attributes", window, "-alpha"}).as_double();
    }
    std::string text_of(const std::string& widget) const {
        return app->tk.call({widget, "cget", "-text"}).str();
    }
    // The screen rectangle of a widget.
    Rect widget_rect(const std::string& widget) const {
        tk::Interpreter& tk = app->tk;
        return Rect{tk.call({"winfo", "rootx", widget}).as_int(),
                    tk.call({"winfo", "rooty", widget}).as_int(),
                    tk.call({"winfo", "width", widget}).as_int(),
                    tk.call({"winfo", "height", widget}).as_int()};
    }
    Json stored_geometry() const { return app->config_manager->get("window_geometry"); }
    vlc::PlayerState state() const { return app->player->state(); }

    void place_wallpaper(const Rect& rect) {
        app->tk.call({"wm", "geometry", ".",
                      std::to_string(rect.width) + "x" + std::to_string(rect.height) + "+" +
                          std::to_string(rect.x) + "+" + std::to_string(rect.y)});
        ASSERT_EQ(app->root_rect(), rect);
    }
};

bool contains(const Rect& r, std::pair<int, int> point) {
    return point.first >= r.x && point.first < r.x + r.width && point.second >= r.y &&
           point.second < r.y + r.height;
}

std::pair<int, int> centre(const Rect& r) {
    return {r.x + r.width / 2, r.y + r.height / 2};
}

TEST_F(WindowModes, OpacityChangesLiveIsStoredAndReachesTheWrapperAfterTheRaise) {
    const struct {
        const char* text;
        double opacity;
        const char* label;
        int alpha_byte;
    } cases[] = {
        {"0.50", 0.5, "50%", 127},
        {"0.35", 0.35, "35%", 89},
        {"0.10", 0.1, "10%", 25},
        {"1.00", 1.0, "100%", 255},
        // The same value again re-applies everything.
        {"1.00", 1.0, "100%", 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A panel made translucent by someone else is made opaque again.
        app->tk.call({"wm", "attributes", app->ctrl_win, "-alpha", 0.6});
        app->on_opacity_change(c.text);
        EXPECT_EQ(app->opacity, c.opacity);
        EXPECT_EQ(tk_alpha("."), c.opacity);
        EXPECT_EQ(tk_alpha(app->ctrl_win), 1.0);
        EXPECT_EQ(app->config_manager->get("opacity"), Json(c.opacity));
        if (app->window_exists(app->opacity_label)) {
            EXPECT_EQ(text_of(app->opacity_label), c.label);
        }
        // Tk publishes its -alpha at once; 100 ms later the alpha byte is
        // published again with the panels raised.
        EXPECT_EQ(opacity_property("."), tk_opacity(c.opacity));
        ASSERT_TRUE(pump_past_timers(*app, 100));
        EXPECT_EQ(opacity_property("."), byte_opacity(c.alpha_byte));
        EXPECT_GT(stacking_index(app->ctrl_win), stacking_index("."));
    }

    // A text that is no number changes nothing.
    const std::string label =
        app->window_exists(app->opacity_label) ? text_of(app->opacity_label) : "";
    EXPECT_THROW(app->on_opacity_change("abc"), std::invalid_argument);
    EXPECT_EQ(app->opacity, 1.0);
    EXPECT_EQ(tk_alpha("."), 1.0);
    EXPECT_EQ(app->config_manager->get("opacity"), Json(1.0));
    if (app->window_exists(app->opacity_label)) {
        EXPECT_EQ(text_of(app->opacity_label), label);
    }
    ASSERT_TRUE(pump_past_timers(*app, 200));
    EXPECT_EQ(opacity_property("."), byte_opacity(255));
}

TEST_F(WindowModes, CornerRadiusAppliesAtOnceAndZeroRemovesTheShape) {
    const Rect size = app->root_rect();
    app->on_corner_radius_change("40.9");
    EXPECT_EQ(app->corner_radius, 40);
    EXPECT_EQ(app->config_manager->get("corner_radius"), Json(40));
    if (app->window_exists(app->corner_val_label)) {
        EXPECT_EQ(text_of(app->corner_val_label), "40px");
    }
    // No timer: the shape is there before the event loop runs again.
    EXPECT_GT(platform::bounding_shape_rect_count(x(), wrapper(".")), 1);
    EXPECT_EQ(shape_extents("."), (Rect{0, 0, size.width, size.height}));

    EXPECT_THROW(app->on_corner_radius_change("round"), std::invalid_argument);
    EXPECT_EQ(app->corner_radius, 40);
    EXPECT_EQ(app->config_manager->get("corner_radius"), Json(40));

    app->on_corner_radius_change("0");
    EXPECT_EQ(app->corner_radius, 0);
    EXPECT_EQ(app->config_manager->get("corner_radius"), Json(0));
    EXPECT_EQ(platform::bounding_shape_rect_count(x(), wrapper(".")), 1);
}

TEST_F(WindowModes, FullScreenCoversTheConfiguredMonitorAndReturnsExactly) {
    ASSERT_EQ(app->monitor_manager->monitors.size(), 2u);
    ASSERT_EQ(app->monitor_manager->get_primary_monitor().x, 0);
    ASSERT_EQ(app->monitor_manager->get_work_area(), (Rect{0, 0, 1920, 1040}));

    const Rect normal{2500, 300, 700, 500};
    place_wallpaper(normal);
    const Json stored_before = stored_geometry();
    // With rounded corners the shape is made again for the new size.
    app->on_corner_radius_change("30");

    const struct {
        const char* name;
        Json monitors;
        Rect bounds;
    } cases[] = {
        {"selected [1]: the right monitor",
         {{"mode", "selected"}, {"selected_monitors", {1}}},
         kRight},
        {"all_span: both monitors", {{"mode", "all_span"}}, Rect{0, 0, 3840, 1080}},
        {"primary: the left monitor, whole", {{"mode", "primary"}}, kLeft},
        {"selected [7]: no such monitor, the primary",
         {{"mode", "selected"}, {"selected_monitors", {7}}},
         kLeft},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app->config_manager->set("monitors", c.monitors);
        app->toggle_fullscreen();
        EXPECT_TRUE(app->is_fullscreen);
        EXPECT_EQ(x_rect("."), c.bounds);
        if (app->window_exists(app->fullscreen_button)) {
            EXPECT_EQ(text_of(app->fullscreen_button), t("exit_fullscreen"));
        }
        EXPECT_TRUE(pump_until([&] {
            return shape_extents(".") == Rect{0, 0, c.bounds.width, c.bounds.height};
        }));

        app->toggle_fullscreen();
        EXPECT_FALSE(app->is_fullscreen);
        EXPECT_EQ(x_rect("."), normal);
        if (app->window_exists(app->fullscreen_button)) {
            EXPECT_EQ(text_of(app->fullscreen_button), t("fullscreen"));
        }
        EXPECT_TRUE(pump_until([&] {
            return shape_extents(".") == Rect{0, 0, normal.width, normal.height};
        }));
        EXPECT_EQ(stored_geometry(), stored_before);
    }
}

TEST_F(WindowModes, LeavingTheResizeModeInFullScreenStoresTheFullScreenRectangle) {
    const Rect normal{300, 200, 800, 600};
    place_wallpaper(normal);
    app->has_custom_geometry = true;  // as after a start with a stored rectangle
    app->config_manager->set("monitors", Json{{"mode", "selected"}, {"selected_monitors", {1}}});
    app->toggle_fullscreen();
    app->toggle_resize_mode();
    EXPECT_EQ(x_rect("."), kRight);  // no inset with a rectangle of the user's
    app->toggle_resize_mode();

    EXPECT_EQ(x_rect("."), kRight);
    EXPECT_FALSE(app->is_fullscreen);
    EXPECT_EQ(app->normal_geometry, kRight);
    EXPECT_EQ(stored_geometry(), (Json{{"x", 1920}, {"y", 0}, {"w", 1920}, {"h", 1080}}));
    if (app->window_exists(app->fullscreen_button)) {
        EXPECT_EQ(text_of(app->fullscreen_button), t("fullscreen"));
    }
    // The next press enters full screen afresh.
    app->toggle_fullscreen();
    EXPECT_TRUE(app->is_fullscreen);
    EXPECT_EQ(x_rect("."), kRight);
    app->toggle_fullscreen();
    EXPECT_EQ(x_rect("."), kRight);
}

TEST_F(WindowModes, ResizeModeShowsItsOverlayBelowTheControlsAndTheDoneButtonEndsIt) {
    app->load_video_folder((h->dir.path() / "videos").string());
    ASSERT_TRUE(pump_until([&] { return state() == vlc::PlayerState::Playing; }, 20s));
    // The media start's own click-through timer (500 ms) is behind us.
    ASSERT_TRUE(pump_past_timers(*app, 700));
    app->on_opacity_change("0.3");
    ASSERT_TRUE(pump_past_timers(*app, 200));
    app->has_custom_geometry = false;
    place_wallpaper(Rect{0, 0, 1920, 1040});

    app->toggle_resize_mode();
    ASSERT_TRUE(app->is_resize_mode);

    // First entry: 80 px in from every side.
    const Rect inset{80, 80, 1760, 880};
    EXPECT_EQ(x_rect("."), inset);
    ASSERT_TRUE(app->window_exists(app->resize_overlay));
    EXPECT_EQ(x_rect(app->resize_overlay), inset);
    ASSERT_EQ(app->border_strips.size(), 4u);
    const Rect strips[] = {
        {80, 80, 1760, 6}, {80, 954, 1760, 6}, {80, 86, 6, 868}, {1834, 86, 6, 868}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(x_rect(app->border_strips[i]), strips[i]) << i;
        EXPECT_EQ(app->tk.call({app->border_strips[i], "cget", "-background"}).str(),
                  app->palette.ACCENT);
    }

    // Shown at 0.85 without changing the opacity; the overlay nearly
    // invisible; the wallpaper takes the mouse.
    EXPECT_EQ(tk_alpha("."), 0.85);
    EXPECT_EQ(app->opacity, 0.3);
    EXPECT_EQ(opacity_property("."), byte_opacity(216));
    EXPECT_EQ(tk_alpha(app->resize_overlay), 0.01);
    EXPECT_EQ(opacity_property(app->resize_overlay), tk_opacity(0.01));
    EXPECT_EQ(platform::input_shape_rect_count(x(), wrapper(".")), 1);
    EXPECT_TRUE(pump_until([&] { return state() == vlc::PlayerState::Paused; }));
    if (app->window_exists(app->resize_button)) {
        EXPECT_EQ(text_of(app->resize_button), t("done_lock"));
    }

    // The control window stays above the overlay and the strips.
    const int controls = stacking_index(app->ctrl_win);
    EXPECT_GT(controls, stacking_index(app->resize_overlay));
    for (const std::string& strip : app->border_strips) {
        EXPECT_GT(controls, stacking_index(strip));
    }

    // The cursor follows the zone under the pointer.
    const Rect panel = x_rect(app->ctrl_win);
    const struct {
        std::pair<int, int> point;
        const char* cursor;
    } zones[] = {
        {{90, 520}, "left_side"},
        {{1830, 950}, "bottom_right_corner"},
        {{1000, 100}, "top_side"},
        {{300, 300}, "fleur"},
    };
    for (const auto& zone : zones) {
        SCOPED_TRACE(zone.cursor);
        ASSERT_FALSE(contains(panel, zone.point));
        ASSERT_TRUE(testing::pointer_to(zone.point));
        EXPECT_TRUE(pump_until([&] {
            return app->tk.call({app->resize_overlay, "cget", "-cursor"}).str() == zone.cursor;
        }));
    }

    // The done button is on the control window, over the overlay: a click
    // on it reaches it and ends the mode.
    // Without the real button (or with the real one outside the overlay)
    // a stand-in on the control window shows the same.
    std::string done = app->resize_button;
    if (!app->window_exists(done) || !app->tk.call({"winfo", "ismapped", done}).as_bool() ||
        !contains(inset, centre(widget_rect(done)))) {
        done = app->ctrl_win + ".done_under_test";
        app->tk.call(
            {"button", done, "-text", "Done", "-command",
             app->command([this](const std::vector<std::string>&) { app->toggle_resize_mode(); })});
        app->tk.call({"place", done, "-x", 20, "-y", 40});
        app->tk.call({"update", "idletasks"});
    }
    const auto button = centre(widget_rect(done));
    ASSERT_TRUE(contains(inset, button)) << "the button does not lie over the overlay";
    ASSERT_EQ(run_tool({"xdotool", "mousemove", std::to_string(button.first),
                        std::to_string(button.second), "click", "1"}),
              0);
    ASSERT_TRUE(pump_until([&] { return !app->is_resize_mode; }));
    if (done != app->resize_button) {
        app->tk.call({"destroy", done});
    }

    // Overlay and strips are gone, the rectangle is stored for the next
    // start, the opacity is back and the video plays on.
    EXPECT_FALSE(app->window_exists(".resize_overlay"));
    EXPECT_EQ(app->resize_overlay, "");
    EXPECT_TRUE(app->border_strips.empty());
    for (const char* strip : {".resize_strip_top", ".resize_strip_bottom", ".resize_strip_left",
                              ".resize_strip_right"}) {
        EXPECT_FALSE(app->window_exists(strip)) << strip;
    }
    EXPECT_EQ(tk_alpha("."), 0.3);
    EXPECT_EQ(x_rect("."), inset);
    EXPECT_EQ(stored_geometry(), (Json{{"x", 80}, {"y", 80}, {"w", 1760}, {"h", 880}}));
    EXPECT_TRUE(app->has_custom_geometry);
    EXPECT_EQ(app->normal_geometry, inset);
    if (app->window_exists(app->resize_button)) {
        EXPECT_EQ(text_of(app->resize_button), t("resize_move"));
    }
    EXPECT_TRUE(pump_until([&] { return state() == vlc::PlayerState::Playing; }));
    // 100 ms later: click-through again, with the alpha byte of 0.3.
    EXPECT_TRUE(pump_until([&] {
        return platform::input_shape_rect_count(x(), wrapper(".")) == 0 &&
               opacity_property(".") == byte_opacity(76);
    }));

    // A second entry keeps the rectangle; a video paused before it stays paused.
    app->player->pause();
    ASSERT_TRUE(pump_until([&] { return state() == vlc::PlayerState::Paused; }));
    app->toggle_resize_mode();
    EXPECT_EQ(x_rect("."), inset);
    app->toggle_resize_mode();
    pump_for(300ms);
    EXPECT_EQ(state(), vlc::PlayerState::Paused);
    app->on_opacity_change("0.95");
}

TEST_F(WindowModes, LeavingTheResizeModeResumesOnlyAVideoTheModePaused) {
    using vlc::PlayerState;
    app->load_video_folder((h->dir.path() / "videos").string());
    ASSERT_TRUE(pump_until([&] { return state() == PlayerState::Playing; }, 20s));
    const struct {
        const char* name;
        bool paused_before;        // by the user, before the mode
        bool play_pressed_during;  // the user's pause button while in the mode
        PlayerState after;
    } cases[] = {
        {"paused by the mode: plays again", false, false, PlayerState::Playing},
        {"started again during the mode: plays on", false, true, PlayerState::Playing},
        {"paused before the mode: stays paused", true, false, PlayerState::Paused},
        {"paused before, started during the mode: plays on", true, true, PlayerState::Playing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app->player->set_time_ms(0);  // far from the clip's end
        app->player->set_pause(c.paused_before);
        const PlayerState before = c.paused_before ? PlayerState::Paused : PlayerState::Playing;
        ASSERT_TRUE(pump_until([&] { return state() == before; }));
        app->toggle_resize_mode();
        ASSERT_TRUE(pump_until([&] { return state() == PlayerState::Paused; }));
        if (c.play_pressed_during) {
            app->toggle_pause();
            ASSERT_TRUE(pump_until([&] { return state() == PlayerState::Playing; }));
        }
        app->toggle_resize_mode();
        EXPECT_TRUE(pump_until([&] { return state() == c.after; }));
        pump_for(300ms);  // and it stays so
        EXPECT_EQ(state(), c.after);
    }
    app->player->set_pause(false);
}

TEST_F(WindowModes, DragsOnTheOverlayMoveAndResizeByEdgesAndCorners) {
    const Rect start{400, 200, 1000, 700};
    place_wallpaper(start);
    app->has_custom_geometry = true;
    app->toggle_resize_mode();
    ASSERT_EQ(x_rect("."), start);
    const Rect panel = x_rect(app->ctrl_win);

    // Presses 15 px in from an edge: inside the 30 px zone, beside the
    // 6 px strips (which take no part in the drag).
    const struct {
        const char* name;
        std::pair<int, int> (*from)(const Rect&);
        int dx, dy;
        Rect (*expected)(const Rect&);
    } drags[] = {
        {"bottom-right corner by (+50, -30)",
         [](const Rect& r) {
             return std::pair{r.x + r.width - 15, r.y + r.height - 15};
         },
         50, -30,
         [](const Rect& r) {
             return Rect{r.x, r.y, r.width + 50, r.height - 30};
         }},
        {"left edge far right: 200 px wide, the right edge stays",
         [](const Rect& r) {
             return std::pair{r.x + 15, r.y + r.height / 2};
         },
         1050, 0,
         [](const Rect& r) {
             return Rect{r.x + r.width - 200, r.y, 200, r.height};
         }},
        {"left edge back left",
         [](const Rect& r) {
             return std::pair{r.x + 15, r.y + r.height / 2};
         },
         -900, 0,
         [](const Rect& r) {
             return Rect{r.x - 900, r.y, r.width + 900, r.height};
         }},
        {"top edge far down: 200 px high, the bottom edge stays",
         [](const Rect& r) {
             return std::pair{r.x + 100, r.y + 15};
         },
         0, 670,
         [](const Rect& r) {
             return Rect{r.x, r.y + r.height - 200, r.width, 200};
         }},
        {"top edge up",
         [](const Rect& r) {
             return std::pair{r.x + 100, r.y + 15};
         },
         0, -500,
         [](const Rect& r) {
             return Rect{r.x, r.y - 500, r.width, r.height + 500};
         }},
        {"top-left corner up and left",
         [](const Rect& r) {
             return std::pair{r.x + 15, r.y + 15};
         },
         -40, -30,
         [](const Rect& r) {
             return Rect{r.x - 40, r.y - 30, r.width + 40, r.height + 30};
         }},
        {"right edge in",
         [](const Rect& r) {
             return std::pair{r.x + r.width - 15, r.y + r.height / 2};
         },
         -100, 0,
         [](const Rect& r) {
             return Rect{r.x, r.y, r.width - 100, r.height};
         }},
        {"from inside: a move only, however far",
         [](const Rect& r) {
             return std::pair{r.x + 45, r.y + 45};
         },
         1700, 50,
         [](const Rect& r) {
             return Rect{r.x + 1700, r.y + 50, r.width, r.height};
         }},
    };
    for (const auto& drag : drags) {
        SCOPED_TRACE(drag.name);
        const Rect before = app->root_rect();
        const auto from = drag.from(before);
        ASSERT_FALSE(contains(panel, from)) << "the press would land on the control window";
        const Rect expected = drag.expected(before);
        ASSERT_TRUE(
            testing::press_drag_release(from, {from.first + drag.dx, from.second + drag.dy}, 12));
        // Done once the release arrived, which ends the drag.
        EXPECT_TRUE(pump_until([&] {
            return app->root_rect() == expected && app->resize_action.empty();
        })) << "at "
            << app->root_rect().x << "," << app->root_rect().y << " " << app->root_rect().width
            << "x" << app->root_rect().height;
        EXPECT_EQ(x_rect("."), expected);
        EXPECT_EQ(x_rect(app->resize_overlay), expected);
        const auto strips = border_strip_rects(expected);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(x_rect(app->border_strips[i]), strips[i]) << i;
        }
    }

    const Rect last = app->root_rect();
    app->toggle_resize_mode();
    const Json expected = {{"x", last.x}, {"y", last.y}, {"w", last.width}, {"h", last.height}};
    EXPECT_EQ(stored_geometry(), expected);
    // On disk for the next start once the settings store wrote it.
    EXPECT_TRUE(pump_until([&] {
        Json saved = Json::parse(TempDir::read(app->config_manager->config_file()), nullptr, false);
        return !saved.is_discarded() && saved["window_geometry"] == expected;
    }));
}

}  // namespace
}  // namespace vistrel

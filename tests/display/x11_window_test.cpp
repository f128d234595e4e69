// The X11 window effects on real Tk toplevels in the X server of $DISPLAY:
// the wrapper window, click-through, opacity, rounded corners, stacking,
// focus, the video child window, and X errors turned into exceptions
// without ending the process.

#include "platform/x11_window.hpp"

#include <tcl.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/x_errors.hpp"
#include "support/process.hpp"
#include "support/tk_events.hpp"
#include "tk/interpreter.hpp"

// Last: Xlib's macros (None, Bool, Status...) must not reach the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <tk.h>

namespace vistrel::platform {
namespace {

using namespace std::chrono_literals;
using testing::run_tool;

// Never a real window: ids of other clients and of nothing at all look alike.
constexpr WindowId kNoSuchWindow = 0x3ffffe;

// One interpreter serves every test of a process (Tk is not known to work
// with several); it is never deleted, tests may leave events behind.
tk::Interpreter& shared_tk() {
    static tk::Interpreter* const interpreter = [] {
        auto* created = new tk::Interpreter("x11_window_tests");
        created->call({"wm", "withdraw", "."});
        install_x_error_handler(Tk_Display(Tk_MainWindow(created->raw())));
        return created;
    }();
    return *interpreter;
}

using testing::pump_for;
using testing::pump_until;

Window parent_of(Display* display, Window window) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) {
        return 0;
    }
    if (children != nullptr) {
        XFree(children);
    }
    return parent;
}

std::vector<Window> children_of(Display* display, Window window) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> result;
    if (XQueryTree(display, window, &root, &parent, &children, &count) != 0 &&
        children != nullptr) {
        result.assign(children, children + count);
        XFree(children);
    }
    return result;
}

// Toplevels made with the wallpaper's window recipe, each counting the
// clicks it receives; all destroyed after the test.
class X11WindowTest : public ::testing::Test {
  protected:
    void TearDown() override {
        for (const std::string& path : paths_) {
            tk_.call({"destroy", path});
        }
        pump_for(20ms);
    }

    Display* display() const { return Tk_Display(Tk_MainWindow(tk_.raw())); }
    WindowId root() const { return DefaultRootWindow(display()); }

    // A borderless toplevel at `geometry` ("WxH+X+Y"), mapped, on top of the
    // earlier ones. Returns its wrapper.
    WindowId make_window(const std::string& path, const std::string& geometry) {
        tk_.call({"toplevel", path, "-background", "gray50"});
        paths_.push_back(path);
        tk_.call({"wm", "withdraw", path});
        tk_.call({"update", "idletasks"});
        tk_.call({"wm", "overrideredirect", path, 1});
        tk_.call({"wm", "geometry", path, geometry});
        tk_.call({"wm", "deiconify", path});
        EXPECT_TRUE(pump_until(
            [&] {
                return tk_.call({"winfo", "viewable", path}).as_bool();
            },
            20s))
            << path << " never became viewable";
        commands_.push_back(
            tk_.create_command([this, path](const tk::CommandArgs&) { ++clicks_[path]; }));
        tk_.call({"bind", path, "<ButtonPress-1>", commands_.back().script({})});
        return toplevel_of(display(), inner_id(path));
    }

    WindowId inner_id(const std::string& path) {
        return static_cast<WindowId>(std::stoul(tk_.call({"winfo", "id", path}).str(), nullptr, 0));
    }

    // Clicks at a screen position and returns the path of the test window
    // that received it ("" when none did within the timeout).
    std::string click_at(int x, int y) {
        const std::map<std::string, int> before = clicks_;
        EXPECT_EQ(
            run_tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}),
            0);
        std::string receiver;
        pump_until([&] {
            for (const auto& [path, count] : clicks_) {
                if (count != (before.count(path) ? before.at(path) : 0)) {
                    receiver = path;
                    return true;
                }
            }
            return false;
        });
        return receiver;
    }

    unsigned long opacity_property(WindowId window) {
        const Atom atom = XInternAtom(display(), "_NET_WM_WINDOW_OPACITY", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        unsigned long value = 0;
        if (XGetWindowProperty(display(), window, atom, 0, 1, False, XA_CARDINAL, &type, &format,
                               &count, &after, &data) == Success &&
            data != nullptr) {
            if (format == 32 && count == 1) {
                // Xlib hands format-32 items over as C longs, sign-extended.
                value = *reinterpret_cast<unsigned long*>(data) & 0xFFFFFFFFUL;
            }
            XFree(data);
        }
        return value;
    }

    tk::Interpreter& tk_ = shared_tk();
    std::vector<std::string> paths_;
    std::vector<tk::Command> commands_;
    std::map<std::string, int> clicks_;
};

// ---- finding the wrapper ----

TEST_F(X11WindowTest, ToplevelOfIsTheWrapperAroundTkWindowId) {
    ASSERT_TRUE(window_effects_available(display()));
    EXPECT_FALSE(window_effects_available(nullptr));

    const WindowId wrapper = make_window(".w", "200x100+50+50");
    const WindowId inner = inner_id(".w");
    EXPECT_NE(wrapper, inner);
    EXPECT_EQ(wrapper, parent_of(display(), inner));
    EXPECT_EQ(parent_of(display(), wrapper), root());

    // A window deeper inside still leads to the same wrapper; the wrapper
    // and the root are their own answer.
    tk_.call({"frame", ".w.f", "-width", 20, "-height", 20});
    tk_.call({"pack", ".w.f"});
    tk_.call({"update", "idletasks"});
    EXPECT_EQ(toplevel_of(display(), inner_id(".w.f")), wrapper);
    EXPECT_EQ(toplevel_of(display(), wrapper), wrapper);
    EXPECT_EQ(toplevel_of(display(), root()), root());

    EXPECT_THROW(toplevel_of(display(), kNoSuchWindow), PlatformError);
}

// ---- click-through ----

TEST_F(X11WindowTest, ClickThroughPassesClicksToTheWindowBelowUntilRemoved) {
    make_window(".below", "400x300+100+100");
    const WindowId above = make_window(".above", "400x300+100+100");
    raise_topmost(display(), above);
    ASSERT_EQ(input_shape_rect_count(display(), above), 1);
    ASSERT_EQ(click_at(300, 250), ".above");

    set_click_through(display(), above, true);
    EXPECT_EQ(input_shape_rect_count(display(), above), 0);
    EXPECT_EQ(click_at(300, 250), ".below");

    // Hiding and showing the window (as the video layer toggle does) keeps it.
    tk_.call({"wm", "withdraw", ".above"});
    tk_.call({"update", "idletasks"});
    tk_.call({"wm", "deiconify", ".above"});
    ASSERT_TRUE(pump_until(
        [&] {
            return tk_.call({"winfo", "viewable", ".above"}).as_bool();
        },
        20s));
    raise_topmost(display(), above);
    EXPECT_EQ(input_shape_rect_count(display(), above), 0);
    EXPECT_EQ(click_at(310, 260), ".below");

    set_click_through(display(), above, false);
    EXPECT_EQ(input_shape_rect_count(display(), above), 1);
    EXPECT_EQ(click_at(300, 250), ".above");

    // Turning it on twice, or off when it is off, is harmless.
    set_click_through(display(), above, false);
    EXPECT_EQ(input_shape_rect_count(display(), above), 1);
}

// ---- opacity ----

TEST_F(X11WindowTest, AlphaBytePublishesTheOpacityProperty) {
    const WindowId window = make_window(".alpha", "100x100+10+10");
    const struct {
        int byte;
        unsigned long property;
    } cases[] = {
        {76, 76UL * 0x01010101UL},  // opacity 0.3
        {255, 0xFFFFFFFFUL},        // opaque
        {1, 0x01010101UL},          // the least a window gets
        {300, 0xFFFFFFFFUL},        // clamped
        {-4, 0UL},                  // clamped
    };
    for (const auto& c : cases) {
        set_alpha_byte(display(), window, c.byte);
        EXPECT_EQ(opacity_property(window), c.property) << "byte " << c.byte;
    }
    // The same through xprop, as a compositor would read it.
    set_alpha_byte(display(), window, 76);
    const testing::ToolResult xprop = testing::run_tool_output(
        {"xprop", "-id", std::to_string(window), "_NET_WM_WINDOW_OPACITY"});
    EXPECT_EQ(xprop.status, 0);
    EXPECT_NE(xprop.output.find("= 1280068684"), std::string::npos) << xprop.output;
}

// ---- rounded corners ----

TEST_F(X11WindowTest, RoundedCornersLetCornerClicksThroughAndRadiusZeroRemovesThem) {
    make_window(".under", "400x300+100+100");
    const WindowId window = make_window(".rounded", "400x300+100+100");
    raise_topmost(display(), window);
    ASSERT_EQ(bounding_shape_rect_count(display(), window), 1);

    set_rounded_corners(display(), window, 400, 300, 40);
    EXPECT_GT(bounding_shape_rect_count(display(), window), 1);
    EXPECT_EQ(click_at(102, 102), ".under");    // cut corner
    EXPECT_EQ(click_at(300, 250), ".rounded");  // middle
    EXPECT_EQ(click_at(102, 250), ".rounded");  // left edge, between the corners
    EXPECT_EQ(click_at(497, 397), ".under");    // opposite corner

    // Corners and click-through are separate shapes: both hold together.
    set_click_through(display(), window, true);
    EXPECT_EQ(click_at(300, 250), ".under");
    set_click_through(display(), window, false);
    EXPECT_GT(bounding_shape_rect_count(display(), window), 1);

    set_rounded_corners(display(), window, 400, 300, 0);
    EXPECT_EQ(bounding_shape_rect_count(display(), window), 1);
    EXPECT_EQ(click_at(102, 102), ".rounded");

    EXPECT_THROW(set_rounded_corners(display(), window, 0, 300, 40), PlatformError);
    EXPECT_EQ(bounding_shape_rect_count(display(), window), 1);
}

// ---- stacking and focus ----

TEST_F(X11WindowTest, RaiseTopmostStacksTheWindowAboveItsSiblings) {
    const WindowId first = make_window(".first", "100x100+10+10");
    const WindowId second = make_window(".second", "100x100+20+20");
    auto position = [&](WindowId window) {
        const std::vector<Window> order = children_of(display(), root());  // bottom to top
        return std::find(order.begin(), order.end(), window) - order.begin();
    };
    raise_topmost(display(), second);
    ASSERT_LT(position(first), position(second));

    raise_topmost(display(), first);
    EXPECT_GT(position(first), position(second));
    EXPECT_EQ(position(first), static_cast<long>(children_of(display(), root()).size()) - 1);
}

TEST_F(X11WindowTest, InputFocusGoesToAnOverrideRedirectWindow) {
    make_window(".focus", "100x100+10+10");
    const WindowId inner = inner_id(".focus");
    set_input_focus(display(), inner);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display(), &focus, &revert);
    EXPECT_EQ(focus, inner);
    EXPECT_EQ(revert, RevertToParent);

    // An unmapped window cannot take the focus: X refuses, and so do we.
    tk_.call({"wm", "withdraw", ".focus"});
    tk_.call({"update", "idletasks"});
    EXPECT_THROW(set_input_focus(display(), inner), PlatformError);
}

// ---- the video child window ----

TEST_F(X11WindowTest, MoveFirstChildMovesTheTopmostChildOnly) {
    make_window(".video", "300x200+10+10");
    tk_.call({"frame", ".video.lower", "-width", 50, "-height", 50});
    tk_.call({"frame", ".video.upper", "-width", 50, "-height", 50});
    tk_.call({"place", ".video.lower", "-x", 0, "-y", 0});
    tk_.call({"place", ".video.upper", "-x", 60, "-y", 0});
    tk_.call({"update", "idletasks"});
    const WindowId upper = inner_id(".video.upper");
    ASSERT_EQ(children_of(display(), inner_id(".video")).back(), upper);

    EXPECT_TRUE(move_first_child(display(), inner_id(".video"), 10, 20, 30, 0));
    Window root_return = 0;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    ASSERT_NE(
        XGetGeometry(display(), upper, &root_return, &x, &y, &width, &height, &border, &depth), 0);
    EXPECT_EQ((std::vector<int>{x, y, static_cast<int>(width), static_cast<int>(height)}),
              (std::vector<int>{10, 20, 30, 1}));

    EXPECT_FALSE(move_first_child(display(), inner_id(".video.lower"), 0, 0, 10, 10));
    EXPECT_THROW(move_first_child(display(), kNoSuchWindow, 0, 0, 10, 10), PlatformError);
}

// ---- failures ----

TEST_F(X11WindowTest, CallsOnAWindowThatIsGoneThrowAndTkKeepsWorking) {
    const WindowId wrapper = make_window(".gone", "100x100+10+10");
    tk_.call({"destroy", ".gone"});
    tk_.call({"update", "idletasks"});
    XSync(display(), False);

    try {
        raise_topmost(display(), wrapper);
        ADD_FAILURE() << "raise_topmost did not throw";
    } catch (const PlatformError& error) {
        EXPECT_EQ(std::string(error.what()), "XRaiseWindow: BadWindow (invalid Window parameter)");
    }
    const std::map<std::string, std::function<void()>> calls = {
        {"set_click_through", [&] { set_click_through(display(), wrapper, true); }},
        {"set_alpha_byte", [&] { set_alpha_byte(display(), wrapper, 76); }},
        {"set_rounded_corners", [&] { set_rounded_corners(display(), wrapper, 100, 100, 10); }},
        {"remove corners", [&] { set_rounded_corners(display(), wrapper, 100, 100, 0); }},
        {"set_input_focus", [&] { set_input_focus(display(), wrapper); }},
        {"input_shape_rect_count", [&] { input_shape_rect_count(display(), wrapper); }},
        {"toplevel_of", [&] { toplevel_of(display(), wrapper); }},
    };
    for (const auto& [name, call] : calls) {
        EXPECT_THROW(call(), PlatformError) << name;
    }
    EXPECT_THROW(raise_topmost(nullptr, wrapper), PlatformError);

    // Tk is unharmed: it still makes, shows and answers for windows.
    make_window(".after", "100x100+10+10");
    EXPECT_EQ(click_at(50, 50), ".after");
}

TEST(XErrorTrap, TakesOnlyTheErrorsOfItsOwnRequests) {
    Display* const display = Tk_Display(Tk_MainWindow(shared_tk().raw()));

    // A failing request made before the trap, its error still on the way,
    // is not the trap's.
    XRaiseWindow(display, kNoSuchWindow);
    {
        XErrorTrap trap(display);
        XRaiseWindow(display, DefaultRootWindow(display));
        EXPECT_NO_THROW(trap.check("XRaiseWindow"));
    }

    XErrorTrap outer(display);
    {
        XErrorTrap inner(display);
        XMapWindow(display, kNoSuchWindow);
        EXPECT_THROW(inner.check("XMapWindow"), PlatformError);
        // Reported once: the next check sees only newer requests.
        EXPECT_NO_THROW(inner.check("XMapWindow"));
    }
    EXPECT_NO_THROW(outer.check("nothing"));
    XUnmapWindow(display, kNoSuchWindow);
    try {
        outer.check("XUnmapWindow");
        ADD_FAILURE() << "no error";
    } catch (const PlatformError& error) {
        EXPECT_EQ(std::string(error.what()), "XUnmapWindow: BadWindow (invalid Window parameter)");
    }
}

TEST(XErrorTrap, TrapsOnTwoThreadsKeepTheirErrorsApart) {
    shared_tk();  // the handler is installed
    std::atomic<int> failing_caught = 0;
    std::atomic<int> clean_caught = 0;
    auto run = [](bool fail, std::atomic<int>& caught) {
        Display* const own = XOpenDisplay(nullptr);
        ASSERT_NE(own, nullptr);
        for (int i = 0; i < 100; ++i) {
            XErrorTrap trap(own);
            XRaiseWindow(own, fail ? kNoSuchWindow : DefaultRootWindow(own));
            try {
                trap.check("XRaiseWindow");
            } catch (const PlatformError&) {
                ++caught;
            }
        }
        XCloseDisplay(own);
    };
    std::thread failing(run, true, std::ref(failing_caught));
    std::thread clean(run, false, std::ref(clean_caught));
    failing.join();
    clean.join();
    EXPECT_EQ(failing_caught, 100);
    EXPECT_EQ(clean_caught, 0);
}

// Errors nobody traps would reach Xlib's default handler through Tk's and
// end the process. Run in a child process so that a regression shows as a
// failed expectation, not as a vanished test binary.
TEST(XErrorHandler, UntrappedErrorsAreLoggedAndTheProcessGoesOn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            tk::Interpreter& tk = shared_tk();
            Display* const display = Tk_Display(Tk_MainWindow(tk.raw()));
            XRaiseWindow(display, kNoSuchWindow);  // Tk's own connection
            XSync(display, False);
            Display* const own = XOpenDisplay(nullptr);  // a connection Tk does not know
            XMapWindow(own, kNoSuchWindow);
            XSync(own, False);
            tk.call({"label", ".alive", "-text", "still here"});
            tk.call({"pack", ".alive"});
            tk.call({"update"});
            // _Exit: the interpreter is never deleted; no leak report at exit.
            std::_Exit(tk.call({"winfo", "exists", ".alive"}).as_bool() ? 0 : 2);
        },
        ::testing::ExitedWithCode(0),
        "Ignored X error: BadWindow.*request 12.*Ignored X error: BadWindow.*request 8");
}

}  // namespace
}  // namespace vistrel::platform

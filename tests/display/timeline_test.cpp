// The seek bar as a Tk widget against a real X server ($DISPLAY): what it
// draws, how presses, drags and releases choose and report a position, how
// it treats the playback clock while the button is held, and its lifetime.

#include <tcl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/process.hpp"
#include "support/tk_events.hpp"
#include "tk/interpreter.hpp"
#include "ui/palette.hpp"
#include "ui/timeline.hpp"

namespace vistrel::ui {
namespace {

using namespace std::chrono_literals;
using testing::run_tool;

// One interpreter serves every test of a process (Tk is not known to work
// with several); it is never deleted, tests may leave events behind.
tk::Interpreter& shared_tk() {
    // Built once, on the first call, by the lambda; a function-local static is initialised only
    // once. The pointer is never deleted, so no Tk teardown runs at exit while later tests'
    // leftovers may still be queued.
    static tk::Interpreter* const interpreter = [] {
        auto* created = new tk::Interpreter("timeline_tests");
        // The main window stays hidden for the whole process; each test shows only its own
        // toplevel.
        created->call({"wm", "withdraw", "."});
        return created;
    }();
    return *interpreter;
}

using testing::pump_for;
using testing::pump_until;

// One canvas item as Tk holds it.
struct Item {
    // The first of the item's tags, or empty when it has none.
    std::string tag;
    // Tk's flat coordinate list: for the track, fill, glow and handle this is x1 y1 x2 y2.
    std::vector<double> coords;
    std::string fill;
};

// Both the canvas size that SetUp forces and the layout that handle_x_for computes use this width,
// so the expected positions follow the bar the widget really draws.
constexpr int kBarWidth = 400;
const std::string kTop = ".timeline_top";

// A seek bar packed alone into a borderless toplevel, its canvas sized to
// kBarWidth x 24 pixels; reports land in `seeks`.
class TimelineWidgetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Withdrawn and given its idle tasks before override-redirect is set, so the X window
        // exists unmapped. The flag then applies at the deiconify below, and no window manager
        // frames or moves it.
        tk_.call({"toplevel", kTop, "-background", "black"});
        tk_.call({"wm", "withdraw", kTop});
        tk_.call({"update", "idletasks"});
        tk_.call({"wm", "overrideredirect", kTop, 1});
        tk_.call({"wm", "geometry", kTop, "+40+40"});
        make_bar();
        tk_.call({"wm", "deiconify", kTop});
        tk_.call({"raise", kTop});
        // Mapping is asynchronous: the widths read next are meaningful only once the canvas is
        // viewable.
        ASSERT_TRUE(pump_until([&] { return tk_.call({"winfo", "viewable", canvas_}).as_bool(); }));
        // The label and the paddings take what the canvas does not.
        const int others = tk_.call({"winfo", "width", kTop}).as_int() - canvas_width();
        tk_.call({"wm", "geometry", kTop, std::to_string(kBarWidth + others) + "x40"});
        ASSERT_TRUE(pump_until([&] { return canvas_width() == kBarWidth; }))
            << "canvas width " << canvas_width();
        // Tk knows the new width before the server reports the resize, and
        // the bar redraws at that report (<Configure>): `update` waits for
        // the server's answer to a round trip, so the report is handled.
        tk_.call({"update"});
    }

    void TearDown() override {
        // The object goes before its toplevel, so its destructor still finds its frame; the
        // reverse order has a test of its own.
        bar_.reset();
        tk_.call({"destroy", kTop});
        // Lets the destroy's events be handled here rather than during the next test.
        pump_for(20ms);
    }

    void make_bar() {
        bar_ = std::make_unique<TimelineWidget>(tk_, kTop, kTop + ".bar", Palette{},
                                                [this](std::int64_t ms) {
                                                    // Every report is recorded before the hook runs, so
                                                    // a hook that destroys the bar still leaves its seek
                                                    // counted.
                                                    seeks_.push_back(ms);
                                                    if (on_seek_hook_) {
                                                        on_seek_hook_();
                                                    }
                                                });
        // With -fill x the bar follows the toplevel's width, which is how SetUp and the resize
        // test set the canvas width.
        tk_.call({"pack", bar_->path(), "-fill", "x"});
        // Found by class rather than by a fixed path, so the tests do not depend on how the widget
        // names its children.
        canvas_ = child_of_class(bar_->path(), "Canvas");
        label_ = child_of_class(bar_->path(), "Label");
        ASSERT_FALSE(canvas_.empty());
        ASSERT_FALSE(label_.empty());
    }

    // The first widget of `widget_class` below `path`, depth first.
    std::string child_of_class(const std::string& path, const std::string& widget_class) {
        // Depth first: each child's own subtree is searched before its next sibling. An empty
        // string means no widget of that class exists anywhere below `path`.
        for (const std::string& child : tk_.call({"winfo", "children", path}).as_strings()) {
            if (tk_.call({"winfo", "class", child}).str() == widget_class) {
                return child;
            }
            if (std::string found = child_of_class(child, widget_class); !found.empty()) {
                return found;
            }
        }
        return "";
    }

    int canvas_width() { return tk_.call({"winfo", "width", canvas_}).as_int(); }
    std::string text() { return tk_.call({label_, "cget", "-text"}).str(); }

    // The items from bottom to top.
    std::vector<Item> items() {
        std::vector<Item> result;
        for (const std::string& id : tk_.call({canvas_, "find", "all"}).as_strings()) {
            Item item;
            // The first tag names the item; Tk adds "current" under the pointer.
            const std::vector<std::string> item_tags =
                tk_.call({canvas_, "gettags", id}).as_strings();
            // Tk adds "current" after an item's own tags, so the first tag is the one the widget
            // gave it.
            item.tag = item_tags.empty() ? "" : item_tags.front();
            for (const tk::Value& number : tk_.call({canvas_, "coords", id}).as_list()) {
                item.coords.push_back(number.as_double());
            }
            // Colours come back as Tk stores them, e.g. "#2a2a2a", which the tests compare as
            // strings.
            item.fill = tk_.call({canvas_, "itemcget", id, "-fill"}).str();
            result.push_back(item);
        }
        return result;
    }
    std::vector<std::string> tags() {
        std::vector<std::string> result;
        for (const Item& item : items()) {
            result.push_back(item.tag);
        }
        return result;
    }
    std::vector<double> coords(const std::string& tag) {
        for (const Item& item : items()) {
            if (item.tag == tag) {
                return item.coords;
            }
        }
        return {};
    }
    // The handle's centre, or -1 without a handle.
    double handle_x() {
        const std::vector<double> box = coords("handle");
        // For example, a handle box of 96..108 gives 102. Any other count of coordinates means the
        // handle is not drawn.
        return box.size() == 4 ? (box[0] + box[2]) / 2 : -1;
    }
    // Where the handle sits for a position on this bar.
    static double handle_x_for(std::int64_t position, std::int64_t duration) {
        // The height of 24 matches the canvas's, so this is the layout the widget itself should
        // produce for the same numbers.
        const TimelineLayout layout = timeline_layout(kBarWidth, 24, position, duration);
        return (layout.handle.x1 + layout.handle.x2) / 2.0;
    }

    void mouse(const char* event, int x) {
        // Sent straight to Tk's bindings without the X pointer; y = 12 is the middle of the
        // 24-pixel canvas.
        tk_.call({"event", "generate", canvas_, event, "-x", x, "-y", 12});
    }

    tk::Interpreter& tk_ = shared_tk();
    std::unique_ptr<TimelineWidget> bar_;
    std::string canvas_;
    std::string label_;
    std::vector<std::int64_t> seeks_;
    std::function<void()> on_seek_hook_;
};

TEST_F(TimelineWidgetTest, NewBarShowsZeroTimesAndOnlyTheTrack) {
    // With no length both times show 00:00 and only the track is drawn. The track is inset 4
    // pixels on each side (4..396 of 400) and is 6 high in the middle (9..15).
    EXPECT_EQ(text(), "00:00 / 00:00");
    const std::vector<Item> drawn = items();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].tag, "track");
    EXPECT_EQ(drawn[0].coords, (std::vector<double>{4, 9, 396, 15}));
    EXPECT_EQ(drawn[0].fill, "#2a2a2a");
    EXPECT_EQ(bar_->duration(), 0);
    EXPECT_EQ(bar_->position(), 0);
    EXPECT_FALSE(bar_->is_seeking());
}

TEST_F(TimelineWidgetTest, PositionRedrawsTheBarButALengthAloneOnlyTheText) {
    // A length alone changes the text but draws no fill or handle.
    bar_->update_duration(100'000);
    EXPECT_EQ(text(), "00:00 / 01:40");
    EXPECT_EQ(tags(), (std::vector<std::string>{"track"}));

    // 25,000 of 100,000 is a quarter: the fill ends at 4 + 392 / 4 = 102. The handle box is
    // centred there ±6 (96..108) and the glow ±9 (93..111).
    bar_->update_position(25'000);
    EXPECT_EQ(text(), "00:25 / 01:40");
    const std::vector<Item> drawn = items();
    ASSERT_EQ(drawn.size(), 4u);
    const struct {
        const char* tag;
        std::vector<double> coords;
        const char* fill;
    } expected[] = {
        {"track", {4, 9, 396, 15}, "#2a2a2a"},
        {"fill", {4, 9, 102, 15}, "#4a8fd6"},
        {"glow", {93, 3, 111, 21}, "#2d5f9e"},
        {"handle", {96, 6, 108, 18}, "#ffffff"},
    };
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_EQ(drawn[i].tag, expected[i].tag) << i;
        EXPECT_EQ(drawn[i].coords, expected[i].coords) << expected[i].tag;
        EXPECT_EQ(drawn[i].fill, expected[i].fill) << expected[i].tag;
    }
    // The handle's outline takes the fill's colour.
    EXPECT_EQ(tk_.call({canvas_, "itemcget", "handle", "-outline"}).str(), "#4a8fd6");
    EXPECT_EQ(tk_.call({canvas_, "itemcget", "handle", "-width"}).as_double(), 2.0);

    // A new length moves nothing until the bar is redrawn for another reason:
    // here a resize to half the width.
    bar_->update_duration(50'000);
    EXPECT_EQ(text(), "00:25 / 00:50");
    // The handle still sits where the old length of 100,000 put it.
    EXPECT_EQ(handle_x(), 102);
    const int others = tk_.call({"winfo", "width", kTop}).as_int() - kBarWidth;
    tk_.call({"wm", "geometry", kTop, std::to_string(kBarWidth / 2 + others) + "x40"});
    ASSERT_TRUE(pump_until([&] { return canvas_width() == kBarWidth / 2; }));
    ASSERT_TRUE(pump_until([&] { return handle_x() != 102; }));
    // At width 200 the track runs 4..196; 25,000 of 50,000 is half of 192, so the centre is 96 + 4
    // = 100.
    EXPECT_EQ(handle_x(), (kBarWidth / 2 - 8) / 2 + 4);
}

TEST_F(TimelineWidgetTest, PressDragReleaseReportsOneSeekAtTheRelease) {
    const struct {
        const char* what;
        int press;
        std::vector<int> motions;
        int release;
        std::int64_t chosen;
        const char* pressed_text;
        const char* released_text;
    } cases[] = {
        {"click in the middle", 200, {}, 200, 60'000, "01:00 / 02:00", "01:00 / 02:00"},
        {"drag to the right", 100, {150, 300}, 300, 90'000, "00:30 / 02:00", "01:30 / 02:00"},
        {"drag past the left end", 200, {-50}, -50, 0, "01:00 / 02:00", "00:00 / 02:00"},
        {"drag past the right end",
         200,
         {450, 900},
         900,
         120'000,
         "01:00 / 02:00",
         "02:00 / 02:00"},
        {"release elsewhere than the last motion",
         50,
         {60},
         100,
         30'000,
         "00:15 / 02:00",
         "00:30 / 02:00"},
    };
    // 120,000 ms across 400 pixels is 300 ms per pixel: x = 200 gives 60,000 and x = 100 gives
    // 30,000.
    bar_->update_duration(120'000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        seeks_.clear();
        // Reset before each case so that the press's effect, not the last case's seek, is what
        // shows.
        bar_->update_position(6'000);

        mouse("<Button-1>", c.press);
        EXPECT_TRUE(bar_->is_seeking());
        // Computed with the same function the widget uses, so the expectation follows the bar's
        // own rounding and clamping.
        const std::int64_t pressed = *timeline_seek_ms(c.press, kBarWidth, 120'000);
        EXPECT_EQ(text(), c.pressed_text);
        EXPECT_EQ(handle_x(), handle_x_for(pressed, 120'000));
        for (const int x : c.motions) {
            mouse("<B1-Motion>", x);
            // Motions past either end clamp, as the cases expect: -50 gives 0 and 900 gives
            // 120,000.
            const std::int64_t dragged = *timeline_seek_ms(x, kBarWidth, 120'000);
            EXPECT_EQ(bar_->position(), dragged) << x;
            EXPECT_EQ(handle_x(), handle_x_for(dragged, 120'000)) << x;
        }
        // A press and any motions report nothing; only the release does.
        EXPECT_TRUE(seeks_.empty());

        mouse("<ButtonRelease-1>", c.release);
        EXPECT_FALSE(bar_->is_seeking());
        // Exactly one report, taken from the release's x rather than the last motion's. In the
        // last case the motion is at 60 but the release at 100, giving 30,000.
        EXPECT_EQ(seeks_, (std::vector<std::int64_t>{c.chosen}));
        EXPECT_EQ(bar_->position(), c.chosen);
        EXPECT_EQ(text(), c.released_text);
        EXPECT_EQ(handle_x(), handle_x_for(c.chosen, 120'000));
    }
}

TEST_F(TimelineWidgetTest, MotionWithoutAPressOnTheBarMovesNothing) {
    bar_->update_duration(120'000);
    bar_->update_position(30'000);
    // No press came first, so the bar is not held and the motion is ignored.
    mouse("<B1-Motion>", 300);
    EXPECT_EQ(bar_->position(), 30'000);
    EXPECT_EQ(text(), "00:30 / 02:00");
    EXPECT_TRUE(seeks_.empty());
}

TEST_F(TimelineWidgetTest, HeldBarIgnoresPositionsButShowsANewLength) {
    bar_->update_duration(120'000);
    bar_->update_position(30'000);
    mouse("<Button-1>", 200);
    ASSERT_EQ(bar_->position(), 60'000);

    // While the button is held, playback positions are dropped, so the handle does not jump away
    // from the pointer.
    bar_->update_position(5'000);
    EXPECT_EQ(bar_->position(), 60'000);
    EXPECT_EQ(text(), "01:00 / 02:00");
    EXPECT_EQ(handle_x(), handle_x_for(60'000, 120'000));

    bar_->update_duration(240'000);
    EXPECT_EQ(bar_->duration(), 240'000);
    EXPECT_EQ(text(), "01:00 / 04:00");
    // The length changed but nothing was redrawn, so the handle stays at its 120,000 layout.
    EXPECT_EQ(handle_x(), handle_x_for(60'000, 120'000));

    mouse("<ButtonRelease-1>", 200);
    // The release recomputes with the new length: 200 of 400 pixels of 240,000 gives 120,000.
    EXPECT_EQ(seeks_, (std::vector<std::int64_t>{120'000}));
    bar_->update_position(5'000);
    // Once released, playback positions are taken again.
    EXPECT_EQ(bar_->position(), 5'000);
    EXPECT_EQ(text(), "00:05 / 04:00");
}

TEST_F(TimelineWidgetTest, WithoutALengthClicksChangeNothingAndReportNothing) {
    // Both a zero and a negative length count as no length.
    for (const std::int64_t duration : {std::int64_t{0}, std::int64_t{-1}}) {
        SCOPED_TRACE(duration);
        bar_->update_duration(duration);
        bar_->update_position(7'000);
        const std::string shown = text();

        mouse("<Button-1>", 200);
        // A press still starts the hold, so the release that follows has something to end.
        EXPECT_TRUE(bar_->is_seeking());
        mouse("<B1-Motion>", 300);
        mouse("<ButtonRelease-1>", 300);

        EXPECT_FALSE(bar_->is_seeking());
        EXPECT_EQ(bar_->position(), 7'000);
        EXPECT_EQ(text(), shown);
        EXPECT_EQ(tags(), (std::vector<std::string>{"track"}));
        // Still only the track: no fill or handle was ever drawn.
        EXPECT_TRUE(seeks_.empty());
    }
}

// A real pointer through the X server: once the window is withdrawn under
// the held button, X delivers the release to nobody.
TEST_F(TimelineWidgetTest, WindowWithdrawnMidDragReleasesTheHold) {
    bar_->update_duration(120'000);
    bar_->update_position(30'000);
    // Root coordinates of canvas point (200, 12), for xdotool's real pointer.
    const int x = tk_.call({"winfo", "rootx", canvas_}).as_int() + 200;
    const int y = tk_.call({"winfo", "rooty", canvas_}).as_int() + 12;
    ASSERT_EQ(
        run_tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"}),
        0);
    // The press travels through the X server, so the test waits for Tk to handle it.
    ASSERT_TRUE(pump_until([&] { return bar_->is_seeking(); }));
    EXPECT_EQ(bar_->position(), 60'000);

    tk_.call({"wm", "withdraw", kTop});
    // No release reaches the bar here, yet withdrawing its window must end the hold on its own.
    EXPECT_TRUE(pump_until([&] { return !bar_->is_seeking(); }));
    // Lifts the real button so later tests start with none held.
    ASSERT_EQ(run_tool({"xdotool", "mouseup", "1"}), 0);
    // xdotool has ended, so the server has sent whatever the release made;
    // `update` makes a round trip and handles it.
    tk_.call({"update"});
    pump_for(100ms);
    EXPECT_TRUE(seeks_.empty());

    tk_.call({"wm", "deiconify", kTop});
    ASSERT_TRUE(pump_until([&] { return tk_.call({"winfo", "viewable", canvas_}).as_bool(); }));
    // Positions are taken again after showing the window, which proves the hold really ended.
    bar_->update_position(90'000);
    EXPECT_EQ(bar_->position(), 90'000);
    EXPECT_EQ(text(), "01:30 / 02:00");
}

TEST_F(TimelineWidgetTest, RealClickReportsThePointerPosition) {
    bar_->update_duration(120'000);
    const int x = tk_.call({"winfo", "rootx", canvas_}).as_int() + 100;
    const int y = tk_.call({"winfo", "rooty", canvas_}).as_int() + 12;
    ASSERT_EQ(
        run_tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}), 0);
    ASSERT_TRUE(pump_until([&] { return !seeks_.empty(); }));
    EXPECT_EQ(seeks_, (std::vector<std::int64_t>{30'000}));
    EXPECT_FALSE(bar_->is_seeking());
}

TEST_F(TimelineWidgetTest, SeekCallbackMayDestroyTheBar) {
    const std::string frame = bar_->path();
    // The bar is destroyed from inside its own seek callback, on the release.
    on_seek_hook_ = [this] { bar_.reset(); };
    bar_->update_duration(120'000);
    mouse("<Button-1>", 200);
    mouse("<ButtonRelease-1>", 200);
    EXPECT_EQ(seeks_, (std::vector<std::int64_t>{60'000}));
    EXPECT_EQ(bar_, nullptr);
    EXPECT_FALSE(tk_.call({"winfo", "exists", frame}).as_bool());
}

TEST_F(TimelineWidgetTest, DestroyingTheBarRemovesItsFrameAndOutlivingItsWindowIsHarmless) {
    const std::string frame = bar_->path();
    bar_.reset();
    EXPECT_FALSE(tk_.call({"winfo", "exists", frame}).as_bool());

    // The window goes first (a theme change does that), the object later; a
    // new frame under the same path must survive the old object.
    make_bar();
    // The frame is destroyed while its object lives on; the path is then free for a new widget.
    tk_.call({"destroy", bar_->path()});
    auto replacement =
        std::make_unique<TimelineWidget>(tk_, kTop, frame, Palette{}, [](std::int64_t) {});
    // The old object's destruction must not throw, and must not destroy the replacement's frame,
    // which now has the same path.
    EXPECT_NO_THROW(bar_.reset());
    EXPECT_TRUE(tk_.call({"winfo", "exists", frame}).as_bool());
    replacement.reset();
    // Only the object that owns the current frame removes it.
    EXPECT_FALSE(tk_.call({"winfo", "exists", frame}).as_bool());
}

TEST_F(TimelineWidgetTest, RefusesAPathThatIsNotAChildOfItsParent) {
    const struct {
        std::string parent;
        std::string path;
    } cases[] = {
        {kTop, kTop + ".a.b"},  {kTop, "bar"},        {kTop, kTop},
        {kTop, kTop + "."},     {kTop, ".elsewhere"}, {kTop, ""},
        {"", ".elsewhere"},     {".", "."},           {".", "..x"},
        {kTop, kTop + "x.bar"},
    };
    for (const auto& c : cases) {
        // Each is built as a temporary; the constructor must throw before anything is left behind.
        EXPECT_THROW(TimelineWidget(tk_, c.parent, c.path, Palette{}, [](std::int64_t) {}),
                     std::invalid_argument)
            << '"' << c.parent << "\" \"" << c.path << '"';
    }
    // The root window is a parent like any other.
    TimelineWidget top_level(tk_, ".", ".timeline_on_root", Palette{}, [](std::int64_t) {});
    EXPECT_TRUE(tk_.call({"winfo", "exists", top_level.path()}).as_bool());
}

}  // namespace
}  // namespace vistrel::ui

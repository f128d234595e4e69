// The effects panel window in an in-process Tk interpreter on $DISPLAY: built
// hidden under a control toplevel, sliders, switch, reset, show and hide.

#include <tcl.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/i18n.hpp"
#include "support/tk_events.hpp"
#include "tk/interpreter.hpp"
#include "ui/effects_panel.hpp"

namespace vistrel::ui {
namespace {

using namespace std::chrono_literals;

// One interpreter for the whole test binary; never deleted, since tests may
// leave events behind.
tk::Interpreter& shared_tk() {
    // The lambda runs only on the first call. Withdrawing "." keeps the interpreter's main window
    // off the display, so only the toplevels the tests create appear there.
    static tk::Interpreter* const interpreter = [] {
        auto* created = new tk::Interpreter("effects_panel_display_tests");
        created->call({"wm", "withdraw", "."});
        return created;
    }();
    return *interpreter;
}

using testing::pump_for;
using testing::pump_until;

// Builds EffectValues in field order: brightness, contrast, saturation, hue, enabled. Tests can
// then write an expected set on one line and compare it with == against a recorded change.
EffectValues with(double brightness, double contrast, double saturation, double hue, bool enabled) {
    return EffectValues{brightness, contrast, saturation, hue, enabled};
}

// Each test gets its own control toplevel with a fresh .ctrlN path. The panel is built under it,
// and every change callback and visibility callback is recorded in arrival order.
class EffectsPanelWindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Set once for the suite so that t(...) in the assertions and the panel's own labels read
        // the same locale files from the source tree.
        set_locales_dir(std::filesystem::path(VISTREL_SOURCE_DIR) / "locales");
    }

    void SetUp() override {
        // The counter makes each control path unique in the shared interpreter (.ctrl1, .ctrl2,
        // …), so a window left behind by one test never collides with the next test's window.
        static int serial = 0;
        ctrl = ".ctrl" + std::to_string(++serial);
        tk.call({"toplevel", ctrl, "-background", "#1e1e2e"});
        // A borderless window is placed where asked without window-manager decoration. The fixed
        // geometry gives the placement test known numbers: left edge at x 600, width 420, top at y
        // 200.
        tk.call({"wm", "overrideredirect", ctrl, 1});
        tk.call({"wm", "geometry", ctrl, "420x300+600+200"});
        // Tk maps and places the window asynchronously; later placement checks are only meaningful
        // once it reports exactly this geometry.
        ASSERT_TRUE(pump_until([&] {
            return int_of({"winfo", "ismapped", ctrl}) == 1 &&
                   int_of({"winfo", "width", ctrl}) == 420 && int_of({"winfo", "x", ctrl}) == 600;
        }));
    }

    void TearDown() override {
        // The panel object is destroyed first, while its parent still exists. The control window
        // is destroyed only if it is still there, because a test may have destroyed it itself.
        window.reset();
        if (int_of({"winfo", "exists", ctrl}) == 1) {
            tk.call({"destroy", ctrl});
        }
        // Gives Tk time to handle the destroy events before the next test builds its windows.
        pump_for(20ms);
    }

    // The change callback records the set before running the hook, so the hook sees the widget
    // states as they are at notification time. The visibility callback records each show and hide.
    void build(const EffectValues& start, const Palette& palette = Palette{}) {
        window = std::make_unique<EffectsPanelWindow>(
            tk, ctrl, palette, start,
            [this](const EffectValues& values) {
                changes.push_back(values);
                if (on_change_hook) {
                    on_change_hook();
                }
            },
            [this](bool visible) { visibility.push_back(visible); });
    }

    int int_of(std::initializer_list<tk::Arg> words) { return tk.call(words).as_int(); }
    std::string text_of(std::initializer_list<tk::Arg> words) { return tk.call(words).str(); }

    double slider_position(Effect effect) {
        return tk.call({window->slider_path(effect), "get"}).as_double();
    }
    std::string slider_state(Effect effect) {
        return text_of({window->slider_path(effect), "cget", "-state"});
    }
    std::string value_text(Effect effect) {
        return text_of({window->value_label_path(effect), "cget", "-text"});
    }
    bool switch_on() {
        // The switch's -variable names a Tcl variable, and reading that variable gives the
        // switch's on or off state.
        const std::string var = text_of({window->switch_path(), "cget", "-variable"});
        return tk.call({"set", var}).as_bool();
    }
    bool mapped() { return int_of({"winfo", "ismapped", window->path()}) == 1; }

    // Shows the window and waits until Tk has reported the scales' start
    // positions (it does so once, when it first draws them after the map);
    // forgets those reports. The scales are drawn when the server's exposures
    // arrive: `update` makes a round trip to the server and handles all that
    // came back, the drawing and its reports included.
    void show_and_settle() {
        window->show();
        ASSERT_TRUE(pump_until([&] { return mapped(); }));
        tk.call({"update"});
        // Clearing after the update means later checks see only the changes caused by the test's
        // own actions.
        changes.clear();
    }

    // Placement is read from the control window's position at show time, so this waits until Tk
    // reports the new position before returning.
    void move_control(int x, int y) {
        tk.call({"wm", "geometry", ctrl, "+" + std::to_string(x) + "+" + std::to_string(y)});
        ASSERT_TRUE(pump_until([&] {
            return int_of({"winfo", "x", ctrl}) == x && int_of({"winfo", "y", ctrl}) == y;
        }));
    }

    tk::Interpreter& tk = shared_tk();
    std::string ctrl;
    std::unique_ptr<EffectsPanelWindow> window;
    // Every change notification in order; tests check its size, front and back.
    std::vector<EffectValues> changes;
    std::vector<bool> visibility;
    std::function<void()> on_change_hook;
};

TEST_F(EffectsPanelWindowTest, IsBuiltHiddenAsBorderlessChildOfTheControlWindow) {
    Palette palette;
    palette.SEP = "#123456";
    build(with(0.7, 1.3, 2.0, 90.0, true), palette);

    EXPECT_EQ(text_of({"winfo", "parent", window->path()}), ctrl);
    EXPECT_EQ(text_of({"winfo", "class", window->path()}), "Toplevel");
    EXPECT_EQ(int_of({"wm", "overrideredirect", window->path()}), 1);
    EXPECT_EQ(text_of({window->path(), "cget", "-background"}), "#123456");
    EXPECT_EQ(text_of({window->switch_path(), "cget", "-text"}), t("effects_enable"));
    EXPECT_EQ(text_of({window->reset_button_path(), "cget", "-text"}), t("effects_reset"));

    // The pause gives Tk time to map the panel if it were going to, so the withdrawn and unmapped
    // checks below mean something.
    pump_for(200ms);
    EXPECT_EQ(text_of({"wm", "state", window->path()}), "withdrawn");
    EXPECT_FALSE(mapped());
    EXPECT_FALSE(window->visible());
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(visibility.empty());
}

TEST_F(EffectsPanelWindowTest, SlidersStartAtTheStoredValuesAndFollowTheSwitch) {
    // Both passes run in one test. The window is reset at the end of each pass, so the first panel
    // is gone before the second is built under the same control window.
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "switched on" : "switched off");
        build(with(0.7, 1.3, 2.0, 90.0, enabled));
        const struct {
            Effect effect;
            double position;
            const char* text;
        } expected[] = {
            {Effect::brightness, 0.7, "0.70"},
            {Effect::contrast, 1.3, "1.30"},
            {Effect::saturation, 2.0, "2.00"},
            {Effect::hue, 90.0, "90\xC2\xB0"},
        };
        for (const auto& e : expected) {
            EXPECT_DOUBLE_EQ(slider_position(e.effect), e.position);
            EXPECT_EQ(value_text(e.effect), e.text);
            // Slider states follow the enabled flag: "normal" when switched on, "disabled" when
            // off.
            EXPECT_EQ(slider_state(e.effect), enabled ? "normal" : "disabled");
        }
        EXPECT_EQ(switch_on(), enabled);
        // Building the panel from start values never notifies.
        EXPECT_TRUE(changes.empty());
        window.reset();
    }
}

TEST_F(EffectsPanelWindowTest, MovingASliderSendsTheWholeSetWithTheNewValue) {
    build(with(0.7, 1.3, 0.4, 90.0, true));
    show_and_settle();

    // Tk runs a scale's command later, from the event loop, so the change is awaited with
    // pump_until rather than checked right away.
    tk.call({window->slider_path(Effect::contrast), "set", 1.25});
    ASSERT_TRUE(pump_until([&] { return !changes.empty(); }));
    // The notification carries the whole set: only contrast changed, and the other four fields
    // keep their start values.
    EXPECT_EQ(changes.back(), with(0.7, 1.25, 0.4, 90.0, true));
    EXPECT_EQ(value_text(Effect::contrast), "1.25");

    tk.call({window->slider_path(Effect::hue), "set", -45});
    ASSERT_TRUE(pump_until([&] { return changes.size() >= 2; }));
    EXPECT_EQ(changes.back(), with(0.7, 1.25, 0.4, -45.0, true));
    EXPECT_EQ(value_text(Effect::hue), "-45\xC2\xB0");
    // The first notification still has hue 90, so it was sent before the hue slider moved.
    EXPECT_EQ(changes.front().hue, 90.0);
    EXPECT_EQ(window->values(), changes.back());
}

// No show is needed here. The switch's invoke runs its command at once, so both notifications are
// counted right after the two calls.
TEST_F(EffectsPanelWindowTest, SwitchDisablesTheSlidersBeforeNotifying) {
    build(with(0.7, 1.3, 0.4, 90.0, true));
    std::vector<std::vector<std::string>> states_seen;
    // Records the four slider states at the moment of each notification, in EFFECT_SLIDERS order.
    on_change_hook = [&] {
        std::vector<std::string> states;
        for (const EffectSlider& slider : EFFECT_SLIDERS) {
            states.push_back(slider_state(slider.effect));
        }
        states_seen.push_back(states);
    };

    tk.call({window->switch_path(), "invoke"});
    tk.call({window->switch_path(), "invoke"});

    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0], with(0.7, 1.3, 0.4, 90.0, false));
    EXPECT_EQ(changes[1], with(0.7, 1.3, 0.4, 90.0, true));
    const std::vector<std::string> disabled(4, "disabled");
    const std::vector<std::string> normal(4, "normal");
    // At the first notification, which switched the panel off, every slider is already disabled.
    // At the second, every slider is back to normal.
    EXPECT_EQ(states_seen[0], disabled);
    EXPECT_EQ(states_seen[1], normal);
}

TEST_F(EffectsPanelWindowTest, ResetWhileSwitchedOffMovesTheDisabledSlidersAndNotifiesOnce) {
    build(with(0.7, 1.3, 0.4, 90.0, false));
    show_and_settle();

    // Reset moves every slider to 1.0, 1.0, 1.0 and 0, keeps the switch off, and sends a single
    // notification.
    tk.call({window->reset_button_path(), "invoke"});

    ASSERT_EQ(changes.size(), 1u);
    const EffectValues reset = with(1.0, 1.0, 1.0, 0.0, false);
    EXPECT_EQ(changes[0], reset);
    const struct {
        Effect effect;
        double position;
        const char* text;
    } expected[] = {
        {Effect::brightness, 1.0, "1.00"},
        {Effect::contrast, 1.0, "1.00"},
        {Effect::saturation, 1.0, "1.00"},
        {Effect::hue, 0.0, "0\xC2\xB0"},
    };
    for (const auto& e : expected) {
        EXPECT_DOUBLE_EQ(slider_position(e.effect), e.position);
        EXPECT_EQ(value_text(e.effect), e.text);
        // The sliders move even though they are disabled.
        EXPECT_EQ(slider_state(e.effect), "disabled");
    }
    EXPECT_FALSE(switch_on());

    // Tk reports the moved scales later, when it redraws them; those reports
    // change nothing.
    tk.call({"update"});
    pump_for(200ms);
    // Any late report that did arrive must carry exactly the reset set.
    for (const EffectValues& values : changes) {
        EXPECT_EQ(values, reset);
    }
    EXPECT_EQ(window->values(), reset);
}

TEST_F(EffectsPanelWindowTest, ShowPlacesItBesideTheControlWindowAndHideReportsIt) {
    build(EffectValues{});

    window->show();
    // visible() turns true at once, while the map itself is awaited below.
    EXPECT_TRUE(window->visible());
    ASSERT_TRUE(pump_until([&] { return mapped(); }));
    const int width = int_of({"winfo", "reqwidth", window->path()});
    ASSERT_GT(width, 0);
    // Left of the control window at x 600, top edges level.
    EXPECT_TRUE(pump_until([&] {
        return int_of({"winfo", "x", window->path()}) == 600 - width - 4 &&
               int_of({"winfo", "y", window->path()}) == 200;
    })) << int_of({"winfo", "x", window->path()});

    // The window's own close button hides it like the effects button does.
    tk.call({window->close_button_path(), "invoke"});
    EXPECT_FALSE(window->visible());
    // The close button withdraws the window immediately, even though the unmap is only seen later.
    EXPECT_EQ(text_of({"wm", "state", window->path()}), "withdrawn");
    EXPECT_TRUE(pump_until([&] { return !mapped(); }));

    // Too little room on the left: it opens on the right, placed from where
    // the control window is now.
    move_control(150, 260);
    window->toggle();
    EXPECT_TRUE(window->visible());
    ASSERT_TRUE(pump_until([&] { return mapped(); }));
    EXPECT_TRUE(pump_until([&] {
        // 150 + 420 + 4 = 574: the control window's right edge plus the same 4-pixel gap, with the
        // top level with y 260.
        return int_of({"winfo", "x", window->path()}) == 150 + 420 + 4 &&
               int_of({"winfo", "y", window->path()}) == 260;
    })) << int_of({"winfo", "x", window->path()});
    window->toggle();
    EXPECT_FALSE(window->visible());

    // Each show and hide is reported once, in order: show, close button, toggle on, toggle off.
    EXPECT_EQ(visibility, (std::vector<bool>{true, false, true, false}));
}

TEST_F(EffectsPanelWindowTest, WindowLivesNoLongerThanTheControlWindowOrTheObject) {
    // The object goes first: its window and commands go with it.
    build(EffectValues{});
    const std::string first = window->path();
    // The close button's command name is read before the reset, so its removal can be checked
    // afterwards.
    const std::string close_command = text_of({window->close_button_path(), "cget", "-command"});
    window.reset();
    EXPECT_EQ(int_of({"winfo", "exists", first}), 0);
    // "info commands" returns an empty string when no command has that name.
    EXPECT_EQ(text_of({"info", "commands", close_command}), "");

    // The control window goes first (a theme change): the object outlives
    // its window harmlessly.
    build(EffectValues{});
    const std::string second = window->path();
    // The new panel gets a different path, so a destroyed panel's path is never reused.
    EXPECT_NE(second, first);
    // Destroying the control window also destroys its child, the panel's toplevel.
    tk.call({"destroy", ctrl});
    EXPECT_EQ(int_of({"winfo", "exists", second}), 0);
    // Resetting the object after its window is already gone must not fail.
    window.reset();
    // Lets Tk process the destroy events before TearDown, which then finds the control window
    // already gone.
    pump_for(20ms);
}

}  // namespace
}  // namespace vistrel::ui

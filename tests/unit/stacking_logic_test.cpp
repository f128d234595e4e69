/*
 * Checks the rules that put the program's Tk toplevels in a fixed bottom-to-top order, on plain
 * values with no display. stack_band sorts one window into a band from its path, its class and its
 * flag, measured against a ProgramWindows list of the program's own windows. stacking_plan sorts a
 * bottom-first list of ToplevelFacts by band. OpenPopups takes mapped, closed and forget calls and
 * answers whether Escape is held at a given moment.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/stacking_logic.hpp"

namespace vistrel {
namespace {

// The wallpaper window, then the control windows, then the resize-frame windows, as the band cases
// show; the trailing empty entry checks that an empty path matches nothing.
const ProgramWindows PROGRAM{".", {".ctrl", ".mini"}, {".overlay", ".strip0", ""}};

// Runs stacking_plan and keeps only each window's path, so an expected order reads as a list of
// names, bottom first.
std::vector<std::string> order(const std::vector<ToplevelFacts>& windows,
                               const ProgramWindows& program = PROGRAM) {
    std::vector<std::string> paths;
    for (const StackedWindow& window : stacking_plan(windows, program)) {
        paths.push_back(window.path);
    }
    return paths;
}

// Only exact paths in PROGRAM count as the program's own: .ctrl.effects sits under .ctrl yet is a
// panel. Every case with a false flag lands in dialogs, and the classes Menu and ComboboxPopdown
// give menus.
TEST(StackBand, FollowsWhatTheWindowIsToTheProgramThenWhatTkSaysOfIt) {
    const struct {
        ToplevelFacts window;
        StackBand band;
    } cases[] = {
        {{".", "Vistrel", true}, StackBand::wallpaper},
        {{".ctrl", "Toplevel", true}, StackBand::controls},
        {{".mini", "Toplevel", true}, StackBand::controls},
        {{".overlay", "Toplevel", true}, StackBand::resize_frame},
        {{".strip0", "Toplevel", true}, StackBand::resize_frame},
        {{".ctrl.effects", "Toplevel", true}, StackBand::panels},
        {{".help", "Toplevel", true}, StackBand::panels},
        // Tk's own dialogs, and a prompt of the program's own: managed.
        {{".__tk__messagebox", "Dialog", false}, StackBand::dialogs},
        {{".__tk_filedialog", "TkFDialog", false}, StackBand::dialogs},
        {{".__tk_choosedir", "TkChooseDir", false}, StackBand::dialogs},
        {{".__tk__color", "TkColorDialog", false}, StackBand::dialogs},
        {{".rename", "Toplevel", false}, StackBand::dialogs},
        {{".ctrl.add_menu", "Menu", true}, StackBand::menus},
        {{".ctrl.c.language.popdown", "ComboboxPopdown", true}, StackBand::menus},
        // An empty path in the lists names no window.
        {{"", "Toplevel", true}, StackBand::panels},
    };
    for (const auto& c : cases) {
        // Streams the path so a failing case names its window.
        EXPECT_EQ(stack_band(c.window, PROGRAM), c.band) << c.window.path;
    }
}

TEST(StackingPlan, PutsEveryBandInItsPlaceWhateverTheCurrentOrder) {
    // Listed bottom first: upside down, as raising the control window and
    // then the wallpaper over everything would leave them.
    EXPECT_EQ(order({{".ctrl.add_menu", "Menu", true},
                     {".__tk__messagebox", "Dialog", false},
                     {".ctrl.effects", "Toplevel", true},
                     {".ctrl", "Toplevel", true},
                     {".", "Vistrel", true}}),
              (std::vector<std::string>{".", ".ctrl", ".ctrl.effects", ".__tk__messagebox",
                                        ".ctrl.add_menu"}));
    // The two resize frames keep their given order, .strip0 below .overlay, while every band moves
    // to its place: wallpaper, resize frames, controls, panels, dialogs, menus.
    EXPECT_EQ(order({{".ctrl.c.language.popdown", "ComboboxPopdown", true},
                     {".__tk_choosedir", "TkChooseDir", false},
                     {".ctrl", "Toplevel", true},
                     {".ctrl.effects", "Toplevel", true},
                     {".strip0", "Toplevel", true},
                     {".", "Vistrel", true},
                     {".overlay", "Toplevel", true}}),
              (std::vector<std::string>{".", ".strip0", ".overlay", ".ctrl", ".ctrl.effects",
                                        ".__tk_choosedir", ".ctrl.c.language.popdown"}));
}

// .mini is listed below .ctrl yet comes out above it, while the two panels and the two dialogs
// keep the order they were given in.
TEST(StackingPlan, KeepsTheOrderWithinABandButTheMiniBarAboveTheControlWindow) {
    // Two panels and two dialogs stay as the user last raised them.
    EXPECT_EQ(order({{".help", "Toplevel", true},
                     {".ctrl.effects", "Toplevel", true},
                     {".__tk__messagebox", "Dialog", false},
                     {".__tk_filedialog", "TkFDialog", false},
                     {".mini", "Toplevel", true},
                     {".ctrl", "Toplevel", true}}),
              (std::vector<std::string>{".ctrl", ".mini", ".help", ".ctrl.effects",
                                        ".__tk__messagebox", ".__tk_filedialog"}));
    // No windows give an empty plan.
    EXPECT_TRUE(order({}).empty());
}

// What each step does to the record, then whether an Escape at that moment
// belongs to the program's own window.
TEST(OpenPopups, HoldsEscapeWhileADialogOrMenuIsOpenAndJustAfterItCloses) {
    using namespace std::chrono_literals;
    // An arbitrary base moment; each step's time is this plus its offset.
    const OpenPopups::Clock::time_point t0{1000s};
    // Which OpenPopups call a step makes; none only queries the record at the step's time.
    enum class Op { map, close, forget, none };
    const struct {
        const char* what;
        Op op;
        std::string path;
        StackBand band;
        std::chrono::milliseconds at;
        bool held;
        // Expected open_menus result, newest first: .c.popdown opened after .tray_menu and is
        // listed before it.
        std::vector<std::string> menus;
    } steps[] = {
        {"nothing open yet", Op::none, "", StackBand::panels, 0ms, false, {}},
        {"a panel is not the key's", Op::map, ".help", StackBand::panels, 0ms, false, {}},
        {"the control window neither", Op::map, ".ctrl", StackBand::controls, 0ms, false, {}},
        {"a prompt opens", Op::map, ".pl.rename_prompt", StackBand::dialogs, 0ms, true, {}},
        {"a panel closing does not count", Op::close, ".help", StackBand::panels, 10ms, true, {}},
        {"the prompt closes", Op::close, ".pl.rename_prompt", StackBand::dialogs, 20ms, true, {}},
        {"moments later", Op::none, "", StackBand::panels, 519ms, true, {}},
        {"long enough after", Op::none, "", StackBand::panels, 520ms, false, {}},
        {"the tray menu", Op::map, ".tray_menu", StackBand::menus, 2000ms, true, {".tray_menu"}},
        {"a list too",
         Op::map,
         ".c.popdown",
         StackBand::menus,
         2000ms,
         true,
         {".c.popdown", ".tray_menu"}},
        {"the list goes unseen",
         Op::forget,
         ".c.popdown",
         StackBand::menus,
         5000ms,
         true,
         {".tray_menu"}},
        {"the menu goes unseen: no grace",
         Op::forget,
         ".tray_menu",
         StackBand::menus,
         5000ms,
         false,
         {}},
        {"a window closed twice", Op::close, ".tray_menu", StackBand::menus, 5000ms, false, {}},
    };
    OpenPopups popups;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const auto now = t0 + step.at;
        switch (step.op) {
            case Op::map:
                popups.mapped(step.path, step.band);
                break;
            case Op::close:
                // Only closed and hold_escape take the time: the prompt closed at 20 ms is still
                // held at 519 ms and no longer at 520 ms, a grace of 500 ms after closing. forget
                // ends the hold at once, and closing a window already gone changes nothing.
                popups.closed(step.path, now);
                break;
            case Op::forget:
                popups.forget(step.path);
                break;
            case Op::none:
                break;
        }
        // Both checks run after every step, including those that only let time pass.
        EXPECT_EQ(popups.hold_escape(now), step.held);
        EXPECT_EQ(popups.open_menus(), step.menus);
    }
}

}  // namespace
}  // namespace vistrel

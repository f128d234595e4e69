#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/stacking_logic.hpp"

namespace vistrel {
namespace {

const ProgramWindows PROGRAM{".", {".ctrl", ".mini"}, {".overlay", ".strip0", ""}};

std::vector<std::string> order(const std::vector<ToplevelFacts>& windows,
                               const ProgramWindows& program = PROGRAM) {
    std::vector<std::string> paths;
    for (const StackedWindow& window : stacking_plan(windows, program)) {
        paths.push_back(window.path);
    }
    return paths;
}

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
    EXPECT_TRUE(order({}).empty());
}

}  // namespace
}  // namespace vistrel

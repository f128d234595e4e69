#include "app/stacking_logic.hpp"

#include <algorithm>

namespace vistrel {

namespace {

bool contains(const std::vector<std::string>& paths, const std::string& path) {
    return !path.empty() && std::find(paths.begin(), paths.end(), path) != paths.end();
}

// Position of a control in ProgramWindows::controls, so the mini bar stays
// above the control window whatever their current order.
std::size_t control_rank(const std::string& path, const ProgramWindows& program) {
    return static_cast<std::size_t>(
        std::find(program.controls.begin(), program.controls.end(), path) -
        program.controls.begin());
}

}  // namespace

StackBand stack_band(const ToplevelFacts& window, const ProgramWindows& program) {
    if (window.path == program.wallpaper) {
        return StackBand::wallpaper;
    }
    if (contains(program.controls, window.path)) {
        return StackBand::controls;
    }
    if (contains(program.resize_frame, window.path)) {
        return StackBand::resize_frame;
    }
    // Tk's menus and ttk's combobox lists post above everything and hold
    // the pointer grab while open.
    if (window.window_class == "Menu" || window.window_class == "ComboboxPopdown") {
        return StackBand::menus;
    }
    return window.override_redirect ? StackBand::panels : StackBand::dialogs;
}

std::vector<StackedWindow> stacking_plan(const std::vector<ToplevelFacts>& windows,
                                         const ProgramWindows& program) {
    std::vector<StackedWindow> plan;
    plan.reserve(windows.size());
    for (const ToplevelFacts& window : windows) {
        plan.push_back({window.path, stack_band(window, program)});
    }
    std::stable_sort(plan.begin(), plan.end(), [&](const StackedWindow& a, const StackedWindow& b) {
        if (a.band != b.band) {
            return a.band < b.band;
        }
        if (a.band == StackBand::controls) {
            return control_rank(a.path, program) < control_rank(b.path, program);
        }
        return false;
    });
    return plan;
}

}  // namespace vistrel

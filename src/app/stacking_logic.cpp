/*
 * Sorts the program's own toplevels into stacking bands and tracks which of its dialogs and menus
 * are open. stack_band first checks the windows the program names (wallpaper, controls, resize
 * frame), then Tk's window class, then override-redirect. stacking_plan applies stack_band to
 * every window and stable-sorts the result bottom first. OpenPopups keeps a map from path to band,
 * filled by mapped and emptied by closed or forget; hold_escape reads that map and the time of the
 * last close.
 */
#include "app/stacking_logic.hpp"

#include <algorithm>

namespace vistrel {

namespace {

bool contains(const std::vector<std::string>& paths, const std::string& path) {
    // An empty path never matches, so "" entries in ProgramWindows lists are ignored.
    return !path.empty() && std::find(paths.begin(), paths.end(), path) != paths.end();
}

// Position of a control in ProgramWindows::controls, so the mini bar stays
// above the control window whatever their current order.
std::size_t control_rank(const std::string& path, const ProgramWindows& program) {
    // A path missing from the list gets controls.size() and sorts above every listed one. With
    // controls {ctl, mini}, ctl ranks 0 and mini 1, so the mini bar lands above.
    return static_cast<std::size_t>(
        std::find(program.controls.begin(), program.controls.end(), path) -
        program.controls.begin());
}

}  // namespace

StackBand stack_band(const ToplevelFacts& window, const ProgramWindows& program) {
    if (window.path == program.wallpaper) {
        return StackBand::wallpaper;
    }
    // The program's own roles are checked before class and override-redirect, so an
    // override-redirect control window still lands in controls and not in panels.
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
    // The stable sort keeps the current order inside a band, because the comparator returns false
    // for equal bands other than controls.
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

void OpenPopups::mapped(const std::string& path, StackBand band) {
    if (band == StackBand::dialogs || band == StackBand::menus) {
        open_[path] = band;
    }
}

void OpenPopups::closed(const std::string& path, Clock::time_point now) {
    // Only a window that was being tracked starts the grace period; closing a panel leaves
    // last_closed_ as it was.
    if (open_.erase(path) != 0) {
        last_closed_ = now;
    }
}

void OpenPopups::forget(const std::string& path) {
    open_.erase(path);
}

// The paths come out in the map's key order, not in the order they were mapped.
std::vector<std::string> OpenPopups::open() const {
    std::vector<std::string> paths;
    for (const auto& [path, band] : open_) {
        paths.push_back(path);
    }
    return paths;
}

std::vector<std::string> OpenPopups::open_menus() const {
    std::vector<std::string> paths;
    for (const auto& [path, band] : open_) {
        if (band == StackBand::menus) {
            paths.push_back(path);
        }
    }
    return paths;
}

bool OpenPopups::hold_escape(Clock::time_point now) const {
    // The epoch means nothing has closed yet. If a menu closed at t, an Escape at t+300 ms is held
    // and one at t+600 ms is not.
    return !open_.empty() ||
           (last_closed_ != Clock::time_point{} && now - last_closed_ < CLOSED_LATELY);
}

}  // namespace vistrel

#pragma once

// The order in which the program keeps its own top-level windows, as a pure
// rule over facts Tk reports (stacking.cpp gathers them and moves the X
// windows). Bottom to top:
//
//   wallpaper      the root window
//   resize frame   the move-and-resize overlay and its border strips, which
//                  lie over the wallpaper but must leave the control window's
//                  buttons reachable
//   controls       the control window, then the mini bar
//   panels         every other override-redirect window of the program: the
//                  effects window, the playlist panel, the help window, the
//                  settings pop-up, ...
//   dialogs        every window the window manager handles (message boxes,
//                  file, folder and colour choosers, prompts)
//   menus          posted menus and combobox lists
//
// Windows are found, not registered: a new panel only has to be an
// override-redirect toplevel, a new dialog a managed one.

#include <string>
#include <vector>

namespace vistrel {

enum class StackBand { wallpaper, resize_frame, controls, panels, dialogs, menus };

// One mapped Tk toplevel, as Tk describes it.
struct ToplevelFacts {
    std::string path;
    std::string window_class;  // `winfo class`
    bool override_redirect = false;
};

// The windows whose band follows from what they are to the program rather
// than from what Tk says about them.
struct ProgramWindows {
    std::string wallpaper;                  // the root window's path
    std::vector<std::string> controls;      // bottom first: control window, mini bar
    std::vector<std::string> resize_frame;  // overlay and strips, "" entries ignored
};

StackBand stack_band(const ToplevelFacts& window, const ProgramWindows& program);

struct StackedWindow {
    std::string path;
    StackBand band;
};

// `windows` (listed bottom first as they stand now) in the program's order,
// bottom first. Windows of one band keep the order they stand in, except
// the controls, which follow ProgramWindows::controls.
std::vector<StackedWindow> stacking_plan(const std::vector<ToplevelFacts>& windows,
                                         const ProgramWindows& program);

}  // namespace vistrel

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

#include <chrono>
#include <map>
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

// The program's own dialogs and menus that are open, as their mapping
// reports them, and when the last of them closed: the Escape key is theirs
// while one is open, so it must not also quit the program. The global
// listener hears the key on a connection of its own, and the exit it posts
// may run after Tk has already let that key close the window (a prompt's
// Cancel, a menu's unpost): a window closed moments ago still counts.
class OpenPopups {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds CLOSED_LATELY{500};

    // A toplevel was mapped; only the dialogs and menus bands are kept.
    void mapped(const std::string& path, StackBand band);
    // A toplevel was unmapped or destroyed at `now` (any path).
    void closed(const std::string& path, Clock::time_point now);
    // Drops a window found gone without its closing having been seen: no
    // grace for it, as nobody knows when it went.
    void forget(const std::string& path);

    std::vector<std::string> open() const;        // every open one
    std::vector<std::string> open_menus() const;  // the menus band only
    // Whether an Escape arriving at `now` belongs to one of these windows.
    bool hold_escape(Clock::time_point now) const;

  private:
    std::map<std::string, StackBand> open_;
    Clock::time_point last_closed_{};  // epoch: none closed yet
};

}  // namespace vistrel

// The program's own window order (stacking_logic.hpp), on X.
//
// With a window manager such as openbox, managed windows (every dialog) are
// kept below all override-redirect windows (the wallpaper, the control
// window, the panels, menus): raising a dialog moves it only among the
// managed windows. So the dialogs are asked to rise, and the program's own
// override-redirect windows are then stacked directly below the lowest of
// them, which works the same with and without a window manager. Other
// programs' notification pop-ups count as such a window too, so that a
// notification is not buried by the wallpaper at the next video change.
// Menus and combobox lists go on top at the end.

#include <algorithm>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/stacking_logic.hpp"
#include "platform/x11_window.hpp"
#include "tk/interpreter.hpp"

namespace vistrel {

namespace {

// How long a mapped dialog may take to be shown by the window manager before
// the restack stops waiting for it: 40 x 50 ms.
constexpr int RESTACK_RETRIES = 40;
constexpr int RESTACK_RETRY_MS = 50;

void warn(const std::exception& e) {
    std::cout << "Warning: Could not restack the program's windows: " << e.what() << std::endl;
}

}  // namespace

void DoruVuvuziduzApp::watch_window_mapping() {
    if (!map_watch_command.empty() || closing) {
        return;
    }
    map_watch_command = command([this](const std::vector<std::string>& args) {
        if (args.empty() || closing || !window_exists(args[0])) {
            return;
        }
        if (tk.call({"winfo", "toplevel", args[0]}).str() == args[0]) {
            const StackBand band = stack_band(toplevel_facts(args[0]), program_windows());
            open_popups.mapped(args[0], band);
            if (band == StackBand::dialogs) {
                focus_new_dialog(args[0]);
            }
            restack_soon(0);
        }
    });
    // Only windows noted as open above are looked at: a cheap call for every
    // other widget going.
    const std::string closed_command = command([this](const std::vector<std::string>& args) {
        if (!args.empty()) {
            open_popups.closed(args[0], OpenPopups::Clock::now());
        }
    });
    // Appended, so that other `all` bindings of these events stay.
    tk.call({"bind", "all", "<Map>", "+" + map_watch_command + " %W"});
    tk.call({"bind", "all", "<Unmap>", "+" + closed_command + " %W"});
    tk.call({"bind", "all", "<Destroy>", "+" + closed_command + " %W"});
}

bool DoruVuvuziduzApp::escape_for_open_popup() {
    const auto now = OpenPopups::Clock::now();
    for (const std::string& path : open_popups.open()) {
        if (!window_exists(path) || !tk.call({"winfo", "ismapped", path}).as_bool()) {
            open_popups.forget(path);
        }
    }
    const bool held = open_popups.hold_escape(now);
    // A posted menu takes its keys only while the program has the X
    // keyboard focus: Tk drops them otherwise, even under the menu's grab,
    // and the program's windows seldom have it (the panels never take it,
    // the tray icon belongs to another client's window). Such a menu is
    // closed here as its own Escape binding would close it.
    for (const std::string& menu : open_popups.open_menus()) {
        try {
            if (tk.call({"winfo", "class", menu}).str() == "Menu" &&
                tk.call({"focus", "-displayof", menu}).str() != menu) {
                tk.call({"tk::MenuEscape", menu});
            }
        } catch (const tk::TclError& e) {
            std::cout << "Warning: Could not close the menu: " << e.what() << std::endl;
        }
    }
    return held;
}

ToplevelFacts DoruVuvuziduzApp::toplevel_facts(const std::string& path) {
    ToplevelFacts window{path, tk.call({"winfo", "class", path}).str(), true};
    if (window.window_class != "Menu") {
        window.override_redirect = tk.call({"wm", "overrideredirect", path}).as_bool();
    }
    return window;
}

ProgramWindows DoruVuvuziduzApp::program_windows() const {
    ProgramWindows program{root, {ctrl_win, mini_bar}, border_strips};
    program.resize_frame.push_back(resize_overlay);
    return program;
}

void DoruVuvuziduzApp::focus_new_dialog(const std::string& path) {
    // The widget the dialog chose for the keys (its default button, its
    // entry), else the dialog itself.
    std::string target = tk.call({"focus", "-lastfor", path}).str();
    if (target.empty() || tk.call({"winfo", "toplevel", target}).str() != path) {
        target = path;
    }
    tk.call({"focus", "-force", target});
}

void DoruVuvuziduzApp::restack_soon(int ms) {
    if (restack_pending || closing) {
        return;
    }
    restack_pending = true;
    after(ms, [this] {
        restack_pending = false;
        restack_windows();
    });
}

void DoruVuvuziduzApp::restack_with_tk_alone(std::vector<ToplevelFacts> facts,
                                             const ProgramWindows& program) {
    // Tk sees only the program's own windows, bottom first.
    std::vector<std::string> standing;
    for (const std::string& path : tk.call({"wm", "stackorder", root}).as_strings()) {
        if (std::any_of(facts.begin(), facts.end(),
                        [&](const ToplevelFacts& window) { return window.path == path; })) {
            standing.push_back(path);
        }
    }
    auto position = [&](const std::string& path) {
        return std::find(standing.begin(), standing.end(), path) - standing.begin();
    };
    std::stable_sort(facts.begin(), facts.end(),
                     [&](const ToplevelFacts& a, const ToplevelFacts& b) {
                         return position(a.path) < position(b.path);
                     });
    std::vector<std::string> wanted;
    for (const StackedWindow& window : stacking_plan(facts, program)) {
        wanted.push_back(window.path);
    }
    // Already in order: nothing to move. Each raise under the pointer makes
    // the server report crossings, which Tk turns into focus events that
    // restack again, so raising anyway would never stop.
    if (wanted == standing) {
        return;
    }
    for (const std::string& path : wanted) {
        tk.call({"raise", path});
    }
}

void DoruVuvuziduzApp::restack_windows() {
    if (closing) {
        return;
    }
    try {
        watch_window_mapping();
        // Pending moves and maps first, as Tk's own raise does: the X round
        // trips below would otherwise let the server's report of an older
        // position overwrite a move still waiting for idle time.
        tk.call({"update", "idletasks"});

        // Every mapped toplevel: the root and, anywhere below it, windows
        // that are their own toplevel (panels, dialogs, menus, lists).
        std::vector<ToplevelFacts> facts;
        std::vector<std::string> pending = {root};
        while (!pending.empty()) {
            const std::string path = pending.back();
            pending.pop_back();
            for (const std::string& child : tk.call({"winfo", "children", path}).as_strings()) {
                pending.push_back(child);
            }
            if (tk.call({"winfo", "toplevel", path}).str() != path ||
                !tk.call({"winfo", "ismapped", path}).as_bool()) {
                continue;
            }
            facts.push_back(toplevel_facts(path));
        }
        const ProgramWindows program = program_windows();

        if (!facilities.window_effects) {
            restack_with_tk_alone(std::move(facts), program);
            return;
        }

        // Current X order first, so that windows of one band keep theirs.
        _XDisplay* const d = display();
        std::map<std::string, platform::WindowId> tops;
        for (const ToplevelFacts& window : facts) {
            tops[window.path] = toplevel_xid(window.path);
        }
        auto position = [](const std::vector<platform::WindowId>& order, platform::WindowId id) {
            return std::find(order.begin(), order.end(), id) - order.begin();
        };
        {
            const std::vector<platform::WindowId> order = platform::root_stacking_order(d);
            std::stable_sort(
                facts.begin(), facts.end(), [&](const ToplevelFacts& a, const ToplevelFacts& b) {
                    return position(order, tops[a.path]) < position(order, tops[b.path]);
                });
        }
        const std::vector<StackedWindow> plan = stacking_plan(facts, program);

        // Dialogs rise among the managed windows (to the very top without a
        // window manager); one the window manager has not shown yet has no
        // place to stack below, so the restack comes again shortly.
        std::vector<platform::WindowId> dialogs;
        bool dialog_not_shown = false;
        for (const StackedWindow& window : plan) {
            if (window.band != StackBand::dialogs) {
                continue;
            }
            if (!platform::is_viewable(d, tops[window.path])) {
                dialog_not_shown = true;
                continue;
            }
            tk.call({"raise", window.path});
            dialogs.push_back(tops[window.path]);
        }
        if (!dialog_not_shown) {
            restack_retries = 0;
        } else if (restack_retries < RESTACK_RETRIES) {
            ++restack_retries;
            restack_soon(RESTACK_RETRY_MS);
        }

        // Other programs' notification pop-ups stay above the program's
        // windows (all but its menus), like the dialogs.
        const std::vector<platform::WindowId> notifications = platform::notification_windows(d);

        // The lowest dialog or notification, 0 when none shows.
        platform::WindowId anchor = 0;
        std::vector<platform::WindowId> above = dialogs;
        above.insert(above.end(), notifications.begin(), notifications.end());
        if (!above.empty()) {
            const std::vector<platform::WindowId> order = platform::root_stacking_order(d);
            anchor = *std::min_element(above.begin(), above.end(),
                                       [&](platform::WindowId a, platform::WindowId b) {
                                           return position(order, a) < position(order, b);
                                       });
        }

        // Already in order on top of everything else: nothing to move. Each
        // move makes the server report crossings, and Tk turns those into
        // focus events, which restack again: the pointer entering the
        // control window would otherwise restack it on every pass.
        if (dialogs.empty() && !dialog_not_shown && !plan.empty()) {
            const std::vector<platform::WindowId> order = platform::root_stacking_order(d);
            // The wanted top of the stack: the program's windows, the
            // notifications just above them, its menus over all.
            std::vector<platform::WindowId> ours;
            std::vector<platform::WindowId> wanted;
            for (const StackedWindow& window : plan) {
                ours.push_back(tops[window.path]);
                if (window.band != StackBand::menus) {
                    wanted.push_back(tops[window.path]);
                }
            }
            wanted.insert(wanted.end(), notifications.begin(), notifications.end());
            for (const StackedWindow& window : plan) {
                if (window.band == StackBand::menus) {
                    wanted.push_back(tops[window.path]);
                }
            }
            std::vector<platform::WindowId> on_top;
            for (auto it = std::find(order.begin(), order.end(), ours.front()); it != order.end();
                 ++it) {
                if (std::find(ours.begin(), ours.end(), *it) != ours.end() ||
                    platform::is_viewable(d, *it)) {
                    on_top.push_back(*it);
                }
            }
            if (on_top == wanted) {
                return;
            }
        }

        // Below the dialogs and notifications (or on top when there are
        // none), bottom first; a window that went meanwhile costs only
        // itself its place.
        std::vector<platform::WindowId> below;
        std::vector<platform::WindowId> menus;
        for (const StackedWindow& window : plan) {
            if (window.band < StackBand::dialogs) {
                below.push_back(tops[window.path]);
            } else if (window.band == StackBand::menus) {
                menus.push_back(tops[window.path]);
            }
        }
        if (anchor != 0) {
            platform::WindowId sibling = anchor;
            for (auto it = below.rbegin(); it != below.rend(); ++it) {
                try {
                    platform::stack_below(d, *it, sibling);
                    sibling = *it;
                } catch (const platform::PlatformError& e) {
                    warn(e);
                }
            }
        } else {
            menus.insert(menus.begin(), below.begin(), below.end());
        }
        for (const platform::WindowId window : menus) {
            try {
                platform::raise_topmost(d, window);
            } catch (const platform::PlatformError& e) {
                warn(e);
            }
        }
    } catch (const std::exception& e) {
        warn(e);
    }
}

}  // namespace vistrel

#pragma once

// Running Tcl's event loop by hand inside in-process display tests, and
// waiting there for what the X server, a window manager or libVLC does in
// its own time.

#include <tcl.h>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "support/pointer.hpp"
#include "tk/interpreter.hpp"

namespace vistrel::testing {

// How long a wait gives the X server, a window manager, libVLC or the
// program's own timers on a loaded machine. Only a failing test waits that
// long.
inline constexpr std::chrono::milliseconds kEventWaitLimit = std::chrono::seconds(15);

// Services Tcl events until `done` holds or the timeout passes; false on timeout.
inline bool pump_until(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = kEventWaitLimit) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        if (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return true;
}

// Services Tcl events for the whole duration.
inline void pump_for(std::chrono::milliseconds duration) {
    pump_until([] { return false; }, duration);
}

// Whether the X server shows `widget`, or a window inside it, on top at
// `at`: Tk asks the server which of its windows lies under the point. A
// window just mapped or raised is there only once the server (and a window
// manager) has carried that out, so a click waits for this first.
inline bool on_top_at(tk::Interpreter& tk, ScreenPoint at, const std::string& widget) {
    const std::string found = tk.call({"winfo", "containing", at.first, at.second}).str();
    return found == widget || found.starts_with(widget + ".");
}

inline bool widget_mapped(tk::Interpreter& tk, const std::string& widget) {
    return tk.call({"winfo", "exists", widget}).as_bool() &&
           tk.call({"winfo", "ismapped", widget}).as_bool();
}

// The middle of `widget` on the screen.
inline ScreenPoint widget_centre(tk::Interpreter& tk, const std::string& widget) {
    return {tk.call({"winfo", "rootx", widget}).as_int() +
                tk.call({"winfo", "width", widget}).as_int() / 2,
            tk.call({"winfo", "rooty", widget}).as_int() +
                tk.call({"winfo", "height", widget}).as_int() / 2};
}

// Whether `window` is mapped and keeps its place and size over two readings
// with a round trip to the server between them: the server and a window
// manager are done placing it.
inline bool window_settled(tk::Interpreter& tk, const std::string& window) {
    const auto geometry = [&] {
        std::array<int, 4> values{};
        int i = 0;
        for (const char* what : {"rootx", "rooty", "width", "height"}) {
            values[i++] = tk.call({"winfo", what, window}).as_int();
        }
        return values;
    };
    if (!widget_mapped(tk, window)) {
        return false;
    }
    const auto first = geometry();
    pump_for(std::chrono::milliseconds(50));
    tk.call({"update"});
    return widget_mapped(tk, window) && geometry() == first;
}

// Services events until `widget` is mapped and on top at its own middle,
// where a click reaches it; that point, or nothing on time-out.
inline std::optional<ScreenPoint> wait_until_on_top(
    tk::Interpreter& tk, const std::string& widget,
    std::chrono::milliseconds timeout = kEventWaitLimit) {
    ScreenPoint at;
    if (!pump_until(
            [&] {
                if (!widget_mapped(tk, widget)) {
                    return false;
                }
                at = widget_centre(tk, widget);
                return on_top_at(tk, at, widget);
            },
            timeout)) {
        return std::nullopt;
    }
    return at;
}

}  // namespace vistrel::testing

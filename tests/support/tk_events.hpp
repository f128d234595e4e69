#pragma once

// Running Tcl's event loop by hand inside in-process display tests.

#include <tcl.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "support/pointer.hpp"
#include "tk/interpreter.hpp"

namespace vistrel::testing {

// Services Tcl events until `done` holds or the timeout passes; false on timeout.
inline bool pump_until(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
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

}  // namespace vistrel::testing

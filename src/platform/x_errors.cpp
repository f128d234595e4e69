#include "platform/x_errors.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <tk.h>

namespace vistrel::platform {

namespace detail {

struct TrapRecord {
    Display* display;
    unsigned long first_serial;  // the trap's requests are this one and later
    int error_code = 0;          // the first error among them; 0: none yet
};

}  // namespace detail

namespace {

using detail::TrapRecord;

std::mutex state_mutex;
std::vector<TrapRecord*> active_traps;  // oldest first; under state_mutex
std::vector<Display*> tk_displays;      // under state_mutex
// The handler found at installation; null when that was Xlib's default,
// which must never run: it ends the process.
std::atomic<XErrorHandler> previous_handler{nullptr};
std::once_flag install_once;

// True when a trap took the error.
bool give_to_trap(Display* display, const XErrorEvent& event) {
    std::lock_guard lock(state_mutex);
    for (auto it = active_traps.rbegin(); it != active_traps.rend(); ++it) {
        TrapRecord& trap = **it;
        if (trap.display == display && event.serial >= trap.first_serial) {
            if (trap.error_code == 0) {
                trap.error_code = event.error_code;
            }
            return true;
        }
    }
    return false;
}

std::string error_text(Display* display, int error_code) {
    char text[256] = {};
    XGetErrorText(display, error_code, text, sizeof text);
    return text[0] != '\0' ? std::string(text) : "X error " + std::to_string(error_code);
}

void log_ignored(Display* display, const XErrorEvent& event) {
    std::fprintf(stderr, "Ignored X error: %s (request %d.%d, resource 0x%lx)\n",
                 error_text(display, event.error_code).c_str(), event.request_code,
                 event.minor_code, event.resourceid);
}

int route_x_error(Display* display, XErrorEvent* event) {
    if (give_to_trap(display, *event)) {
        return 0;
    }
    bool tk_registered = false;
    bool tk_display = false;
    {
        std::lock_guard lock(state_mutex);
        tk_registered = !tk_displays.empty();
        tk_display =
            std::find(tk_displays.begin(), tk_displays.end(), display) != tk_displays.end();
    }
    // Once Tk is known to be the previous handler, only its own displays may
    // go there: it passes any other display to Xlib's default.
    const XErrorHandler previous = previous_handler.load();
    if (previous != nullptr && (!tk_registered || tk_display)) {
        return previous(display, event);
    }
    log_ignored(display, *event);
    return 0;
}

// Tk's last resort on its display, called after every Tk handler declined.
// When this module was installed before Tk, Tk sees errors first, so traps
// are served here too.
int tk_unhandled_error(ClientData /*unused*/, XErrorEvent* event) {
    if (give_to_trap(event->display, *event)) {
        return 0;
    }
    // Tk ignores these itself: a window of its own destroyed by someone else.
    if (event->error_code == BadWindow && Tk_IdToWindow(event->display, event->resourceid)) {
        return 0;
    }
    log_ignored(event->display, *event);
    return 0;
}

std::mutex last_words_mutex;
std::function<void()> last_words;  // under last_words_mutex
std::atomic<bool> connection_lost{false};
thread_local bool saying_last_words = false;

int route_io_error(Display* display) {
    // Last words that lose a connection themselves end at once.
    if (saying_last_words) {
        std::_Exit(1);
    }
    if (connection_lost.exchange(true)) {
        // Another thread says the last words and ends the process.
        for (;;) {
            ::pause();
        }
    }
    saying_last_words = true;
    std::fprintf(stderr, "Lost the connection to the X server %s; saving and exiting\n",
                 DisplayString(display));
    std::function<void()> words;
    {
        std::lock_guard lock(last_words_mutex);
        words = last_words;
    }
    if (words) {
        try {
            words();
        } catch (...) {
        }
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace

void on_x_connection_lost(std::function<void()> words) {
    {
        std::lock_guard lock(last_words_mutex);
        last_words = std::move(words);
    }
    XSetIOErrorHandler(route_io_error);
}

void install_x_error_handler() {
    std::call_once(install_once, [] {
        // Setting null installs Xlib's default and returns what was there;
        // the second call then reveals the default itself.
        const XErrorHandler current = XSetErrorHandler(nullptr);
        const XErrorHandler xlib_default = XSetErrorHandler(route_x_error);
        previous_handler.store(current == xlib_default ? nullptr : current);
    });
}

void install_x_error_handler(_XDisplay* tk_display) {
    install_x_error_handler();
    if (tk_display == nullptr) {
        return;
    }
    {
        std::lock_guard lock(state_mutex);
        if (std::find(tk_displays.begin(), tk_displays.end(), tk_display) != tk_displays.end()) {
            return;
        }
        tk_displays.push_back(tk_display);
    }
    // Never deleted: it is the oldest handler on the display, asked last.
    Tk_CreateErrorHandler(tk_display, -1, -1, -1, tk_unhandled_error, nullptr);
}

XErrorTrap::XErrorTrap(_XDisplay* display) {
    if (display == nullptr) {
        throw PlatformError("no X display");
    }
    install_x_error_handler();
    record_ = std::make_unique<TrapRecord>(TrapRecord{display, NextRequest(display)});
    std::lock_guard lock(state_mutex);
    active_traps.push_back(record_.get());
}

XErrorTrap::~XErrorTrap() {
    XSync(record_->display, False);
    std::lock_guard lock(state_mutex);
    active_traps.erase(std::find(active_traps.begin(), active_traps.end(), record_.get()));
}

void XErrorTrap::check(const char* what) {
    XSync(record_->display, False);
    int error_code = 0;
    {
        std::lock_guard lock(state_mutex);
        error_code = record_->error_code;
        record_->error_code = 0;
    }
    if (error_code != 0) {
        throw PlatformError(std::string(what) + ": " + error_text(record_->display, error_code));
    }
}

}  // namespace vistrel::platform

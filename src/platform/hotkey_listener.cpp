/*
 * Watches raw XInput2 key presses and releases from every master device on the root window, over a
 * private X connection and on a thread of its own, and runs each callback whose combination the
 * matcher reports complete. The constructor parses the combinations, opens the connection and
 * creates an eventfd. start() selects the events, turns each combination's keysyms into keycodes
 * and launches run(). stop() writes to the eventfd that run() polls, then joins the thread. After
 * the thread starts, only that thread touches the matcher, and it rebuilds the matcher itself when
 * the keyboard map changes.
 */
#include "platform/hotkey_listener.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>

#include "core/hotkeys.hpp"
#include "platform/x_errors.hpp"

namespace vistrel::platform {

// Held behind a unique_ptr, so the raw pointer the thread captures stays valid: the owner's
// destructor calls stop(), which joins the thread before this object is destroyed.
struct HotkeyListener::State {
    // Parallel to callbacks: the indexes that matcher.press returns select from both vectors.
    std::vector<std::vector<HotkeyKey>> combos;  // per entry, its keys
    std::vector<std::function<void()>> callbacks;
    Display* display = nullptr;
    int xi_opcode = 0;
    // Stays -1 when the server has no XKB, so handle() never mistakes another event type for an
    // XKB event.
    int xkb_event_base = -1;
    int wake_fd = -1;  // eventfd: a write ends the thread
    std::thread thread;
    HotkeyMatcher matcher;  // listener thread only, once started

    // Runs only after the thread is joined, or after a constructor that threw, so nothing is still
    // reading from the display or the eventfd.
    ~State() {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
        if (wake_fd >= 0) {
            close(wake_fd);
        }
    }

    // The keycodes of every key of every entry, over all keycodes and
    // every group and level the keyboard map holds.
    void resolve_keycodes() {
        int min_code = 0;
        int max_code = 0;
        // The map holds per_code keysyms for each keycode; for example, with min_code 8 and
        // max_code 255, count is 248, and keycode k at level l sits at map[(k - 8) * per_code +
        // l].
        XDisplayKeycodes(display, &min_code, &max_code);
        const int count = max_code - min_code + 1;
        int per_code = 0;
        KeySym* map =
            XGetKeyboardMapping(display, static_cast<KeyCode>(min_code), count, &per_code);
        std::vector<HotkeyMatcher::Entry> entries;
        entries.reserve(combos.size());
        for (const auto& combo : combos) {
            HotkeyMatcher::Entry entry;
            for (const HotkeyKey& key : combo) {
                HotkeyMatcher::Keycodes codes;
                // When the map could not be fetched, every key is left with an empty set of
                // keycodes.
                for (int i = 0; map != nullptr && i < count; ++i) {
                    for (int level = 0; level < per_code; ++level) {
                        const KeySym sym = map[i * per_code + level];
                        // A key may list several keysyms, and a match on any of them at any level
                        // adds that keycode.
                        for (const std::uint32_t wanted : key) {
                            if (sym == wanted) {
                                codes.insert(min_code + i);
                            }
                        }
                    }
                }
                entry.push_back(std::move(codes));
            }
            entries.push_back(std::move(entry));
        }
        if (map != nullptr) {
            XFree(map);
        }
        // Replaces the whole matcher with one built from the freshly resolved keycodes.
        matcher = HotkeyMatcher(std::move(entries));
    }

    // True when it asked the server for the keyboard map (a round trip).
    bool handle(XEvent& event) {
        // The cookie's data is only present after XGetEventData succeeds, and it must be released
        // with XFreeEventData.
        if (event.type == GenericEvent && event.xcookie.extension == xi_opcode &&
            XGetEventData(display, &event.xcookie)) {
            const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
            if (event.xcookie.evtype == XI_RawKeyPress) {
                // detail is the keycode; the callbacks run here, on the listener thread.
                for (const std::size_t index : matcher.press(raw->detail)) {
                    callbacks[index]();
                }
            } else if (event.xcookie.evtype == XI_RawKeyRelease) {
                matcher.release(raw->detail);
            }
            XFreeEventData(display, &event.xcookie);
            return false;
        }
        // Every XKB event arrives under the one event type xkb_event_base, and xkb_type tells them
        // apart; the XkbEvent view is only read once the type has matched.
        const bool xkb_map_change =
            xkb_event_base >= 0 && event.type == xkb_event_base &&
            (reinterpret_cast<XkbEvent&>(event).any.xkb_type == XkbMapNotify ||
             reinterpret_cast<XkbEvent&>(event).any.xkb_type == XkbNewKeyboardNotify);
        if (xkb_map_change || event.type == MappingNotify) {
            if (event.type == MappingNotify) {
                // The core MappingNotify also has to update Xlib's own cached mapping.
                XRefreshKeyboardMapping(&event.xmapping);
            }
            resolve_keycodes();
            // resolve_keycodes made a round trip, so run() has to look for events that Xlib has
            // already buffered.
            return true;
        }
        return false;
    }

    void run() {
        // Slot 0 is the X socket and slot 1 is the wake eventfd.
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_fd, POLLIN, 0}};
        // Events already queued are handled without asking the socket again.
        int queued = XEventsQueued(display, QueuedAfterFlush);
        while (true) {
            bool asked_the_server = false;
            while (queued > 0) {
                XEvent event;
                XNextEvent(display, &event);
                // handle() is evaluated first, so the || can never skip it once a round trip has
                // been recorded.
                asked_the_server = handle(event) || asked_the_server;
                // QueuedAlready counts only events already in Xlib's queue; it neither reads nor
                // flushes.
                queued = XEventsQueued(display, QueuedAlready);
            }
            // A round trip may have read events off the socket into Xlib's
            // buffers, where the poll cannot see them: without this read a
            // key would wait for the next event to be handled.
            if (asked_the_server) {
                queued = XEventsQueued(display, QueuedAfterFlush);
                if (queued > 0) {
                    continue;
                }
            }
            // No timeout. An interrupted poll goes round the loop again, and any other failure
            // ends the thread.
            if (poll(fds, 2, -1) < 0 && errno != EINTR) {
                return;
            }
            // Any activity on the eventfd means stop() wrote to it.
            if (fds[1].revents != 0) {
                return;
            }
            if (fds[0].revents & (POLLERR | POLLHUP)) {
                return;
            }
            if (fds[0].revents & POLLIN) {
                // Reads what the socket holds into Xlib's queue and counts it.
                queued = XEventsQueued(display, QueuedAfterReading);
            }
        }
    }
};

// If anything below throws, state_ is destroyed with the half-built object, and ~State closes
// whatever was already opened.
HotkeyListener::HotkeyListener(Entries entries, const std::string& display_name)
    : state_(std::make_unique<State>()) {
    for (auto& [combo, callback] : entries) {
        state_->combos.push_back(parse_hotkey_combo(combo));
        state_->callbacks.push_back(std::move(callback));
    }
    // An empty name passes nullptr, so Xlib uses $DISPLAY.
    state_->display = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
    if (state_->display == nullptr) {
        throw PlatformError("cannot open display " + display_name);
    }
    int event = 0;
    int error = 0;
    if (!XQueryExtension(state_->display, "XInputExtension", &state_->xi_opcode, &event, &error)) {
        throw PlatformError("the X server has no XInput extension");
    }
    // Announces that the client supports 2.2; the server writes back the version it supports.
    int major = 2;
    int minor = 2;
    if (XIQueryVersion(state_->display, &major, &minor) != Success || major < 2) {
        throw PlatformError("the X server has no XInput 2");
    }
    state_->wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state_->wake_fd < 0) {
        throw PlatformError(std::string("eventfd: ") + std::strerror(errno));
    }
}

HotkeyListener::~HotkeyListener() {
    stop();
}

void HotkeyListener::start() {
    // A thread is already running, so this call does nothing.
    if (state_->thread.joinable()) {
        return;
    }
    Display* display = state_->display;
    {
        // The trap covers the selection, the XKB setup and the keyboard-map round trip, and
        // check() reports any error from them.
        XErrorTrap trap(display);
        unsigned char mask_bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(mask_bits, XI_RawKeyPress);
        XISetMask(mask_bits, XI_RawKeyRelease);
        XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof mask_bits), mask_bits};
        XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
        int opcode = 0;
        int error = 0;
        int major = XkbMajorVersion;
        int minor = XkbMinorVersion;
        // XKB is optional; without it, only the core MappingNotify triggers a new resolve.
        if (XkbQueryExtension(display, &opcode, &state_->xkb_event_base, &error, &major, &minor)) {
            const unsigned long changes = XkbMapNotifyMask | XkbNewKeyboardNotifyMask;
            // Both the mask and the values carry the same bits, so both kinds of map change are
            // selected.
            XkbSelectEvents(display, XkbUseCoreKbd, changes, changes);
        } else {
            state_->xkb_event_base = -1;
        }
        state_->resolve_keycodes();
        trap.check("selecting raw key events");
    }
    try {
        state_->thread = std::thread([state = state_.get()] { state->run(); });
    } catch (const std::system_error& e) {
        throw PlatformError(std::string("hotkey thread: ") + e.what());
    }
}

void HotkeyListener::stop() noexcept {
    // Not started, or already stopped and joined.
    if (!state_->thread.joinable()) {
        return;
    }
    const std::uint64_t one = 1;
    // The eventfd's counter cannot overflow from one write per stop.
    [[maybe_unused]] const ssize_t written = write(state_->wake_fd, &one, sizeof one);
    state_->thread.join();
}

// Probes on a short-lived connection of its own; an empty result means XInput 2 is present.
std::string hotkeys_unavailable_reason(const std::string& display_name) {
    Display* display = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
    if (display == nullptr) {
        return "cannot open display";
    }
    std::string reason;
    int opcode = 0;
    int event = 0;
    int error = 0;
    int major = 2;
    int minor = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error)) {
        reason = "the X server has no XInput extension";
    } else if (XIQueryVersion(display, &major, &minor) != Success || major < 2) {
        reason = "the X server has no XInput 2";
    }
    XCloseDisplay(display);
    return reason;
}

}  // namespace vistrel::platform

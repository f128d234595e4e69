#pragma once

// The system-wide hotkey listener: watches the keyboard of the whole X
// desktop, whichever program has the focus, and calls an entry's callback
// when its combination (core/hotkeys.hpp) is completed.
//
// Implemented:
//  [X] XInput2 raw key events on the root window, on a connection and a
//      thread of its own: passive, so every key still reaches the focused
//      program and no other program's key grab is disturbed (no XGrabKey)
//  [X] an entry fires once as the last of its keys goes down, other held
//      keys allowed; no auto-repeat; left and right modifiers alike; letter
//      case ignored (matching is by keycode)
//  [X] keycodes found over every keycode, group and level of the keyboard
//      map, and found again when the map changes; a key the layout lacks
//      leaves its entry inert
//  [X] the thread sleeps in poll() and stop() wakes it through an eventfd
//  [X] only keycodes are kept, and nothing typed is ever logged
// Not implemented: Wayland; telling which program had the focus.
//
// Callbacks run on the listener's thread: they must only hand work over
// (tk::Dispatcher::post) and return.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vistrel::platform {

class HotkeyListener {
  public:
    using Entries = std::vector<std::pair<std::string, std::function<void()>>>;

    // Reads every combination and connects to `display_name` (empty:
    // $DISPLAY). Throws HotkeyParseError (core/hotkeys.hpp) when one
    // combination cannot be understood, and PlatformError when the display
    // cannot be opened or has no XInput 2; then no entry is active.
    HotkeyListener(Entries entries, const std::string& display_name);
    ~HotkeyListener();  // stop()
    HotkeyListener(const HotkeyListener&) = delete;
    HotkeyListener& operator=(const HotkeyListener&) = delete;

    // Starts watching on a new thread. Throws PlatformError when the events
    // cannot be selected or the thread cannot start; calling it again does
    // nothing.
    void start();
    // Ends the watching and waits for the thread (a few milliseconds at
    // most). Allowed any number of times, also before start().
    void stop() noexcept;

    struct State;

  private:
    std::unique_ptr<State> state_;
};

// Whether this X display can feed the listener (XInput 2 present); the
// reason when it cannot.
std::string hotkeys_unavailable_reason(const std::string& display_name);

}  // namespace vistrel::platform

#pragma once

// Hands work from other threads to the Tk thread: the hotkey listener, the
// tray loop and update-check workers post callbacks here, and only the Tk
// thread runs them, in the order each thread posted them.
//
// Does: queue a callback on the Tk thread's Tcl event queue and wake its
// event loop; refuse posts once the event loop has ended; drop (and free)
// callbacks still queued at that point; log an exception from a callback as
// one line on stderr.
// Does not: wait for a callback to run, or report its result.

#include <functional>
#include <memory>

namespace vistrel::tk {

class Dispatcher {
  public:
    // On the Tk thread: that thread receives the posted work.
    Dispatcher();
    ~Dispatcher() { shutdown(); }
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    // From any thread. Returns false, without running or keeping `work`, once
    // the dispatcher has shut down.
    bool post(std::function<void()> work);

    // On the Tk thread: later posts are refused and queued work never runs.
    void shutdown() noexcept;

    struct State;  // shared with queued events

  private:
    std::shared_ptr<State> state_;
};

// Runs Tk's event loop until the root window "." is destroyed, then shuts
// the dispatcher down.
void run_event_loop(Dispatcher& dispatcher);

}  // namespace vistrel::tk

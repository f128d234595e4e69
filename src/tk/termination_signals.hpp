#pragma once

// SIGTERM, SIGINT and SIGHUP (the session ending at log-out, Ctrl+C, a
// closed terminal) as a callback on the Tk thread, so that the program can
// end the way its close button ends it instead of dying with unsaved
// settings.
//
// Does: catch the three signals on any thread; the handler only writes the
// signal's number to a pipe (async-signal-safe), and a Tcl file handler on
// the Tk thread reads it and calls the callback between events, once per
// signal received. An exception from the callback is logged as one line on
// stderr. Restores the previous signal actions when it goes.
// Does not: run the callback while the event loop is not running (the
// signal waits in the pipe until it runs again), or mask the signals.
//
// One object at a time; create and destroy it on the Tk thread.

#include <functional>

namespace vistrel::tk {

class TerminationSignals {
  public:
    // Throws std::system_error when the pipe or a signal action cannot be
    // set up.
    explicit TerminationSignals(std::function<void(int signal)> on_signal);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

  private:
    static void readable(void* data, int mask);

    std::function<void(int)> on_signal_;
    int read_fd_ = -1;
    int write_fd_ = -1;
};

}  // namespace vistrel::tk

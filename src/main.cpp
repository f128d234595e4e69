// Process start: what must happen before any library runs, then the
// start-up sequence (app/startup.hpp), then the end of the process.

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "app/startup.hpp"

// Declared here rather than through Xlib's header, whose macros (None, Bool,
// Status...) stay inside src/platform.
extern "C" int XInitThreads(void);

int main(int /*argc*/, char** argv) {
    // libVLC, the hotkey listener and the tray use Xlib from their own
    // threads; Xlib must know before the first connection is opened.
    XInitThreads();
    // A closed pipe (a D-Bus peer, a spawned tool) must not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGCHLD, SIG_DFL);

    const int status = vistrel::run_program(argv[0]);
    std::fflush(stdout);
    std::fflush(stderr);
    // Worker threads (libVLC, the settings writer) may still run: static
    // destructors, atexit handlers or Tcl_Finalize beside them risk a crash.
    std::_Exit(status);
}

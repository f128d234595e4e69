#pragma once

// The start-up sequence from the first log line to the end of the event
// loop, as one function returning the exit status, so tests can run it in
// process with an injected application factory.
//
// Does: the start-up log entries, loading libVLC at run time (English error
// box and status 1 when it fails, before any settings exist), probing the
// facilities, starting Tk (status 1 when it cannot), building the
// application object (a failure: fatal log entry, one error box, status 0
// without the event loop), running the event loop, "mainloop exited".
// While the loop runs, SIGTERM, SIGINT and SIGHUP close the program as its
// close button does, and a lost X connection saves the settings before the
// process ends (status 1).
// Does not: exit the process. Objects still needed by running workers are
// left alive on purpose; main ends the process with std::_Exit right after.

#include <filesystem>
#include <functional>
#include <memory>

#include "app/app.hpp"

namespace vistrel {

struct StartupOptions {
    std::filesystem::path program_dir;  // empty: the folder of the executable
    // Builds the application object; empty: the real constructor.
    std::function<std::unique_ptr<DoruVuvuziduzApp>(AppEnvironment)> make_app;
};

int run_program(const char* argv0, const StartupOptions& options = {});

}  // namespace vistrel

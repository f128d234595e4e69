#pragma once

// The application run in process through its real start-up (run_program):
// Tk, the event loop and libVLC on a program folder of the test's own,
// driven by a list of steps on the Tk thread. One run per test: Tk allows
// one main window per process, and CTest starts each test on its own.
//
// A step does something, then waits, polling and bounded, until its
// condition holds; a step that never gets there is a test failure and the
// next one starts all the same. After the last step the program closes
// itself, which writes its settings, and the run returns its exit status.
//
// Not here: an application object kept across tests (app_harness.hpp),
// the built program as a child process (program_folder.hpp).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "support/program_folder.hpp"

namespace vistrel::testing {

struct Step {
    std::string what;                                 // names the step in failures
    std::function<void(DoruVuvuziduzApp&)> action{};  // may be empty
    std::function<bool(DoruVuvuziduzApp&)> until{};   // empty: done at once
    std::chrono::milliseconds settle{0};              // before the first check
};

struct StepsOptions {
    // Changes what the application is built with (facilities, libVLC,
    // monitor source) before it is built.
    std::function<void(AppEnvironment&)> prepare{};
    // Between two checks of a step's condition; checks that take long
    // themselves (a screen shot) want more.
    std::chrono::milliseconds poll_every{100};
    // What a step not reached in time last saw, added to its failure.
    std::function<std::string()> last_seen{};
};

// Runs the program's start-up on `program_dir` and `steps` from the first
// turn of its event loop; the program's exit status. A condition gets 20 s
// after its step's settle time (a loaded machine runs the program's
// timers late).
int run_steps(const std::filesystem::path& program_dir, std::vector<Step> steps,
              StepsOptions options = {});

// A test with a program folder of its own (a copy of the built one) in
// which it runs the program.
class InProcessProgramTest : public ::testing::Test {
  protected:
    void SetUp() override;  // needs $DISPLAY

    int run_steps(std::vector<Step> steps, StepsOptions options = {}) {
        return vistrel::testing::run_steps(program_.path(), std::move(steps), std::move(options));
    }

    ProgramFolder program_;
};

// Sets an environment variable for as long as it lives (the program reads
// some of its folders from there), then puts back what was there before.
class ScopedEnvironmentVariable {
  public:
    ScopedEnvironmentVariable(std::string name, const std::string& value);
    ~ScopedEnvironmentVariable();
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

    // Changes it again; the destructor still puts back the first one.
    void set(const std::string& value);

  private:
    std::string name_;
    std::optional<std::string> saved_;
};

// Every widget of Tk class `kind` below `top`, child toplevels included.
std::vector<std::string> widgets_of_class(DoruVuvuziduzApp& app, const std::string& top,
                                          const std::string& kind);

}  // namespace vistrel::testing

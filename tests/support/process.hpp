#pragma once

// Child processes for tests: the program under test, X tools (xrandr, xprop,
// xdotool), servers. Every child is started from an argument vector, never
// through a shell, with stdin from /dev/null and stdout and stderr together
// in one file (or discarded). A child still running when its handle goes is
// ended and reaped, so a failing test leaves nothing behind.
//
// Not here: pipes to a running child, process groups (a child's own
// children are not ended with it), sending input.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vistrel::testing {

// Environments for ChildProcess, as "NAME=value" entries. `base` defaults to
// this process's environment.
std::vector<std::string> current_environment();
// `base` without any entry for `name`.
std::vector<std::string> environment_without(const std::string& name,
                                             std::vector<std::string> base = current_environment());
// `base` with `name` set to `value`, replacing any entry it had.
std::vector<std::string> environment_with(const std::string& name, const std::string& value,
                                          std::vector<std::string> base = current_environment());

class ChildProcess {
  public:
    // Starts `argv` (a path, or a name looked up on this process's PATH) with
    // exactly the environment `env` ("NAME=value" entries). stdout and stderr
    // go to `output`, created or truncated, or to /dev/null when it is empty.
    // The child starts with no blocked signals and default signal actions.
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::filesystem::path& output = {});
    ~ChildProcess();  // terminate()
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False when the program could not be found or executed.
    bool started() const { return started_; }

    // The wait status (read it with WIFEXITED and friends) once the child has
    // ended, waiting at most `timeout`; nullopt while it still runs, or when
    // it never started.
    std::optional<int> wait(std::chrono::milliseconds timeout);

    // True until the child ends (an ended child is reaped here, its status
    // kept for wait()).
    bool running();

    // Sends `signal` to the running child, as the desktop would at log-out;
    // false when it has ended already.
    bool send_signal(int signal);

    // Asks the child to end (SIGTERM), so that servers can remove their lock
    // files, and kills it (SIGKILL) when it is still there after a grace
    // period. Returns the wait status, nullopt when it never started.
    std::optional<int> terminate();

  private:
    // Collects the child's status if it has ended (blocking when `block`).
    void collect(bool block);

    bool started_ = false;
    int pid_ = -1;  // valid only while not reaped; -1 afterwards, never signalled then
    std::optional<int> status_;
};

// The exit status of a tool run to its end, or -1 when it could not start,
// ended by a signal or was still running after `timeout` (it is ended then).
// Its output is discarded.
int run_tool(const std::vector<std::string>& argv,
             std::chrono::milliseconds timeout = std::chrono::seconds(10),
             const std::vector<std::string>& env = current_environment());

struct ToolResult {
    int status = -1;     // as run_tool() returns it
    std::string output;  // stdout and stderr together, in the order written
};

// Like run_tool(), keeping what the tool printed (e.g. xprop's or xdotool's
// answer).
ToolResult run_tool_output(const std::vector<std::string>& argv,
                           std::chrono::milliseconds timeout = std::chrono::seconds(10),
                           const std::vector<std::string>& env = current_environment());

}  // namespace vistrel::testing

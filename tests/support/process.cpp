/*
 * Runs child processes through posix_spawnp and builds environments for them. The constructor
 * turns argv and env into null-terminated pointer arrays, sends stdin from /dev/null and stdout
 * and stderr into one file, resets the signal mask and dispositions, and records the pid on
 * success. collect reaps through waitpid and stores the wait status; running, wait, send_signal
 * and terminate all go through it, so pid_ turns -1 once the child is reaped and is not signalled
 * after that. run_tool and run_tool_output wrap a ChildProcess whose destructor ends a child that
 * outlives its timeout.
 */
#include "support/process.hpp"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "support/temp_dir.hpp"

// Read by current_environment to copy this process's environment.
extern char** environ;

namespace vistrel::testing {

namespace {

using namespace std::chrono_literals;

// Long enough for a server to shut down cleanly on a loaded machine, short
// enough that a hung child does not stall a failing test for long.
constexpr std::chrono::milliseconds kTerminateGrace = 10s;

// The pointers point into `strings`, so they stay valid only while that vector lives unchanged;
// the trailing null ends the array as argv and envp require.
std::vector<char*> c_strings(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (const std::string& s : strings) {
        pointers.push_back(const_cast<char*>(s.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

void check_name(const std::string& name) {
    if (name.empty() || name.find('=') != std::string::npos) {
        throw std::invalid_argument("not an environment variable name: " + name);
    }
}

// Requires '=' right after the name, so "PATH" matches "PATH=/bin" but not "PATHS=x" or a bare
// "PATH".
bool has_name(const std::string& entry, const std::string& name) {
    return entry.size() > name.size() && entry[name.size()] == '=' &&
           entry.compare(0, name.size(), name) == 0;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env,
                           const std::filesystem::path& output) {
    // With an empty argv nothing is spawned; started_ stays false and wait and terminate return
    // nullopt.
    if (argv.empty()) {
        return;
    }
    std::vector<char*> args = c_strings(argv);
    std::vector<char*> envp = c_strings(env);
    const std::string out = output.empty() ? std::string("/dev/null") : output.string();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Runs after the open of stdout, so stderr shares that same file and offset, keeping both
    // streams in the order written.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);

    // A test runner may block or ignore signals; the child must not inherit
    // that, or terminate() and the program's own signal handling would differ
    // from a normal start.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    // posix_spawnp searches this process's PATH for args[0], not the PATH inside `env`.
    if (posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), envp.data()) == 0) {
        pid_ = pid;
        started_ = true;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
    terminate();
}

// Under WNOHANG a result of 0 means the child still runs, so pid_ is kept; waitpid is retried when
// a signal interrupts it.
void ChildProcess::collect(bool block) {
    if (pid_ <= 0) {
        return;
    }
    int status = 0;
    pid_t result = -1;
    do {
        result = waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == pid_) {
        status_ = status;
        pid_ = -1;
    } else if (result < 0) {
        // Reaped elsewhere: its id may belong to another process by now.
        pid_ = -1;
    }
}

bool ChildProcess::running() {
    collect(false);
    return pid_ > 0;
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The pause doubles 1, 2, 4, 8, then stays at 10 ms, and is cut short at the deadline.
    std::chrono::milliseconds pause = 1ms;
    while (running()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(10));
    }
    return status_;
}

bool ChildProcess::send_signal(int signal) {
    return running() && kill(pid_, signal) == 0;
}

// SIGTERM first with up to 10 s to exit; if the child is still unreaped, SIGKILL and a blocking
// waitpid, which cannot hang since SIGKILL cannot be caught.
std::optional<int> ChildProcess::terminate() {
    if (running()) {
        kill(pid_, SIGTERM);
        (void)wait(kTerminateGrace);
    }
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        collect(true);
    }
    return status_;
}

int run_tool(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
             const std::vector<std::string>& env) {
    ChildProcess tool(argv, env);
    const std::optional<int> status = tool.wait(timeout);
    // A child still running after `timeout` yields nullopt here, and the destructor of `tool` ends
    // it on return.
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

ToolResult run_tool_output(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                           const std::vector<std::string>& env) {
    const TempDir dir;
    const std::filesystem::path file = dir.path() / "output.txt";
    ToolResult result;
    {
        ChildProcess tool(argv, env, file);
        const std::optional<int> status = tool.wait(timeout);
        result.status = status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    }  // ended here when it timed out, so that the file holds all it wrote
    result.output = TempDir::read(file);
    return result;
}

std::vector<std::string> current_environment() {
    std::vector<std::string> env;
    // Copies every entry in its current order.
    for (char** e = environ; *e != nullptr; ++e) {
        env.emplace_back(*e);
    }
    return env;
}

std::vector<std::string> environment_without(const std::string& name,
                                             std::vector<std::string> base) {
    check_name(name);
    // Removes every entry for `name`, not just the first, so duplicates go too.
    std::erase_if(base, [&](const std::string& entry) { return has_name(entry, name); });
    return base;
}

std::vector<std::string> environment_with(const std::string& name, const std::string& value,
                                          std::vector<std::string> base) {
    std::vector<std::string> env = environment_without(name, std::move(base));
    // Appended after the removal, so the result holds exactly one entry for `name`.
    env.push_back(name + "=" + value);
    return env;
}

}  // namespace vistrel::testing

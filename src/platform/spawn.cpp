#include "platform/spawn.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <thread>

extern char** environ;

namespace vistrel::platform {
namespace {

// The child's start-up settings: a session of its own, so that signals sent
// to this program's terminal or process group (Ctrl+C, a closed terminal)
// leave it alone; every signal at its default action and none blocked, as
// for a program started from a desktop, whatever this process ignores
// (SIGPIPE) or blocks; and only standard input, output and error, since many
// of this process's descriptors (X connections, pipes, sockets, libVLC's)
// are not close-on-exec.
class ChildSetup {
  public:
    ChildSetup() {
        posix_spawnattr_init(&attr_);
        posix_spawn_file_actions_init(&actions_);
        sigset_t all;
        sigfillset(&all);
        sigset_t none;
        sigemptyset(&none);
        error_ = posix_spawnattr_setflags(
            &attr_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        if (error_ == 0) {
            error_ = posix_spawnattr_setsigdefault(&attr_, &all);
        }
        if (error_ == 0) {
            error_ = posix_spawnattr_setsigmask(&attr_, &none);
        }
        if (error_ == 0) {
            error_ = posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
        }
    }
    ~ChildSetup() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attr_);
    }
    ChildSetup(const ChildSetup&) = delete;
    ChildSetup& operator=(const ChildSetup&) = delete;

    int error() const { return error_; }
    const posix_spawnattr_t* attr() const { return &attr_; }
    const posix_spawn_file_actions_t* actions() const { return &actions_; }

  private:
    posix_spawnattr_t attr_;
    posix_spawn_file_actions_t actions_;
    int error_ = 0;
};

}  // namespace

int spawn_detached(const std::vector<std::string>& argv) {
    if (argv.empty() || argv.front().empty()) {
        return EINVAL;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    const ChildSetup setup;
    if (setup.error() != 0) {
        return setup.error();
    }
    pid_t pid = 0;
    const int error =
        posix_spawnp(&pid, args.front(), setup.actions(), setup.attr(), args.data(), environ);
    if (error != 0) {
        return error;
    }
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return 0;
}

}  // namespace vistrel::platform

#include "platform/spawn.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <cerrno>
#include <thread>

extern char** environ;

namespace vistrel::platform {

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
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, args.front(), nullptr, nullptr, args.data(), environ);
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

// Starting helper programs by argument vector: what the child receives is
// exactly what was passed, shell characters included, and the child is on its
// own: its own session, default signal handling, no descriptors but 0 to 2.

#include "platform/spawn.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/program_probe.hpp"
#include "support/temp_dir.hpp"

namespace vistrel::platform {
namespace {

using testing::TempDir;

// PATH set to `folder` for the lifetime of the object.
class PathOverride {
  public:
    explicit PathOverride(const std::filesystem::path& folder) {
        if (const char* old = std::getenv("PATH")) {
            old_ = old;
        }
        setenv("PATH", folder.c_str(), 1);
    }
    ~PathOverride() { setenv("PATH", old_.c_str(), 1); }

  private:
    std::string old_;
};

std::string wait_for_file(const std::filesystem::path& file) {
    for (int i = 0; i < 200 && !std::filesystem::exists(file); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return TempDir::read(file);
}

TEST(SpawnDetached, PassesEveryArgumentUnparsed) {
    TempDir dir;
    const auto out = dir.path() / "args.txt";
    const auto tool = dir.write("bin/fake-open",
                                "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$OUT.tmp\" && "
                                "/bin/mv \"$OUT.tmp\" \"$OUT\"\n");
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    setenv("OUT", out.c_str(), 1);
    PathOverride path(dir.path() / "bin");

    const std::vector<std::string> args = {"fake-open", "a b", "$(touch x); `id`", "50%,#ü"};
    ASSERT_EQ(spawn_detached(args), 0);
    EXPECT_EQ(wait_for_file(out), "a b\n$(touch x); `id`\n50%,#ü\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "x"));
    unsetenv("OUT");
}

TEST(SpawnDetached, ReportsAMissingProgramAndAnEmptyVector) {
    TempDir dir;
    PathOverride path(dir.path());
    EXPECT_EQ(spawn_detached({"no-such-opener"}), ENOENT);
    EXPECT_EQ(spawn_detached({}), EINVAL);
}

// What the program is like when it starts a helper: SIGPIPE ignored, a
// signal blocked on the calling thread, and a pipe whose ends are not
// close-on-exec. Undone when the object goes.
class ProgramLikeParent {
  public:
    ProgramLikeParent() {
        old_pipe_action_ = std::signal(SIGPIPE, SIG_IGN);
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGINT);
        sigaddset(&blocked, SIGUSR1);
        pthread_sigmask(SIG_BLOCK, &blocked, &old_mask_);
        if (::pipe(pipe_) != 0) {
            pipe_[0] = pipe_[1] = -1;
        }
    }
    ~ProgramLikeParent() {
        ::close(pipe_[0]);
        ::close(pipe_[1]);
        pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
        std::signal(SIGPIPE, old_pipe_action_);
    }
    bool has_open_pipe() const {
        return pipe_[0] >= 0 && ::fcntl(pipe_[0], F_GETFD) == 0 && ::fcntl(pipe_[1], F_GETFD) == 0;
    }

  private:
    void (*old_pipe_action_)(int) = SIG_DFL;
    sigset_t old_mask_{};
    int pipe_[2] = {-1, -1};
};

// The value of "Name:" in /proc/<pid>/status.
std::string status_field(const std::string& status, const std::string& name) {
    std::istringstream lines(status);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(name + ":", 0) == 0) {
            return line.substr(line.find_first_not_of(" \t", name.size() + 1));
        }
    }
    return "";
}

// A child of this process that already runs /bin/sleep; 0 when none.
pid_t sleep_child() {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string stat = TempDir::read(entry.path() / "stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos || stat.find("(sleep)") == std::string::npos) {
            continue;
        }
        std::istringstream fields(stat.substr(close + 2));
        char state = 0;
        pid_t parent_pid = 0;
        fields >> state >> parent_pid;
        if (parent_pid == ::getpid()) {
            return std::stoi(entry.path().filename().string());
        }
    }
    return 0;
}

// Whether process `pid` waits inside a sleep call. Until then the program is
// still starting: the dynamic loader and the locale set-up briefly hold
// descriptors of their own, so only then does it hold just what it was
// started with. The first field of /proc/<pid>/syscall is the number of the
// call it is blocked in ("running" while it runs).
bool waits_in_sleep(pid_t pid) {
    std::istringstream call(TempDir::read("/proc/" + std::to_string(pid) + "/syscall"));
    long number = -1;
    return (call >> number) && (number == SYS_clock_nanosleep || number == SYS_nanosleep);
}

TEST(SpawnDetached, TheChildIsOnItsOwnWithDefaultSignalsAndOnlyTheStandardDescriptors) {
    ProgramLikeParent parent;
    ASSERT_TRUE(parent.has_open_pipe());
    std::set<std::string> standard;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1) {
            standard.insert(std::to_string(fd));
        }
    }

    // A program that opens nothing and leaves its signals alone while it
    // waits, so what it holds is what it was started with. (A shell would
    // clear its own signal mask.)
    ASSERT_EQ(spawn_detached({"/bin/sleep", "30"}), 0);
    pid_t pid = 0;
    const bool asleep = testing::poll_until(std::chrono::seconds(20), [&] {
        pid = pid != 0 ? pid : sleep_child();
        return pid != 0 && waits_in_sleep(pid);
    });
    ASSERT_NE(pid, 0) << "no child runs /bin/sleep";
    if (!asleep) {
        ::kill(pid, SIGKILL);
        FAIL() << "the child never reached its sleep";
    }
    const std::filesystem::path proc = "/proc/" + std::to_string(pid);

    // Process group and session: the fifth and sixth fields of stat.
    const std::string stat = TempDir::read(proc / "stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    char state = 0;
    pid_t parent_pid = 0, group = 0, session = 0;
    fields >> state >> parent_pid >> group >> session;
    EXPECT_EQ(session, pid);
    EXPECT_EQ(group, pid);
    EXPECT_NE(session, ::getsid(0));
    EXPECT_NE(group, ::getpgrp());

    const std::string status = TempDir::read(proc / "status");
    // Bit n-1 stands for signal n. The C library keeps the two signals
    // below SIGRTMIN for itself and leaves them ignored in every child it
    // starts; no program can use them.
    const unsigned long long ignored = std::stoull(status_field(status, "SigIgn"), nullptr, 16);
    unsigned long long usable = 0;
    for (int signal = 1; signal <= SIGRTMAX; ++signal) {
        if (signal < 32 || signal >= SIGRTMIN) {
            usable |= 1ULL << (signal - 1);
        }
    }
    EXPECT_EQ(ignored & usable, 0U) << status_field(status, "SigIgn");
    EXPECT_EQ(status_field(status, "SigBlk"), "0000000000000000");

    std::set<std::string> fds;
    for (const auto& entry : std::filesystem::directory_iterator(proc / "fd")) {
        fds.insert(entry.path().filename().string());
    }
    EXPECT_EQ(fds, standard);

    ::kill(pid, SIGKILL);
}

}  // namespace
}  // namespace vistrel::platform

/*
 * Delivers SIGTERM, SIGINT and SIGHUP to a callback through a self-pipe. The constructor opens a
 * non-blocking pipe, publishes its write end in signal_pipe for the handler, registers readable()
 * for the read end with Tcl, and only then installs the signal actions, keeping the replaced ones
 * in previous_actions. The destructor restores those actions before it clears signal_pipe and
 * closes the pipe. Both globals are file-wide, so only one object can use them at a time.
 */
#include "tk/termination_signals.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <tcl.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <exception>
#include <system_error>

#include "tk/error_log.hpp"

namespace vistrel::tk {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe's write end for the handler; -1 while no object exists.
std::atomic<int> signal_pipe{-1};
// Entry i is the action replaced for kSignals[i]; the destructor and the failure path put these
// back.
struct sigaction previous_actions[std::size(kSignals)];

void on_signal(int signal) {
    // write() may change errno, and the interrupted code may be about to read it.
    const int saved_errno = errno;
    const int fd = signal_pipe.load();
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signal);
        // A full pipe already holds a request to end; this one can go.
        [[maybe_unused]] const ssize_t ignored = ::write(fd, &byte, 1);
    }
    errno = saved_errno;
}

[[noreturn]] void throw_errno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> on_signal_fn)
    : on_signal_(std::move(on_signal_fn)) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw_errno("cannot create the signal pipe");
    }
    read_fd_ = fds[0];
    write_fd_ = fds[1];
    signal_pipe = write_fd_;
    Tcl_CreateFileHandler(read_fd_, TCL_READABLE, readable, this);

    struct sigaction action {};
    action.sa_handler = on_signal;
    // Every signal is blocked while the handler runs, and SA_RESTART lets interrupted system calls
    // resume instead of failing with EINTR.
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (::sigaction(kSignals[i], &action, &previous_actions[i]) != 0) {
            const int error = errno;
            // Only the actions installed before the failing one are restored.
            for (std::size_t k = 0; k < i; ++k) {
                ::sigaction(kSignals[k], &previous_actions[k], nullptr);
            }
            Tcl_DeleteFileHandler(read_fd_);
            signal_pipe = -1;
            ::close(read_fd_);
            ::close(write_fd_);
            errno = error;
            throw_errno("cannot catch the termination signals");
        }
    }
}

TerminationSignals::~TerminationSignals() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        ::sigaction(kSignals[i], &previous_actions[i], nullptr);
    }
    signal_pipe = -1;
    Tcl_DeleteFileHandler(read_fd_);
    ::close(read_fd_);
    ::close(write_fd_);
}

void TerminationSignals::readable(void* data, int /*mask*/) {
    auto* self = static_cast<TerminationSignals*>(data);
    unsigned char signals[64];
    const ssize_t got = ::read(self->read_fd_, signals, sizeof signals);
    for (ssize_t i = 0; i < got; ++i) {
        try {
            self->on_signal_(signals[i]);
        } catch (const std::exception& e) {
            log_error("termination signal", e.what());
        } catch (...) {
            log_error("termination signal", "unknown C++ exception");
        }
    }
}

}  // namespace vistrel::tk

#include "support/private_xvfb.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace vistrel::testing {

namespace {

constexpr int kStartTimeoutMs = 20000;

// The server writes its number, then a newline, once it accepts connections.
// Its end of the pipe closes if it dies first.
std::string read_display_number(int fd) {
    std::string number;
    pollfd p{fd, POLLIN, 0};
    char c = 0;
    while (poll(&p, 1, kStartTimeoutMs) == 1 && read(fd, &c, 1) == 1 && c != '\n') {
        number += c;
    }
    return number.empty() || c != '\n' ? std::string() : ":" + number;
}

}  // namespace

PrivateXvfb::PrivateXvfb(const std::string& screen) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return;
    }
    fcntl(fds[1], F_SETFD, 0);  // the write end goes to the server
    server_.emplace(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-noreset",
                                 "-nolisten", "tcp", "-screen", "0", screen},
        current_environment());
    close(fds[1]);
    if (server_->started()) {
        display_ = read_display_number(fds[0]);
    }
    close(fds[0]);
}

}  // namespace vistrel::testing

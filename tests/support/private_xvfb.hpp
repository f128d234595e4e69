#pragma once

// An X server of the test's own: Xvfb on a display number it picks itself
// (-displayfd), so that no other server on the machine is touched, stopped by
// its process id when the object goes. `-noreset` keeps what clients set
// (monitors made with xrandr, root properties, the root background) after
// the last client disconnects; `-nolisten tcp` keeps it off the network.
//
// Not here: window managers, several screens, a server log.

#include <optional>
#include <string>

#include "support/process.hpp"

namespace vistrel::testing {

class PrivateXvfb {
  public:
    // Starts the server with one screen of `screen` ("WIDTHxHEIGHTxDEPTH")
    // and returns once it accepts connections, or has failed (at most 20 s).
    explicit PrivateXvfb(const std::string& screen = "1920x1080x24");
    PrivateXvfb(const PrivateXvfb&) = delete;
    PrivateXvfb& operator=(const PrivateXvfb&) = delete;

    // ":N", or empty when the server did not start.
    const std::string& display() const { return display_; }

  private:
    std::optional<ChildProcess> server_;
    std::string display_;
};

}  // namespace vistrel::testing

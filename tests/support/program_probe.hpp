#pragma once

// Looking at the real program from outside while it runs: its start-up log,
// its windows, and waiting for either.

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace vistrel::testing {

// Polls `condition` until it holds or `limit` passes; its last answer.
template <class F>
bool poll_until(std::chrono::milliseconds limit, F condition) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

// The messages of a start-up log (CR LF lines) without their time stamps.
std::vector<std::string> startup_log_messages(const std::filesystem::path& log);

// The ids `xdotool search <search...>` prints, in its order.
std::vector<unsigned long> find_windows(const std::vector<std::string>& search);

}  // namespace vistrel::testing

#include "tk/error_log.hpp"

#include <cstdio>
#include <string>

namespace vistrel::tk {

void log_error(std::string_view what, std::string_view message) noexcept {
    try {
        std::string line = "vistrel: ";
        line.append(what).append(": ");
        for (const char c : message) {
            line.push_back(c == '\n' || c == '\r' ? ' ' : c);
        }
        line.push_back('\n');
        // One write per line keeps lines whole when threads log at once.
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    } catch (...) {
        std::fputs("vistrel: error while logging an error\n", stderr);
    }
}

}  // namespace vistrel::tk

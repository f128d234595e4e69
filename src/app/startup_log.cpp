#include "app/startup_log.hpp"

#include <mutex>
#include <optional>

#include "core/file_append.hpp"
#include "core/paths.hpp"

namespace vistrel {

namespace {

std::mutex log_mutex;
std::optional<std::filesystem::path> log_file;  // guarded by log_mutex

}  // namespace

void set_startup_log_file(std::filesystem::path file) {
    const std::lock_guard lock(log_mutex);
    log_file = std::move(file);
}

std::string format_startup_log_entry(std::time_t when, std::string_view message) {
    std::tm local{};
    char stamp[32] = "[0000-00-00 00:00:00] ";
    if (::localtime_r(&when, &local) != nullptr) {
        std::strftime(stamp, sizeof stamp, "[%Y-%m-%d %H:%M:%S] ", &local);
    }
    std::string entry = stamp;
    entry.reserve(entry.size() + message.size() + 2);
    // A message that already has CR LF keeps it instead of gaining a second CR.
    for (std::size_t i = 0; i < message.size(); ++i) {
        const char c = message[i];
        if (c == '\n' && (i == 0 || message[i - 1] != '\r')) {
            entry += '\r';
        }
        entry += c;
    }
    entry += "\r\n";
    return entry;
}

void startup_log(std::string_view message) noexcept {
    try {
        const std::string entry = format_startup_log_entry(std::time(nullptr), message);
        // Held while writing, so entries from several threads never interleave.
        const std::lock_guard lock(log_mutex);
        if (!log_file) {
            log_file = program_dir() / "startup.log";
        }
        append_to_file(*log_file, entry);
    } catch (...) {
        // The log is diagnostics only; losing an entry must never stop the program.
    }
}

}  // namespace vistrel

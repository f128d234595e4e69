/*
 * Appends timestamped lines to the tray log under one mutex. The mutex guards the log path, which
 * set_tray_log_file sets and the first write defaults to tray_debug.log in program_dir(). The line
 * is formatted before the lock is taken, so only the path lookup and the append are serialized.
 */
#include "tray/tray_log.hpp"

#include <mutex>
#include <optional>

#include "core/file_append.hpp"
#include "core/paths.hpp"

namespace vistrel {
namespace {

std::mutex log_mutex;
std::optional<std::filesystem::path> log_file;  // guarded by log_mutex

}  // namespace

void set_tray_log_file(std::filesystem::path file) {
    const std::lock_guard lock(log_mutex);
    log_file = std::move(file);
}

std::string format_tray_log_line(std::time_t when, std::string_view message) {
    std::tm local{};
    // The stamp starts as a zero time, so a failed localtime_r still gives a line of the same
    // shape; 16 bytes hold "[HH:MM:SS] " and its terminator.
    char stamp[16] = "[00:00:00] ";
    if (::localtime_r(&when, &local) != nullptr) {
        std::strftime(stamp, sizeof stamp, "[%H:%M:%S] ", &local);
    }
    std::string line = stamp;
    line.append(message);
    line += '\n';
    return line;
}

void tray_log(std::string_view message) noexcept {
    try {
        const std::string line = format_tray_log_line(std::time(nullptr), message);
        const std::lock_guard lock(log_mutex);
        if (!log_file) {
            log_file = program_dir() / "tray_debug.log";
        }
        append_to_file(*log_file, line);
    } catch (...) {
        // Diagnostics only: a lost line must never reach the caller.
    }
}

std::filesystem::path assets_dir(const std::filesystem::path& program_folder) {
    return program_folder / "assets";
}

}  // namespace vistrel

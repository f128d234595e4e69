#pragma once

// The tray log, tray_debug.log in the program folder: what the tray icon did
// and why it could not, for a user or developer looking into a missing icon.
//
// Does: append one line "[HH:MM:SS] message" + LF per call, opening and
// closing the file each time; safe from any thread.
// Does not: rotate, truncate or read the file, or report a failure: a
// folder that cannot be written silently loses the line.

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace vistrel {

// The log file, set once at start; until then tray_debug.log in the folder
// of the executable.
void set_tray_log_file(std::filesystem::path file);

// Appends one line. Never fails.
void tray_log(std::string_view message) noexcept;

// The line tray_log writes for `message` at `when` (local time, no date).
std::string format_tray_log_line(std::time_t when, std::string_view message);

// The folder "assets" beside `program_folder`'s executable,
// whether or not it exists.
std::filesystem::path assets_dir(const std::filesystem::path& program_folder);

}  // namespace vistrel

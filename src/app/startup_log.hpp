#pragma once

// The start-up log: the program's diagnostic record of its start and of a few
// later failures, in <program folder>/startup.log.
//
// Does: append one time-stamped entry per call. The file is opened, written
// and closed for each entry, so nothing is lost when the process dies right
// after, and it is never truncated or read. Line ends are CR LF, also inside
// a message; a message of several lines (an error trace) gets one stamp.
// Does not: rotate the file or report any failure: a folder that cannot be
// written silently loses the log.
//
// Safe to call from any thread.

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace vistrel {

// The log file, set once at start. Until then entries go to startup.log in
// the program folder.
void set_startup_log_file(std::filesystem::path file);

// Appends "[YYYY-MM-DD HH:MM:SS] " + message + CR LF, with every "\n" of the
// message written as CR LF. Every failure is swallowed.
void startup_log(std::string_view message) noexcept;

// The entry startup_log writes for `message` at `when` (shown in the local
// time zone).
std::string format_startup_log_entry(std::time_t when, std::string_view message);

}  // namespace vistrel

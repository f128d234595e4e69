#pragma once

// Start at log-in through the freedesktop autostart mechanism: the desktop
// entry `Vistrel_.desktop` in the per-user autostart folder (the folder
// itself is named by autostart_dir in app/facilities.hpp).
//
// Implemented:
//  [X] the Exec line, quoted so that desktop launchers start exactly the
//      given file whatever blanks, quotes, `$`, backquotes, backslashes or
//      `%` its path holds;
//  [X] the state: on whenever a file (or link, even a dangling one) of that
//      name exists, whatever it holds, so a stale or foreign entry still
//      reads on until it is turned off;
//  [X] writing the entry atomically (no half-written entry is ever seen at
//      log-in) and creating the autostart folder, which many systems lack;
//  [X] removing it.
// Not here: TryExec, Hidden, OnlyShowIn and other keys (a stale path must
// keep counting as on); no X, no Tk; no reading of other programs' entries.

#include <filesystem>
#include <string>

namespace vistrel::platform::autostart {

inline constexpr const char* ENTRY_FILE_NAME = "Vistrel_.desktop";

// The value written after "Exec=": the path in double quotes with the
// desktop-entry escapes, then `%` doubled, then the key-file escape of `\`.
// Throws std::invalid_argument, saying why, for a path that cannot be
// written safely: empty or relative, holding a control character (a line
// break would add keys of its own), invalid UTF-8, or ending " (deleted)"
// (the executable was replaced or removed while running).
std::string exec_line_for(const std::string& path);

// The whole entry for `exe_path`; throws as exec_line_for.
std::string entry_text(const std::string& exe_path);

// `dir`/Vistrel_.desktop.
std::filesystem::path entry_path(const std::filesystem::path& dir);

// True when anything exists under the entry's name (not following a link).
// Never throws; any failure to look reads as off.
bool is_enabled(const std::filesystem::path& dir);

// Writes the entry for `exe_path`, replacing an existing one in one step:
// a temporary file in `dir`, flushed to disk, mode 0644, renamed over the
// entry. Creates `dir` and its missing parents (mode 0700). Throws
// std::invalid_argument for a path exec_line_for refuses (nothing touched)
// and std::runtime_error naming the path and the system's reason otherwise;
// no temporary file is left behind.
void enable(const std::filesystem::path& dir, const std::string& exe_path);

// Removes the entry (a link itself, not its target). An entry that is not
// there is no error. Throws std::runtime_error naming the path and the
// system's reason otherwise.
void disable(const std::filesystem::path& dir);

}  // namespace vistrel::platform::autostart

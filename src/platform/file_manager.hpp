#pragma once

// Showing a file in the desktop's file manager.
//
// Implemented:
//  [X] the freedesktop call org.freedesktop.FileManager1.ShowItems on the
//      session bus (sd-bus), with the file's percent-encoded file:// URI, so
//      the file manager opens its folder with the file selected
//  [X] when no file manager answers it: `xdg-open <folder>`, started by
//      argument vector (no shell)
//  [X] when neither is there: one log line, nothing else
//  [X] the asynchronous form runs all of it on a thread of its own, with a
//      bus connection of its own, so the GUI never waits for D-Bus
// Not implemented: reporting the outcome of the asynchronous form to the
// caller; a missing folder is silent.

#include <functional>
#include <string>

namespace vistrel::platform {

// The file:// URI of an absolute path: every byte but the unreserved
// characters of RFC 3986 (A-Z a-z 0-9 - . _ ~) and '/' as %XX, so that
// ',', '%', '#', blanks and non-ASCII names arrive as one intact URI.
std::string file_uri(const std::string& absolute_path);

enum class FileManagerOutcome {
    shown,           // a file manager took the ShowItems call
    folder_opened,   // xdg-open was started on the folder
    folder_missing,  // the file's folder is not a directory: nothing done
    unavailable,     // neither worked: one log line
};

using LogLine = std::function<void(const std::string&)>;

// Does the whole job on the calling thread; waits for the D-Bus reply.
// Relative paths are taken from the current folder; "." and ".." parts and
// repeated '/' are resolved first.
FileManagerOutcome show_in_file_manager(const std::string& path, const LogLine& log);

// The same on a detached thread; its log line goes to standard output.
void show_in_file_manager_async(const std::string& path);

}  // namespace vistrel::platform

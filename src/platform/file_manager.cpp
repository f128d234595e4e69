/*
 * Shows a file in a file manager. show_in_file_manager makes the path absolute and normal and
 * checks that its parent folder exists. It then tries the ShowItems D-Bus call with the file's
 * percent-encoded URI, falls back to starting xdg-open on the folder, and logs only when both
 * fail. call_show_items opens a bus connection of its own for the one call, so
 * show_in_file_manager_async can run the whole chain on a detached thread.
 */
#include "platform/file_manager.hpp"

#include <systemd/sd-bus.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <thread>

#include "platform/spawn.hpp"

namespace vistrel::platform {
namespace {

// '/' stays literal so path separators remain separators in the URI.
bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

// Empty on success, else why the call failed.
std::string call_show_items(const std::string& uri) {
    sd_bus* bus = nullptr;
    int r = sd_bus_open_user(&bus);
    if (r < 0) {
        return std::string("no session bus: ") + std::strerror(-r);
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // The "ass" signature sends an array holding the one URI, then an empty second string.
    r = sd_bus_call_method(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems", &error, &reply, "ass", 1,
                           uri.c_str(), "");
    std::string why;
    if (r < 0) {
        // The service's message is preferred over the errno text.
        why = error.message != nullptr ? error.message : std::strerror(-r);
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_flush_close_unref(bus);
    return why;
}

}  // namespace

std::string file_uri(const std::string& absolute_path) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char ch : absolute_path) {
        const auto c = static_cast<unsigned char>(ch);
        if (unreserved(c)) {
            uri += ch;
        } else {
            uri += '%';
            // High nibble first, then low: a blank, 0x20, becomes %20.
            uri += HEX[c >> 4];
            uri += HEX[c & 0x0F];
        }
    }
    return uri;
}

FileManagerOutcome show_in_file_manager(const std::string& path, const LogLine& log) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path file = fs::absolute(fs::path(path), ec);
    if (ec) {
        return FileManagerOutcome::folder_missing;
    }
    // lexically_normal resolves "." and ".." without touching the disk, so parent_path below gives
    // the intended folder.
    file = file.lexically_normal();
    const fs::path folder = file.parent_path();
    if (!fs::is_directory(folder, ec)) {
        return FileManagerOutcome::folder_missing;
    }
    const std::string why = call_show_items(file_uri(file.string()));
    if (why.empty()) {
        return FileManagerOutcome::shown;
    }
    // The result is read as an errno-style code, with zero meaning the program was started.
    const int spawned = spawn_detached({"xdg-open", folder.string()});
    if (spawned == 0) {
        return FileManagerOutcome::folder_opened;
    }
    if (log) {
        log("Warning: Could not show " + file.string() + " in a file manager (" + why +
            "; xdg-open: " + std::strerror(spawned) + ")");
    }
    return FileManagerOutcome::unavailable;
}

void show_in_file_manager_async(const std::string& path) {
    // path is captured by value, since the caller's string may be gone before the thread runs.
    std::thread([path] {
        try {
            show_in_file_manager(path,
                                 [](const std::string& line) { std::cout << line << std::endl; });
        } catch (...) {
            // Nothing may escape a detached thread; the file is simply not shown.
        }
    }).detach();
}

}  // namespace vistrel::platform

#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vistrel {

// Reads a whole regular file. Anything else in the file's place (a folder,
// a FIFO that would block the start, a device) is refused before reading.
// Throws std::system_error or std::runtime_error naming the file and the cause.
std::string read_regular_file(const std::filesystem::path& file);

// The same, with every failure turned into nothing.
std::optional<std::string> try_read_regular_file(const std::filesystem::path& file) noexcept;

}  // namespace vistrel

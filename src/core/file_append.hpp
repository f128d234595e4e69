#pragma once

#include <filesystem>
#include <string_view>

namespace vistrel {

// Appends `bytes` to `file` (created 0644 when missing) through one
// append-mode descriptor, so lines written by two threads never mix.
// O_NONBLOCK keeps a FIFO in the file's place from blocking the caller; a
// folder there fails to open. Failures are ignored: logs never stop the
// program.
void append_to_file(const std::filesystem::path& file, std::string_view bytes) noexcept;

}  // namespace vistrel

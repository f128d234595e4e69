/*
 * Opens the file in append mode, writes until every byte is out or a write fails for a reason
 * other than EINTR, then closes it; a failed open returns at once.
 */
#include "core/file_append.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vistrel {

void append_to_file(const std::filesystem::path& file, std::string_view bytes) noexcept {
    const int fd =
        ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) {
        return;
    }
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        // A short write drops what went out and loops on the rest.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    ::close(fd);
}

}  // namespace vistrel

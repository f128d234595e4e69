/*
 * Reads a whole file through one descriptor, refusing anything that is not a regular file.
 * Failures become std::system_error carrying errno or std::runtime_error, each naming the file;
 * try_read_regular_file wraps the same call and turns any failure into an empty optional.
 */
#include "core/file_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace vistrel {
namespace {

[[noreturn]] void throw_errno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Closes the descriptor on every way out.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { ::close(fd_); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

std::string read_regular_file(const std::filesystem::path& file) {
    // O_NONBLOCK: a FIFO in the file's place must not hang the caller.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        throw_errno("cannot open " + file.string());
    }
    // From here on every throw and the return close fd through this guard.
    const FileDescriptor descriptor(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        throw_errno("cannot read " + file.string());
    }
    // fstat runs on the descriptor already open, so the file checked is the very one read next.
    if (!S_ISREG(info.st_mode)) {
        throw std::runtime_error(file.string() + " is not a regular file");
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // An interrupted read is simply retried.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw_errno("cannot read " + file.string());
        }
        // End of file; an empty file gives an empty string.
        if (got == 0) {
            return bytes;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

std::optional<std::string> try_read_regular_file(const std::filesystem::path& file) noexcept {
    try {
        return read_regular_file(file);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace vistrel

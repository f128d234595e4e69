#include "platform/autostart_entry.hpp"

#include "core/utf8.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace vistrel::platform::autostart {
namespace {

constexpr std::string_view DELETED_SUFFIX = " (deleted)";

// "U+000A": how a refused character is named in messages.
std::string code_point_name(char32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

// Refuses text that is not strict UTF-8 and any C0 or C1 control character
// or DEL.
void check_characters(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = next_code_point(text, i);
        if (!c) {
            throw std::invalid_argument("the executable's path is not valid UTF-8");
        }
        if (*c < 0x20 || (*c >= 0x7F && *c <= 0x9F)) {
            throw std::invalid_argument("the executable's path holds a control character (" +
                                        code_point_name(*c) + ")");
        }
    }
}

std::runtime_error system_failure(const std::string& what, const std::filesystem::path& path,
                                  int error) {
    return std::runtime_error(what + " " + path.string() + ": " + std::strerror(error));
}

// mkdir -p: every missing folder of `dir` is made private to the user, as
// the base-directory rules ask for a configuration folder.
void make_folders(const std::filesystem::path& dir) {
    std::filesystem::path prefix;
    for (const auto& part : dir) {
        prefix /= part;
        struct stat info {};
        if (::stat(prefix.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) {
                throw system_failure("cannot create folder", prefix, ENOTDIR);
            }
            continue;
        }
        if (errno != ENOENT) {
            throw system_failure("cannot create folder", prefix, errno);
        }
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            throw system_failure("cannot create folder", prefix, errno);
        }
        // EEXIST: made by someone else meanwhile; the next part's stat
        // finds out whether it is a folder.
    }
}

void write_all(int fd, const std::string& text, const std::filesystem::path& path) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw system_failure("cannot write", path, errno);
        }
        done += static_cast<std::size_t>(n);
    }
}

// Removes the temporary file unless it was renamed into place.
class TempFile {
  public:
    explicit TempFile(const std::filesystem::path& dir) {
        std::string name = (dir / ".Vistrel_.desktop.XXXXXX").string();
        std::vector<char> buffer(name.begin(), name.end());
        buffer.push_back('\0');
        fd_ = ::mkostemp(buffer.data(), O_CLOEXEC);
        if (fd_ < 0) {
            throw system_failure("cannot create a file in", dir, errno);
        }
        path_ = buffer.data();
    }
    ~TempFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (!path_.empty()) {
            ::unlink(path_.c_str());
        }
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }

    void close() {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) {
            throw system_failure("cannot write", path_, errno);
        }
    }
    void rename_to(const std::filesystem::path& target) {
        if (::rename(path_.c_str(), target.c_str()) != 0) {
            throw system_failure("cannot replace", target, errno);
        }
        path_.clear();
    }

  private:
    int fd_ = -1;
    std::filesystem::path path_;
};

}  // namespace

std::string exec_line_for(const std::string& path) {
    if (path.empty()) {
        throw std::invalid_argument("the executable's path is empty");
    }
    check_characters(path);
    // A relative Exec is looked up on $PATH at log-in and could start some
    // other program.
    if (path.front() != '/') {
        throw std::invalid_argument("the executable's path is not absolute: " + path);
    }
    if (path.size() >= DELETED_SUFFIX.size() &&
        path.compare(path.size() - DELETED_SUFFIX.size(), DELETED_SUFFIX.size(), DELETED_SUFFIX) ==
            0) {
        throw std::invalid_argument(
            "the executable was replaced or removed after the program started: " + path);
    }
    // Quoting: inside double quotes only these four keep a meaning and take
    // a backslash.
    std::string quoted = "\"";
    for (const char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    quoted += '"';
    // Field codes are expanded before the quotes are read, so a literal `%`
    // is written as `%%` even inside them.
    std::string expanded;
    for (const char c : quoted) {
        expanded += c;
        if (c == '%') {
            expanded += '%';
        }
    }
    // Last, the key file's own escaping of string values.
    std::string value;
    for (const char c : expanded) {
        value += c;
        if (c == '\\') {
            value += '\\';
        }
    }
    return value;
}

std::string entry_text(const std::string& exe_path) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Vistrel_\n"
           "Exec=" +
           exec_line_for(exe_path) +
           "\n"
           "Terminal=false\n";
}

std::filesystem::path entry_path(const std::filesystem::path& dir) {
    return dir / ENTRY_FILE_NAME;
}

bool is_enabled(const std::filesystem::path& dir) {
    struct stat info {};
    return ::lstat(entry_path(dir).c_str(), &info) == 0;
}

void enable(const std::filesystem::path& dir, const std::string& exe_path) {
    const std::string text = entry_text(exe_path);  // refuses a bad path before any change
    make_folders(dir);
    TempFile temp(dir);
    // mkostemp makes the file private; an autostart entry is an ordinary
    // readable file.
    if (::fchmod(temp.fd(), 0644) != 0) {
        throw system_failure("cannot set the mode of", temp.path(), errno);
    }
    write_all(temp.fd(), text, temp.path());
    if (::fsync(temp.fd()) != 0) {
        throw system_failure("cannot write", temp.path(), errno);
    }
    temp.close();
    temp.rename_to(entry_path(dir));
    // Makes the rename itself outlast a crash. The entry is already in place
    // and complete, so a failure here changes nothing the user can see.
    const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        ::fsync(dir_fd);
        ::close(dir_fd);
    }
}

void disable(const std::filesystem::path& dir) {
    const std::filesystem::path entry = entry_path(dir);
    // ENOTDIR: some part of the folder is a file, so there is no entry
    // either (is_enabled reads off there too).
    if (::unlink(entry.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) {
        throw system_failure("cannot remove", entry, errno);
    }
}

}  // namespace vistrel::platform::autostart

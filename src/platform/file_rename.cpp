#include "platform/file_rename.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vistrel::platform {
namespace {

// The kernel or the file system does not offer the operation.
bool unsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
}

int rename_by_link(const std::string& from, const std::string& to) {
    if (::link(from.c_str(), to.c_str()) != 0) {
        return errno;
    }
    if (::unlink(from.c_str()) != 0) {
        const int error = errno;
        // Both names now lead to the file: take the new one back.
        ::unlink(to.c_str());
        return error;
    }
    return 0;
}

}  // namespace

bool path_exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

int rename_no_replace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    int error = errno;
    if (!unsupported(error)) {
        return error;
    }
    error = rename_by_link(from, to);
    if (error != EPERM && error != ENOTSUP && error != EOPNOTSUPP) {
        return error;
    }
    // Neither is offered (e.g. FAT): the narrow race of check-then-rename is
    // the best left.
    if (path_exists(to)) {
        return EEXIST;
    }
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace vistrel::platform

/*
 * Finds the two folders the program starts from: the executable's folder, read from the
 * /proc/self/exe link, and the home folder, taken from a given $HOME value or else from the
 * password database.
 */
#include "core/paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <system_error>
#include <vector>

namespace vistrel {

std::filesystem::path program_dir() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || exe.empty()) {
        return std::filesystem::current_path(error);
    }
    return exe.parent_path();
}

std::optional<std::filesystem::path> user_home_folder(
    const std::optional<std::string>& home_variable) {
    if (home_variable && std::filesystem::path(*home_variable).is_absolute()) {
        return std::filesystem::path(*home_variable);
    }
    // Fixed 16384-byte scratch space for the entry's strings; an entry larger than this makes
    // getpwuid_r report ERANGE, and the result is nothing.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    const int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (error == 0 && found != nullptr && found->pw_dir != nullptr &&
        std::filesystem::path(found->pw_dir).is_absolute()) {
        return std::filesystem::path(found->pw_dir);
    }
    return std::nullopt;
}

}  // namespace vistrel

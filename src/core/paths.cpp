#include "core/paths.hpp"

#include <system_error>

namespace vistrel {

std::filesystem::path program_dir() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || exe.empty()) {
        return std::filesystem::current_path(error);
    }
    return exe.parent_path();
}

}  // namespace vistrel

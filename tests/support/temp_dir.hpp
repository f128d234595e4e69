#pragma once

#include <filesystem>
#include <string>

namespace vistrel::testing {

// A fresh folder under the system temp folder, removed with everything in it
// when the object goes out of scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes `content` to `relative` (parents created) and returns the full path.
    std::filesystem::path write(const std::string& relative, const std::string& content) const;
    // Reads a whole file; empty string when it cannot be read.
    static std::string read(const std::filesystem::path& file);

private:
    std::filesystem::path path_;
};

}  // namespace vistrel::testing

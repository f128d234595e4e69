// Starting helper programs by argument vector: what the child receives is
// exactly what was passed, shell characters included.

#include "platform/spawn.hpp"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace vistrel::platform {
namespace {

using testing::TempDir;

// PATH set to `folder` for the lifetime of the object.
class PathOverride {
  public:
    explicit PathOverride(const std::filesystem::path& folder) {
        if (const char* old = std::getenv("PATH")) {
            old_ = old;
        }
        setenv("PATH", folder.c_str(), 1);
    }
    ~PathOverride() { setenv("PATH", old_.c_str(), 1); }

  private:
    std::string old_;
};

std::string wait_for_file(const std::filesystem::path& file) {
    for (int i = 0; i < 200 && !std::filesystem::exists(file); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return TempDir::read(file);
}

TEST(SpawnDetached, PassesEveryArgumentUnparsed) {
    TempDir dir;
    const auto out = dir.path() / "args.txt";
    const auto tool = dir.write("bin/fake-open",
                                "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$OUT.tmp\" && "
                                "/bin/mv \"$OUT.tmp\" \"$OUT\"\n");
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    setenv("OUT", out.c_str(), 1);
    PathOverride path(dir.path() / "bin");

    const std::vector<std::string> args = {"fake-open", "a b", "$(touch x); `id`", "50%,#ü"};
    ASSERT_EQ(spawn_detached(args), 0);
    EXPECT_EQ(wait_for_file(out), "a b\n$(touch x); `id`\n50%,#ü\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "x"));
    unsetenv("OUT");
}

TEST(SpawnDetached, ReportsAMissingProgramAndAnEmptyVector) {
    TempDir dir;
    PathOverride path(dir.path());
    EXPECT_EQ(spawn_detached({"no-such-opener"}), ENOENT);
    EXPECT_EQ(spawn_detached({}), EINVAL);
}

}  // namespace
}  // namespace vistrel::platform

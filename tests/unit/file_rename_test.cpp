// Renaming without replacement in a temporary folder: what is at the new
// name is never replaced, whenever it appeared.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/file_rename.hpp"
#include "support/temp_dir.hpp"
#include "ui/playlist_panel_logic.hpp"

namespace vistrel::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Fixture giving each test a fresh TempDir. file writes a named file with the given content and
// returns its path as text. at only builds a path inside the folder and creates nothing, so it can
// name targets that must start out free.
class RenameNoReplace : public ::testing::Test {
  protected:
    std::string file(const std::string& name, const std::string& content) {
        return dir.write(name, content).string();
    }
    std::string at(const std::string& name) const { return (dir.path() / name).string(); }

    TempDir dir;
};

TEST_F(RenameNoReplace, MovesTheFileToAFreeName) {
    const std::string from = file("clip.mp4", "video");
    // A free target yields 0, and the content leaves the old name and appears under the new one.
    // The space and the accented letter in the name check that such names pass through unchanged.
    EXPECT_EQ(rename_no_replace(from, at("new name é.mp4")), 0);
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(TempDir::read(at("new name é.mp4")), "video");
}

TEST_F(RenameNoReplace, LeavesEverythingAsItWasWhenTheNameIsTaken) {
    const struct {
        const char* what;
        // make creates the target in one of three ways. It gets the folder as well, so the link
        // can point at a name inside it that is never created.
        void (*make)(const std::string& target, const std::string& dir);
    } targets[] = {
        {"a file", [](const std::string& t, const std::string&) { std::ofstream(t) << "other"; }},
        {"a folder", [](const std::string& t, const std::string&) { fs::create_directory(t); }},
        {"a dangling link",
         [](const std::string& t, const std::string& d) {
             // ASSERT_EQ inside a void lambda returns only from the lambda on failure. The loop
             // still runs the checks that follow.
             ASSERT_EQ(::symlink((d + "/nowhere").c_str(), t.c_str()), 0);
         }},
    };
    for (const auto& target : targets) {
        SCOPED_TRACE(target.what);
        const std::string from = file("clip.mp4", "video");
        const std::string to = at("taken.mp4");
        target.make(to, dir.path().string());
        // path_exists has to report the dangling link as present. fs::exists follows links, so it
        // would call the link absent.
        EXPECT_TRUE(path_exists(to));

        EXPECT_EQ(rename_no_replace(from, to), EEXIST);
        EXPECT_EQ(TempDir::read(from), "video");
        // symlink_status does not follow the link, so the dangling link still counts as existing
        // after the refused rename.
        EXPECT_TRUE(fs::exists(fs::symlink_status(to)));
        EXPECT_NE(TempDir::read(to), "video");
        // Clearing the target leaves the name free for the next kind. file rewrites clip.mp4 at
        // the start of each pass.
        fs::remove_all(to);
    }
}

TEST_F(RenameNoReplace, TargetAppearingAfterThePlanIsKept) {
    const std::string from = file("clip.mp4", "video");
    const ui::RenamePlan plan = ui::plan_rename(from, std::string("other"));
    ASSERT_EQ(plan.kind, ui::RenamePlan::Kind::rename);
    ASSERT_FALSE(path_exists(plan.new_path));
    // Someone else writes the name between the check and the rename.
    file("other.mp4", "someone else's");

    EXPECT_EQ(rename_no_replace(from, plan.new_path), EEXIST);
    EXPECT_EQ(TempDir::read(plan.new_path), "someone else's");
    EXPECT_EQ(TempDir::read(from), "video");
}

TEST_F(RenameNoReplace, MissingSourceIsReported) {
    // A missing source gives ENOENT, and no file is created at the target name.
    EXPECT_EQ(rename_no_replace(at("gone.mp4"), at("new.mp4")), ENOENT);
    EXPECT_FALSE(path_exists(at("new.mp4")));
}

}  // namespace
}  // namespace vistrel::platform

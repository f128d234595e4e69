// The file chooser's video patterns: which names Tk's case-sensitive filter
// offers (checked with fnmatch, which compares like Tcl's glob for these
// plain patterns).

#include <gtest/gtest.h>

#include <fnmatch.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/video_file_types.hpp"
#include "core/playlist.hpp"

namespace vistrel {
namespace {

// Follows Tk's filter: a name is offered when any pattern matches all of it. Flags of 0 keep
// fnmatch case-sensitive.
bool offered(const std::vector<std::string>& patterns, const std::string& name) {
    for (const std::string& pattern : patterns) {
        if (fnmatch(pattern.c_str(), name.c_str(), 0) == 0) {
            return true;
        }
    }
    return false;
}

// Each extension appears once in lower case, in VIDEO_FORMATS order, and once in upper case after
// all of them. Mixed case such as .Mp4 gets no pattern.
TEST(VideoFilePatterns, ListTheLowerCaseFormsInOrderThenTheUpperCaseForms) {
    EXPECT_EQ(
        video_file_patterns(PlaylistManager::VIDEO_FORMATS),
        (std::vector<std::string>{"*.mp4", "*.avi", "*.mkv", "*.mov", "*.wmv", "*.flv", "*.webm",
                                  "*.MP4", "*.AVI", "*.MKV", "*.MOV", "*.WMV", "*.FLV", "*.WEBM"}));
}

TEST(VideoFilePatterns, OfferEveryVideoInEitherCaseAndNothingElse) {
    const std::vector<std::string> patterns = video_file_patterns(PlaylistManager::VIDEO_FORMATS);
    const struct {
        const char* name;
        bool expected;
    } cases[] = {
        {"A.MP4", true},    {"clip.mp4", true},       {"Z.avi", true},
        {"b.mkv", true},    {"MOVIE.WEBM", true},     {"two words.mov", true},
        {"c.txt", false},   {"clip.mp4.part", false}, {"clip.mp4 ", false},
        {"clipmp4", false}, {"clip.mpeg", false},     {"archive.webm.zip", false},
    };
    for (const auto& c : cases) {
        // "clip.mp4 " and "clip.mp4.part" fail because a pattern must end exactly at the
        // extension.
        EXPECT_EQ(offered(patterns, c.name), c.expected) << c.name;
    }
}

TEST(VideoFilePatterns, OfferAnExtensionWithoutLettersOnce) {
    const std::string_view extensions[] = {".264", ".ts"};
    // Upper-casing .264 gives .264 again, so the duplicate is dropped, while .ts still gets .TS.
    EXPECT_EQ(video_file_patterns(extensions), (std::vector<std::string>{"*.264", "*.ts", "*.TS"}));
}

}  // namespace
}  // namespace vistrel

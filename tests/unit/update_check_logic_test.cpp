// The update check's decisions: which release tags count as newer than the
// running version, and what a release document yields.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/update_check_logic.hpp"

namespace vistrel {
namespace {

TEST(UpdateCheckLogic, ComparesReleaseTagsWithTheRunningVersion) {
    const struct {
        const char* tag;
        bool newer;
    } cases[] = {
        // Newer: pieces compare as numbers, a longer equal start is greater.
        {"1.1.3", true},
        {"1.2", true},
        {"2", true},
        {"1.1.10", true},
        {"1.1.2.1", true},
        {"1.1.2.0", true},
        {"v1.1.3", true},
        {"vv1.2", true},
        {"001.001.003", true},
        {"99999999999999999999.0", true},
        {"1.1.99999999999999999999999999", true},
        // Same or older.
        {"1.1.2", false},
        {"v1.1.2", false},
        {"1.1", false},
        {"1.0.9", false},
        {"vvv1.0.9", false},
        {"0.99999999999999999999", false},
        // No valid tuple: counts as up to date.
        {"V1.2", false},
        {"1.2.0-beta", false},
        {"1..2", false},
        {".1", false},
        {"1.", false},
        {"release", false},
        {"1.1.3 ", false},
        {"+2", false},
        {"1_0", false},
        {"", false},
        {"v", false},
    };
    for (const auto& c : cases) {
        // Each tag goes through strip_version_prefix first, as the update check does, and is
        // judged against a running version of 1.1.2. False covers both an older or equal tag and a
        // tag with no valid tuple.
        EXPECT_EQ(is_newer_version(strip_version_prefix(c.tag), "1.1.2"), c.newer) << c.tag;
    }
}

TEST(UpdateCheckLogic, VersionTuplesKeepNumbersOfAnyLength) {
    // Pieces compare as numbers, so leading zeros drop out: "02" becomes "2", which is why
    // "001.001.003" above beats 1.1.2.
    EXPECT_EQ(version_tuple("1.02.0"), (std::vector<std::string>{"1", "2", "0"}));
    // Digits are kept as text, so a piece longer than any integer type stays whole instead of
    // overflowing.
    EXPECT_EQ(version_tuple("18446744073709551616"),
              (std::vector<std::string>{"18446744073709551616"}));
    // One piece that is not all digits empties the whole tuple; no leading part of it is kept.
    EXPECT_TRUE(version_tuple("1.x").empty());
    EXPECT_TRUE(version_tuple("").empty());
    // Against an unparsable running version any valid tag is newer.
    EXPECT_TRUE(is_newer_version("0", "dev"));
    // Two versions without tuples never count as newer, so an unparsable tag cannot start an
    // update.
    EXPECT_FALSE(is_newer_version("dev", "dev"));
}

TEST(UpdateCheckLogic, StripsOnlyLeadingLowerCaseV) {
    EXPECT_EQ(strip_version_prefix("vvv1.2"), "1.2");
    EXPECT_EQ(strip_version_prefix("V1.2"), "V1.2");
    EXPECT_EQ(strip_version_prefix("1.2v"), "1.2v");
    // A tag made only of v's strips to the empty string, which has no tuple.
    EXPECT_EQ(strip_version_prefix("vv"), "");
}

TEST(UpdateCheckLogic, ReadsTheTagOfAReleaseDocument) {
    const struct {
        const char* name;
        const char* body;
        // nullopt marks an unusable answer. An empty string marks a valid object without tag_name,
        // so the two must stay distinct.
        std::optional<std::string> latest;
    } cases[] = {
        {"string tag", R"({"tag_name": "v1.2.0", "name": "x"})", "1.2.0"},
        {"missing tag", R"({"name": "x"})", ""},
        {"null tag", R"({"tag_name": null})", std::nullopt},
        {"number tag", R"({"tag_name": 5})", std::nullopt},
        {"array body", R"([1])", std::nullopt},
        {"string body", R"("1.2")", std::nullopt},
        {"HTML body", "<html><body>Not here</body></html>", std::nullopt},
        {"empty body", "", std::nullopt},
        {"cut-off document", R"({"tag_name": "1.2)", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(latest_version_from_release(c.body), c.latest) << c.name;
    }
}

}  // namespace
}  // namespace vistrel

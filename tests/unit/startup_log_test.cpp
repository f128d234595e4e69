// The start-up log: entry layout, line ends, appending, and failures that
// must never reach the caller.

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "app/startup_log.hpp"
#include "support/temp_dir.hpp"

namespace vistrel {
namespace {

using testing::TempDir;

// Pins the local time zone so a fixed moment has a known stamp.
class StartupLog : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        saved_tz_ = tz != nullptr ? std::optional<std::string>(tz) : std::nullopt;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    void TearDown() override {
        if (saved_tz_) {
            ::setenv("TZ", saved_tz_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

    static constexpr std::time_t MOMENT = 1'709'302'405;  // 2024-03-01 14:13:25 UTC

  private:
    std::optional<std::string> saved_tz_;
};

TEST_F(StartupLog, EntryIsStampMessageAndCrLf) {
    struct Case {
        const char* what;
        std::string message;
        std::string expected;
    };
    for (const Case& c : {
             Case{"one line", "Starting", "[2024-03-01 14:13:25] Starting\r\n"},
             Case{"empty message", "", "[2024-03-01 14:13:25] \r\n"},
             Case{"trace of several lines gets one stamp", "Traceback:\n  at a\n  at b",
                  "[2024-03-01 14:13:25] Traceback:\r\n  at a\r\n  at b\r\n"},
             Case{"trailing line break", "trace\n", "[2024-03-01 14:13:25] trace\r\n\r\n"},
             Case{"CR LF already in the message stays single", "a\r\nb",
                  "[2024-03-01 14:13:25] a\r\nb\r\n"},
             Case{"non-ASCII kept as UTF-8", "Vidéo «clip» 日本 😀",
                  "[2024-03-01 14:13:25] Vidéo «clip» 日本 😀\r\n"},
         }) {
        EXPECT_EQ(format_startup_log_entry(MOMENT, c.message), c.expected) << c.what;
    }
}

TEST_F(StartupLog, StampUsesTheLocalTimeZone) {
    ::setenv("TZ", "UTC-2", 1);  // POSIX sign: two hours east of UTC
    ::tzset();
    EXPECT_EQ(format_startup_log_entry(MOMENT, "x"), "[2024-03-01 16:13:25] x\r\n");
}

TEST_F(StartupLog, EntriesAreAppendedToAnExistingFile) {
    TempDir dir;
    const auto file = dir.write("startup.log", "earlier entry\r\n");
    set_startup_log_file(file);
    const std::time_t before = std::time(nullptr);
    startup_log("first");
    startup_log("second\nline");
    const std::string text = TempDir::read(file);
    ASSERT_TRUE(text.starts_with("earlier entry\r\n")) << text;
    const std::regex layout(
        "earlier entry\r\n"
        "\\[(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)\\] first\r\n"
        "\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\] second\r\nline\r\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(text, match, layout)) << text;
    // The stamp is the time of the call, not a fixed or zero time.
    const std::string now_or_later = format_startup_log_entry(before, "").substr(1, 19);
    EXPECT_GE(match[1].str(), now_or_later);
}

TEST_F(StartupLog, FirstEntryCreatesTheFile) {
    TempDir dir;
    const auto file = dir.path() / "startup.log";
    set_startup_log_file(file);
    startup_log("hello");
    const std::string text = TempDir::read(file);
    EXPECT_TRUE(text.ends_with("] hello\r\n")) << text;
    EXPECT_EQ(text.size(), std::string("[2024-03-01 14:13:25] hello\r\n").size());
}

// CI runs as root, so permissions cannot make a file unwritable: a folder in
// the file's place, or a missing parent folder, stands in for that.
TEST_F(StartupLog, UnwritableTargetIsSwallowed) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "startup.log");
    for (const auto& target : {dir.path() / "startup.log", dir.path() / "gone" / "startup.log"}) {
        set_startup_log_file(target);
        startup_log("lost");
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "startup.log"));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "startup.log"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "gone"));
    // A lost entry leaves the log usable once the target is writable again.
    set_startup_log_file(dir.path() / "later.log");
    startup_log("kept");
    EXPECT_TRUE(TempDir::read(dir.path() / "later.log").ends_with("] kept\r\n"));
}

}  // namespace
}  // namespace vistrel

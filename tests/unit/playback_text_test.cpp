// The texts of the playback rows: where the file name is cut, the video
// label's flags, and the slider values going in and out as text.

#include <gtest/gtest.h>

#include <clocale>
#include <stdexcept>
#include <string>

#include "app/playlist_label.hpp"

namespace vistrel {
namespace {

// Three bytes that the cases count as a single code point toward each cut length.
const std::string ELLIPSIS = "\xE2\x80\xA6";

// The default limit is 42 code points: 37 of stem, the ellipsis and 4 of ".mp4", or 41 plus the
// ellipsis with no extension. The extension is kept only if at least 8 stem code points still fit:
// 8 + 1 + 33 = 42 works, while a 34-long extension would leave 7, so the name is cut plainly.
TEST(TruncateFilename, CutsToTheMaximumLengthKeepingTheExtensionWhereItFits) {
    const std::string stem39(39, 's');
    const struct {
        const char* name;
        std::string input;
        std::string expected;
    } cases[] = {
        {"43 characters: stem cut to 37", stem39 + ".mp4",
         std::string(37, 's') + ELLIPSIS + ".mp4"},
        {"extension of 33 keeps 8 of the stem", std::string(20, 's') + "." + std::string(32, 'e'),
         std::string(8, 's') + ELLIPSIS + "." + std::string(32, 'e')},
        {"extension of 34 keeps fewer than 8: plain cut",
         std::string(20, 's') + "." + std::string(33, 'e'),
         std::string(20, 's') + "." + std::string(20, 'e') + ELLIPSIS},
        {"no extension", std::string(50, 'n'), std::string(41, 'n') + ELLIPSIS},
        {"dots only before the last dot: no extension", "...." + std::string(45, 'x'),
         "...." + std::string(37, 'x') + ELLIPSIS},
        {"the last dot wins", std::string(30, 'a') + ".part." + std::string(10, 'b') + ".mkv",
         std::string(30, 'a') + ".part." + std::string(1, 'b') + ELLIPSIS + ".mkv"},
        {"short names stay", "clip.mp4", "clip.mp4"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(truncate_filename(c.input), c.expected) << c.name;
    }
    // A cut name is always max_len code points, also for other limits.
    EXPECT_EQ(truncate_filename("abcdefghijklmnop.mp4", 16), "abcdefghijk" + ELLIPSIS + ".mp4");
}

// Flags follow " | " and are joined by ", "; repeat "one" reads "Repeat 1", "all" reads "Repeat",
// and "none" or an unknown mode adds nothing.
TEST(PlaylistLabel, JoinsTheFlagsOnlyWhenThereAreAny) {
    const struct {
        bool shuffle;
        const char* repeat;
        const char* expected;
    } cases[] = {
        {true, "one", "2/5: a.mp4 | Shuffle, Repeat 1"},
        {true, "none", "2/5: a.mp4 | Shuffle"},
        {false, "all", "2/5: a.mp4 | Repeat"},
        {false, "none", "2/5: a.mp4"},
        {false, "sometimes", "2/5: a.mp4"},  // unknown modes show nothing
    };
    for (const auto& c : cases) {
        EXPECT_EQ(playlist_label(2, 5, "/videos/a.mp4", c.shuffle, c.repeat), c.expected);
    }
    // Only the last component is shown; a ':' is part of the name.
    EXPECT_EQ(playlist_label(1, 1, "/v/w:x/clip:2.mp4", false, "none"), "1/1: clip:2.mp4");
    // The name part is cut to the same 42 code points: 36 of stem, the ellipsis and 5 of ".webm".
    EXPECT_EQ(playlist_label(1, 1, "/v/" + std::string(60, 'z') + ".webm", false, "none"),
              "1/1: " + std::string(36, 'z') + ELLIPSIS + ".webm");
}

// The text is read as a number and then cut toward zero, so "-0.5" gives 0 and "1e2" gives 100;
// surrounding spaces are allowed, but suffixes, inner spaces, non-finite values, hex and anything
// past the int64 range throw std::invalid_argument.
TEST(SliderText, VolumeIsTheNumberTruncatedTowardZero) {
    const struct {
        const char* text;
        std::int64_t volume;
    } cases[] = {
        {"42.9", 42}, {"42", 42},   {"0", 0},  {"100", 100}, {"-0.5", 0},
        {"-3.7", -3}, {" 73 ", 73}, {"+5", 5}, {"1e2", 100}, {"150", 150},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(volume_from_text(c.text), c.volume) << c.text;
    }
    for (const char* bad : {"", " ", "abc", "42%", "4 2", "nan", "inf", "-inf", "+-1", "1e400",
                            "9223372036854775808", "0x10"}) {
        EXPECT_THROW(volume_from_text(bad), std::invalid_argument) << bad;
    }
}

TEST(SliderText, SpeedReadsTheScaleDigitsExactlyWhateverTheLocale) {
    // A decimal comma locale must not change how "1.25" reads.
    const char* old_locale = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once because the string setlocale returns may be overwritten by the next setlocale
    // call.
    const std::string saved = old_locale != nullptr ? old_locale : "C";
    // If this locale is not installed the call fails and the cases run in the saved locale
    // instead.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const struct {
        const char* text;
        double speed;
    } cases[] = {{"0.25", 0.25}, {"0.75", 0.75}, {"1.25", 1.25}, {"1.75", 1.75},
                 {"2.00", 2.0},  {"1", 1.0},     {"1.1", 1.1}};
    for (const auto& c : cases) {
        EXPECT_EQ(slider_number(c.text), c.speed) << c.text;
    }
    // A comma is refused even though the active locale would write one.
    EXPECT_THROW(slider_number("1,25"), std::invalid_argument);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

// Shortest text that reads back as the same double, kept with a digit after the point, then "x":
// 1.0 gives "1.0x" and 1.1 gives "1.1x".
TEST(SliderText, SpeedLabelIsTheShortestRoundTripWithAPoint) {
    const struct {
        double speed;
        const char* text;
    } cases[] = {{1.0, "1.0x"}, {1.25, "1.25x"}, {0.5, "0.5x"},
                 {2.0, "2.0x"}, {0.25, "0.25x"}, {1.1, "1.1x"}};
    for (const auto& c : cases) {
        EXPECT_EQ(speed_text(c.speed), c.text);
    }
}

// Results are clamped to 0.25 to 2.0 and rounded to two decimals rather than snapped to quarters:
// 1.1 + 0.25 = 1.35, 5.0 - 0.25 clamps to 2.0, and 0.1 + 0.2 comes back exactly 0.3.
TEST(SpeedSteps, StayWithinTheSliderRangeInQuarterSteps) {
    const struct {
        double speed, delta, expected;
    } cases[] = {
        {2.0, 0.25, 2.0},  {0.25, -0.25, 0.25},   {1.0, 0.25, 1.25},  {1.75, 0.25, 2.0},
        {1.1, 0.25, 1.35}, {1.9, 0.25, 2.0},      {0.3, -0.25, 0.25}, {5.0, -0.25, 2.0},
        {1.004, 0.0, 1.0}, {0.1 + 0.2, 0.0, 0.3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(adjusted_speed(c.speed, c.delta), c.expected) << c.speed << " " << c.delta;
    }
    // From 1.0 the fourth step reaches 2.0 and the last two stay there; exact equality shows no
    // rounding error builds up over the steps.
    double speed = 1.0;
    for (int i = 0; i < 6; ++i) {
        speed = adjusted_speed(speed, 0.25);
    }
    EXPECT_EQ(speed, 2.0);
    EXPECT_EQ(speed_text(speed), "2.0x");
}

}  // namespace
}  // namespace vistrel

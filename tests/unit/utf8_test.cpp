// Strict UTF-8 decoding: what is refused, and where the fault is reported.

#include <gtest/gtest.h>

#include <string>

#include "core/utf8.hpp"

namespace vistrel {
namespace {

TEST(Utf8, DecodesEveryLengthAndRefusesWhatStrictUtf8Refuses) {
    const struct {
        const char* name;
        std::string text;
        std::optional<char32_t> code;  // of the first code point
        std::size_t length_or_bad;     // bytes consumed, or the index of the bad byte
    } cases[] = {
        {"ASCII", "A", U'A', 1},
        {"two bytes", "\xC3\xA9", U'\u00E9', 2},
        {"three bytes", "\xE4\xB8\xAD", U'\u4E2D', 3},
        {"four bytes", "\xF0\x9F\x8E\xAC", U'\U0001F3AC', 4},
        {"highest code point", "\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4},
        {"stray continuation byte", "\x80", std::nullopt, 0},
        {"overlong two bytes", "\xC0\x80", std::nullopt, 0},
        {"overlong three bytes", "\xE0\x80\x80", std::nullopt, 0},
        {"surrogate", "\xED\xA0\x80", std::nullopt, 0},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", std::nullopt, 0},
        {"second byte not a continuation",
         "\xE4"
         "A\xAD",
         std::nullopt, 1},
        {"cut short at the end", "\xE4\xB8", std::nullopt, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // next_code_point advances this cursor by the number of bytes it decoded.
        std::size_t i = 0;
        // 99 lies outside every text here, so a refusal that never wrote the index fails the check
        // on bad.
        std::size_t bad = 99;
        EXPECT_EQ(next_code_point(c.text, i, &bad), c.code);
        if (c.code) {
            EXPECT_EQ(i, c.length_or_bad);
        } else {
            EXPECT_EQ(i, 0u) << "a refused sequence consumes nothing";
            EXPECT_EQ(bad, c.length_or_bad);
        }
        // Each text holds a single sequence, so whole-text validity must agree with whether its
        // first code point decoded.
        EXPECT_EQ(is_valid_utf8(c.text), c.code.has_value());
    }
}

TEST(Utf8, OneBrokenByteAnywhereMakesTheWholeTextInvalid) {
    // An empty text has no sequence to refuse, so it counts as valid.
    EXPECT_TRUE(is_valid_utf8(""));
    EXPECT_TRUE(is_valid_utf8("caf\xC3\xA9 \xE4\xB8\xAD.mp4"));
    // A single Latin-1 byte inside otherwise ASCII text makes the whole name invalid.
    EXPECT_FALSE(is_valid_utf8("caf\xE9.mp4"));  // Latin-1
    // A lead byte at the very end is refused, like any sequence cut short.
    EXPECT_FALSE(is_valid_utf8("clip.mp4\xC3"));
}

}  // namespace
}  // namespace vistrel

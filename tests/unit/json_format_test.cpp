/*
 * These tests cover the writer for the settings file. format_real writes a double as the shortest
 * text that reads back to the same bits. Non-finite values become null. format_settings_json lays
 * a document out exactly as nlohmann's indented ASCII dump does, except for reals, which go
 * through format_real. Strings that are not valid UTF-8 raise invalid_argument, whether they are
 * values or keys.
 */
#include "core/json_format.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>

namespace vistrel {
namespace {

bool is_ascii(const std::string& text) {
    for (const char c : text) {
        // The cast matters because plain char may be signed. A byte at or above 0x80 would then be
        // negative and never exceed 0x7F.
        if (static_cast<unsigned char>(c) > 0x7F) {
            return false;
        }
    }
    return true;
}

// Reads text back the way the store does and keeps the exact bits, so that
// -0.0 and 0.0 count as different.
std::uint64_t parsed_bits(const std::string& text) {
    // Comparing bit patterns catches a lost sign of zero, which == on doubles would miss.
    return std::bit_cast<std::uint64_t>(Json::parse(text).get<double>());
}

TEST(FormatReal, WritesShortestTextThatReadsBackAsTheSameDouble) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {1.0, "1.0"},
        {0.3, "0.3"},
        {0.1, "0.1"},
        {0.25, "0.25"},
        {-0.0, "-0.0"},
        {0.0, "0.0"},
        {-2.5, "-2.5"},
        {50.0, "50.0"},
        // Fixed notation runs to 16 integer digits, one more than nlohmann.
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {1e17, "1e+17"},
        {123456789012345680.0, "1.2345678901234568e+17"},
        {9007199254740993.0, "9007199254740992.0"},
        // nlohmann's Grisu2 adds a digit to these two.
        {4945.400000000001, "4945.400000000001"},
        {54.39999999999905, "54.39999999999905"},
        {0.0001, "0.0001"},
        {0.00012345, "0.00012345"},
        {1e-05, "1e-05"},
        {-1.5e-07, "-1.5e-07"},
        {5e-324, "5e-324"},
        {2.2250738585072014e-308, "2.2250738585072014e-308"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {1e100, "1e+100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = format_real(c.value);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(parsed_bits(text), std::bit_cast<std::uint64_t>(c.value));
        // Keeping ".0" on whole values makes them parse back as floats rather than integers.
        EXPECT_TRUE(Json::parse(text).is_number_float());
    }
}

TEST(FormatReal, RandomDoublesReadBackBitForBit) {
    // A fixed seed makes the run repeatable. Random 64-bit patterns reach subnormals and extreme
    // exponents.
    std::mt19937_64 engine(20240517);
    int checked = 0;
    while (checked < 100000) {
        const double value = std::bit_cast<double>(engine());
        // Non-finite patterns are skipped without counting, so exactly 100000 finite values are
        // checked. ASSERT stops at the first mismatch.
        if (!std::isfinite(value)) {
            continue;
        }
        ++checked;
        const std::string text = format_real(value);
        ASSERT_EQ(parsed_bits(text), std::bit_cast<std::uint64_t>(value)) << text;
    }
}

TEST(FormatReal, NonFiniteValuesBecomeNull) {
    // JSON has no literal for NaN or infinity, so all three become null.
    EXPECT_EQ(format_real(std::numeric_limits<double>::quiet_NaN()), "null");
    EXPECT_EQ(format_real(std::numeric_limits<double>::infinity()), "null");
    EXPECT_EQ(format_real(-std::numeric_limits<double>::infinity()), "null");
}

// Apart from reals, the layout is exactly nlohmann's dump(4, ' ', true), which
// makes that dump an independent check of everything but the numbers.
TEST(FormatSettingsJson, MatchesIndentedAsciiDumpForDocumentsWithoutTrickyReals) {
    // The documents cover empty containers, deep nesting, integers at both 64-bit limits, and a
    // non-ASCII key with quotes and backslashes. Each real in them prints the same either way, so
    // the expected text can come straight from dump.
    const Json documents[] = {
        Json::object(),
        Json::array(),
        Json::parse(R"({"a": {}, "b": [], "c": [{}, [], {"d": [1, -2, 3.5]}]})"),
        Json::parse(R"({"z": 1, "a": 2, "m": {"y": null, "b": true, "c": false}})"),
        Json::parse(R"([[[["deep"]]], {"k": {"k": {"k": {}}}}])"),
        Json::parse(R"({"big": 18446744073709551615, "small": -9223372036854775808})"),
        Json::parse(R"({"caf\u00e9 key": "value", "\"quoted\"": "\\back\\slash/"})"),
        Json("plain text"),
        Json(42),
        Json(nullptr),
        Json(true),
    };
    for (const Json& document : documents) {
        const std::string expected = document.dump(4, ' ', true);
        SCOPED_TRACE(expected);
        EXPECT_EQ(format_settings_json(document), expected);
    }
}

TEST(FormatSettingsJson, EscapesStringsToPureAsciiLikeTheIndentedDump) {
    using namespace std::string_literals;
    const std::string strings[] = {
        "",
        "/home/user/Videos/clip.mp4",
        "quote \" backslash \\ slash /",
        "\b\f\n\r\t",
        "nul \0 unit separator \x1f"s,
        "delete \x7f",
        "zo\xc3\xab \xc3\xa9t\xc3\xa9",                        // two-byte
        "\xe6\x97\xa5\xe6\x9c\xac \xe2\x80\xa8 \xef\xbf\xbf",  // CJK, U+2028, U+FFFF
        "\xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf",                   // U+1F600, U+10FFFF
        "\xc2\x80\xc2\x9f",                                    // C1 controls
    };
    for (const std::string& text : strings) {
        const Json value = text;
        const std::string written = format_settings_json(value);
        SCOPED_TRACE(written);
        EXPECT_EQ(written, value.dump(4, ' ', true));
        EXPECT_TRUE(is_ascii(written));
        EXPECT_EQ(Json::parse(written).get<std::string>(), text);
    }
    // Keys are escaped the same way.
    Json keyed = Json::object();
    keyed["Vid\xc3\xa9os \xf0\x9f\x98\x80"] = 1;
    // A character above U+FFFF is written as a pair of surrogate escapes, as the emoji in this key
    // shows.
    EXPECT_EQ(format_settings_json(keyed), "{\n    \"Vid\\u00e9os \\ud83d\\ude00\": 1\n}");
}

TEST(FormatSettingsJson, RefusesStringsThatAreNotUtf8) {
    const std::string bad_strings[] = {
        "\x80",              // stray continuation byte
        "abc\xc3",           // cut-off sequence at the end
        "\xc3(",             // lead byte without its continuation
        "\xc0\xaf",          // overlong '/'
        "\xe0\x80\xaf",      // overlong three-byte form
        "\xed\xa0\x80",      // UTF-16 surrogate half
        "\xf4\x90\x80\x80",  // beyond U+10FFFF
        "\xf5\x80\x80\x80",  // invalid lead byte
        "\xff",
    };
    // Each bad string must throw when written as a value and when written as an object key.
    for (const std::string& text : bad_strings) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_THROW(format_settings_json(Json(text)), std::invalid_argument);
        Json as_key = Json::object();
        as_key[text] = 1;
        EXPECT_THROW(format_settings_json(as_key), std::invalid_argument);
        // nlohmann refuses these too, so neither writer leaves a mangled name.
        EXPECT_ANY_THROW(Json(text).dump(4, ' ', true));
    }
}

// The integer 1 stays "1" and the whole double becomes "1.0". Reals in a nested array follow the
// same rules at eight spaces of indent, and NaN and infinity become null inside the layout.
TEST(FormatSettingsJson, WritesRealsInShortestFormInsideTheLayout) {
    Json document = Json::object();
    document["whole"] = 1.0;
    document["integer"] = 1;
    document["big"] = 1e15;
    document["sum"] = 4945.400000000001;
    document["tiny"] = 1e-05;
    document["list"] = Json::array({0.3, -0.0});
    document["not_a_number"] = std::numeric_limits<double>::quiet_NaN();
    document["infinite"] = std::numeric_limits<double>::infinity();
    const std::string expected =
        "{\n"
        "    \"whole\": 1.0,\n"
        "    \"integer\": 1,\n"
        "    \"big\": 1000000000000000.0,\n"
        "    \"sum\": 4945.400000000001,\n"
        "    \"tiny\": 1e-05,\n"
        "    \"list\": [\n"
        "        0.3,\n"
        "        -0.0\n"
        "    ],\n"
        "    \"not_a_number\": null,\n"
        "    \"infinite\": null\n"
        "}";
    EXPECT_EQ(format_settings_json(document), expected);
}

}  // namespace
}  // namespace vistrel

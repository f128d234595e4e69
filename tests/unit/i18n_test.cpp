/*
 * These tests drive the translation state shared by the whole process. set_locales_dir and
 * set_language load the JSON tables from disk, and t looks a key up in the current table, then in
 * English, and otherwise returns the key. Because the state is shared, each test rewrites the
 * tables and reselects the language. Named placeholders are filled in one pass, and TextValue
 * prints numbers.
 */
#include "core/i18n.hpp"

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/temp_dir.hpp"

namespace vistrel {
namespace {

using nlohmann::ordered_json;
using vistrel::testing::TempDir;

// German current with English behind it, both written fresh for each test.
class Translation : public ::testing::Test {
  protected:
    // The tables are written before set_locales_dir and set_language because those calls read
    // them. Later writes take effect only at the next such call.
    void SetUp() override {
        write_table("en", {{"greeting", "Hello"}, {"farewell", "Goodbye"}});
        write_table("de", {{"greeting", "Hallo"}});
        set_locales_dir(locales());
        set_language("de");
    }

    std::filesystem::path locales() const { return dir_.path() / "locales"; }
    // dump writes compact JSON, and ordered_json keeps the entries in the order given.
    void write_table(const std::string& code, const ordered_json& table) const {
        write_bytes(code, table.dump());
    }
    void write_bytes(const std::string& code, const std::string& bytes) const {
        dir_.write("locales/" + code + ".json", bytes);
    }
    // English alone, holding `text` under "k".
    void use_english_text(std::string_view text) const {
        // This overwrites en.json with the single key "k". set_locales_dir then reloads, which
        // leaves English current with no fallback, as the next test shows.
        write_table("en", {{"k", text}});
        set_locales_dir(locales());
    }

    TempDir dir_;
};

TEST_F(Translation, UnsupportedCodesChooseEnglishAndDropTheFallback) {
    // Only an exact code chooses a language. Other languages, wrong case, empty text, a trailing
    // space, a path and a file name all give English.
    for (const std::string_view code : {"pt", "DE", "", "de ", "../locales/de", "de.json"}) {
        SCOPED_TRACE(std::string("code '") + std::string(code) + "'");
        // Each pass restores English with "farewell" and picks German, so German's fallback holds
        // that text. When English then loses it, t("farewell") returning the key proves that the
        // fallback was dropped and English was read afresh.
        write_table("en", {{"greeting", "Hello"}, {"farewell", "Goodbye"}});
        set_language("de");
        // English loses "farewell" after German took its fallback: a fallback
        // left over from that choice would still answer it.
        write_table("en", {{"greeting", "Hello"}});
        set_language(code);
        EXPECT_EQ(get_language(), "en");
        EXPECT_EQ(t("greeting"), "Hello");
        EXPECT_EQ(t("farewell"), "farewell");
    }
}

TEST_F(Translation, AnswersInEnglishUntilALanguageIsChosen) {
    // German is current with a fallback holding "farewell"; the start state
    // has no fallback, so that text must go with it.
    write_table("en", {{"greeting", "Hello"}});
    // set_locales_dir resets the language to English with no fallback, even though German was
    // current from SetUp.
    set_locales_dir(locales());
    EXPECT_EQ(get_language(), "en");
    EXPECT_EQ(t("greeting"), "Hello");
    EXPECT_EQ(t("farewell"), "farewell");

    set_language("de");
    EXPECT_EQ(get_language(), "de");
    EXPECT_EQ(t("greeting"), "Hallo");
}

// A German entry that is empty, null, a number, a list or an object is unusable, and English
// answers instead. When English is unusable too, the key comes back. Nested sections are not
// searched, and keys match case-sensitively.
TEST_F(Translation, MissingOrUnusableTextsFallBackToEnglishThenTheKey) {
    write_table("en", {{"greeting", "Hello"},
                       {"empty_de", "English empty"},
                       {"null_de", "English null"},
                       {"number_de", "English number"},
                       {"list_de", "English list"},
                       {"object_de", "English object"},
                       {"absent_de", "English absent"},
                       {"empty_both", ""},
                       {"null_en", nullptr},
                       {"number_en", 7}});
    write_table("de", {{"greeting", "Hallo"},
                       {"empty_de", ""},
                       {"null_de", nullptr},
                       {"number_de", 5},
                       {"list_de", {"Liste"}},
                       {"object_de", {{"object_de", "verschachtelt"}}},
                       {"section", {{"nested_only", "verschachtelt"}}},
                       {"empty_both", ""}});
    set_language("de");

    const struct {
        std::string_view key;
        std::string_view expected;
    } cases[] = {
        {"greeting", "Hallo"},
        {"empty_de", "English empty"},
        {"null_de", "English null"},
        {"number_de", "English number"},
        {"list_de", "English list"},
        {"object_de", "English object"},
        {"absent_de", "English absent"},
        {"empty_both", "empty_both"},
        {"null_en", "null_en"},
        {"number_en", "number_en"},
        {"nested_only", "nested_only"},
        {"Greeting", "Greeting"},
        {"no_video_loaded", "no_video_loaded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(t(c.key), c.expected);
    }
}

TEST_F(Translation, MissingTablesShowEnglishOrTheKeys) {
    // Without de.json, German has an empty table and every key falls to English.
    std::filesystem::remove(locales() / "de.json");
    set_language("de");
    EXPECT_EQ(t("greeting"), "Hello");

    write_table("de", {{"greeting", "Hallo"}});
    std::filesystem::remove(locales() / "en.json");
    // Without en.json, German answers alone and any key it lacks comes back as the key.
    set_language("de");
    EXPECT_EQ(t("greeting"), "Hallo");
    EXPECT_EQ(t("farewell"), "farewell");

    set_language("en");
    EXPECT_EQ(t("greeting"), "greeting");
    // A missing key is returned as it is even when values are passed, and no filling is tried.
    EXPECT_EQ(t("dlg_snapshot_failed", {{"error", "disk full"}}), "dlg_snapshot_failed");

    // With the whole folder gone, set_locales_dir still succeeds and every lookup returns its key.
    std::filesystem::remove_all(locales());
    set_locales_dir(locales());
    EXPECT_EQ(t("greeting"), "greeting");
}

// Any single fault rejects the whole German table, not just the bad entry. After that, "greeting"
// comes from English and "other", which is only in German, comes back as the key.
TEST_F(Translation, UnusableGermanTableCountsAsEmpty) {
    // The valid form first, so every failing case below differs from a
    // working table by its one fault only.
    write_bytes("de", R"({"greeting": "Hallo", "other": "Text"})");
    set_language("de");
    ASSERT_EQ(t("greeting"), "Hallo");

    const struct {
        std::string_view what;
        std::string bytes;
    } cases[] = {
        {"byte-order mark", "\xEF\xBB\xBF{\"greeting\": \"Hallo\"}"},
        {"empty file", ""},
        {"trailing comma", R"({"greeting": "Hallo",})"},
        {"two documents", R"({"greeting": "Hallo"} {})"},
        {"NaN literal", R"({"greeting": "Hallo", "n": NaN})"},
        {"top-level array", R"([{"greeting": "Hallo"}])"},
        {"top-level string", R"("Hallo")"},
        {"top-level null", "null"},
        {"stray continuation byte", "{\"greeting\": \"Hallo\", \"other\": \"\x80\"}"},
        {"overlong encoding", "{\"greeting\": \"Hallo\", \"other\": \"\xC0\xAF\"}"},
        {"encoded surrogate", "{\"greeting\": \"Hallo\", \"other\": \"\xED\xA0\x80\"}"},
        {"truncated sequence", "{\"greeting\": \"Hallo\", \"other\": \"\xE2\x82\"}"},
        {"beyond U+10FFFF", "{\"greeting\": \"Hallo\", \"other\": \"\xF4\x90\x80\x80\"}"},
        {"Latin-1 text", "{\"greeting\": \"Hallo\", \"other\": \"Gr\xFC\xDF\x65\"}"},
        {"bad byte in a key", "{\"greeting\": \"Hallo\", \"o\xFF\": \"Text\"}"},
        {"lone surrogate escape", R"({"greeting": "Hallo", "other": "\ud800"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes("de", c.bytes);
        set_language("de");
        EXPECT_EQ(t("greeting"), "Hello");
        EXPECT_EQ(t("other"), "other");
    }

    // Not a file at all: neither may throw or block.
    std::filesystem::remove(locales() / "de.json");
    // A folder named de.json cannot be read as a table, so it must count as empty rather than
    // raise an error.
    std::filesystem::create_directory(locales() / "de.json");
    set_language("de");
    EXPECT_EQ(t("greeting"), "Hello");

    std::filesystem::remove(locales() / "de.json");
    // A FIFO under the table's name would block an ordinary open for reading until a writer
    // appears. Loading must return anyway and fall back to English.
    ASSERT_EQ(mkfifo((locales() / "de.json").c_str(), 0600), 0);
    set_language("de");
    EXPECT_EQ(t("greeting"), "Hello");
}

// Fields are looked up by name, so the order of values does not matter. Repeated fields are filled
// each time and unused values are ignored. {{ and }} give single braces. Inserted values are not
// scanned again, so a="{b}" stays "{b}". Numbers go through TextValue.
TEST_F(Translation, FillsNamedPlaceholdersInOnePass) {
    const struct {
        std::string_view text;
        std::initializer_list<NamedValue> values;
        std::string_view expected;
    } cases[] = {
        {"Snapshot failed: {error}", {{"error", "disk full"}}, "Snapshot failed: disk full"},
        {"{latest} > {current}", {{"current", "1.1"}, {"latest", "1.2"}}, "1.2 > 1.1"},
        {"{name}{name}", {{"name", "ab"}}, "abab"},
        {"Only {a}", {{"a", "x"}, {"unused", "y"}}, "Only x"},
        {"no fields", {{"a", "x"}}, "no fields"},
        {"{{x}}", {{"a", "v"}}, "{x}"},
        {"{{{a}}}", {{"a", "v"}}, "{v}"},
        {"}} and {{", {{"a", "v"}}, "} and {"},
        {"{a}-{b}", {{"a", "{b}"}, {"b", "x"}}, "{b}-x"},
        {"{a}", {{"a", "{{"}}, "{{"},
        {"{a}", {{"a", ""}}, ""},
        {"Fehler: {error}!", {{"error", "Datei „ä.mp4“"}}, "Fehler: Datei „ä.mp4“!"},
        {"{n} of {total}", {{"n", 3}, {"total", std::uint64_t{12}}}, "3 of 12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        use_english_text(c.text);
        EXPECT_EQ(t("k", c.values), c.expected);
    }
}

// If any field cannot be filled, the original text comes back unchanged, even when other fields
// could be. Causes include a missing name, wrong case, spaces, an empty or numeric name, a format
// spec, a conversion, attribute or index access, nested braces and an unmatched brace.
TEST_F(Translation, ReturnsTheWholeTextUnfilledWhenAnyFieldCannotBeFilled) {
    const struct {
        std::string_view text;
        std::initializer_list<NamedValue> values;
    } cases[] = {
        {"{a} and {b}", {{"a", "x"}}},
        {"{b} and {a}", {{"a", "x"}}},
        {"{{x}} {a} {missing}", {{"a", "x"}}},
        {"{A}", {{"a", "x"}}},
        {"{ a }", {{"a", "x"}}},
        {"{a} {}", {{"a", "x"}}},
        {"{0}", {{"0", "x"}}},
        {"{a} {1}", {{"a", "x"}}},
        {"{a:>5}", {{"a", "x"}}},
        {"{a!r}", {{"a", "x"}}},
        {"{a.attr}", {{"a", "x"}}},
        {"{a[0]}", {{"a", "x"}}},
        {"{:>5}", {{"a", "x"}}},
        {"{a{b}}", {{"a", "x"}, {"b", "y"}, {"a{b", "z"}}},
        {"{a", {{"a", "x"}}},
        {"{a} {", {{"a", "x"}}},
        {"a}", {{"a", "x"}}},
        {"}a}", {{"a", "x"}}},
        {"{a} }", {{"a", "x"}}},
        {"}}}", {{"a", "x"}}},
        {"{", {{"a", "x"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        use_english_text(c.text);
        EXPECT_EQ(t("k", c.values), c.text);
    }
}

// With no values, or an empty list, the text is returned raw. Doubled braces stay doubled and
// malformed fields are left alone.
TEST_F(Translation, WithoutValuesReturnsTextsUntouched) {
    for (const std::string_view text : {"{{x}}", "{a} }", "{0} {}", "Hello"}) {
        SCOPED_TRACE(text);
        use_english_text(text);
        EXPECT_EQ(t("k"), text);
        EXPECT_EQ(t("k", {}), text);
    }
}

TEST_F(Translation, MissingKeyWithValuesYieldsTheKey) {
    EXPECT_EQ(t("dlg_snapshot_failed", {{"error", "disk full"}}), "dlg_snapshot_failed");
    // The key comes back as it is even when a value happens to share its name.
    EXPECT_EQ(t("absent", {{"absent", "x"}}), "absent");
}

// Integers of every width print exactly, including the int64 minimum and the uint64 maximum.
// Doubles print in shortest round-trip form and keep ".0" when whole. They use fixed notation up
// to 1e15 and an exponent with at least two digits from 1e16, or below 1e-4. 0.1 + 0.2 needs 17
// digits to round-trip.
TEST(TextValue, NumbersArePrintedInDecimal) {
    const struct {
        TextValue value;
        std::string_view expected;
    } cases[] = {
        {0, "0"},
        {42, "42"},
        {-7, "-7"},
        {static_cast<short>(-5), "-5"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
        {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
        {std::size_t{3}, "3"},
        {2.5, "2.5"},
        {3.0, "3.0"},
        {-0.0, "-0.0"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1.5e300, "1.5e+300"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.text(), c.expected);
    }
}

}  // namespace
}  // namespace vistrel

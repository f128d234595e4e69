// Theme files and the palette: which files give a theme, and which colours a
// theme may change.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/theme.hpp"
#include "support/temp_dir.hpp"

namespace vistrel {
namespace {

using testing::TempDir;

// ---- reading theme files ----

struct ReadCase {
    // Case label, also turned into the test's name by the generator below.
    const char* what;
    // A slash makes folders on the way, so dark.json/inner.json leaves dark.json a folder.
    const char* file_name;  // written into templates/ unless null
    std::string content;
    const char* asked;  // the name handed to read_theme
};

// Each ReadCase runs GivesAnEmptyObject in a fresh temporary folder.
class ReadTheme : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadTheme, GivesAnEmptyObject) {
    const ReadCase& c = GetParam();
    TempDir dir;
    const auto templates = dir.path() / "templates";
    std::filesystem::create_directories(templates);
    if (c.file_name != nullptr) {
        dir.write(std::string("templates/") + c.file_name, c.content);
    }
    // Every case must come back as an empty object rather than null or an exception, whether the
    // flaw is in the file or in the name asked for.
    const Json theme = read_theme(templates, c.asked);
    EXPECT_TRUE(theme.is_object()) << c.what;
    EXPECT_TRUE(theme.empty()) << c.what << ": " << theme.dump();
}

// The smallest valid theme; the cases that use it break one thing around it, the name or a leading
// byte-order mark, so the empty result comes from that alone.
const std::string VALID = R"({"BG": "#000000"})";

INSTANTIATE_TEST_SUITE_P(
    Theme, ReadTheme,
    ::testing::Values(
        ReadCase{"missing file", nullptr, "", "dark.json"},
        ReadCase{"invalid JSON", "dark.json", R"({"BG": "#000000",)", "dark.json"},
        ReadCase{"empty file", "dark.json", "", "dark.json"},
        ReadCase{"byte-order mark", "dark.json", "\xEF\xBB\xBF" + VALID, "dark.json"},
        ReadCase{"top-level list", "dark.json", R"([{"BG": "#000000"}])", "dark.json"},
        ReadCase{"top-level string", "dark.json", R"("#000000")", "dark.json"},
        ReadCase{"invalid UTF-8", "dark.json", "{\"name\": \"\xC3\x28\"}", "dark.json"},
        ReadCase{"a folder under the name", "dark.json/inner.json", VALID, "dark.json"},
        ReadCase{"empty name", "dark.json", VALID, ""}, ReadCase{"dot", "dark.json", VALID, "."},
        ReadCase{"dot dot", "dark.json", VALID, ".."}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& ch : name) {
            // Test names allow only letters, digits and underscores, so each other character
            // becomes '_', e.g. "dot dot" gives dot_dot; the cast keeps isalnum defined for bytes
            // above 127.
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        }
        return name;
    });

// A stored or typed name must never reach a file outside templates/, even
// when the file it points at exists and holds a valid theme.
TEST(Theme, NamesLeavingTheFolderGiveAnEmptyObjectEvenWhenTheFileExists) {
    TempDir dir;
    dir.write("x.json", VALID);
    dir.write("templates/a/b.json", VALID);
    dir.write("templates/dark.json", VALID);
    const auto templates = dir.path() / "templates";
    const std::string absolute = (dir.path() / "x.json").string();
    // A name with a NUL inside: the length passed below keeps the NUL and the "/../x.json" after
    // it while dropping the literal's own terminator, so a reader stopping at the NUL would see
    // dark.json.
    static constexpr char NUL_NAME[] = "dark.json\0/../x.json";
    // Parent escapes, subfolders, a ./ prefix and an absolute path are all refused, even
    // ./dark.json pointing at an existing theme, so only a bare file name inside templates/ is
    // read.
    for (const std::string& name :
         {std::string("../x.json"), std::string("a/b.json"), std::string("./dark.json"), absolute,
          std::string(NUL_NAME, sizeof NUL_NAME - 1)}) {
        EXPECT_EQ(read_theme(templates, name), Json::object()) << name;
    }
}

// Members come back in file order, non-colour members such as extra included, and a name with a
// space and non-ASCII letters is read.
TEST(Theme, ValidFileGivesItsObjectInFileOrder) {
    TempDir dir;
    dir.write("templates/Nord Ünicode.json",
              R"({"name": "Nord", "SEP": "#444", "BG": "#2e3440", "extra": [1, 2]})");
    const Json theme = read_theme(dir.path() / "templates", "Nord Ünicode.json");
    ASSERT_TRUE(theme.is_object());
    std::vector<std::string> keys;
    for (const auto& member : theme.items()) {
        keys.push_back(member.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "SEP", "BG", "extra"}));
    EXPECT_EQ(theme["BG"], "#2e3440");
}

TEST(Theme, MissingFolderGivesAnEmptyObject) {
    TempDir dir;
    EXPECT_EQ(read_theme(dir.path() / "no-such-folder", "dark.json"), Json::object());
}

// ---- colour values ----

TEST(Theme, ColourCheckAcceptsOnlyTheHashForms) {
    struct Case {
        const char* value;
        bool valid;
    };
    // Accepted: '#' and 3, 6, 9 or 12 hex digits in either case; the rejected lengths 0, 2, 4, 5,
    // 7 and 13, a non-hex digit, inner or outer spaces and a missing '#' pin that set.
    for (const Case& c : {
             Case{"#abc", true},
             Case{"#A1b2C3", true},
             Case{"#123456789", true},
             Case{"#0123456789ab", true},
             Case{"#", false},
             Case{"#12", false},
             Case{"#1234", false},
             Case{"#12345", false},
             Case{"#1234567", false},
             Case{"#0123456789abc", false},
             Case{"#ggg", false},
             Case{"#12 456", false},
             Case{"123456", false},
             Case{" #123456", false},
             Case{"#123456 ", false},
             Case{"red", false},
             Case{"", false},
         }) {
        EXPECT_EQ(is_theme_colour(c.value), c.valid) << '"' << c.value << '"';
    }
}

// ---- applying a theme ----

std::vector<std::string> colours(Palette& palette) {
    // Reads every slot in PALETTE_KEYS order; the dereference relies on each key finding a slot,
    // which the next test checks.
    std::vector<std::string> values;
    for (const std::string_view key : PALETTE_KEYS) {
        values.push_back(*palette.find(key));
    }
    return values;
}

TEST(Theme, EveryPaletteKeyNamesItsOwnSlot) {
    Palette palette;
    std::vector<const std::string*> slots;
    for (const std::string_view key : PALETTE_KEYS) {
        const std::string* slot = palette.find(key);
        ASSERT_NE(slot, nullptr) << key;
        // A slot already seen would mean two keys share one field.
        EXPECT_EQ(std::count(slots.begin(), slots.end(), slot), 0) << key;
        slots.push_back(slot);
    }
    // find knows only the colour keys, case-sensitively: not FONT, not name, not lower-case bg.
    EXPECT_EQ(palette.find("FONT"), nullptr);
    EXPECT_EQ(palette.find("bg"), nullptr);
    EXPECT_EQ(palette.find("name"), nullptr);
}

TEST(Theme, EveryColourKeyReplacesItsSlotAndNothingElse) {
    for (const std::string_view key : PALETTE_KEYS) {
        Palette palette;
        std::vector<std::string> expected = colours(palette);
        // The key's index in PALETTE_KEYS is its index in the colours() list.
        expected[std::find(PALETTE_KEYS.begin(), PALETTE_KEYS.end(), key) - PALETTE_KEYS.begin()] =
            "#010203";
        std::ostringstream log;
        apply_theme_data(palette, Json{{std::string(key), "#010203"}}, log);
        EXPECT_EQ(colours(palette), expected) << key;
        EXPECT_EQ(log.str(), "");
    }
}

// Applying only overwrites the keys it names, so themes stack: ACCENT from the first survives the
// second, and FG keeps its built-in value.
TEST(Theme, LaterThemeKeepsColoursItDoesNotName) {
    Palette palette;
    std::ostringstream log;
    apply_theme_data(palette, Json::parse(R"({"ACCENT": "#ff0000"})"), log);
    apply_theme_data(palette, Json::parse(R"({"BG": "#000000"})"), log);
    EXPECT_EQ(palette.ACCENT, "#ff0000");
    EXPECT_EQ(palette.BG, "#000000");
    EXPECT_EQ(palette.FG, Palette{}.FG);
    EXPECT_EQ(log.str(), "");
}

// The expected text shows the palette order as BG, BG_LIGHT, ACCENT, RED, RED_HOVER, FG, FG_DIM;
// each warning prints the value as compact JSON, and numbers, null, lists, objects and booleans
// are refused alongside bad strings.
TEST(Theme, InvalidColoursAreSkippedWithOneWarningEach) {
    Palette palette;
    std::ostringstream log;
    apply_theme_data(palette, Json::parse(R"({
        "SEP": "#123", "FG": 42, "BG": "red", "ACCENT": "#12345",
        "RED": null, "BG_LIGHT": ["#000000"], "FG_DIM": {"v": "#000"}, "RED_HOVER": true,
        "ACCENT_HOVER": "#abcdef"})"),
                     log);
    // Reported in palette order, not file order; valid keys still apply.
    EXPECT_EQ(log.str(),
              "Warning: ignoring invalid theme colour BG: \"red\"\n"
              "Warning: ignoring invalid theme colour BG_LIGHT: [\"#000000\"]\n"
              "Warning: ignoring invalid theme colour ACCENT: \"#12345\"\n"
              "Warning: ignoring invalid theme colour RED: null\n"
              "Warning: ignoring invalid theme colour RED_HOVER: true\n"
              "Warning: ignoring invalid theme colour FG: 42\n"
              "Warning: ignoring invalid theme colour FG_DIM: {\"v\":\"#000\"}\n");
    // Only SEP and ACCENT_HOVER were valid, so only they differ from the built-in palette.
    Palette expected;
    expected.SEP = "#123";
    expected.ACCENT_HOVER = "#abcdef";
    EXPECT_EQ(colours(palette), colours(expected));
}

// None of these touches a colour or writes a warning, not even data that is null or not an object.
TEST(Theme, FontNameAndUnknownKeysChangeNothing) {
    struct Case {
        const char* what;
        Json data;
    };
    for (const Case& c : {
             Case{"font", Json::parse(R"({"FONT": "Comic Sans"})")},
             Case{"name only", Json::parse(R"({"name": "Solar", "description": "warm"})")},
             Case{"lower-case key", Json::parse(R"({"bg": "#000000"})")},
             Case{"empty object", Json::object()},
             Case{"not an object", Json::parse(R"(["#000000"])")},
             Case{"null", Json()},
         }) {
        Palette palette;
        Palette built_in;
        std::ostringstream log;
        apply_theme_data(palette, c.data, log);
        EXPECT_EQ(colours(palette), colours(built_in)) << c.what;
        EXPECT_EQ(log.str(), "") << c.what;
    }
    // The font is a fixed constant, outside what a theme sets.
    EXPECT_STREQ(FONT, "Segoe UI");
}

// read_theme feeds apply_theme_data: the valid BG applies, name and FONT pass silently, and the
// bad SEP keeps its built-in colour with one warning.
TEST(Theme, ThemeFileAppliesEndToEnd) {
    TempDir dir;
    dir.write("templates/ocean.json",
              R"({"name": "Ocean", "BG": "#0b1d2a", "FONT": "Mono", "SEP": "navy"})");
    Palette palette;
    std::ostringstream log;
    apply_theme_data(palette, read_theme(dir.path() / "templates", "ocean.json"), log);
    EXPECT_EQ(palette.BG, "#0b1d2a");
    EXPECT_EQ(palette.SEP, Palette{}.SEP);
    EXPECT_EQ(log.str(), "Warning: ignoring invalid theme colour SEP: \"navy\"\n");
}

}  // namespace
}  // namespace vistrel

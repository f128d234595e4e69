// Where the mini bar opens, how the settings pop-up lists the theme files
// and where it goes, and the theme files the program ships.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/mini_bar_logic.hpp"
#include "app/theme.hpp"
#include "support/temp_dir.hpp"
#include "ui/settings_popup.hpp"

namespace vistrel {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// ---- the mini bar's size and where it opens ----

// The bar grows with the fonts on screens taller than 1080 pixels; on
// smaller ones the fonts shrink and the bar keeps its size.
TEST(MiniBarSize, FollowsTheInterfaceScaleUpwards) {
    // At scales of 1 and below the bar keeps the base 420 x 36. Above 1 both sides grow: the 1440
    // case expects 560 x 48, four thirds of the base in each direction.
    const struct {
        double scale;
        MiniBarSize expected;
    } cases[] = {
        {0.75, {420, 36}},
        {1.0, {420, 36}},
        {interface_scale(1440), {560, 48}},
        {interface_scale(1600), {622, 53}},
        {interface_scale(2160), {756, 65}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mini_bar_size(c.scale), c.expected) << c.scale;
    }
}

// As the cases read, a stored place that puts the bar on a monitor is kept. With nothing usable
// stored, the control window's corner is used. Anything off screen falls to a point 40 pixels in
// from the primary monitor's origin.
TEST(MiniBarPlace, StoredPlaceControlWindowCornerOrFallback) {
    const Monitor primary{0, 0, 0, 1920, 1080, true};
    const std::vector<Monitor> one = {primary};
    // The primary lies right of a secondary at negative x and is listed last.
    const std::vector<Monitor> right_primary = {{0, -1280, 0, 1280, 1024, false},
                                                {1, 0, 0, 1920, 1080, true}};
    const Point ctrl{700, 300};
    // With the 420-wide bar, x = -419 covers columns -419 to 0, one pixel on screen, and is kept.
    // At -420 the bar ends at column -1 and only touches the edge. The same holds at the bottom
    // with y = 1079.
    const struct {
        const char* what;
        // Only an object with integer x and y that fit in an int counts as stored. Strings, reals,
        // arrays, a missing key and 2^40 are all treated as nothing stored.
        Json stored;
        Point control;
        const std::vector<Monitor>& monitors;
        // Expected true only when a place was stored but is off screen and the fallback replaces
        // it. A fallback reached from the control corner stays false.
        MiniBarPlace expected;
    } cases[] = {
        {"stored and on screen", {{"x", 100}, {"y", 200}}, ctrl, one, {{100, 200}, false}},
        {"stored, bar overlaps by one pixel at the left",
         {{"x", -419}, {"y", 10}},
         ctrl,
         one,
         {{-419, 10}, false}},
        {"stored, bar overlaps by one pixel at the bottom",
         {{"x", 10}, {"y", 1079}},
         ctrl,
         one,
         {{10, 1079}, false}},
        {"stored, bar only touches the left edge: fallback, stored",
         {{"x", -420}, {"y", 10}},
         ctrl,
         one,
         {{40, 40}, true}},
        {"stored on a monitor since removed: fallback, stored",
         {{"x", 5000}, {"y", 5000}},
         ctrl,
         one,
         {{40, 40}, true}},
        {"stored on a second monitor left of the origin",
         {{"x", -1000}, {"y", 500}},
         ctrl,
         right_primary,
         {{-1000, 500}, false}},
        {"none: the control window's corner", nullptr, ctrl, one, {ctrl, false}},
        {"none, corner one pixel on screen", nullptr, {-99, 0}, one, {{-99, 0}, false}},
        {"none, corner off screen: fallback, not stored",
         nullptr,
         {-100, 0},
         one,
         {{40, 40}, false}},
        {"empty object counts as none", Json::object(), ctrl, one, {ctrl, false}},
        {"x missing counts as none", {{"y", 10}}, ctrl, one, {ctrl, false}},
        {"text coordinates count as none", {{"x", "10"}, {"y", "20"}}, ctrl, one, {ctrl, false}},
        {"real coordinates count as none", {{"x", 10.5}, {"y", 20}}, ctrl, one, {ctrl, false}},
        {"beyond the int range counts as none",
         {{"x", 1LL << 40}, {"y", 0}},
         ctrl,
         one,
         {ctrl, false}},
        {"a list counts as none", Json::array({10, 20}), ctrl, one, {ctrl, false}},
        {"no monitors known: everything is on screen",
         {{"x", 9000}, {"y", 9000}},
         ctrl,
         {},
         {{9000, 9000}, false}},
    };
    for (const auto& c : cases) {
        // Each list here ends with its primary, so back() stands in for it; with no monitors the
        // Full HD record is passed.
        const Monitor& primary_of = c.monitors.empty() ? primary : c.monitors.back();
        // The default-constructed size is the one the 420 x 36 edge cases above are worked
        // against.
        EXPECT_EQ(choose_mini_bar_place(c.stored, c.control, c.monitors, primary_of, MiniBarSize{}),
                  c.expected)
            << c.what;
    }
}

// The fallback is the primary's origin plus 40 each way: 1920 + 40 and 200 + 40 give (1960, 240).
TEST(MiniBarPlace, FallbackFollowsThePrimaryMonitor) {
    const std::vector<Monitor> monitors = {{0, 0, 0, 1920, 1080, false},
                                           {1, 1920, 200, 2560, 1440, true}};
    // x = -5000 is off both monitors while a place was stored, so the result is marked true.
    EXPECT_EQ(choose_mini_bar_place(Json{{"x", -5000}, {"y", 0}}, {0, 0}, monitors, monitors[1],
                                    MiniBarSize{}),
              (MiniBarPlace{{1960, 240}, true}));
}

// A larger bar shows on a monitor from places where the 420 x 36 one would
// not: its whole rectangle counts, as at 1080 pixels.
TEST(MiniBarPlace, TheOnScreenTestsUseTheBarsSize) {
    // A 3840 x 2160 primary at the origin; by the expectations below, the bar for that height is
    // 756 x 65.
    const Monitor primary{0, 0, 0, 3840, 2160, true};
    const std::vector<Monitor> one = {primary};
    const MiniBarSize large = mini_bar_size(interface_scale(2160));
    const Point ctrl{700, 300};
    // At x = -755 the 756-wide bar reaches column 0 and is kept; at -756 it only touches. The
    // 65-pixel height gives the same line at y = -64 and -65, for stored places and the control
    // corner alike.
    const struct {
        const char* what;
        Json stored;
        Point control;
        MiniBarPlace expected;
    } cases[] = {
        {"stored, overlaps by one pixel at the left",
         {{"x", -755}, {"y", 10}},
         ctrl,
         {{-755, 10}, false}},
        {"stored, overlaps by one pixel at the top",
         {{"x", 10}, {"y", -64}},
         ctrl,
         {{10, -64}, false}},
        {"stored, only touches the left edge", {{"x", -756}, {"y", 10}}, ctrl, {{40, 40}, true}},
        {"stored, only touches the top edge", {{"x", 10}, {"y", -65}}, ctrl, {{40, 40}, true}},
        {"none, corner above the monitor by less than the bar's height",
         nullptr,
         {10, -64},
         {{10, -64}, false}},
        {"none, corner above the monitor by the bar's height",
         nullptr,
         {10, -65},
         {{40, 40}, false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(choose_mini_bar_place(c.stored, c.control, one, primary, large), c.expected)
            << c.what;
    }
}

// ---- listing the theme files ----

class ThemeListing : public ::testing::Test {
  protected:
    fs::path templates() const { return dir_.path() / "templates"; }
    // Writes under the temporary folder's templates subfolder. A name with a slash puts the file
    // inside a folder of that name.
    void write(const std::string& name, const std::string& content) {
        dir_.write("templates/" + name, content);
    }
    // Just the file names, in list_themes order, for tests that only check which files were kept.
    std::vector<std::string> files() {
        std::vector<std::string> names;
        for (const ui::ThemeEntry& entry : list_themes(templates())) {
            names.push_back(entry.file);
        }
        return names;
    }

    // Each test gets a fresh fixture and so a fresh folder; files never carry over between tests.
    TempDir dir_;
};

// Only names ending in ".json", in any letter case, are listed, so "notes.txt" and "json" are
// dropped. Titles fall back to the file name when there is no "name": "A.json" shows as "A" and
// "a.json.json" as "a", while "c.JSON" keeps its whole name.
TEST_F(ThemeListing, OrderedByLowerCasedNameWithTitles) {
    write("b.json", R"({"name": "Bee"})");
    write("A.json", "{}");
    write("c.JSON", "{}");
    // '_' lies between the upper- and lower-case letters: it sorts first
    // only once the names are lower-cased.
    write("_z.json", "{}");
    // Lower-cased, "a.json" is a prefix of "a.json.json" and so sorts before it.
    write("a.json.json", "{}");
    write("notes.txt", "{}");
    write("json", "{}");
    const std::vector<ui::ThemeEntry> themes = list_themes(templates());
    std::vector<std::pair<std::string, std::string>> seen;
    for (const ui::ThemeEntry& entry : themes) {
        seen.emplace_back(entry.file, entry.title);
    }
    const std::vector<std::pair<std::string, std::string>> expected = {{"_z.json", "_z"},
                                                                       {"A.json", "A"},
                                                                       {"a.json.json", "a"},
                                                                       {"b.json", "Bee"},
                                                                       {"c.JSON", "c.JSON"}};
    EXPECT_EQ(seen, expected);
}

// Unparsable JSON, a top-level array or number, a leading byte-order mark and a folder named like
// a theme file are each dropped. The listing goes on, and the survivors keep their order.
TEST_F(ThemeListing, BrokenAndNonObjectFilesAreLeftOut) {
    write("a_good.json", "{}");
    write("b_broken.json", R"({"BG": )");
    write("c_list.json", R"(["#000000"])");
    write("d_number.json", "42");
    write("e_bom.json", "\xEF\xBB\xBF{}");
    write("f_folder.json/inner.json", "{}");
    write("g_good.json", R"({"name": "G"})");
    EXPECT_EQ(files(), (std::vector<std::string>{"a_good.json", "g_good.json"}));
}

// The templates folder is never created here, so list_themes is expected to return nothing for a
// missing folder.
TEST_F(ThemeListing, NoFolderGivesNoThemes) {
    EXPECT_TRUE(list_themes(templates()).empty());
}

TEST_F(ThemeListing, SwatchesDescriptionAndApplyColours) {
    write("empty.json", "{}");
    write("full.json", R"({"name": "Full", "description": "All set",
        "BG": "#101010", "ACCENT": "#202020", "FG": "#303030", "RED": "#404040",
        "ACCENT_HOVER": "#505050"})");
    write("odd.json", R"({"name": 7, "description": "", "BG": "navy", "ACCENT": 12,
        "FG": "#12", "RED": "#abc", "ACCENT_HOVER": null})");
    const std::vector<ui::ThemeEntry> themes = list_themes(templates());
    ASSERT_EQ(themes.size(), 3u);

    // Entries arrive sorted by name: empty, full, odd.
    const ui::ThemeEntry& empty = themes[0];
    EXPECT_EQ(empty.title, "empty");
    EXPECT_EQ(empty.description, "");
    // With no colours, the four swatches are the defaults for BG, ACCENT, FG and RED, in the order
    // the full theme's values show.
    EXPECT_EQ(empty.swatches, (std::array<std::string, 4>{"#222", "#7af", "#ddd", "#f88"}));
    EXPECT_EQ(empty.accent, "");  // the Apply button then takes the palette's ACCENT
    EXPECT_EQ(empty.accent_hover, "");

    const ui::ThemeEntry& full = themes[1];
    EXPECT_EQ(full.title, "Full");
    EXPECT_EQ(full.description, "All set");
    EXPECT_EQ(full.swatches,
              (std::array<std::string, 4>{"#101010", "#202020", "#303030", "#404040"}));
    // accent and accent_hover copy ACCENT and ACCENT_HOVER as written.
    EXPECT_EQ(full.accent, "#202020");
    EXPECT_EQ(full.accent_hover, "#505050");

    // Values of the wrong kind count as absent; a colour Tk might refuse
    // never reaches a swatch.
    const ui::ThemeEntry& odd = themes[2];
    EXPECT_EQ(odd.title, "odd");
    EXPECT_EQ(odd.description, "");
    // "#abc" is the only value in odd accepted as a colour. "navy", the number 12 and the
    // two-digit "#12" give way to defaults. A non-string name leaves the file name as the title.
    EXPECT_EQ(odd.swatches, (std::array<std::string, 4>{"#222", "#7af", "#ddd", "#abc"}));
    EXPECT_EQ(odd.accent, "");
    EXPECT_EQ(odd.accent_hover, "");
}

// The expected strings follow x = cx + floor((cw - width) / 2) and y = cy + 36, in Tk's "+x+y"
// form. For example, 100 + floor(-1 / 2) = 99 and 0 + floor(-101 / 2) = -51, where truncation
// would give 100 and -50.
TEST(SettingsPopupPlace, CentredUnderTheControlWindowWithFloorDivision) {
    const struct {
        int cx, cy, cw, width;
        const char* expected;
    } cases[] = {
        {100, 200, 400, 300, "+150+236"},
        {100, 200, 400, 401, "+99+236"},  // one pixel wider: the odd pixel on the left
        {100, 200, 300, 400, "+50+236"},
        {0, 0, 300, 401, "+-51+36"},  // partly off the screen: not moved
        {-10, -50, 100, 100, "+-10+-14"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ui::settings_popup_geometry(c.cx, c.cy, c.cw, c.width), c.expected)
            << c.cx << "," << c.cy << " width " << c.cw << " pop-up " << c.width;
    }
}

// ---- the theme files the program ships ----

double luminance(const std::string& colour) {
    // "#rgb" and "#rrggbb" are what the shipped files use.
    std::string hex = colour.substr(1);
    // A three-digit colour has each digit doubled, so "#7af" becomes "77aaff".
    if (hex.size() == 3) {
        hex = {hex[0], hex[0], hex[1], hex[1], hex[2], hex[2]};
    }
    double channels[3];
    // Each channel is scaled to 0..1 and linearised with the sRGB curve before weighting.
    for (int i = 0; i < 3; ++i) {
        const double c = std::stoi(hex.substr(2 * i, 2), nullptr, 16) / 255.0;
        channels[i] = c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    }
    // The weights favour green; white gives 1.0 and black 0.0.
    return 0.2126 * channels[0] + 0.7152 * channels[1] + 0.0722 * channels[2];
}

double contrast(const std::string& a, const std::string& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    // The ratio runs from 1 for equal colours to 21 for white on black: (1 + 0.05) / (0 + 0.05).
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Takes every entry in the shipped folder, in whatever order the directory gives, non-JSON files
// included, so the test can fail them by name.
std::vector<std::string> shipped_theme_files() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(VISTREL_SOURCE_DIR) / "templates")) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// Every shipped file must name itself, hold each palette key as a colour Tk accepts, and meet
// 4.5:1 contrast on its body pairs. Dark themes must also meet it on the coloured pairs. Across
// the set there must be a copy of the built-in palette, a light theme and at least three dark
// ones.
TEST(ShippedThemes, EveryFileIsACompleteReadableTheme) {
    const fs::path templates = fs::path(VISTREL_SOURCE_DIR) / "templates";
    // Text colour on background colour; "#1e1e2e" and "#45273a" are the
    // fixed text and button colours that do not follow a theme.
    const struct {
        const char* text;
        const char* background;
    } body_pairs[] = {
        {"FG", "BG"},           {"FG", "BG_LIGHT"},
        {"FG", "BG_SURFACE"},   {"FG_DIM", "BG"},
        {"FG_DIM", "BG_LIGHT"}, {"FG_DIM", "BG_SURFACE"},
        {"#1e1e2e", "ACCENT"},  {"#1e1e2e", "ACCENT_HOVER"},
        {"#1e1e2e", "RED"},     {"#1e1e2e", "RED_HOVER"},
        {"RED", "#45273a"},
    };
    // Titles and glyphs drawn in the accent and red colours. Under a light
    // background they cannot reach 4.5:1 while the fixed dark text on those
    // same colours does too, so only dark themes are held to it.
    const struct {
        const char* text;
        const char* background;
    } coloured_pairs[] = {
        {"ACCENT", "BG"},
        {"ACCENT", "BG_LIGHT"},
        {"ACCENT", "BG_SURFACE"},
        {"RED", "BG_SURFACE"},
    };

    const std::vector<std::string> names = shipped_theme_files();
    // Stops the test if the folder holds no entries.
    ASSERT_FALSE(names.empty());
    // Tallies across all files: whether one matches the built-in palette, whether one is light,
    // and how many are dark.
    bool has_builtin = false;
    bool has_light = false;
    int dark = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(name.ends_with(".json"));
        // No value means the file does not read as a theme object, which ends the test for this
        // file.
        const std::optional<Json> data = read_theme_object(templates, name);
        ASSERT_TRUE(data.has_value()) << "does not read as a theme";
        ASSERT_TRUE(data->contains("name") && (*data)["name"].is_string());
        Palette palette;
        // Every colour must be one Tk reads: an empty start palette would
        // hide a skipped key, so each is checked on its own too.
        for (const std::string_view key : PALETTE_KEYS) {
            const auto value = data->find(std::string(key));
            ASSERT_TRUE(value != data->end() && value->is_string()) << key;
            EXPECT_TRUE(is_theme_colour(value->get<std::string>())) << key << ": " << *value;
        }
        apply_theme_data(palette, *data);
        // A palette key gives its colour. When find returns null the string is taken as a literal
        // colour, which is how "#1e1e2e" and "#45273a" enter the pairs.
        const auto colour = [&](const char* key) {
            const std::string* slot = palette.find(key);
            return slot != nullptr ? *slot : std::string(key);
        };
        for (const auto& pair : body_pairs) {
            EXPECT_GE(contrast(colour(pair.text), colour(pair.background)), 4.5)
                << pair.text << " on " << pair.background;
        }
        // Light means a BG luminance above 0.5; only the other themes face the coloured pairs.
        const bool light = luminance(palette.BG) > 0.5;
        if (!light) {
            ++dark;
            for (const auto& pair : coloured_pairs) {
                EXPECT_GE(contrast(colour(pair.text), colour(pair.background)), 4.5)
                    << pair.text << " on " << pair.background;
            }
        }
        has_light = has_light || light;
        // A default-constructed Palette holds the built-in colours, so equality on every key marks
        // a theme that restores them.
        Palette builtin;
        bool same = true;
        for (const std::string_view key : PALETTE_KEYS) {
            same = same && *palette.find(key) == *builtin.find(key);
        }
        has_builtin = has_builtin || same;
    }
    // The one way back to the built-in colours within a run is a theme
    // holding them.
    EXPECT_TRUE(has_builtin) << "no shipped theme holds the built-in palette";
    EXPECT_TRUE(has_light) << "no light theme";
    EXPECT_GE(dark, 3) << "the built-in palette and at least two dark variants";
}

}  // namespace
}  // namespace vistrel

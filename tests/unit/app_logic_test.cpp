/*
 * Checks the program's pure layout and naming helpers against tables of inputs and expected
 * results, with no display, file or player involved. Each table loop streams its input into the
 * failure message, so a failing row names itself. The expected values fix the rules for clamping,
 * validation, rounding, shortening and folder lookup.
 */
#include <gtest/gtest.h>

#include <map>

#include "app/facilities.hpp"
#include "app/interface_scale.hpp"
#include "app/playlist_label.hpp"
#include "core/paths.hpp"

namespace vistrel {
namespace {

// Expected: height / 1080, kept within 0.75 and 1.8. For example, 2160 gives 2.0 and is cut to
// 1.8, while 720 and 0 are raised to 0.75.
TEST(InterfaceScale, FollowsTheMonitorHeightWithinItsLimits) {
    const struct {
        int height;
        double scale;
    } cases[] = {{1080, 1.0}, {1440, 1440 / 1080.0}, {1200, 1200 / 1080.0}, {2160, 1.8},
                 {1944, 1.8}, {720, 0.75},           {810, 0.75},           {0, 0.75}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(interface_scale(c.height), c.scale) << c.height;
    }
}

// Only an object with all four integer keys, in any order, yields a rectangle. x and y may be
// negative, w and h must be at least 1, and 4294967296 lies past the 32-bit range.
TEST(StoredWindowGeometry, IsUsedOnlyWhenTkWouldAcceptIt) {
    const struct {
        const char* json;
        std::optional<Rect> expected;
    } cases[] = {
        {R"({"x": 10, "y": -20, "w": 800, "h": 600})", Rect{10, -20, 800, 600}},
        {R"({"h": 1, "w": 1, "y": 0, "x": 0})", Rect{0, 0, 1, 1}},
        {R"({"x": 0, "y": 0, "w": 800})", std::nullopt},
        {R"({"x": 0, "y": 0, "w": -800, "h": 600})", std::nullopt},
        {R"({"x": 0, "y": 0, "w": 0, "h": 600})", std::nullopt},
        {R"({"x": 0.5, "y": 0, "w": 800, "h": 600})", std::nullopt},
        {R"({"x": "0", "y": 0, "w": 800, "h": 600})", std::nullopt},
        {R"({"x": true, "y": 0, "w": 800, "h": 600})", std::nullopt},
        {R"({"x": 0, "y": 0, "w": 4294967296, "h": 600})", std::nullopt},
        {R"([0, 0, 800, 600])", std::nullopt},
        {R"(null)", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stored_window_geometry(Json::parse(c.json)), c.expected) << c.json;
    }
}

// Spanning both monitors gives 1920 + 2560 = 4480 wide by the taller 1440. Bad or missing settings
// fall back to the work area, but "selected" with no list uses monitor 0's full area.
TEST(WallpaperRect, FollowsTheMonitorMode) {
    const std::vector<Monitor> two = {{0, 0, 0, 1920, 1080, true}, {1, 1920, 0, 2560, 1440, false}};
    const Rect work{0, 0, 1920, 1032};
    const struct {
        const char* monitors;
        Rect expected;
    } cases[] = {
        {R"({"mode": "primary"})", work},
        {R"({})", work},
        {R"("primary")", work},
        {R"({"mode": "all_span"})", Rect{0, 0, 4480, 1440}},
        {R"({"mode": "selected", "selected_monitors": [1, 0]})", Rect{0, 0, 4480, 1440}},
        {R"({"mode": "selected", "selected_monitors": [1]})", Rect{1920, 0, 2560, 1440}},
        {R"({"mode": "selected"})", Rect{0, 0, 1920, 1080}},
        {R"({"mode": "selected", "selected_monitors": [5]})", work},
        {R"({"mode": "selected", "selected_monitors": []})", work},
        {R"({"mode": "selected", "selected_monitors": ["1", 7]})", work},
        {R"({"mode": "mirror"})", work},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(choose_wallpaper_rect(Json::parse(c.monitors), two, work), c.expected)
            << c.monitors;
    }
}

// The second monitor ends at -200 + 1024 = 824, so the span runs from -200 to 1080 (1280 high) and
// from -1280 to 1920 (3200 wide).
TEST(WallpaperRect, SpansMonitorsLeftOfAndAboveTheOrigin) {
    const std::vector<Monitor> monitors = {{0, 0, 0, 1920, 1080, true},
                                           {1, -1280, -200, 1280, 1024, false}};
    EXPECT_EQ(choose_wallpaper_rect(Json::parse(R"({"mode": "all_span"})"), monitors, Rect{}),
              (Rect{-1280, -200, 3200, 1280}));
}

// Tk's geometry text puts a "+" before every coordinate, so a negative one reads "+-50"; "-50"
// would count from the far edge.
TEST(GeometryText, PutsNegativeCoordinatesAfterThePlusSign) {
    EXPECT_EQ(geometry_text(Rect{0, 0, 1920, 1080}), "1920x1080+0+0");
    EXPECT_EQ(geometry_text(Rect{-50, 20, 800, 600}), "800x600+-50+20");
    EXPECT_EQ(position_text(-3, -7), "+-3+-7");
}

// The free space is halved, rounding down. For example, 100 - 105 = -5 halves to -2.5 and becomes
// -3, and 1920 - 201 = 1719 halves to 859.5 and becomes 859.
TEST(CentredPosition, RoundsHalvesTowardsMinusInfinity) {
    const struct {
        Rect area;
        int width, height;
        Point expected;
    } cases[] = {
        {{0, 0, 1920, 1080}, 200, 100, {860, 490}},
        {{0, 0, 100, 100}, 105, 100, {-3, 0}},  // 5 px too wide: 3 px left
        {{1920, 0, 1920, 1080}, 201, 101, {1920 + 859, 489}},
        {{-1280, -200, 1280, 1024}, 1280, 1025, {-1280, -201}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(centred_position(c.area, c.width, c.height), c.expected);
    }
}

// Shortened names come to 42 characters, with the ellipsis counted as one. When keeping the
// extension would leave fewer than 8 stem characters, the end of the whole name is cut instead,
// and leading dots belong to the stem.
TEST(TruncateFilename, KeepsTheExtensionAndNeverSplitsACharacter) {
    const std::string ellipsis = "\xE2\x80\xA6";
    const std::string long_stem(60, 'a');
    const struct {
        std::string name;
        std::string expected;
    } cases[] = {
        {std::string(42, 'x'), std::string(42, 'x')},
        {long_stem + ".mp4", std::string(37, 'a') + ellipsis + ".mp4"},
        // An extension so long that fewer than 8 stem characters would stay.
        {"ab." + std::string(50, 'e'), "ab." + std::string(38, 'e') + ellipsis},
        // A leading dot is no extension.
        {"." + long_stem, "." + std::string(40, 'a') + ellipsis},
        {".." + long_stem, ".." + std::string(39, 'a') + ellipsis},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(truncate_filename(c.name), c.expected) << c.name;
    }
    // 50 CJK characters (3 bytes each) and emoji (4 bytes): cut by code points.
    std::string cjk;
    for (int i = 0; i < 50; ++i) {
        cjk += "\xE6\xBC\xA2";
    }
    // 37 three-byte characters make 111 bytes; below, 41 four-byte ones make 164.
    EXPECT_EQ(truncate_filename(cjk + ".mp4"), cjk.substr(0, 37 * 3) + ellipsis + ".mp4");
    std::string emoji;
    for (int i = 0; i < 45; ++i) {
        emoji += "\xF0\x9F\x98\x80";
    }
    EXPECT_EQ(truncate_filename(emoji), emoji.substr(0, 41 * 4) + ellipsis);
}

// Repeat "all" reads "Repeat" and "one" reads "Repeat 1"; with no flag at all, the " | " part is
// left out.
TEST(PlaylistLabel, ShowsPositionNameAndFlags) {
    EXPECT_EQ(playlist_label(3, 12, "/v/clip.mp4", true, "all"),
              "3/12: clip.mp4 | Shuffle, Repeat");
    EXPECT_EQ(playlist_label(1, 4, "/v/intro.mkv", false, "one"), "1/4: intro.mkv | Repeat 1");
    EXPECT_EQ(playlist_label(2, 2, "/v/loop.webm", false, "none"), "2/2: loop.webm");
    EXPECT_EQ(playlist_label(1, 0, std::nullopt, false, "all"), "1/0: No video | Repeat");
    EXPECT_EQ(playlist_label(0, 0, std::nullopt, false, "none"), "0/0: No video");
}

TEST(AutostartDir, FollowsTheXdgRules) {
    const auto lookup = [](std::map<std::string, std::string> vars) -> EnvLookup {
        return [vars](const char* name) -> std::optional<std::string> {
            const auto it = vars.find(name);
            return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
    };
    // A relative $XDG_CONFIG_HOME is ignored like an unset one, so $HOME/.config is used.
    EXPECT_EQ(autostart_dir(lookup({{"XDG_CONFIG_HOME", "/c"}, {"HOME", "/h"}})),
              std::filesystem::path("/c/autostart"));
    EXPECT_EQ(autostart_dir(lookup({{"XDG_CONFIG_HOME", "rel"}, {"HOME", "/h"}})),
              std::filesystem::path("/h/.config/autostart"));
    EXPECT_EQ(autostart_dir(lookup({{"HOME", "/h"}})),
              std::filesystem::path("/h/.config/autostart"));
    // Without a usable $HOME the password database names the home folder.
    const auto passwd_home = user_home_folder(std::nullopt);
    const auto from_passwd =
        passwd_home ? std::optional(*passwd_home / ".config" / "autostart") : std::nullopt;
    EXPECT_EQ(autostart_dir(lookup({{"HOME", ""}})), from_passwd);
    EXPECT_EQ(autostart_dir(lookup({{"HOME", "relative"}})), from_passwd);
    EXPECT_EQ(autostart_dir(lookup({})), from_passwd);
}

}  // namespace
}  // namespace vistrel

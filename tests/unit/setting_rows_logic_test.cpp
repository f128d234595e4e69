// The rules behind the control window's setting rows: the panel colour's
// luminance and text colours, the display box's entries and what a chosen
// entry stores, and the language box's positions.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/monitor_choice_logic.hpp"
#include "app/panel_color_logic.hpp"

namespace vistrel {
namespace {

// Light texts go on dark panels and dark texts on light ones. Each pair is ordered primary, then
// dim, as same() compares them.
const TextColors LIGHT_TEXTS = {"#cdd6f4", "#a6adc8"};
const TextColors DARK_TEXTS = {"#2a2a2a", "#555555"};

// Compares the two fields one by one, so a pair matches only when both its primary and dim texts
// match.
bool same(const TextColors& a, const TextColors& b) {
    return a.primary == b.primary && a.dim == b.dim;
}

// The expected luminances agree with 0.299·R + 0.587·G + 0.114·B over the maximum. Example:
// #1e1e2e gives (0.299·30 + 0.587·30 + 0.114·46)/255 ≈ 0.125. A luminance of 0.5 or above gets
// dark texts and anything below gets light texts. Greys reduce to channel/255: 127/255 ≈ 0.498 and
// 128/255 ≈ 0.502.
TEST(PanelColor, LuminanceChoosesLightTextOnDarkAndDarkTextOnLight) {
    const struct {
        const char* color;
        double luminance;
        bool light_texts;
    } cases[] = {
        // The four presets.
        {"#1e1e2e", 0.125, true},
        {"#000000", 0.0, true},
        {"#1a2a42", 0.157, true},
        {"#f0f0f0", 0.941, false},
        // Greys on both sides of the middle.
        {"#7f7f7f", 0.498, true},
        {"#808080", 0.502, false},
        {"#ffffff", 1.0, false},
        // Capital digits are read too (only the text comparison at start-up
        // tells them apart).
        {"#F0F0F0", 0.941, false},
        // Right at the middle the double arithmetic decides: this one sums
        // to just below 0.5, the next one to exactly 0.5.
        {"#00cc44", 0.5, true},
        {"#01ade1", 0.5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.color);
        const auto components = parse_hex_color(c.color);
        // ASSERT rather than EXPECT, because dereferencing an empty optional on the next line
        // would be undefined.
        ASSERT_TRUE(components.has_value());
        const double l = luminance(*components);
        EXPECT_NEAR(l, c.luminance, 0.001);
        EXPECT_TRUE(same(text_colors_for(l), c.light_texts ? LIGHT_TEXTS : DARK_TEXTS));
    }
}

// Luminance is relative to the components' own maximum, so each 8-bit value times 257 over 65535
// gives the same ratio as the value over 255.
TEST(PanelColor, SixteenBitComponentsGiveTheSameLuminance) {
    // What Tk's `winfo rgb` reports for other colour forms: 8-bit values
    // times 257.
    const ColorComponents eight = *parse_hex_color("#1a2a42");
    // Components are given as red, green, blue, then the maximum they are measured against.
    const ColorComponents sixteen = {0x1a * 257, 0x2a * 257, 0x42 * 257, 65535};
    EXPECT_NEAR(luminance(sixteen), luminance(eight), 1e-12);
    // 0x7f7f/65535 ≈ 0.498 lands below the middle and 0x8080/65535 ≈ 0.502 above it, matching the
    // 8-bit greys #7f7f7f and #808080.
    EXPECT_TRUE(same(text_colors_for(luminance({0x7f7f, 0x7f7f, 0x7f7f, 65535})), LIGHT_TEXTS));
    EXPECT_TRUE(same(text_colors_for(luminance({0x8080, 0x8080, 0x8080, 65535})), DARK_TEXTS));
}

TEST(PanelColor, OnlyHashAndSixHexDigitsParse) {
    // Refused forms are three-digit shorthand, colour names, a missing #, too few or too many
    // digits, non-hex characters, surrounding spaces and a sign.
    for (const char* text : {"#222", "white", "zzz", "", "#", "1e1e2e", "#1e1e2", "#1e1e2e0",
                             "#1g1e2e", " #1e1e2e", "#1e1e2e ", "#-1e1e2"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_hex_color(text).has_value());
    }
    // Mixed-case digits are accepted, and parsed components always carry a maximum of 255.
    const auto parsed = parse_hex_color("#0aFf80");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->r, 0x0a);
    EXPECT_EQ(parsed->g, 0xff);
    EXPECT_EQ(parsed->b, 0x80);
    EXPECT_EQ(parsed->max, 255);
}

// remapped_foreground(current, new pair, palette fg, palette dim) returns the new pair's primary
// for texts in the primary group and its dim for texts in the dim group. It returns nullopt,
// meaning leave the widget alone, for every other text. The primary group holds the palette FG,
// #e0e0e0 and both fixed primaries; the dim group holds the palette FG_DIM, #b0b0b0 and both fixed
// dims.
TEST(PanelColor, ForegroundsFollowTheBackgroundBothWays) {
    // A palette whose FG and FG_DIM are not in the fixed pairs, so that the
    // palette's own values are seen to count.
    const std::string fg = "#dddddd";
    const std::string fg_dim = "#999999";
    const struct {
        const char* current;
        std::optional<std::string> on_light;  // new foreground on a light panel
        std::optional<std::string> on_dark;
    } cases[] = {
        {"#dddddd", "#2a2a2a", "#cdd6f4"},
        {"#e0e0e0", "#2a2a2a", "#cdd6f4"},
        {"#cdd6f4", "#2a2a2a", "#cdd6f4"},
        {"#2a2a2a", "#2a2a2a", "#cdd6f4"},
        {"#999999", "#555555", "#a6adc8"},
        {"#a6adc8", "#555555", "#a6adc8"},
        {"#b0b0b0", "#555555", "#a6adc8"},
        {"#555555", "#555555", "#a6adc8"},
        // Accent, red, Tk's default black and other texts stay.
        {"#7aa2f7", std::nullopt, std::nullopt},
        {"#f38ba8", std::nullopt, std::nullopt},
        {"#000000", std::nullopt, std::nullopt},
        {"black", std::nullopt, std::nullopt},
        // Exact text: capitals are another colour text.
        {"#CDD6F4", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current);
        // A light panel receives DARK_TEXTS and a dark panel LIGHT_TEXTS, so on_light is checked
        // against the dark pair.
        EXPECT_EQ(remapped_foreground(c.current, DARK_TEXTS, fg, fg_dim), c.on_light);
        EXPECT_EQ(remapped_foreground(c.current, LIGHT_TEXTS, fg, fg_dim), c.on_dark);
    }
}

TEST(PanelColor, MainTextWinsWhenThePaletteUsesOneColourForBoth) {
    // With FG equal to FG_DIM the colour matches both groups, and the result is the new primary,
    // not the dim.
    EXPECT_EQ(remapped_foreground("#888888", LIGHT_TEXTS, "#888888", "#888888"), "#cdd6f4");
}

// Builds count fake monitor descriptions numbered from 1, with only the first marked as primary.
std::vector<std::string> descriptions(int count) {
    std::vector<std::string> list;
    for (int i = 1; i <= count; ++i) {
        list.push_back("Monitor " + std::to_string(i) + ": 1920x1080" +
                       (i == 1 ? " (Primary)" : ""));
    }
    return list;
}

// The two fixed entries always come first and the list holds at most 10 entries. With 0 monitors
// it has 2 entries and with 8 it has 10. With 9 or 12 monitors the descriptions past the eighth
// are dropped.
TEST(MonitorOptions, FixedEntriesComeFirstAndTheListStopsAtTen) {
    const struct {
        int monitors;
        std::size_t entries;
    } cases[] = {{0, 2}, {1, 3}, {8, 10}, {9, 10}, {12, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.monitors);
        const auto options =
            monitor_options("Primary Monitor", "Span All Monitors", descriptions(c.monitors));
        ASSERT_EQ(options.size(), c.entries);
        EXPECT_EQ(options[0], "Primary Monitor");
        EXPECT_EQ(options[1], "Span All Monitors");
        for (std::size_t i = 2; i < options.size(); ++i) {
            // Each entry past the fixed two is the description at position i - 2, in the order
            // given.
            EXPECT_EQ(options[i], descriptions(c.monitors)[i - 2]);
        }
    }
}

// Index 0 is the primary entry and 1 the span entry. The "selected" mode also shows index 0, and
// any group that is missing, of the wrong kind, or has an unknown or differently cased mode falls
// back to 0.
TEST(MonitorOptions, StoredModeChoosesTheEntryShown) {
    const struct {
        const char* name;
        Json group;
        int index;
    } cases[] = {
        {"primary", {{"mode", "primary"}}, 0},
        {"span", {{"mode", "all_span"}, {"selected_monitors", Json::array({1})}}, 1},
        // The box does not tell which monitor is stored.
        {"selected", {{"mode", "selected"}, {"selected_monitors", Json::array({1})}}, 0},
        {"no mode", Json::object(), 0},
        {"mode of the wrong kind", {{"mode", 1}}, 0},
        {"unknown mode", {{"mode", "ALL_SPAN"}}, 0},
        {"group of the wrong kind", Json::array({"all_span"}), 0},
        {"no group", Json(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(monitor_preset_index(c.group), c.index);
    }
}

// The fixed entries are recognised by this run's texts. A description becomes "selected" with
// monitor N - 1 only when "Monitor", after optional leading blanks, is followed by a plain
// positive decimal N that fits and then a colon. Anything else, including the English fixed texts,
// zero, signs, trailing letters and an overflowing number, yields primary.
TEST(MonitorChoice, ChosenTextGivesModeAndMonitor) {
    // Translated fixed texts, as in a German run.
    const std::string primary = "Hauptmonitor";
    const std::string span = "Alle Monitore";
    const struct {
        const char* text;
        MonitorChoice choice;
    } cases[] = {
        {"Hauptmonitor", {"primary", std::nullopt}},
        {"Alle Monitore", {"all_span", std::nullopt}},
        {"Monitor 2: 2560x1440", {"selected", 1}},
        {"Monitor 1: 1920x1080 (Primary)", {"selected", 0}},
        {"Monitor 8: 800x600", {"selected", 7}},
        {"  Monitor\t3::  rest", {"selected", 2}},
        // The English texts are not this run's texts: read as descriptions.
        {"Primary Monitor", {"primary", std::nullopt}},
        {"Span All Monitors", {"primary", std::nullopt}},
        {"garbage", {"primary", std::nullopt}},
        {"", {"primary", std::nullopt}},
        {"Monitor x:", {"primary", std::nullopt}},
        {"Monitor :", {"primary", std::nullopt}},
        {"Monitor 0:", {"primary", std::nullopt}},
        {"Monitor -1:", {"primary", std::nullopt}},
        {"Monitor +2:", {"primary", std::nullopt}},
        {"Monitor 2a:", {"primary", std::nullopt}},
        {"Monitor 99999999999: 1x1", {"primary", std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(monitor_choice_from_text(c.text, primary, span), c.choice);
    }
}

// with_monitor_choice sets the mode and writes selected_monitors only for a "selected" choice.
// Other members keep their values and order. A null group or a group that is not an object starts
// from an empty object.
TEST(MonitorChoice, StoredGroupKeepsWhatTheChoiceLeavesAlone) {
    const Json stored = {{"mode", "selected"},
                         {"selected_monitors", Json::array({2})},
                         {"per_monitor_videos", {{"0", "/v/a.mp4"}}}};
    const struct {
        const char* name;
        Json group;
        MonitorChoice choice;
        Json expected;
    } cases[] = {
        {"primary keeps the selection",
         stored,
         {"primary", std::nullopt},
         {{"mode", "primary"},
          {"selected_monitors", Json::array({2})},
          {"per_monitor_videos", {{"0", "/v/a.mp4"}}}}},
        {"span keeps the selection",
         stored,
         {"all_span", std::nullopt},
         {{"mode", "all_span"},
          {"selected_monitors", Json::array({2})},
          {"per_monitor_videos", {{"0", "/v/a.mp4"}}}}},
        {"a monitor replaces the selection",
         stored,
         {"selected", 0},
         {{"mode", "selected"},
          {"selected_monitors", Json::array({0})},
          {"per_monitor_videos", {{"0", "/v/a.mp4"}}}}},
        {"an empty group gets the members",
         Json::object(),
         {"selected", 1},
         {{"mode", "selected"}, {"selected_monitors", Json::array({1})}}},
        {"no group", Json(), {"all_span", std::nullopt}, {{"mode", "all_span"}}},
        {"a group of the wrong kind starts afresh",
         Json::array({1, 2}),
         {"primary", std::nullopt},
         {{"mode", "primary"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Json written = with_monitor_choice(c.group, c.choice);
        // Printing written.dump() shows the actual group when the comparison fails.
        EXPECT_EQ(written, c.expected) << written.dump();
        // The file keeps the members in their order.
        EXPECT_EQ(written.dump(), c.expected.dump());
    }
}

// The ten positions in the language box map to codes and names in a fixed order, and the mapping
// is checked in both directions.
TEST(LanguageBox, CodesAndPositionsMatchBothWays) {
    const std::vector<std::string> names = language_names();
    ASSERT_EQ(names.size(), 10u);
    const struct {
        const char* code;
        const char* name;
    } table[] = {{"en", "English"},  {"it", "Italiano"}, {"de", "Deutsch"}, {"es", "Español"},
                 {"fr", "Français"}, {"ru", "Русский"},  {"zh", "中文"},    {"ja", "日本語"},
                 {"ko", "한국어"},   {"th", "ไทย"}};
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(table[i].code);
        EXPECT_EQ(names[i], table[i].name);
        EXPECT_EQ(language_index(table[i].code), i);
        EXPECT_EQ(language_code_at(i), table[i].code);
    }
}

TEST(LanguageBox, UnknownCodeShowsEnglishAndNoPositionOutsideTheTable) {
    // Codes must match exactly, so case, trailing spaces and region suffixes all fall back to
    // index 0, which is English.
    for (const char* code : {"xx", "", "EN", "ja ", "en-US"}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(language_index(code), 0);
    }
    // Positions below 0 or from 10 upward have no code.
    for (const int index : {-1, 10, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(language_code_at(index).has_value());
    }
}

}  // namespace
}  // namespace vistrel

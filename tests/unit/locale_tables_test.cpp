/*
 * Checks every shipped locale table in the source tree's locales folder against the keys the
 * program asks for. Each supported language code becomes one instance of a parameterised suite.
 * Each instance reads its JSON file, checks the key set and that every text is non-empty, and
 * compares its "{name}" fields with the English table's. It then loads the table through the i18n
 * module to see each key translated and each named value filled. A separate test ties the English
 * table's fields to the names each caller passes, so through English every table is held to those
 * names.
 */
#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/i18n.hpp"
#include "support/temp_dir.hpp"

namespace vistrel {
namespace {

using Names = std::set<std::string, std::less<>>;

// The keys the program asks for with named values, each with the values its
// caller passes (one recognisable value per name).
struct ValueKey {
    std::string_view key;
    // Handed to `t` unchanged when filling. Each value's text is then searched for in the result,
    // so it must not turn up unless its field was filled.
    std::initializer_list<NamedValue> values;
};
// Together with kPlainKeys this is the full key set a table must hold; a key listed in both would
// count once.
const ValueKey kValueKeys[] = {
    {"already_used_by", {{"label", "<label>"}}},
    {"dlg_snapshot_failed", {{"error", "<error>"}}},
    {"dlg_startup_error_body", {{"error", "<error>"}}},
    {"dlg_up_to_date_body", {{"current", "<current>"}}},
    {"dlg_update_available_body", {{"latest", "<latest>"}, {"current", "<current>"}}},
    {"dlg_vlc_load_failed", {{"details", "<details>"}}},
    {"pl_file_exists_error", {{"name", "<name>"}}},
    {"pl_rename_failed_error", {{"error", "<error>"}}},
    {"pl_rename_prompt", {{"name", "<name>"}}},
};

// Every other key the program asks for, always without values.
constexpr std::string_view kPlainKeys[] = {
    "add_folder",
    "add_video_files",
    "add_videos",
    "apply",
    "built_by",
    "color_black",
    "color_blue",
    "color_dark",
    "color_white",
    "corner_radius",
    "custom_color",
    "display_label",
    "dlg_error_title",
    "dlg_snapshot_title",
    "dlg_startup_error_title",
    "dlg_up_to_date_title",
    "dlg_update_available_title",
    "dlg_update_failed_body",
    "dlg_update_failed_title",
    "done_lock",
    "edit_btn",
    "effects_enable",
    "effects_not_supported",
    "effects_reset",
    "effects_title",
    "enjoy_vistrel",
    "esc_off",
    "esc_on",
    "esc_quick_exit_note",
    "exit_btn",
    "exit_fullscreen",
    "fullscreen",
    "hide_effects",
    "hide_video",
    "hotkey_next_video",
    "hotkey_previous_video",
    "hotkey_quit",
    "hotkey_raise_mini_bar",
    "hotkey_snapshot",
    "hotkey_speed_down",
    "hotkey_speed_up",
    "hotkey_toggle_controls",
    "hotkey_toggle_fullscreen",
    "hotkey_toggle_mute",
    "hotkey_toggle_resize",
    "hotkey_toggle_video",
    "language_label",
    "launch_on_startup",
    "mute",
    "next",
    "no_themes_found",
    "no_video_loaded",
    "no_videos_found",
    "panel_color",
    "pause",
    "pause_play",
    "pl_error_title",
    "pl_move_down",
    "pl_move_up",
    "pl_open_location",
    "pl_play_next",
    "pl_play_now",
    "pl_remove",
    "pl_rename",
    "pl_rename_title",
    "playback_speed",
    "playlist",
    "playlist_no_videos",
    "playlist_panel_title",
    "press_keys_prompt",
    "prev",
    "primary_monitor",
    "repeat_all",
    "repeat_off",
    "repeat_one",
    "reset_all_defaults",
    "resize_move",
    "restart_required_monitor",
    "restart_required_title",
    "restart_to_apply_language",
    "select_folder",
    "shortcut_hint",
    "show_effects",
    "shuffle_off",
    "shuffle_on",
    "snapshot_btn",
    "span_all_monitors",
    "startup_off",
    "startup_on",
    "theme_header",
    "tray_check_updates",
    "tray_hide_video",
    "tray_hide_window",
    "tray_next_video",
    "tray_pause",
    "tray_play",
    "tray_quit",
    "tray_reset_position",
    "tray_show_video",
    "tray_show_window",
    "tray_snapshot_saved_title",
    "unmute",
    "volume",
    "wallpaper_opacity",
    "window_label",
    "windows_startup",
};

// Merges both lists into one ordered set, which the first suite test compares against a table's
// keys in both directions.
Names expected_keys() {
    Names keys(std::begin(kPlainKeys), std::end(kPlainKeys));
    for (const ValueKey& entry : kValueKeys) {
        keys.emplace(entry.key);
    }
    return keys;
}

// The names of a text's "{name}" fields; "{{" and "}}" are literal braces.
// Lone braces are passed over here: whether a text fills is checked through
// `t` itself.
Names placeholders(std::string_view text) {
    Names names;
    // Walks the text once. `at` jumps past a doubled brace, or to a field's closing brace, so
    // nothing inside a field is read twice.
    for (std::size_t at = 0; at < text.size(); ++at) {
        // A doubled brace of either kind is a literal and takes two characters, so "{{a}}" yields
        // no name.
        if ((text[at] == '{' || text[at] == '}') && at + 1 < text.size() &&
            text[at + 1] == text[at]) {
            ++at;
        } else if (text[at] == '{') {
            // Finds the next brace of either kind. If an opening one comes first, as in "{a{b}",
            // the outer '{' is lone and skipped, and scanning resumes at 'a' and finds only "b".
            const std::size_t close = text.find_first_of("{}", at + 1);
            // A '{' with no later '}' adds nothing, so a trailing "{c" yields no name.
            if (close != std::string_view::npos && text[close] == '}') {
                // The name is everything between the braces, spaces included; "{{a}} {b}" gives
                // the set {b}.
                names.emplace(text.substr(at + 1, close - at - 1));
                at = close;
            }
        }
    }
    return names;
}

// VISTREL_SOURCE_DIR is pasted in as a string literal, so the tables are read from the source
// tree.
const std::filesystem::path kLocales = VISTREL_SOURCE_DIR "/locales";

// The parsed table, or null after reporting why it cannot be used.
nlohmann::json read_table(std::string_view code) {
    // `code` is a language code: "en" reads "en.json".
    const std::filesystem::path file = kLocales / (std::string(code) + ".json");
    if (!std::filesystem::is_regular_file(file)) {
        // ADD_FAILURE records a failure without ending the test; returning null lets the caller's
        // is_object assertion stop it.
        ADD_FAILURE() << file << " is missing";
        return nullptr;
    }
    const std::string bytes = testing::TempDir::read(file);
    // A table with a leading byte-order mark is failed before the parser sees it.
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        ADD_FAILURE() << file << " starts with a byte-order mark";
        return nullptr;
    }
    // The parser also rejects any byte sequence that is not UTF-8.
    nlohmann::json table = nlohmann::json::parse(bytes, nullptr, false);
    // With no callback and exceptions off, parse returns a discarded value on any error instead of
    // throwing. A valid array, string or number also fails here, since a table must be an object.
    if (table.is_discarded() || !table.is_object()) {
        ADD_FAILURE() << file << " is not one JSON object in UTF-8";
        return nullptr;
    }
    return table;
}

// Parameterised over language codes; code() is the current instance's code.
class ShippedTable : public ::testing::TestWithParam<std::string> {
  protected:
    const std::string& code() const { return GetParam(); }
};

// Keeps the order of SUPPORTED_LANGUAGES, so every language listed there gets a test instance and
// needs a table file.
std::vector<std::string> supported_codes() {
    std::vector<std::string> codes;
    for (const Language& language : SUPPORTED_LANGUAGES) {
        codes.emplace_back(language.code);
    }
    return codes;
}

// Checks both directions: every key in the table is known and has a non-empty string, and then
// every expected key is present. A table with one extra and one missing key reports both.
TEST_P(ShippedTable, HoldsANonEmptyTextForExactlyTheKeysTheProgramAsksFor) {
    const nlohmann::json table = read_table(code());
    // Stops this instance when read_table has already reported why the file is unusable.
    ASSERT_TRUE(table.is_object());
    const Names expected = expected_keys();
    for (const auto& [key, text] : table.items()) {
        EXPECT_TRUE(expected.contains(key)) << "unknown key " << key;
        EXPECT_TRUE(text.is_string() && !text.get<std::string>().empty())
            << key << " has no text: " << text.dump();
    }
    for (const std::string& key : expected) {
        EXPECT_TRUE(table.contains(key)) << "missing key " << key;
    }
}

TEST_P(ShippedTable, CarriesTheSamePlaceholdersAsEnglish) {
    const nlohmann::json english = read_table("en");
    const nlohmann::json table = read_table(code());
    ASSERT_TRUE(english.is_object() && table.is_object());
    for (const auto& [key, text] : table.items()) {
        // Keys missing from English, and texts that are not strings in either table, are skipped
        // here; the first test reports them.
        if (text.is_string() && english.contains(key) && english[key].is_string()) {
            // Compares sets, so the order and repeats of a field don't matter: "{a} {a}" matches
            // "{a}".
            EXPECT_EQ(placeholders(text.get<std::string>()),
                      placeholders(english[key].get<std::string>()))
                << key;
        }
    }
}

TEST_P(ShippedTable, TranslatesEveryKeyFromItsOwnTextAndFillsEveryPlaceholder) {
    const nlohmann::json table = read_table(code());
    ASSERT_TRUE(table.is_object());
    set_locales_dir(kLocales);
    set_language(code());
    // If the module refused the code, the checks below would read another table, so the instance
    // stops here.
    ASSERT_EQ(get_language(), code());

    // Read through the module, not only the parser above: a table it
    // rejected would show English here.
    for (const auto& [key, text] : table.items()) {
        if (text.is_string()) {
            // Expects `t` with no values to return the stored text for this language exactly.
            EXPECT_EQ(t(key), text.get<std::string>()) << key;
        }
    }
    for (const ValueKey& entry : kValueKeys) {
        // Each value text, such as "<error>", must appear in the result. A translation that drops
        // or misspells a field leaves that text out and fails.
        const std::string filled = t(entry.key, entry.values);
        for (const NamedValue& value : entry.values) {
            EXPECT_TRUE(filled.find(value.value.text()) != std::string::npos)
                << entry.key << " left {" << value.name << "} unfilled: " << filled;
        }
    }
}

// One instance per supported code. The name generator uses the code itself as the instance's name,
// so failures read as e.g. Locales/ShippedTable.X/en.
INSTANTIATE_TEST_SUITE_P(Locales, ShippedTable, ::testing::ValuesIn(supported_codes()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });

// Compares English fields with exactly the names passed, so a field with no value and a value with
// no field both fail. CarriesTheSamePlaceholdersAsEnglish carries this to every other table.
TEST(EnglishTable, CarriesExactlyTheNamesEachCallerPasses) {
    const nlohmann::json english = read_table("en");
    ASSERT_TRUE(english.is_object());
    for (const ValueKey& entry : kValueKeys) {
        Names passed;
        for (const NamedValue& value : entry.values) {
            passed.insert(value.name);
        }
        const auto text = english.find(entry.key);
        // ASSERT ends the whole test at the first value key missing from English.
        ASSERT_NE(text, english.end()) << entry.key;
        ASSERT_TRUE(text->is_string()) << entry.key;
        EXPECT_EQ(placeholders(text->get<std::string>()), passed) << entry.key;
    }
}

}  // namespace
}  // namespace vistrel

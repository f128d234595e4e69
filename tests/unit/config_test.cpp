/*
 * Exercises the settings store on a temporary folder: loading, filling and migrating
 * settings.json, typed and nested reads and writes, debounced saves on the store's worker thread,
 * save_now, and how failures leave the file. Each test opens a store through the fixture, which
 * captures what the constructor prints. It then compares the document, the file bytes,
 * write_count() and the printed lines, matching failure descriptions through the {desc} wildcard
 * of matches_output. Expected documents are built by defaults_with, so key order can be compared
 * through dump(). Tests that need another user or an unreadable file run the store in a forked
 * child and read its output from a file.
 */
#include "core/config.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"

namespace vistrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;
using Clock = std::chrono::steady_clock;

// The file a first start writes, byte for byte.
const char kDefaultFileText[] = R"({
    "version": "2.1",
    "video_folder": null,
    "volume": 50,
    "is_muted": false,
    "opacity": 0.3,
    "playlists": {
        "current_playlist": "default",
        "saved_playlists": {},
        "shuffle_enabled": false,
        "repeat_mode": "all"
    },
    "monitors": {
        "mode": "primary",
        "selected_monitors": [
            0
        ],
        "per_monitor_videos": {}
    },
    "tray": {
        "start_minimized": false,
        "minimize_to_tray": true,
        "show_notifications": true
    },
    "filters": {
        "brightness": 1.0,
        "contrast": 1.0,
        "saturation": 1.0,
        "hue": 0,
        "enabled": true
    }
})";

// Polls until `done` holds or `timeout` passes. The store's worker writes on
// a thread of its own, with fsync, on a disk other tests keep busy: the
// deadline is generous and only costs time when the write never comes.
bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s) {
    // The deadline is fixed before the first check, so a slow done() uses up the timeout rather
    // than extending it; the 2 ms sleep keeps the poll from spinning a core.
    const auto give_up = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() > give_up) {
            return false;
        }
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// A save delay for tests that call save_now() right after a set() and expect
// it to come before the debounced write: longer than a loaded machine may
// keep the test thread from running between the two.
constexpr auto kStallProofDelay = 2s;

// Whether `output` matches `pattern`, where "{desc}" stands for any
// non-empty text within one line (failure descriptions are not fixed).
bool matches_output(const std::string& output, const std::string& pattern) {
    // Each pass checks the literal text before the next wildcard at the current output position,
    // then skips the description up to the first place the following literal appears. For the
    // pattern "Error saving config: {desc}\n" and the output "Error saving config: disk full\n",
    // the first literal matches 21 bytes and the description runs to the newline at 30. The last
    // pass then matches "\n" and finds the output used up.
    const std::string wildcard = "{desc}";
    std::size_t at = 0;
    std::size_t from = 0;
    for (;;) {
        const std::size_t next = pattern.find(wildcard, from);
        // When no wildcard is left, next is npos and substr takes the rest of the pattern.
        const std::string literal = pattern.substr(from, next - from);
        if (output.compare(at, literal.size(), literal) != 0) {
            return false;
        }
        at += literal.size();
        if (next == std::string::npos) {
            // The last literal must end the output exactly; any trailing text fails the match.
            return at == output.size();
        }
        from = next + wildcard.size();
        // The description runs up to the next literal text on the same line.
        const std::size_t literal_end = pattern.find(wildcard, from);
        const std::string following = pattern.substr(from, literal_end - from);
        const std::size_t line_end = output.find('\n', at);
        // Searching from at + 1 makes the description at least one character long. Only the first
        // occurrence of the following text is taken, so a description that itself contains that
        // text does not match.
        const std::size_t found = output.find(following, at + 1);
        // A wildcard at the end of the pattern, or right before another wildcard, has no following
        // text to find and always fails. A following text found only past the end of the current
        // line fails too, so a description never spans lines.
        if (following.empty() || found == std::string::npos ||
            (line_end != std::string::npos && found > line_end)) {
            return false;
        }
        at = found;
    }
}

// The defaults with some members replaced in place (recursing into objects),
// so the key order stays that of the defaults.
Json defaults_with(const Json& changes) {
    Json document = ConfigManager::DEFAULT_CONFIG();
    const std::function<void(Json&, const Json&)> apply = [&](Json& target, const Json& patch) {
        for (const auto& [key, value] : patch.items()) {
            // Objects merge only where both sides are objects and the patch is not empty. An empty
            // object patch, or any other value, replaces the member, and a key missing from the
            // defaults is added.
            if (value.is_object() && target.contains(key) && target[key].is_object() &&
                !value.empty()) {
                apply(target[key], value);
            } else {
                target[key] = value;
            }
        }
    };
    apply(document, changes);
    return document;
}

class ConfigStore : public ::testing::Test {
  protected:
    fs::path settings() const { return dir_.path() / "config" / "settings.json"; }
    fs::path bad_copy() const { return dir_.path() / "config" / "settings.json.bad"; }
    // Files beside settings.json that a write left behind: temporary files
    // ("settings.json.XXXXXX"), anything but the file and its .bad copy.
    std::vector<std::string> leftovers() const {
        // Iterating with an error_code makes a missing config folder yield an empty list instead
        // of throwing.
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(dir_.path() / "config", error)) {
            const std::string name = entry.path().filename().string();
            if (name != "settings.json" && name != "settings.json.bad") {
                names.push_back(name);
            }
        }
        return names;
    }
    std::string file_text() const { return TempDir::read(settings()); }
    Json file_document() const { return Json::parse(file_text()); }
    void write_settings(const std::string& bytes) const {
        dir_.write("config/settings.json", bytes);
    }

    // Opens a store on the folder; its standard output goes to `output`.
    std::unique_ptr<ConfigManager> open(std::chrono::milliseconds delay = 300ms,
                                        std::string* output = nullptr) const {
        ::testing::internal::CaptureStdout();
        // The capture brackets only the construction, since the constructor prints the loading
        // messages that load tests compare; anything printed later goes to the real standard
        // output.
        auto store = std::make_unique<ConfigManager>(dir_.path(), delay);
        const std::string printed = ::testing::internal::GetCapturedStdout();
        if (output != nullptr) {
            *output = printed;
        }
        return store;
    }

    // Runs `action` and returns what it printed.
    static std::string printed_by(const std::function<void()>& action) {
        ::testing::internal::CaptureStdout();
        action();
        return ::testing::internal::GetCapturedStdout();
    }

    // Each test gets a fresh temporary folder, and the store's files live under its config
    // subfolder.
    TempDir dir_;
};

// ---- loading ----

struct LoadCase {
    const char* name;
    std::optional<std::string> file;  // none: no settings file
    Json document;                    // the document after loading
    std::string output;               // "{desc}": any failure description
    bool written;                     // the file is rewritten at load
    bool kept_as_bad;                 // the original bytes go to settings.json.bad
};

// The rows fix the loading rules. A current or versionless file only gains missing members and is
// not rewritten. Any other version is migrated and rewritten. Anything that cannot become a
// settings object ends on the defaults, with its bytes kept in settings.json.bad.
std::vector<LoadCase> load_cases() {
    const Json defaults = ConfigManager::DEFAULT_CONFIG();
    // The line each rejected file prints; {desc} stands for whatever reason the store gives.
    const std::string failed = "Error loading config: {desc} — using defaults\n";
    const std::string migrating = "Migrating config from version 2.0 to 2.1\n";
    // Builds a version 2.0 file holding only an opacity, to test the opacity rule applied in
    // migration: 0.94 and above, integer 1 and true are reset to the default 0.3; 0.93 and 0.5 are
    // kept; false is kept as given; text or null make the load fail.
    const auto with_opacity = [](const Json& opacity) {
        Json file = {{"version", "2.0"}};
        file["opacity"] = opacity;
        return file.dump();
    };
    // The playlist a version 1.0 file gains when it names a non-empty video folder; with an empty
    // folder it gains none.
    const Json default_playlist =
        Json::parse(R"({"default": {"name": "Default Playlist", "videos": [], "type": "folder"}})");

    // The versionless row is filled like a current one, without a migration line, while version
    // 2.2 is migrated down and its opacity of 1.0 reset. A version given as a number, a byte-order
    // mark and Latin-1 bytes all fail the load.
    return {
        {"no file", std::nullopt, defaults, "No settings file found — creating {file}\n", true,
         false},
        {"current version lacking tray and filter members",
         R"({"version": "2.1", "volume": 20, "language": "de", "filters": {"hue": 15.5}})",
         Json::parse(R"({"version": "2.1", "volume": 20, "language": "de",
             "filters": {"hue": 15.5, "brightness": 1.0, "contrast": 1.0, "saturation": 1.0,
                         "enabled": true},
             "video_folder": null, "is_muted": false, "opacity": 0.3,
             "playlists": {"current_playlist": "default", "saved_playlists": {},
                           "shuffle_enabled": false, "repeat_mode": "all"},
             "monitors": {"mode": "primary", "selected_monitors": [0], "per_monitor_videos": {}},
             "tray": {"start_minimized": false, "minimize_to_tray": true,
                      "show_notifications": true}})"),
         "", false, false},
        {"current version with a partial tray group",
         R"({"version": "2.1", "tray": {"start_minimized": true}, "monitors": "broken"})",
         Json::parse(R"({"version": "2.1",
             "tray": {"start_minimized": true, "minimize_to_tray": true,
                      "show_notifications": true},
             "monitors": "broken",
             "video_folder": null, "volume": 50, "is_muted": false, "opacity": 0.3,
             "playlists": {"current_playlist": "default", "saved_playlists": {},
                           "shuffle_enabled": false, "repeat_mode": "all"},
             "filters": {"brightness": 1.0, "contrast": 1.0, "saturation": 1.0, "hue": 0,
                         "enabled": true}})"),
         "", false, false},
        {"no version", R"({"volume": 70, "is_muted": true})",
         Json::parse(R"({"volume": 70, "is_muted": true, "version": "2.1",
             "video_folder": null, "opacity": 0.3,
             "playlists": {"current_playlist": "default", "saved_playlists": {},
                           "shuffle_enabled": false, "repeat_mode": "all"},
             "monitors": {"mode": "primary", "selected_monitors": [0], "per_monitor_videos": {}},
             "tray": {"start_minimized": false, "minimize_to_tray": true,
                      "show_notifications": true},
             "filters": {"brightness": 1.0, "contrast": 1.0, "saturation": 1.0, "hue": 0,
                         "enabled": true}})"),
         "", false, false},
        {"version 1.0 with a folder gains the default playlist",
         R"({"version": "1.0", "video_folder": "/videos", "volume": 80, "opacity": 0.5})",
         defaults_with({{"video_folder", "/videos"},
                        {"volume", 80},
                        {"opacity", 0.5},
                        {"playlists", {{"saved_playlists", default_playlist}}}}),
         "Migrating config from version 1.0 to 2.1\n", true, false},
        {"version 1.0 with an empty folder", R"({"version": "1.0", "video_folder": ""})",
         defaults_with({{"video_folder", ""}}), "Migrating config from version 1.0 to 2.1\n", true,
         false},
        {"version 2.0 with a folder", R"({"version": "2.0", "video_folder": "/videos"})",
         defaults_with({{"video_folder", "/videos"}}), migrating, true, false},
        {"newer version is migrated down", R"({"version": "2.2", "opacity": 1.0})", defaults,
         "Migrating config from version 2.2 to 2.1\n", true, false},
        {"opacity 0.95", with_opacity(0.95), defaults, migrating, true, false},
        {"opacity 0.94", with_opacity(0.94), defaults, migrating, true, false},
        {"opacity 0.93", with_opacity(0.93), defaults_with({{"opacity", 0.93}}), migrating, true,
         false},
        {"opacity 0.5", with_opacity(0.5), defaults_with({{"opacity", 0.5}}), migrating, true,
         false},
        {"opacity integer 1", with_opacity(1), defaults, migrating, true, false},
        {"opacity true", with_opacity(true), defaults, migrating, true, false},
        {"opacity false", with_opacity(false), defaults_with({{"opacity", false}}), migrating, true,
         false},
        {"opacity text", with_opacity("high"), defaults, migrating + failed, true, true},
        {"opacity null", with_opacity(nullptr), defaults, migrating + failed, true, true},
        {"version as a number", R"({"version": 2.1})", defaults,
         "Migrating config from version 2.1 to 2.1\n" + failed, true, true},
        {"a list", "[]", defaults, failed, true, true},
        {"null", "null", defaults, failed, true, true},
        {"empty file", "", defaults, failed, true, true},
        {"broken JSON", R"({"version": "2.1",})", defaults, failed, true, true},
        {"byte-order mark", "\xEF\xBB\xBF{\"version\": \"2.1\", \"volume\": 10}", defaults, failed,
         true, true},
        {"Latin-1 text", "{\"video_folder\": \"/home/zo\xEB\"}", defaults, failed, true, true},
    };
}

TEST_F(ConfigStore, LoadingFillsMigratesOrReplacesTheDocument) {
    for (const LoadCase& c : load_cases()) {
        SCOPED_TRACE(c.name);
        // Each row starts with no config folder, so nothing from the previous row is left, not
        // even a .bad copy.
        fs::remove_all(dir_.path() / "config");
        if (c.file) {
            write_settings(*c.file);
        }
        std::string output;
        const auto store = open(300ms, &output);

        std::string expected_output = c.output;
        const std::string file_marker = "{file}";
        // The first-start message names the settings path, which differs per run, so {file} is
        // replaced by that path before matching.
        if (const auto at = expected_output.find(file_marker); at != std::string::npos) {
            expected_output.replace(at, file_marker.size(), settings().string());
        }
        EXPECT_TRUE(matches_output(output, expected_output)) << output;
        // Comparing dump() strings checks key order as well as values.
        EXPECT_EQ(store->get_nested({}).dump(), c.document.dump());

        // write_count() counts completed writes, including the load-time rewrite; a row that is
        // not rewritten must leave the user's exact bytes.
        EXPECT_EQ(store->write_count(), c.written ? 1 : 0);
        if (c.written) {
            EXPECT_EQ(file_text(), format_settings_json(c.document));
        } else {
            EXPECT_EQ(file_text(), *c.file);
        }
        if (c.kept_as_bad) {
            EXPECT_EQ(TempDir::read(bad_copy()), *c.file);
        } else {
            EXPECT_FALSE(fs::exists(bad_copy()));
        }
        // No temporary file may outlive the load, whether it succeeded or not.
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
    }
}

TEST_F(ConfigStore, FirstStartWritesTheDefaultDocumentExactly) {
    const auto store = open();
    // The first-start bytes are fixed: four-space indents, keys in default order and no trailing
    // newline.
    EXPECT_EQ(file_text(), kDefaultFileText);
    // The same bytes as nlohmann's indented ASCII dump of the defaults.
    EXPECT_EQ(file_text(), ConfigManager::DEFAULT_CONFIG().dump(4, ' ', true));
}

// Unlike the current-version fill, migration replaces a member that should be a group but is not
// ("tray" here). It keeps user values and unknown members inside groups, and it appends unknown
// top-level keys after the defaults in their file order.
TEST_F(ConfigStore, MigrationKeepsUserValuesAndUnknownKeysInOrder) {
    write_settings(R"({
        "language": "de",
        "version": "1.0",
        "video_folder": "/videos",
        "monitors": {"selected_monitors": [1], "mode": "selected", "extra": "x"},
        "playlists": {"current_playlist": "mine",
                      "saved_playlists": {"mine": {"name": "mine", "videos": ["/a.mp4"],
                                                   "type": "custom"}}},
        "zeta": [1, 2],
        "filters": {"hue": 10, "sharpness": 3},
        "tray": "not a group"
    })");
    std::string output;
    const auto store = open(300ms, &output);

    EXPECT_EQ(output, "Migrating config from version 1.0 to 2.1\n");
    const Json expected = Json::parse(R"({
        "version": "2.1", "video_folder": "/videos", "volume": 50, "is_muted": false,
        "opacity": 0.3,
        "playlists": {"current_playlist": "mine",
                      "saved_playlists": {"mine": {"name": "mine", "videos": ["/a.mp4"],
                                                   "type": "custom"}},
                      "shuffle_enabled": false, "repeat_mode": "all"},
        "monitors": {"mode": "selected", "selected_monitors": [1], "per_monitor_videos": {},
                     "extra": "x"},
        "tray": {"start_minimized": false, "minimize_to_tray": true,
                 "show_notifications": true},
        "filters": {"brightness": 1.0, "contrast": 1.0, "saturation": 1.0, "hue": 10,
                    "enabled": true, "sharpness": 3},
        "language": "de",
        "zeta": [1, 2]
    })");
    EXPECT_EQ(store->get_nested({}).dump(), expected.dump());
    // The rewritten file holds the same document in the same order.
    EXPECT_EQ(file_document().dump(), expected.dump());
}

TEST_F(ConfigStore, UnknownAndDormantMembersSurviveLoadAndSave) {
    write_settings(R"({"version": "2.1",
        "monitors": {"mode": "all_span", "per_monitor_videos": {"0": "/a.mp4"}},
        "tray": {"show_notifications": false},
        "filters": {"brightness": 1.5, "sharpness": 2},
        "future_key": [1, {"x": null}]})");
    // The file is current, so loading only fills gaps. The set and save_now then show that members
    // the program does not use, such as per_monitor_videos and sharpness, and unknown keys are
    // written back unchanged, while the missing selected_monitors is filled with [0].
    const auto store = open();
    store->set("volume", 40);
    store->save_now();

    const Json saved = file_document();
    EXPECT_EQ(saved["monitors"]["per_monitor_videos"], Json({{"0", "/a.mp4"}}));
    EXPECT_EQ(saved["monitors"]["selected_monitors"], Json::array({0}));
    EXPECT_EQ(saved["tray"]["show_notifications"], false);
    EXPECT_EQ(saved["filters"]["sharpness"], 2);
    EXPECT_EQ(saved["filters"]["brightness"], 1.5);
    EXPECT_EQ(saved["future_key"], Json::parse(R"([1, {"x": null}])"));
    EXPECT_EQ(saved["volume"], 40);
}

// ---- keys, values and copies ----

TEST_F(ConfigStore, NewKeysAppendAndExistingKeysKeepTheirPlace) {
    // Setting an existing key changes its value in place, even when "language" is set twice; a new
    // key goes after every key already there.
    const auto store = open();
    store->set("language", "de");
    store->set("volume", 10);
    store->set("corner_radius", 20);
    store->set("language", "fr");
    store->save_now();

    const Json saved = file_document();
    std::vector<std::string> keys;
    for (const auto& [key, value] : saved.items()) {
        keys.push_back(key);
    }
    const std::vector<std::string> expected = {
        "version",  "video_folder", "volume",  "is_muted", "opacity",      "playlists",
        "monitors", "tray",         "filters", "language", "corner_radius"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(saved["volume"], 10);
    EXPECT_EQ(saved["language"], "fr");
}

TEST_F(ConfigStore, NonAsciiPathsAreEscapedAndReadBackIdentical) {
    const std::string folder = "/home/zo\xC3\xAB/Vid\xC3\xA9os/\xE6\x97\xA5\xE6\x9C\xAC";
    const std::string video = folder + "/\xF0\x9F\x98\x80 \"clip\"\\.mp4";
    {
        const auto store = open();
        store->set("video_folder", folder);
        store->set("current_video_path", video);
        store->save_now();
    }
    const std::string text = file_text();
    for (const char c : text) {
        ASSERT_LT(static_cast<unsigned char>(c), 0x80) << text;
    }
    EXPECT_NE(text.find(R"("/home/zo\u00eb/Vid\u00e9os/\u65e5\u672c")"), std::string::npos);
    EXPECT_NE(text.find(R"(\ud83d\ude00 \"clip\"\\.mp4")"), std::string::npos);

    // Reading back must give the original UTF-8 bytes, so the escapes are undone exactly.
    const auto reopened = open();
    EXPECT_EQ(reopened->get("video_folder"), folder);
    EXPECT_EQ(reopened->get("current_video_path"), video);
}

TEST_F(ConfigStore, GetHandsOutCopiesAndDefaultsOnlyForMissingKeys) {
    // A 60 s delay keeps any debounced write out of the test's time, so only memory is observed.
    const auto store = open(60s);
    EXPECT_TRUE(store->get("missing").is_null());
    // The default is returned only when the key is absent; a stored null comes back as null.
    EXPECT_EQ(store->get("missing", 5), 5);
    store->set("stored_null", nullptr);
    EXPECT_TRUE(store->get("stored_null", 5).is_null());

    // Changing a returned group reaches the document only through set.
    Json monitors = store->get("monitors");
    monitors["mode"] = "all_span";
    EXPECT_EQ(store->get("monitors")["mode"], "primary");
    store->set("monitors", monitors);
    EXPECT_EQ(store->get("monitors")["mode"], "all_span");
}

// The rows show the rules. get_bool takes only booleans. get_int takes integers and whole reals
// inside the int64 range (-2^63 fits, 2^63 does not). get_real takes any number. get_string takes
// only text and does not convert numbers. get_object gives an empty object for anything but an
// object.
TEST_F(ConfigStore, TypedReadersFallBackOnWrongTypes) {
    const std::int64_t int_fallback = -7;
    const double real_fallback = -7.5;
    const std::string text_fallback = "fallback";
    struct Case {
        const char* name;
        std::optional<Json> stored;  // none: key missing
        std::optional<bool> as_bool;
        std::optional<std::int64_t> as_int;
        std::optional<double> as_real;
        std::optional<std::string> as_string;
        Json as_object;
    };
    const Json empty = Json::object();
    const Case cases[] = {
        {"missing", std::nullopt, {}, {}, {}, {}, empty},
        {"null", Json(nullptr), {}, {}, {}, {}, empty},
        {"true", Json(true), true, {}, {}, {}, empty},
        {"false", Json(false), false, {}, {}, {}, empty},
        {"integer", Json(50), {}, 50, 50.0, {}, empty},
        {"negative integer", Json(-3), {}, -3, -3.0, {}, empty},
        {"whole real", Json(50.0), {}, 50, 50.0, {}, empty},
        {"fractional real", Json(50.7), {}, {}, 50.7, {}, empty},
        {"huge real", Json(1e300), {}, {}, 1e300, {}, empty},
        {"lowest int64 as real",
         Json(-9223372036854775808.0),
         {},
         std::numeric_limits<std::int64_t>::min(),
         -9223372036854775808.0,
         {},
         empty},
        {"2^63 as real", Json(9223372036854775808.0), {}, {}, 9223372036854775808.0, {}, empty},
        {"largest unsigned",
         Json(std::numeric_limits<std::uint64_t>::max()),
         {},
         {},
         18446744073709551615.0,
         {},
         empty},
        {"text", Json("abc"), {}, {}, {}, "abc", empty},
        {"number as text", Json("50"), {}, {}, {}, "50", empty},
        {"object", Json({{"a", 1}}), {}, {}, {}, {}, Json({{"a", 1}})},
        {"list", Json::array({1}), {}, {}, {}, {}, empty},
    };
    const auto store = open(60s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row writes its own key, so a value from an earlier row cannot answer for a later
        // one.
        const std::string key = std::string("key ") + c.name;
        if (c.stored) {
            store->set(key, *c.stored);
        }
        // Where no boolean is expected, both fallbacks are tried; this proves the fallback came
        // back, not the stored value.
        if (c.as_bool) {
            EXPECT_EQ(store->get_bool(key, !*c.as_bool), *c.as_bool);
        } else {
            EXPECT_TRUE(store->get_bool(key, true));
            EXPECT_FALSE(store->get_bool(key, false));
        }
        // A nullopt in a row means the reader must return its fallback.
        EXPECT_EQ(store->get_int(key, int_fallback), c.as_int.value_or(int_fallback));
        EXPECT_EQ(store->get_real(key, real_fallback), c.as_real.value_or(real_fallback));
        EXPECT_EQ(store->get_string(key, text_fallback), c.as_string.value_or(text_fallback));
        EXPECT_EQ(store->get_object(key), c.as_object);
    }
}

// A number or null on the path, or a missing member, gives the fallback; unlike get(), get_nested
// treats a null at the end as absent.
TEST_F(ConfigStore, NestedReadsFollowObjectsOnly) {
    const auto store = open(60s);
    struct Case {
        std::initializer_list<std::string> keys;
        Json expected;
    };
    const Case cases[] = {
        {{"playlists", "repeat_mode"}, "all"},
        {{"monitors", "selected_monitors"}, Json::array({0})},
        {{"playlists", "missing"}, "fallback"},
        {{"volume", "deeper"}, "fallback"},  // a number on the way
        {{"video_folder"}, "fallback"},      // null at the end
        {{"missing", "deeper"}, "fallback"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Json(std::vector<std::string>(c.keys)).dump());
        EXPECT_EQ(store->get_nested(c.keys, "fallback"), c.expected);
    }
    // An empty key list returns the whole document.
    EXPECT_EQ(store->get_nested({}).dump(), ConfigManager::DEFAULT_CONFIG().dump());
}

TEST_F(ConfigStore, NestedWritesBuildObjectsOnTheWayAndSave) {
    // With a 10 ms delay, the 100 ms sleep below is ten delays: enough for a debounced write to
    // show if set_nested({}) had scheduled one.
    const auto store = open(10ms);
    const int after_load = store->write_count();

    // An empty path changes nothing and schedules no write.
    store->set_nested({}, 5);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(store->write_count(), after_load);
    EXPECT_EQ(store->get_nested({}).dump(), ConfigManager::DEFAULT_CONFIG().dump());

    store->set_nested({"playlists", "repeat_mode"}, "one");
    store->set_nested({"volume", "level"}, 3);     // the number becomes an object in place
    store->set_nested({"added", "a", "b"}, true);  // new members append
    ASSERT_TRUE(wait_for([&] { return store->write_count() > after_load; }));

    Json expected =
        defaults_with({{"playlists", {{"repeat_mode", "one"}}}, {"volume", {{"level", 3}}}});
    expected["added"] = {{"a", {{"b", true}}}};
    EXPECT_EQ(store->get_nested({}).dump(), expected.dump());
    // The three changes may reach the file in more than one write, so the file is polled until it
    // holds the final document.
    EXPECT_TRUE(wait_for([&] { return file_document().dump() == expected.dump(); }));
}

TEST_F(ConfigStore, NonFiniteNumbersAreStoredAsNull) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const auto store = open();
    // Non-finite numbers become null when stored, so get() already returns null and the file stays
    // valid JSON; the rule reaches into lists and nested objects.
    store->set("opacity", nan);
    store->set("list", Json::array({1.5, inf, Json({{"x", -inf}})}));
    store->set_nested({"filters", "hue"}, nan);

    EXPECT_TRUE(store->get("opacity").is_null());
    EXPECT_EQ(store->get("list"), Json::parse(R"([1.5, null, {"x": null}])"));
    EXPECT_TRUE(store->get("filters")["hue"].is_null());
    store->save_now();
    EXPECT_EQ(file_document()["list"], Json::parse(R"([1.5, null, {"x": null}])"));
}

// ---- writing ----

TEST_F(ConfigStore, BurstOfSetsEndsInOneWriteAfterTheLastChange) {
    constexpr auto delay = 300ms;
    const auto store = open(delay);
    ASSERT_EQ(store->write_count(), 1);  // the first-start file

    // Ten sets 100 ms apart. A loaded machine may keep this thread asleep for
    // longer than the delay, and then a write within the burst is right:
    // such a burst shows nothing, so it is ended with save_now (which leaves
    // no write pending) and run again. The count is read before the clock,
    // so a count read within the delay of the last set is one the debounce
    // must still hold back.
    int writes = 1;
    Clock::time_point last_set;
    bool burst_held = false;
    const auto give_up = Clock::now() + 60s;
    while (!burst_held && Clock::now() < give_up) {
        burst_held = true;
        for (int i = 0; i < 10 && burst_held; ++i) {
            if (i > 0) {
                std::this_thread::sleep_for(100ms);
                // The count is read first. If the clock then shows a full delay since the last
                // set, the sleep overran and a write may have been due, so the burst is dropped.
                const int seen = store->write_count();
                if (Clock::now() - last_set >= delay) {
                    burst_held = false;
                    break;
                }
                EXPECT_EQ(seen, writes) << "written during the burst, before set " << i;
            }
            const Clock::time_point previous = last_set;
            last_set = Clock::now();
            store->set("volume", i);
            // The set itself may have been delayed; if more than the delay passed since the
            // previous set, the debounce could have fired between the two.
            burst_held = i == 0 || Clock::now() - previous < delay;
        }
        if (!burst_held) {
            // save_now() flushes the pending change, so the retry starts with none, and the count
            // is taken again.
            store->save_now();
            writes = store->write_count();
        }
    }
    ASSERT_TRUE(burst_held) << "every burst was stalled past the delay";
    // Exactly one write follows the burst. It comes no earlier than the delay after the last set
    // and holds that set's value, 9.
    ASSERT_TRUE(wait_for([&] { return store->write_count() == writes + 1; }));
    EXPECT_GE(Clock::now() - last_set, delay);
    EXPECT_EQ(file_document()["volume"], 9);

    // Another 400 ms, more than the delay, shows that no second write follows.
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(store->write_count(), writes + 1);
}

TEST_F(ConfigStore, SaveNowWritesOnceAndCancelsThePendingWrite) {
    const auto store = open(kStallProofDelay);
    store->set("volume", 1);
    // The count is 2 as soon as save_now() returns, so its write is complete by then.
    store->save_now();
    EXPECT_EQ(store->write_count(), 2);
    EXPECT_EQ(file_document()["volume"], 1);

    // Past the time the cancelled write was due.
    std::this_thread::sleep_for(kStallProofDelay + 300ms);
    // The set's debounced write was cancelled, not merely superseded, so the count stays at 2.
    EXPECT_EQ(store->write_count(), 2);
}

TEST_F(ConfigStore, DestructionDropsAPendingWriteWithoutWaitingForIt) {
    // Waiting for the pending write would take the whole minute; the bound
    // is far from it, so that only that fault, not a slow machine, fails it.
    auto store = open(60s);
    store->set("volume", 7);
    const auto started = Clock::now();
    // reset() runs the destructor. The pending one-minute write must be dropped, neither performed
    // nor awaited, so the file keeps the first-start bytes even after a short pause.
    store.reset();
    EXPECT_LT(Clock::now() - started, 30s);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(file_text(), kDefaultFileText);
}

TEST_F(ConfigStore, FailedWriteLeavesThePreviousFileIntact) {
    // Each set() below is followed at once by save_now(), which must come
    // before the debounced write (the output is captured through a new file
    // in between).
    const auto store = open(kStallProofDelay);
    store->set("volume", 11);
    store->save_now();
    const std::string before = file_text();
    const int writes_before = store->write_count();

    std::string new_text_at_failure;
    std::string old_text_at_failure;
    // The hook runs once the new text is in the temporary file and before that file replaces
    // settings.json; throwing there stands for a crash at that point.
    store->set_write_hook_for_testing([&](const fs::path& temporary) {
        new_text_at_failure = TempDir::read(temporary);
        old_text_at_failure = file_text();
        throw std::runtime_error("simulated crash mid-write");
    });
    store->set("volume", 12);
    // The error is printed, not thrown: save_now() returns normally.
    const std::string output = printed_by([&] { store->save_now(); });

    EXPECT_EQ(output, "Error saving config: simulated crash mid-write\n");
    EXPECT_EQ(Json::parse(new_text_at_failure)["volume"], 12);  // failed with the text written
    // At the hook and after the failure, the old bytes stand, the temporary file is gone and the
    // count is unchanged, while memory keeps the new value.
    EXPECT_EQ(old_text_at_failure, before);
    EXPECT_EQ(file_text(), before);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    EXPECT_EQ(store->write_count(), writes_before);
    EXPECT_EQ(store->get("volume"), 12);

    // The next save, here the debounced one, writes the kept document.
    store->set_write_hook_for_testing(nullptr);
    // With the hook removed, save() schedules the debounced write, which stores the volume the
    // failed save could not.
    store->save();
    ASSERT_TRUE(wait_for([&] { return store->write_count() == writes_before + 1; }));
    EXPECT_EQ(file_document()["volume"], 12);
}

TEST_F(ConfigStore, AnotherWritersTemporaryFileIsLeftAlone) {
    // The store must neither read nor remove files with other names beside settings.json: here,
    // half-written JSON under a fixed name and under a random-looking suffix.
    write_settings(R"({"version": "2.1", "volume": 33})");
    // Names another copy of the program may be writing through right now.
    const std::vector<std::string> others = {"settings.json.tmp", "settings.json.Ab12Cd"};
    for (const std::string& name : others) {
        dir_.write("config/" + name, "{\"version\": \"2.1\", \"vol");
    }
    std::string output;
    const auto store = open(300ms, &output);
    EXPECT_EQ(output, "");
    EXPECT_EQ(store->get("volume"), 33);

    store->set("volume", 34);
    store->save_now();
    EXPECT_EQ(file_document()["volume"], 34);
    std::vector<std::string> left = leftovers();
    std::sort(left.begin(), left.end());
    // After a save, both foreign files are still there, byte for byte.
    EXPECT_EQ(left, (std::vector<std::string>{"settings.json.Ab12Cd", "settings.json.tmp"}));
    for (const std::string& name : others) {
        EXPECT_EQ(TempDir::read(dir_.path() / "config" / name), "{\"version\": \"2.1\", \"vol");
    }
}

TEST_F(ConfigStore, FolderInPlaceOfTheFileFailsTheSaveAndTheNextSaveRetries) {
    const auto store = open(kStallProofDelay);  // set() then save_now(), as above
    // A folder takes the file's place after loading, so the save cannot put its file there.
    fs::remove(settings());
    fs::create_directory(settings());

    store->set("language", "de");
    const std::string output = printed_by([&] { store->save_now(); });
    EXPECT_TRUE(matches_output(output, "Error saving config: {desc}\n")) << output;
    EXPECT_TRUE(fs::is_directory(settings()));
    EXPECT_EQ(store->get("language"), "de");
    // Only the first-start write has completed.
    EXPECT_EQ(store->write_count(), 1);

    // With the folder gone, a new set's debounced write stores both the earlier change and the new
    // one, since memory kept both.
    fs::remove(settings());
    store->set("volume", 5);
    ASSERT_TRUE(wait_for([&] { return store->write_count() == 2; }));
    EXPECT_EQ(file_document()["language"], "de");
    EXPECT_EQ(file_document()["volume"], 5);
}

TEST_F(ConfigStore, FolderInPlaceOfTheFileAtStartIsLeftAlone) {
    // A folder at the settings path at start makes the store give up saving for the whole run. The
    // user's folder and its contents stay, and no .bad copy is attempted.
    fs::create_directories(settings());
    dir_.write("config/settings.json/keep.txt", "user data");
    std::string output;
    const auto store = open(300ms, &output);

    EXPECT_TRUE(matches_output(output,
                               "Error loading config: {desc} — using defaults; settings "
                               "will not be saved this run\n"))
        << output;
    EXPECT_EQ(store->get_nested({}).dump(), ConfigManager::DEFAULT_CONFIG().dump());
    EXPECT_EQ(TempDir::read(settings() / "keep.txt"), "user data");
    EXPECT_FALSE(fs::exists(bad_copy()));
    EXPECT_EQ(store->write_count(), 0);
}

TEST_F(ConfigStore, UnusableFileStaysWhenItsCopyCannotBeKept) {
    const std::string broken = R"({"version": "2.1", "volume": )";
    // A folder holds the .bad name, so the broken file's copy cannot be made. The store then
    // leaves the original bytes in place rather than replace them with the defaults, and it prints
    // the save error after the load error.
    write_settings(broken);
    fs::create_directories(bad_copy());
    std::string output;
    const auto store = open(300ms, &output);

    EXPECT_TRUE(matches_output(
        output, "Error loading config: {desc} — using defaults\nError saving config: {desc}\n"))
        << output;
    EXPECT_EQ(store->get_nested({}).dump(), ConfigManager::DEFAULT_CONFIG().dump());
    EXPECT_EQ(file_text(), broken);
    EXPECT_EQ(store->write_count(), 0);
}

TEST_F(ConfigStore, FileAlwaysParsesWhileSetsRaceTheWorker) {
    // A 1 ms delay keeps the worker writing almost constantly while the reader re-reads the file
    // without pause. Every read must parse as an object, so a reader never sees a partly written
    // file.
    const auto store = open(1ms);
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::atomic<int> bad_reads{0};
    std::thread reader([&] {
        while (!done) {
            const std::string text = file_text();
            try {
                if (!Json::parse(text).is_object()) {
                    ++bad_reads;
                }
            } catch (const std::exception&) {
                ++bad_reads;
            }
            ++reads;
        }
    });
    // The reader is at work before the writes start racing it.
    EXPECT_TRUE(wait_for([&] { return reads.load() > 0; }));

    const auto stop = Clock::now() + 500ms;
    for (int i = 0; Clock::now() < stop; ++i) {
        // Each change is a 500-entry list, which makes the file large enough that a write takes
        // measurable time.
        Json blob = Json::array();
        for (int k = 0; k < 500; ++k) {
            blob.push_back("/videos/clip " + std::to_string(i) + "-" + std::to_string(k) + ".mp4");
        }
        store->set("blob", std::move(blob));
        store->set("counter", i);
        // Every 25th change (i = 0 included) also saves on this thread, racing the worker.
        if (i % 25 == 0) {
            store->save_now();  // competes with the worker for the file
        }
    }
    store->save_now();
    done = true;
    reader.join();

    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(bad_reads.load(), 0);
    EXPECT_GT(store->write_count(), 2);
    // After the last save_now(), the file holds exactly the formatted in-memory document.
    EXPECT_EQ(file_text(), format_settings_json(store->get_nested({})));
}

// ---- files that cannot be read, other writers, values the file cannot hold ----

// Runs `scenario` in a child process whose standard output goes to
// `output_file`; the child's exit status, -1 when it did not exit. With
// `as_other_user` the child first becomes "nobody", so that a file of ours
// without permissions for others is unreadable to it even when the tests
// run as root.
int run_in_child(const fs::path& output_file, bool as_other_user,
                 const std::function<bool()>& scenario) {
    // Flushing before fork keeps buffered output from being printed twice, once by each process.
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        // The child's standard output goes to the file, so the parent can read what the scenario
        // printed.
        const int out = ::open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0) {
            ::_exit(90);
        }
        // Dropping rights is attempted only when running as root. The groups and group id are
        // changed before the user id, which afterwards could no longer change them. Exit codes 90
        // and 91 set setup failures apart from the scenario's 0 and 1.
        if (as_other_user && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(91);
        }
        // The scenario's result becomes the exit code. Standard output is flushed by hand because
        // _exit skips the exit handlers that would otherwise do it.
        const bool passed = scenario();
        std::fflush(stdout);
        ::_exit(passed ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // -1 covers a child killed by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ConfigStore, AFileThatCannotBeReadIsNeverWrittenOverThatRun) {
    const std::string user_file = R"({"version": "2.1", "volume": 83})";
    const struct {
        const char* name;
        std::function<void()> make;  // puts the unreadable file in place
        bool as_other_user;
    } cases[] = {
        {"no permission to read",
         [&] {
             write_settings(user_file);
             fs::permissions(settings(), fs::perms::owner_read | fs::perms::owner_write);
         },
         true},
        // Reading a process's own memory at address 0 fails with EIO.
        {"an I/O error",
         [&] {
             fs::create_directories(settings().parent_path());
             fs::create_symlink("/proc/self/mem", settings());
         },
         false},
    };
    // The folders are made writable for all only after the file is in place, so the refusal to
    // write comes from the failed read, not from permissions.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_.path() / "config");
        c.make();
        // Anyone may make files in the folder: a write would succeed.
        fs::permissions(dir_.path(), fs::perms::all);
        fs::permissions(dir_.path() / "config", fs::perms::all);
        const fs::path output_file = dir_.path() / "output.txt";
        const int status = run_in_child(output_file, c.as_other_user, [&] {
            // Inside the child, the store must run on the defaults, keep the set value in memory
            // and complete no write: neither the debounced one after 100 ms nor the one from
            // save_now().
            ConfigManager store(dir_.path(), 1ms);
            const bool on_defaults =
                store.get_nested({}).dump() == ConfigManager::DEFAULT_CONFIG().dump();
            store.set("volume", 12);
            std::this_thread::sleep_for(100ms);  // time for the debounced write
            store.save_now();
            return on_defaults && store.get("volume") == 12 && store.write_count() == 0;
        });
        EXPECT_EQ(status, 0);
        const std::string output = TempDir::read(output_file);
        EXPECT_TRUE(matches_output(output,
                                   "Error loading config: {desc} — using defaults; "
                                   "settings will not be saved this run\n"))
            << output;
        if (c.as_other_user) {
            // The user's file keeps its bytes; in the I/O case, the link itself still stands.
            EXPECT_EQ(file_text(), user_file);
        } else {
            EXPECT_TRUE(fs::is_symlink(settings()));
        }
        EXPECT_FALSE(fs::exists(bad_copy()));
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
    }
}

// Two stores on one folder each run 100 rounds of set and save_now() on their own threads, while a
// third thread parses the file up to 400 times. No save may fail, and no read may see a torn file.
TEST_F(ConfigStore, TwoCopiesWritingAtOnceNeverFailOrTearTheFile) {
    std::unique_ptr<ConfigManager> stores[2];
    const std::string output = printed_by([&] {
        stores[0] = std::make_unique<ConfigManager>(dir_.path(), 1ms);
        stores[1] = std::make_unique<ConfigManager>(dir_.path(), 1ms);
        std::atomic<bool> torn{false};
        std::thread reader([&] {
            for (int i = 0; i < 400 && !torn; ++i) {
                try {
                    torn = !Json::parse(file_text()).is_object();
                } catch (const std::exception&) {
                    torn = true;
                }
            }
        });
        std::vector<std::thread> writers;
        for (int copy = 0; copy < 2; ++copy) {
            writers.emplace_back([&, copy] {
                for (int i = 0; i < 100; ++i) {
                    stores[copy]->set("counter", i);
                    stores[copy]->set("copy", copy);
                    stores[copy]->save_now();
                }
            });
        }
        for (std::thread& writer : writers) {
            writer.join();
        }
        reader.join();
        EXPECT_FALSE(torn);
    });
    EXPECT_EQ(output.find("Error saving config"), std::string::npos) << output;
    // The last complete write wins.
    stores[1]->set("copy", "last");
    stores[1]->save_now();
    EXPECT_EQ(file_document()["copy"], "last");
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// The hook fails the first two attempts. The store retries the debounced write on its own,
// printing one line per failure, and the third attempt becomes the second completed write.
TEST_F(ConfigStore, AFailedDebouncedWriteIsTriedAgainWithoutAnotherChange) {
    const auto store = open(5ms);
    std::atomic<int> failures_left{2};
    store->set_write_hook_for_testing([&](const fs::path&) {
        if (failures_left > 0) {
            --failures_left;
            throw std::runtime_error("disk full");
        }
    });
    const std::string output = printed_by([&] {
        store->set("volume", 64);
        ASSERT_TRUE(wait_for([&] { return store->write_count() == 2; }));
    });
    EXPECT_EQ(output, "Error saving config: disk full\nError saving config: disk full\n");
    EXPECT_EQ(file_document()["volume"], 64);
    // Success ends the retries: nothing more is written.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(store->write_count(), 2);
}

// Values that are not valid UTF-8 are refused at set time: set() returns false, prints the key
// path and leaves the document as it was, so later saves still succeed.
TEST_F(ConfigStore, AValueTheFileCannotHoldIsRefusedAndLaterSavesGoOn) {
    const std::string surrogate = "/videos/\xED\xA0\x80.mp4";  // U+D800 in CESU form
    const auto store = open(300ms);
    const struct {
        const char* name;
        std::function<bool()> store_it;
        const char* line;
    } cases[] = {
        {"a text value", [&] { return store->set("current_video_path", surrogate); },
         "Error saving config: not storing current_video_path: {desc}\n"},
        {"inside a list",
         [&] {
             return store->set("playlists",
                               Json{{"saved_playlists", {{"default", {{"videos", {surrogate}}}}}}});
         },
         "Error saving config: not storing playlists: {desc}\n"},
        {"a key", [&] { return store->set("bad\xFFkey", 1); },
         "Error saving config: not storing bad\\xFFkey: {desc}\n"},
        {"a nested value",
         [&] {
             return store->set_nested({"monitors", "mode"}, surrogate);
         },
         "Error saving config: not storing monitors.mode: {desc}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Json before = store->get_nested({});
        bool stored = true;
        const std::string output = printed_by([&] { stored = c.store_it(); });
        EXPECT_FALSE(stored);
        // The key in the message shows an invalid byte escaped, as bad\xFFkey, and a nested path
        // joined with dots, as monitors.mode.
        EXPECT_TRUE(matches_output(output, c.line)) << output;
        EXPECT_EQ(store->get_nested({}).dump(), before.dump());
    }
    EXPECT_TRUE(store->set("volume", 21));
    const std::string output = printed_by([&] { store->save_now(); });
    // The refused values left nothing pending that could fail the next save.
    EXPECT_EQ(output, "");
    EXPECT_EQ(file_document()["volume"], 21);
}

}  // namespace
}  // namespace vistrel

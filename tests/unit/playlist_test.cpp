/*
 * Tests for the playlist store: the enum and dictionary round trips, how a PlaylistManager reads
 * the "playlists" group of settings.json through a ConfigManager, how it repairs broken values
 * with one warning line each, how folder scans fill the default playlist, and how the current list
 * is edited and playlists are created, deleted and switched. The PlaylistStore fixture builds a
 * temporary program folder and, if asked, a settings file, then opens a ConfigManager with a short
 * save delay and a manager with a fixed seed so shuffle is repeatable. Most tests mark the group
 * unsaved first and then check whether the operation replaced it. Stdout is captured wherever
 * warning or error lines are part of the expected result.
 */
#include "core/playlist.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"

namespace vistrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Names = std::vector<std::string>;

// The ConfigManager's save delay, kept short so that a test waiting ten delays for a possible
// write still finishes fast.
constexpr auto SAVE_DELAY = 10ms;

// A program folder with an optional settings file, its store and a manager
// with a fixed random seed. Saves are detected by a marker value put in the
// group: any save_to_config replaces it at once, long before the file write.
class PlaylistStore : public ::testing::Test {
  protected:
    // With nullptr no settings file exists, so the store starts from its defaults; otherwise the
    // group is wrapped in a document with a version field. This must run before any helper that
    // touches config or manager, since both start null.
    void open(const Json* playlists_group = nullptr) {
        if (playlists_group != nullptr) {
            Json document = Json::object();
            document["version"] = "2.1";
            document["playlists"] = *playlists_group;
            dir.write("config/settings.json", document.dump(4));
        }
        // The config must exist before the manager, which is built on a reference to it.
        config = std::make_unique<ConfigManager>(dir.path(), SAVE_DELAY);
        manager = std::make_unique<PlaylistManager>(*config, std::mt19937(7));
    }

    // Starts from defaults and then overwrites the default playlist's videos and the index
    // directly, so no save happens here.
    void open_with_list(const Names& videos, int current_index) {
        open();
        manager->get_current_playlist()->videos = videos;
        manager->current_index = current_index;
    }

    void mark_unsaved() { config->set("playlists", "unsaved"); }
    // Compares against the marker string, so any value written by save_to_config counts as a save,
    // even one equal to the group before marking.
    bool saved() const { return config->get("playlists") != Json("unsaved"); }

    // Lists keys in the manager's storage order, which is the order read from the file, not a
    // sorted order.
    Names keys() const {
        Names result;
        for (const auto& entry : manager->playlists) {
            result.push_back(entry.first);
        }
        return result;
    }
    // Precondition: the current playlist name must resolve, because the returned pointer is
    // dereferenced without a check.
    const Names& current_videos() const { return manager->get_current_playlist()->videos; }

    testing::TempDir dir;
    std::unique_ptr<ConfigManager> config;
    // Declared after config, so it is destroyed first and never outlives the ConfigManager it
    // refers to.
    std::unique_ptr<PlaylistManager> manager;
};

// Each enum value must round-trip through its stored string, and parsing must be exact: other
// case, surrounding space, the empty string and the other enum's words all give nullopt.
TEST(PlaylistEnums, StoredValuesReadBackExactlyAndNothingElseReads) {
    for (RepeatMode mode : {RepeatMode::NONE, RepeatMode::ONE, RepeatMode::ALL}) {
        EXPECT_EQ(repeat_mode_from(stored_value(mode)), mode);
    }
    for (PlaylistType type : {PlaylistType::FOLDER, PlaylistType::CUSTOM}) {
        EXPECT_EQ(playlist_type_from(stored_value(type)), type);
    }
    EXPECT_STREQ(stored_value(RepeatMode::NONE), "none");
    EXPECT_STREQ(stored_value(RepeatMode::ONE), "one");
    EXPECT_STREQ(stored_value(RepeatMode::ALL), "all");
    EXPECT_STREQ(stored_value(PlaylistType::FOLDER), "folder");
    EXPECT_STREQ(stored_value(PlaylistType::CUSTOM), "custom");

    // "folder" is a playlist type word and "all" is a repeat word, so each parser rejecting the
    // other's words shows the two vocabularies are kept apart.
    for (const char* text : {"ALL", "All", " all", "all ", "", "folder"}) {
        EXPECT_EQ(repeat_mode_from(text), std::nullopt) << text;
    }
    for (const char* text : {"Folder", "CUSTOM", "", "all"}) {
        EXPECT_EQ(playlist_type_from(text), std::nullopt) << text;
    }
}

// Comparing the dumped string checks the key order name, videos, type, and shows that duplicate
// videos are kept.
TEST(PlaylistDict, WritesKeysInOrderAndReadsMissingTypeAsCustom) {
    const Playlist folder("Default Playlist", {"/v/a.mp4", "/v/a.mp4"}, PlaylistType::FOLDER);
    EXPECT_EQ(folder.to_dict().dump(),
              R"({"name":"Default Playlist","videos":["/v/a.mp4","/v/a.mp4"],"type":"folder"})");

    const auto read = Playlist::from_dict(folder.to_dict());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, folder.name);
    EXPECT_EQ(read->videos, folder.videos);
    EXPECT_EQ(read->playlist_type, PlaylistType::FOLDER);

    // A missing type reads as CUSTOM, the same default as the two-argument constructor.
    const auto untyped = Playlist::from_dict(Json::parse(R"({"name":"x","videos":[]})"));
    ASSERT_TRUE(untyped);
    EXPECT_EQ(untyped->playlist_type, PlaylistType::CUSTOM);
    EXPECT_EQ(Playlist("x", {}).playlist_type, PlaylistType::CUSTOM);

    // Rejected shapes: not an object, no name, no videos, a name that is not a string, and videos
    // that are not an array.
    for (const char* bad : {R"([])", R"({"name":"x"})", R"({"videos":[]})",
                            R"({"name":1,"videos":[]})", R"({"name":"x","videos":"a.mp4"})"}) {
        EXPECT_FALSE(Playlist::from_dict(Json::parse(bad))) << bad;
    }
}

// With no file, the store writes its defaults itself. Loading must not save again: after ten save
// delays there is no extra write and the group is unchanged.
TEST_F(PlaylistStore, DefaultsOnlyGroupGivesOneEmptyFolderPlaylistAndWritesNothing) {
    open();  // no file: the store writes its defaults
    const int writes_after_load = config->write_count();
    const Json stored_group = config->get("playlists");

    EXPECT_EQ(keys(), Names{"default"});
    const Playlist& playlist = manager->playlists.front().second;
    EXPECT_EQ(playlist.name, "Default Playlist");
    EXPECT_TRUE(playlist.videos.empty());
    EXPECT_EQ(playlist.playlist_type, PlaylistType::FOLDER);
    EXPECT_EQ(manager->current_playlist_name, "default");
    EXPECT_EQ(manager->current_index, 0);
    EXPECT_FALSE(manager->shuffle_enabled);
    EXPECT_EQ(manager->repeat_mode, RepeatMode::ALL);
    EXPECT_EQ(manager->next_override_index(), std::nullopt);
    EXPECT_TRUE(manager->shuffle_history().empty());

    // 10 × 10 ms = 100 ms, well past one delayed save.
    std::this_thread::sleep_for(SAVE_DELAY * 10);
    EXPECT_EQ(config->write_count(), writes_after_load);
    EXPECT_EQ(config->get("playlists"), stored_group);
}

// Keys keep the file's order ("mine" before "default"), and save_to_config reproduces the group's
// dump byte for byte, so key order inside the group also round-trips.
TEST_F(PlaylistStore, CompleteStoredGroupIsReadInOrderAndSavedBackUnchanged) {
    const Json group = Json::parse(R"({
        "current_playlist": "mine",
        "saved_playlists": {
            "mine": {"name": "Mine", "videos": ["/m/b.mp4", "/m/a.mp4"], "type": "custom"},
            "default": {"name": "Default Playlist", "videos": ["/v/x.mkv"], "type": "folder"},
            "other": {"name": "Other", "videos": [], "type": "custom"}
        },
        "shuffle_enabled": true,
        "repeat_mode": "one"
    })");
    open(&group);

    EXPECT_EQ(keys(), (Names{"mine", "default", "other"}));
    EXPECT_EQ(manager->current_playlist_name, "mine");
    EXPECT_EQ(current_videos(), (Names{"/m/b.mp4", "/m/a.mp4"}));
    EXPECT_TRUE(manager->shuffle_enabled);
    EXPECT_EQ(manager->repeat_mode, RepeatMode::ONE);
    // The first video is index 0 of "mine" even with shuffle on, so loading does not pick a random
    // start.
    EXPECT_EQ(manager->get_current_video(), "/m/b.mp4");

    manager->save_to_config();
    EXPECT_EQ(config->get("playlists").dump(), group.dump());
}

// create_playlist appends "extra" but does not switch to it, so the added videos go to default.
// The non-ASCII and backslash names must survive the file.
TEST_F(PlaylistStore, SavedPlaylistsSurviveTheFileAndANewStart) {
    open();
    manager->create_playlist("extra", {"/e/1.mp4"});
    manager->add_videos_to_current({"/d/é.mp4", "/d/a\\b.mp4"});
    manager->set_repeat_mode(RepeatMode::NONE);
    // Forces the pending write so the file holds the edits before both objects are dropped.
    config->save_now();
    // The manager goes first because it refers to the config.
    manager.reset();
    config.reset();

    open();
    EXPECT_EQ(keys(), (Names{"default", "extra"}));
    EXPECT_EQ(current_videos(), (Names{"/d/é.mp4", "/d/a\\b.mp4"}));
    EXPECT_EQ(manager->playlists[1].second.videos, Names{"/e/1.mp4"});
    EXPECT_EQ(manager->playlists[1].second.playlist_type, PlaylistType::CUSTOM);
    EXPECT_EQ(manager->repeat_mode, RepeatMode::NONE);
}

// Each broken field falls back on its own while the other fields keep their stored values, with
// exactly one warning line. "default" is appended after the valid saved playlists whenever it is
// missing. A current_playlist naming no playlist ("keep" with no saved playlists) is kept, not
// replaced.
TEST_F(PlaylistStore, BrokenStoredValueFallsBackAloneWithOneWarningLine) {
    struct Case {
        const char* group;  // the stored "playlists" value
        Names keys;
        std::string current;
        RepeatMode repeat;
        bool shuffle;
        std::string warning;
    };
    // The warning quotes the bad value as JSON: "ALL" with quotes, 2 without.
    const Case cases[] = {
        {R"({"repeat_mode": "ALL", "shuffle_enabled": true})",
         {"default"},
         "default",
         RepeatMode::ALL,
         true,
         R"(Warning: invalid repeat_mode "ALL" in settings; using "all")"},
        {R"({"repeat_mode": 2, "shuffle_enabled": true})",
         {"default"},
         "default",
         RepeatMode::ALL,
         true,
         R"(Warning: invalid repeat_mode 2 in settings; using "all")"},
        {R"({"shuffle_enabled": "yes", "repeat_mode": "none"})",
         {"default"},
         "default",
         RepeatMode::NONE,
         false,
         R"(Warning: invalid shuffle_enabled "yes" in settings; using false)"},
        {R"({"current_playlist": 5, "repeat_mode": "one"})",
         {"default"},
         "default",
         RepeatMode::ONE,
         false,
         R"(Warning: invalid current_playlist 5 in settings; using "default")"},
        {R"({"saved_playlists": [], "current_playlist": "keep", "repeat_mode": "none"})",
         {"default"},
         "keep",
         RepeatMode::NONE,
         false,
         "Warning: invalid saved_playlists in settings; ignoring them"},
        {R"("not a group")",
         {"default"},
         "default",
         RepeatMode::ALL,
         false,
         "Warning: invalid playlists group in settings; using defaults"},
        {R"({"current_playlist": "keep", "repeat_mode": "none", "saved_playlists": {
              "keep": {"name": "Keep", "videos": ["/k.mp4"]},
              "bad": {"name": "Bad"}}})",
         {"keep", "default"},
         "keep",
         RepeatMode::NONE,
         false,
         "Warning: ignoring invalid playlist 'bad' in settings"},
        {R"({"saved_playlists": {"bad": {"videos": []}, "keep": {"name": "K", "videos": []}}})",
         {"keep", "default"},
         "default",
         RepeatMode::ALL,
         false,
         "Warning: ignoring invalid playlist 'bad' in settings"},
        {R"({"saved_playlists": {"keep": {"name": "K", "videos": []}, "bad": ["/a.mp4"]}})",
         {"keep", "default"},
         "default",
         RepeatMode::ALL,
         false,
         "Warning: ignoring invalid playlist 'bad' in settings"},
        {R"({"saved_playlists": {"default": {"name": "D", "videos": "/a.mp4"}}})",
         {"default"},
         "default",
         RepeatMode::ALL,
         false,
         "Warning: ignoring invalid playlist 'default' in settings"},
    };
    // Each case gets its own folder and config, so no case sees another's file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        testing::TempDir case_dir;
        Json document = Json::object();
        document["version"] = "2.1";
        document["playlists"] = Json::parse(c.group);
        case_dir.write("config/settings.json", document.dump());
        ConfigManager case_config(case_dir.path(), SAVE_DELAY);

        ::testing::internal::CaptureStdout();
        // Warnings are printed during construction, so the capture must surround it.
        PlaylistManager loaded(case_config, std::mt19937(1));
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.warning + "\n");

        Names loaded_keys;
        for (const auto& entry : loaded.playlists) {
            loaded_keys.push_back(entry.first);
        }
        EXPECT_EQ(loaded_keys, c.keys);
        EXPECT_EQ(loaded.current_playlist_name, c.current);
        EXPECT_EQ(loaded.repeat_mode, c.repeat);
        EXPECT_EQ(loaded.shuffle_enabled, c.shuffle);

        // The repaired group saves cleanly and loads again without warnings.
        loaded.save_to_config();
        ::testing::internal::CaptureStdout();
        // Reloads from the same in-memory config, which now holds the repaired group that
        // save_to_config stored.
        PlaylistManager reloaded(case_config, std::mt19937(1));
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(reloaded.playlists.size(), c.keys.size());
    }
}

// Inside a playlist, a bad type falls back to custom and non-string videos are dropped and
// counted, but the playlist itself is kept. "Folder" fails because type parsing is exact. The type
// warning comes before the videos warning.
TEST_F(PlaylistStore, BrokenPartsOfAPlaylistAreRepairedAndThePlaylistKept) {
    const Json group = Json::parse(R"({"saved_playlists": {
        "default": {"name": "Default Playlist", "videos": [1, "/a.mp4", null, "/b.mp4"],
                    "type": "Folder"}}})");
    ::testing::internal::CaptureStdout();
    open(&group);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Warning: invalid type \"Folder\" of playlist 'default' in settings; using "
              "\"custom\"\n"
              "Warning: ignoring 2 invalid videos of playlist 'default' in settings\n");
    EXPECT_EQ(current_videos(), (Names{"/a.mp4", "/b.mp4"}));
    EXPECT_EQ(manager->get_current_playlist()->playlist_type, PlaylistType::CUSTOM);
}

// ---- folder scans ----

enum class Entry { FILE, FOLDER, LINK_TO_FILE, LINK_TO_FOLDER, DANGLING_LINK };

// Links point into a separate outside folder, so their targets are never listed themselves.
// outside/folder.mp4 is a folder named like a video, used as the target of the folder links. An
// ASSERT here returns only from this void function, so the calling test goes on after a failed
// file creation.
void make_entries(const fs::path& folder, const std::vector<std::pair<std::string, Entry>>& entries,
                  const fs::path& outside) {
    fs::create_directories(folder);
    fs::create_directories(outside / "folder.mp4");
    for (const auto& [name, kind] : entries) {
        const fs::path path = folder / name;
        switch (kind) {
            case Entry::FILE: {
                // The file is left empty, since only its name and kind matter to a scan.
                std::FILE* file = std::fopen(path.c_str(), "wb");
                ASSERT_NE(file, nullptr) << name;
                std::fclose(file);
                break;
            }
            case Entry::FOLDER:
                fs::create_directories(path);
                break;
            case Entry::LINK_TO_FILE: {
                std::FILE* file = std::fopen((outside / "target.mp4").c_str(), "wb");
                ASSERT_NE(file, nullptr);
                std::fclose(file);
                fs::create_symlink(outside / "target.mp4", path);
                break;
            }
            case Entry::LINK_TO_FOLDER:
                fs::create_directory_symlink(outside / "folder.mp4", path);
                break;
            case Entry::DANGLING_LINK:
                fs::create_symlink(outside / "missing.mp4", path);
                break;
        }
    }
}

// A scan keeps regular files, following links, whose ending is one of seven video endings in any
// case. It sorts them by bytes and prefixes each with the folder string and one slash. The result
// replaces the default playlist and is saved.
TEST_F(PlaylistStore, FolderScanKeepsVideoFilesSortedBytewise) {
    struct Case {
        const char* title;
        std::vector<std::pair<std::string, Entry>> entries;
        bool trailing_slash;  // the folder is given as "…/videos/"
        Names expected;       // names after the folder string and one "/"
    };
    // ".hidden.mp4" is kept because only the ending counts. "mp4" has no dot before it, and "mpeg"
    // is not one of the endings. In byte order, digits sort before capitals, capitals before lower
    // case, and é last, since its UTF-8 bytes lie above ASCII.
    const Case cases[] = {
        {"mixed case, non-video file and a sub-folder named like a video",
         {{"Clip.MP4", Entry::FILE},
          {"a.mkv", Entry::FILE},
          {"notes.txt", Entry::FILE},
          {"Sub.avi", Entry::FOLDER}},
         false,
         {"Clip.MP4", "a.mkv"}},
        {"folder ending in a slash gets no second slash",
         {{"x.mp4", Entry::FILE}},
         true,
         {"x.mp4"}},
        {"character order, not natural or case-folded order",
         {{"2.mp4", Entry::FILE},
          {"b.avi", Entry::FILE},
          {"é.mp4", Entry::FILE},
          {"10.mp4", Entry::FILE},
          {"B.avi", Entry::FILE}},
         false,
         {"10.mp4", "2.mp4", "B.avi", "b.avi", "é.mp4"}},
        {"every ending in any case; only the ending counts",
         {{"a.MP4", Entry::FILE},
          {"b.Avi", Entry::FILE},
          {"c.MKV", Entry::FILE},
          {"d.mov", Entry::FILE},
          {"e.WMV", Entry::FILE},
          {"f.flv", Entry::FILE},
          {"g.WebM", Entry::FILE},
          {".hidden.mp4", Entry::FILE},
          {"x.mp4.txt", Entry::FILE},
          {"mp4", Entry::FILE},
          {"y.mpeg", Entry::FILE}},
         false,
         {".hidden.mp4", "a.MP4", "b.Avi", "c.MKV", "d.mov", "e.WMV", "f.flv", "g.WebM"}},
        {"a backslash is an ordinary name character",
         {{"a\\b.mp4", Entry::FILE}},
         false,
         {"a\\b.mp4"}},
        {"a name that is not UTF-8 is skipped",
         {{"bad\xff.mp4", Entry::FILE}, {"good.mp4", Entry::FILE}},
         false,
         {"good.mp4"}},
        {"links are followed: to a file kept, to a folder or nowhere left out",
         {{"link.mp4", Entry::LINK_TO_FILE},
          {"dir.mkv", Entry::LINK_TO_FOLDER},
          {"dead.mp4", Entry::DANGLING_LINK}},
         false,
         {"link.mp4"}},
        {"a folder without videos", {{"readme.txt", Entry::FILE}}, false, {}},
    };
    // The manager loads from defaults, and then the case's own config is marked unsaved directly,
    // because the fixture's mark_unsaved works on the fixture's config.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        testing::TempDir case_dir;
        const fs::path folder = case_dir.path() / "videos";
        make_entries(folder, c.entries, case_dir.path() / "outside");
        ConfigManager case_config(case_dir.path(), SAVE_DELAY);
        PlaylistManager loaded(case_config, std::mt19937(1));
        case_config.set("playlists", "unsaved");

        // Expected paths always use a single slash, so a folder given with a trailing slash must
        // not produce "//".
        const std::string given = folder.string() + (c.trailing_slash ? "/" : "");
        Names expected;
        for (const std::string& name : c.expected) {
            expected.push_back(folder.string() + "/" + name);
        }
        // The result is true only when at least one video was found; the folder without videos
        // expects false.
        EXPECT_EQ(loaded.load_folder_playlist(given), !expected.empty());

        const Playlist* playlist = loaded.get_current_playlist();
        ASSERT_NE(playlist, nullptr);
        EXPECT_EQ(playlist->videos, expected);
        EXPECT_EQ(playlist->name, "Default Playlist");
        EXPECT_EQ(playlist->playlist_type, PlaylistType::FOLDER);
        // Even the empty result must be saved into the group, as the last case shows.
        EXPECT_EQ(case_config.get("playlists")["saved_playlists"]["default"]["videos"],
                  Json(expected));
    }
}

// The scan makes default current without moving it in the key order, starts at index 0 and clears
// the shuffle history. The play-next override stays at 4 even though the new list has two entries.
TEST_F(PlaylistStore, FolderScanMakesDefaultCurrentInItsPlaceAndKeepsPlayNext) {
    const Json group = Json::parse(R"({"current_playlist": "mine", "saved_playlists": {
        "mine": {"name": "Mine", "videos": ["/m/1.mp4", "/m/2.mp4", "/m/3.mp4"]},
        "default": {"name": "Default Playlist", "videos": ["/old.mp4"], "type": "folder"},
        "last": {"name": "Last", "videos": []}}, "shuffle_enabled": true})");
    open(&group);
    // Index 1 followed by next_video with shuffle on pushes one position onto the history.
    manager->current_index = 1;
    manager->next_video();  // leaves one position on the history
    manager->set_next_override(4);
    ASSERT_FALSE(manager->shuffle_history().empty());

    const fs::path folder = dir.path() / "videos";
    make_entries(folder, {{"b.mp4", Entry::FILE}, {"a.mp4", Entry::FILE}}, dir.path() / "out");
    EXPECT_TRUE(manager->load_folder_playlist(folder.string()));

    EXPECT_EQ(keys(), (Names{"mine", "default", "last"}));
    EXPECT_EQ(manager->current_playlist_name, "default");
    EXPECT_EQ(manager->current_index, 0);
    EXPECT_TRUE(manager->shuffle_history().empty());
    EXPECT_EQ(manager->next_override_index(), 4);
    // a.mp4 comes first because of sorting, although b.mp4 was created first.
    EXPECT_EQ(manager->get_current_video(), folder.string() + "/a.mp4");
}

// An empty folder still replaces the default list, resets the index from 1 to 0 and saves, yet
// returns false.
TEST_F(PlaylistStore, EmptyFolderWipesDefaultAndSavesIt) {
    open_with_list({"/v/a.mp4", "/v/b.mp4"}, 1);
    const fs::path folder = dir.path() / "empty";
    fs::create_directories(folder);
    mark_unsaved();

    EXPECT_FALSE(manager->load_folder_playlist(folder.string()));
    EXPECT_TRUE(current_videos().empty());
    EXPECT_EQ(manager->current_index, 0);
    EXPECT_EQ(manager->get_current_video(), std::nullopt);
    EXPECT_TRUE(saved());
}

// Each failure prints exactly one line starting with "Error loading folder: ". It changes no
// playlist, index or current name, and does not save. The index is set to 2 on every round so that
// a reset would be detected.
TEST_F(PlaylistStore, FolderThatCannotBeListedChangesNothing) {
    struct Case {
        const char* title;
        std::string folder;  // relative to the test folder unless it starts with '/'
        bool needs_permissions;
    };
    const Case cases[] = {
        {"missing folder", "missing", false},  {"a file, not a folder", "file.mp4", false},
        {"unreadable folder", "locked", true}, {"folder name that is not UTF-8", "bad\xff", false},
        {"empty folder string", "", false},
    };
    const Json group = Json::parse(R"({"current_playlist": "mine", "saved_playlists": {
        "mine": {"name": "Mine", "videos": ["/m/1.mp4", "/m/2.mp4", "/m/3.mp4"]},
        "default": {"name": "Default Playlist", "videos": ["/old.mp4"], "type": "folder"}}})");
    open(&group);
    dir.write("file.mp4", "");
    fs::create_directories(dir.path() / "bad\xff");
    fs::create_directories(dir.path() / "locked");
    // With no permissions, listing fails for any user but root.
    fs::permissions(dir.path() / "locked", fs::perms::none);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        if (c.needs_permissions && geteuid() == 0) {
            continue;  // root reads any folder
        }
        manager->current_index = 2;
        mark_unsaved();
        // The empty string is passed as it is, because joining it to the test folder would name a
        // folder that can be listed.
        const std::string folder = c.folder.empty() ? "" : (dir.path() / c.folder).string();

        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(manager->load_folder_playlist(folder));
        const std::string output = ::testing::internal::GetCapturedStdout();

        // rfind from position 0 returning 0 is a prefix check.
        EXPECT_EQ(output.rfind("Error loading folder: ", 0), 0u) << output;
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
        EXPECT_EQ(keys(), (Names{"mine", "default"}));
        EXPECT_EQ(manager->playlists[1].second.videos, Names{"/old.mp4"});
        EXPECT_EQ(manager->current_playlist_name, "mine");
        EXPECT_EQ(manager->current_index, 2);
        EXPECT_FALSE(saved());
    }
}

// ---- edits of the current list ----

const Names ABCD{"A", "B", "C", "D"};

// Removing keeps the index on the same video, or on the next one when the current video is
// removed, and clamps it into a list that is not empty. For example, with current 7 and removing 0
// from ABCD, the list becomes BCD and the index ends at 2, the last. When the list becomes empty
// no clamp applies, so a single entry with current 5 leaves 4. An index outside the list changes
// nothing and does not save.
TEST_F(PlaylistStore, RemovingKeepsThePositionOnTheSameVideo) {
    struct Case {
        Names list;
        int current;
        int remove;
        Names expected;  // unchanged list means nothing happened
        int expected_current;
    };
    const Case cases[] = {
        {ABCD, 1, 0, {"B", "C", "D"}, 0},  // before the current entry
        {ABCD, 1, 1, {"A", "C", "D"}, 1},  // the current entry: the next becomes current
        {ABCD, 1, 2, {"A", "B", "D"}, 1},  // after it
        {ABCD, 3, 3, {"A", "B", "C"}, 2},  // the current last entry
        {ABCD, 7, 0, {"B", "C", "D"}, 2},  // a stale position is pulled back into the list
        {{"A"}, 0, 0, {}, 0},              // the only entry
        {{"A"}, 5, 0, {}, 4},              // emptying never clamps
        {ABCD, 1, 4, ABCD, 1},             // out of range
        {ABCD, 1, -1, ABCD, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "current " << c.current << ", remove " << c.remove);
        open_with_list(c.list, c.current);
        // An override of 3 is set so the test can show that removal leaves it alone.
        manager->set_next_override(3);
        mark_unsaved();

        manager->remove_video_from_current(c.remove);
        EXPECT_EQ(current_videos(), c.expected);
        EXPECT_EQ(manager->current_index, c.expected_current);
        // A save happens exactly when the list changed, including when it becomes empty.
        EXPECT_EQ(saved(), c.expected != c.list);
        EXPECT_EQ(manager->next_override_index(), 3);  // positions are not corrected
    }
}

// The index follows the playing video B. For example, moving 3 to 0 inserts D in front, so B goes
// from 1 to 2. A move in place still saves. "to" must be an existing index: 4 in a list of four is
// refused, and a refused move does not save.
TEST_F(PlaylistStore, MovingFollowsThePlayingVideo) {
    struct Case {
        int from;
        int to;
        Names expected;
        int expected_current;  // the list starts as A, B, C, D at position 1 (B)
        bool saves;
    };
    const Case cases[] = {
        {1, 3, {"A", "C", "D", "B"}, 3, true},  // the current entry itself
        {0, 2, {"B", "C", "A", "D"}, 0, true},  // forward across it
        {3, 0, {"D", "A", "B", "C"}, 2, true},  // backward across it
        {0, 1, {"B", "A", "C", "D"}, 0, true},  // onto it from before
        {2, 1, {"A", "C", "B", "D"}, 2, true},  // onto it from after
        {2, 3, {"A", "B", "D", "C"}, 1, true},  // behind it
        {2, 2, ABCD, 1, true},                  // in place still saves
        {4, 0, ABCD, 1, false},
        {0, 4, ABCD, 1, false},
        {-1, 0, ABCD, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "move " << c.from << " to " << c.to);
        open_with_list(ABCD, 1);
        mark_unsaved();

        manager->move_video(c.from, c.to);
        EXPECT_EQ(current_videos(), c.expected);
        EXPECT_EQ(manager->current_index, c.expected_current);
        EXPECT_EQ(saved(), c.saves);
    }
}

// Videos are appended as given, with no removal of duplicates and no check of the ending ("/c.txt"
// is kept). The index and the override stay put, and the saved group holds all five entries.
TEST_F(PlaylistStore, AddingAppendsEvenDuplicatesAndKeepsThePosition) {
    open_with_list({"/a.mp4", "/b.mp4"}, 1);
    manager->set_next_override(0);
    mark_unsaved();

    manager->add_videos_to_current({"/a.mp4", "/c.txt", "/a.mp4"});
    EXPECT_EQ(current_videos(), (Names{"/a.mp4", "/b.mp4", "/a.mp4", "/c.txt", "/a.mp4"}));
    EXPECT_EQ(manager->current_index, 1);
    EXPECT_EQ(manager->next_override_index(), 0);
    EXPECT_TRUE(saved());
    EXPECT_EQ(config->get("playlists")["saved_playlists"]["default"]["videos"].size(), 5u);
}

// The name is pointed at a missing playlist after shuffle and repeat were set, and those setters
// save, so marking comes last.
TEST_F(PlaylistStore, WithoutACurrentPlaylistNothingChangesOrSaves) {
    open_with_list(ABCD, 1);
    manager->set_shuffle(true);
    manager->set_repeat_mode(RepeatMode::ONE);
    manager->current_playlist_name = "gone";
    mark_unsaved();

    EXPECT_EQ(manager->get_current_playlist(), nullptr);
    EXPECT_EQ(manager->get_current_video(), std::nullopt);
    // With no playlist the info reports fixed values, shuffle false and repeat none, not the
    // manager's settings.
    EXPECT_EQ(manager->get_playlist_info().dump(),
              R"({"name":"No playlist","total":0,"current":0,"shuffle":false,"repeat":"none"})");
    manager->add_videos_to_current({"/x.mp4"});
    manager->remove_video_from_current(0);
    manager->move_video(0, 1);
    // Switching to or deleting a missing playlist is also a no-op that does not save.
    manager->switch_playlist("missing");
    manager->delete_playlist("missing");
    EXPECT_FALSE(saved());
    EXPECT_EQ(manager->playlists.front().second.videos, ABCD);
    EXPECT_EQ(manager->current_index, 1);
}

// "current" is the index plus one, so an empty list still shows 1, and index 2 shows 3. The repeat
// mode is set to none first because the default is all.
TEST_F(PlaylistStore, PlaylistInfoCountsFromOneEvenOnAnEmptyList) {
    open();
    manager->set_repeat_mode(RepeatMode::NONE);
    EXPECT_EQ(
        manager->get_playlist_info().dump(),
        R"({"name":"Default Playlist","total":0,"current":1,"shuffle":false,"repeat":"none"})");

    manager->get_current_playlist()->videos = ABCD;
    manager->current_index = 2;
    manager->set_shuffle(true);
    EXPECT_EQ(
        manager->get_playlist_info().dump(),
        R"({"name":"Default Playlist","total":4,"current":3,"shuffle":true,"repeat":"none"})");
}

// ---- creating, deleting and switching playlists ----

TEST_F(PlaylistStore, CreatingReplacesInPlaceOrAppendsAndKeepsTheCurrentPlaylist) {
    // Creating under an existing key replaces that playlist where it stands. The name field takes
    // the key "default" rather than "Default Playlist", and the type is custom. The current name
    // is unchanged, and index 2 is kept although the list is now empty. Creating saves.
    open_with_list(ABCD, 2);
    manager->create_playlist("mine", {"/m.mp4"});
    mark_unsaved();

    const Playlist created = manager->create_playlist("default");
    EXPECT_TRUE(saved());
    EXPECT_EQ(created.name, "default");
    EXPECT_EQ(created.playlist_type, PlaylistType::CUSTOM);
    EXPECT_EQ(keys(), (Names{"default", "mine"}));
    EXPECT_EQ(manager->current_playlist_name, "default");
    EXPECT_TRUE(current_videos().empty());
    EXPECT_EQ(manager->get_current_playlist()->playlist_type, PlaylistType::CUSTOM);
    EXPECT_EQ(manager->current_index, 2);
    EXPECT_EQ(config->get("playlists")["saved_playlists"]["default"]["type"], "custom");
}

// Deleting default is refused and does not save. Deleting the current "mine" makes default current
// and keeps index 2, which then points at C in ABCD.
TEST_F(PlaylistStore, DeletingTheCurrentPlaylistFallsBackToDefault) {
    open_with_list(ABCD, 0);
    manager->create_playlist("mine", {"/1.mp4", "/2.mp4", "/3.mp4"});
    manager->switch_playlist("mine");
    manager->current_index = 2;

    mark_unsaved();
    manager->delete_playlist("default");
    EXPECT_FALSE(saved());
    EXPECT_EQ(keys(), (Names{"default", "mine"}));

    manager->delete_playlist("mine");
    EXPECT_TRUE(saved());
    EXPECT_EQ(keys(), Names{"default"});
    EXPECT_EQ(manager->current_playlist_name, "default");
    EXPECT_EQ(manager->current_index, 2);  // a stale position is kept
    EXPECT_EQ(manager->get_current_video(), "C");
}

// Switching starts at index 0, clears the shuffle history, keeps the override and saves the new
// current name.
TEST_F(PlaylistStore, SwitchingStartsAtTheTopWithAFreshHistory) {
    open_with_list(ABCD, 3);
    manager->create_playlist("mine", {"/1.mp4", "/2.mp4"});
    manager->set_shuffle(true);
    // With shuffle on, this step leaves a position on the history, which the switch must clear.
    manager->next_video();
    manager->set_next_override(1);
    ASSERT_FALSE(manager->shuffle_history().empty());
    mark_unsaved();

    manager->switch_playlist("mine");
    EXPECT_TRUE(saved());
    EXPECT_EQ(manager->current_playlist_name, "mine");
    EXPECT_EQ(manager->current_index, 0);
    EXPECT_TRUE(manager->shuffle_history().empty());
    EXPECT_EQ(manager->next_override_index(), 1);
    EXPECT_EQ(config->get("playlists")["current_playlist"], "mine");
}

}  // namespace
}  // namespace vistrel

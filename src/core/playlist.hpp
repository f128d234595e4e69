#pragma once

#include <array>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/config.hpp"

namespace vistrel {

// The playlist model: named lists of full video paths, one of them current,
// the position in it, shuffle with a history for stepping back, repeat, and a
// one-shot "play next" position. Stored whole in the settings group
// "playlists" after every change.
//
// Does: scan one folder (one level) into the playlist "default", edit the
// current list, choose the next/previous video.
// Does not: play anything, check that stored paths still exist, watch
// folders, or correct the history and the play-next position after edits
// (both are plain positions and may go stale; every read tests the bounds).
// All calls come from the Tk thread; nothing here locks.

enum class RepeatMode {
    NONE,  // stop after the last video
    ONE,   // "next" replays the current video
    ALL,   // wrap around to the first video
};

enum class PlaylistType {
    FOLDER,  // made from a folder scan; rebuilt by the next scan
    CUSTOM,  // made by hand
};

// The strings stored in the settings file ("none", "one", "all"; "folder",
// "custom"). Reading is exact and case-sensitive; anything else is nothing.
const char* stored_value(RepeatMode mode);
const char* stored_value(PlaylistType type);
std::optional<RepeatMode> repeat_mode_from(std::string_view stored);
std::optional<PlaylistType> playlist_type_from(std::string_view stored);

struct Playlist {
    Playlist(std::string name, std::vector<std::string> videos,
             PlaylistType playlist_type = PlaylistType::CUSTOM);

    // {"name", "videos", "type"} in this order.
    Json to_dict() const;
    // Nothing when `data` is not an object or lacks a text `name` or an array
    // `videos`. Entries of `videos` that are not text are skipped; a missing
    // or unknown `type` reads as CUSTOM.
    static std::optional<Playlist> from_dict(const Json& data);

    std::string name;                 // display name, independent of the key
    std::vector<std::string> videos;  // full paths in play order; duplicates allowed
    PlaylistType playlist_type;
};

class PlaylistManager {
  public:
    // File-name endings of video files, lower case. Folder scans and the
    // file chooser's filter both use this list.
    static constexpr std::array<std::string_view, 7> VIDEO_FORMATS{".mp4", ".avi", ".mkv", ".mov",
                                                                   ".wmv", ".flv", ".webm"};

    // Reads the group "playlists" at once and writes nothing. Broken stored
    // values (an unknown repeat mode, a playlist without `videos`, ...) fall
    // back to their defaults with one "Warning: ..." line on stdout each, so
    // a hand-edited file never blocks the start.
    explicit PlaylistManager(ConfigManager& config);
    // Same, with a given random engine (tests seed it for repeatable shuffles).
    PlaylistManager(ConfigManager& config, std::mt19937 random);
    PlaylistManager(const PlaylistManager&) = delete;
    PlaylistManager& operator=(const PlaylistManager&) = delete;

    // playlist.cpp: storage and edits. Every edit ends with save_to_config;
    // an edit that finds nothing to do (bad index, unknown key) saves nothing.
    void save_to_config();
    Playlist create_playlist(const std::string& name, std::vector<std::string> videos = {});
    void delete_playlist(const std::string& name);
    void switch_playlist(const std::string& name);
    // Replaces the playlist "default" with the video files of `folder`, sorted
    // bytewise, and makes it current at position 0. True when at least one
    // video was found. Only regular files (links followed) whose names are
    // valid UTF-8 are taken. On a listing failure prints "Error loading
    // folder: ..." and changes nothing.
    bool load_folder_playlist(const std::string& folder);
    // The video files of `folder` by the rules of the folder scan above,
    // sorted bytewise. Throws std::runtime_error describing a listing failure.
    static std::vector<std::string> list_folder_videos(const std::string& folder);
    void add_videos_to_current(const std::vector<std::string>& video_paths);
    void remove_video_from_current(int index);
    void move_video(int from_index, int to_index);
    // The playlist under `current_playlist_name`, or nullptr when there is
    // none. The playlist panel edits `videos` through it, then saves.
    Playlist* get_current_playlist();
    const Playlist* get_current_playlist() const;
    std::optional<std::string> get_current_video() const;
    // {"name", "total", "current" (1-based), "shuffle", "repeat"}.
    Json get_playlist_info() const;

    // playlist_navigation.cpp: stepping never saves; the setters do. Each
    // step returns what get_current_video() gives afterwards.
    std::optional<std::string> next_video();
    std::optional<std::string> previous_video();
    std::optional<std::string> play_index(int index);
    void set_next_override(int index);  // tested only when used
    void set_shuffle(bool enabled);     // always empties the history
    void set_repeat_mode(RepeatMode mode);

    const std::optional<int>& next_override_index() const { return next_override_index_; }
    const std::vector<int>& shuffle_history() const { return shuffle_history_; }

    ConfigManager& config;
    // Insertion-ordered: the stored order, new keys appended, a replaced
    // playlist keeps its place.
    std::vector<std::pair<std::string, Playlist>> playlists;
    std::string current_playlist_name = "default";  // may name no playlist
    int current_index = 0;  // may lie outside the current list; never stored
    bool shuffle_enabled = false;
    RepeatMode repeat_mode = RepeatMode::ALL;

  private:
    void load_from_config();
    Playlist* find_playlist(const std::string& key);
    const Playlist* find_playlist(const std::string& key) const;
    // Replaces the playlist of `key` in its place, or appends it.
    Playlist& put_playlist(const std::string& key, Playlist playlist);
    // A position of 0 .. n-1 other than current_index, uniformly (any of
    // them when current_index lies outside the list). Requires n >= 2.
    int random_other_position(int n);

    std::optional<int> next_override_index_;  // pending one-shot "play next"
    std::vector<int> shuffle_history_;        // positions left by shuffled steps
    std::mt19937 random_;
};

}  // namespace vistrel

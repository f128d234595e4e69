/*
 * Reads and writes the playlist model and edits it: stored playlists are parsed leniently from the
 * settings group "playlists", one folder can be scanned into the playlist "default", and the
 * current list can be edited in place. Playlists live in an insertion-ordered vector of
 * key/playlist pairs that is searched linearly, and put_playlist is the single way entries are
 * added or replaced. Each edit that changes something ends with save_to_config, which rebuilds the
 * whole group from the members. The current position and the shuffle history are plain integers
 * that the edits here adjust or reset by hand.
 */
#include "core/playlist.hpp"

#include "core/utf8.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <system_error>

namespace vistrel {

namespace {

// Key of the folder playlist and the fallback current key; it matches the header's default for
// current_playlist_name.
constexpr const char* DEFAULT_KEY = "default";
constexpr const char* FOLDER_PLAYLIST_NAME = "Default Playlist";

// std::endl flushes, so each warning appears at once even if the program stops soon after.
void print_line(const std::string& line) {
    std::cout << line << std::endl;
}

// Lowers ASCII letters only and leaves other bytes as they are, so "Clip.MP4" matches ".mp4" while
// multibyte characters pass through unchanged.
bool has_video_ending(const std::string& name) {
    std::string lower = name;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return std::any_of(
        PlaylistManager::VIDEO_FORMATS.begin(), PlaylistManager::VIDEO_FORMATS.end(),
        [&](std::string_view ending) { return std::string_view(lower).ends_with(ending); });
}

// Stored strings are never normalised: the resume lookup matches paths by
// exact text, so they are always built this one way.
std::string join_path(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') {
        return folder + name;
    }
    return folder + "/" + name;
}

// Keeps the problems apart from the result, so load_from_config can print one warning per problem
// while from_dict only takes the playlist.
struct ReadResult {
    std::optional<Playlist> playlist;
    std::optional<std::string> bad_type;  // the stored `type` when it was unusable
    int skipped_videos = 0;               // `videos` entries that were not text
};

ReadResult read_playlist(const Json& data) {
    ReadResult result;
    if (!data.is_object()) {
        return result;
    }
    const auto name = data.find("name");
    const auto videos = data.find("videos");
    // A wrong shape gives an empty result, for example {"name": "x"} without "videos" or {"name":
    // 3, "videos": []}.
    if (name == data.end() || !name->is_string() || videos == data.end() || !videos->is_array()) {
        return result;
    }
    PlaylistType type = PlaylistType::CUSTOM;
    if (const auto stored = data.find("type"); stored != data.end()) {
        std::optional<PlaylistType> known;
        if (stored->is_string()) {
            known = playlist_type_from(stored->get_ref<const std::string&>());
        }
        if (known) {
            type = *known;
        } else {
            // dump() keeps the stored JSON form, for example 5 or "Folder", so the warning shows
            // exactly what was found.
            result.bad_type = stored->dump();
        }
    }
    std::vector<std::string> paths;
    paths.reserve(videos->size());
    for (const Json& entry : *videos) {
        if (entry.is_string()) {
            paths.push_back(entry.get<std::string>());
        } else {
            ++result.skipped_videos;
        }
    }
    result.playlist.emplace(name->get<std::string>(), std::move(paths), type);
    return result;
}

}  // namespace

// Every enumerator is handled; ALL and any value outside the enum fall through to "all".
const char* stored_value(RepeatMode mode) {
    switch (mode) {
        case RepeatMode::NONE:
            return "none";
        case RepeatMode::ONE:
            return "one";
        case RepeatMode::ALL:
            break;
    }
    return "all";
}

const char* stored_value(PlaylistType type) {
    return type == PlaylistType::FOLDER ? "folder" : "custom";
}

// Parsing tries each enumerator against stored_value, so writing and reading use the same strings
// and cannot drift apart.
std::optional<RepeatMode> repeat_mode_from(std::string_view stored) {
    for (RepeatMode mode : {RepeatMode::NONE, RepeatMode::ONE, RepeatMode::ALL}) {
        if (stored == stored_value(mode)) {
            return mode;
        }
    }
    return std::nullopt;
}

std::optional<PlaylistType> playlist_type_from(std::string_view stored) {
    for (PlaylistType type : {PlaylistType::FOLDER, PlaylistType::CUSTOM}) {
        if (stored == stored_value(type)) {
            return type;
        }
    }
    return std::nullopt;
}

Playlist::Playlist(std::string name, std::vector<std::string> videos, PlaylistType playlist_type)
    : name(std::move(name)), videos(std::move(videos)), playlist_type(playlist_type) {}

Json Playlist::to_dict() const {
    Json data = Json::object();
    data["name"] = name;
    data["videos"] = videos;
    data["type"] = stored_value(playlist_type);
    return data;
}

std::optional<Playlist> Playlist::from_dict(const Json& data) {
    return read_playlist(data).playlist;
}

// Seeded from the system's random device, so shuffle orders differ between runs.
PlaylistManager::PlaylistManager(ConfigManager& config)
    : PlaylistManager(config, std::mt19937(std::random_device{}())) {}

PlaylistManager::PlaylistManager(ConfigManager& config, std::mt19937 random)
    : config(config), random_(std::move(random)) {
    // The in-class defaults (shuffle off, repeat all, current "default") are set before this runs,
    // and every value that is missing or broken leaves them unchanged.
    load_from_config();
}

// A broken value in the stored group costs that value only: refusing the
// whole group would stop the program at every start until the file is
// edited by hand.
void PlaylistManager::load_from_config() {
    // A missing group reads as an empty object, so a fresh settings file produces no warning.
    Json group = config.get("playlists", Json::object());
    if (!group.is_object()) {
        print_line("Warning: invalid playlists group in settings; using defaults");
        group = Json::object();
    }

    // A key that is absent stays silent; only a value that is present but wrong prints a warning.
    if (const auto shuffle = group.find("shuffle_enabled"); shuffle != group.end()) {
        if (shuffle->is_boolean()) {
            shuffle_enabled = shuffle->get<bool>();
        } else {
            print_line("Warning: invalid shuffle_enabled " + shuffle->dump() +
                       " in settings; using false");
        }
    }

    if (const auto repeat = group.find("repeat_mode"); repeat != group.end()) {
        std::optional<RepeatMode> mode;
        if (repeat->is_string()) {
            mode = repeat_mode_from(repeat->get_ref<const std::string&>());
        }
        if (mode) {
            repeat_mode = *mode;
        } else {
            print_line("Warning: invalid repeat_mode " + repeat->dump() +
                       " in settings; using \"all\"");
        }
    }

    if (const auto current = group.find("current_playlist"); current != group.end()) {
        if (current->is_string()) {
            current_playlist_name = current->get<std::string>();
        } else {
            print_line("Warning: invalid current_playlist " + current->dump() +
                       " in settings; using \"default\"");
        }
    }

    if (const auto saved = group.find("saved_playlists"); saved != group.end()) {
        if (!saved->is_object()) {
            print_line("Warning: invalid saved_playlists in settings; ignoring them");
        } else {
            // Each valid entry goes through put_playlist, so the playlists take the order in which
            // `saved` yields its keys.
            for (const auto& [key, data] : saved->items()) {
                ReadResult read = read_playlist(data);
                if (!read.playlist) {
                    print_line("Warning: ignoring invalid playlist '" + key + "' in settings");
                    continue;
                }
                if (read.bad_type) {
                    print_line("Warning: invalid type " + *read.bad_type + " of playlist '" + key +
                               "' in settings; using \"custom\"");
                }
                if (read.skipped_videos > 0) {
                    print_line("Warning: ignoring " + std::to_string(read.skipped_videos) +
                               " invalid videos of playlist '" + key + "' in settings");
                }
                // A playlist with a bad type or skipped entries is still kept, with what could be
                // read.
                put_playlist(key, std::move(*read.playlist));
            }
        }
    }

    // Reaches the file with the next save; loading writes nothing.
    if (find_playlist(DEFAULT_KEY) == nullptr) {
        // Only added when absent; a stored "default" of any type is kept as it is.
        put_playlist(DEFAULT_KEY, Playlist(FOLDER_PLAYLIST_NAME, {}, PlaylistType::FOLDER));
    }
}

// The store writes later on its own thread, so it gets a group built fresh
// from copies; later edits never reach it.
void PlaylistManager::save_to_config() {
    // current_index, the shuffle history and the play-next position are left out: only names,
    // lists and modes are stored.
    Json saved = Json::object();
    for (const auto& [key, playlist] : playlists) {
        saved[key] = playlist.to_dict();
    }
    Json group = Json::object();
    group["current_playlist"] = current_playlist_name;
    group["saved_playlists"] = std::move(saved);
    group["shuffle_enabled"] = shuffle_enabled;
    group["repeat_mode"] = stored_value(repeat_mode);
    config.set("playlists", std::move(group));
}

Playlist PlaylistManager::create_playlist(const std::string& name,
                                          std::vector<std::string> videos) {
    // The display name is also the key, so an existing playlist under that key, "default"
    // included, is replaced in place with a CUSTOM one.
    Playlist created = put_playlist(name, Playlist(name, std::move(videos), PlaylistType::CUSTOM));
    save_to_config();
    return created;
}

void PlaylistManager::delete_playlist(const std::string& name) {
    // "default" is never removed here, so the fallback for the current key below still names a
    // playlist.
    if (name == DEFAULT_KEY) {
        return;
    }
    const auto found = std::find_if(playlists.begin(), playlists.end(),
                                    [&](const auto& entry) { return entry.first == name; });
    if (found == playlists.end()) {
        return;
    }
    playlists.erase(found);
    if (current_playlist_name == name) {
        current_playlist_name = DEFAULT_KEY;
    }
    save_to_config();
}

void PlaylistManager::switch_playlist(const std::string& name) {
    // An unknown key changes nothing and saves nothing.
    if (find_playlist(name) == nullptr) {
        return;
    }
    current_playlist_name = name;
    // Positions belong to the old list, so the position and the shuffle history start over.
    current_index = 0;
    shuffle_history_.clear();
    save_to_config();
}

std::vector<std::string> PlaylistManager::list_folder_videos(const std::string& folder) {
    // Paths are stored as JSON text, which must be UTF-8, so a folder name that is not valid UTF-8
    // is refused before the disk is touched; file names that are not valid UTF-8 are skipped
    // below.
    if (!is_valid_utf8(folder)) {
        throw std::runtime_error("folder name is not valid UTF-8");
    }
    std::error_code error;
    // The error-code overload does not throw; a missing folder, a non-folder or a denied folder
    // comes back in `error`.
    std::filesystem::directory_iterator entries(folder, error);
    if (error) {
        throw std::runtime_error(error.message() + ": " + folder);
    }
    std::vector<std::string> videos;
    // increment(error) reports failures through `error`; the loop stops at the first one and the
    // check after the loop discards the partial list by throwing.
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        if (error) {
            break;
        }
        // native() is the raw byte string of the name on POSIX, which is why it is checked for
        // UTF-8 itself.
        const std::string name = entries->path().filename().native();
        if (!has_video_ending(name) || !is_valid_utf8(name)) {
            continue;
        }
        // Follows links. A folder or device named like a video is left out:
        // the player would only skip it.
        std::error_code status_error;
        // A status that cannot be read counts as not a regular file, so such an entry is skipped
        // rather than reported.
        if (!entries->is_regular_file(status_error)) {
            continue;
        }
        videos.push_back(join_path(folder, name));
    }
    if (error) {
        throw std::runtime_error(error.message() + ": " + folder);
    }
    std::sort(videos.begin(), videos.end());  // bytewise: "10.mp4" < "2.mp4" < "Clip.MP4"
    return videos;
}

bool PlaylistManager::load_folder_playlist(const std::string& folder) {
    // The whole new list is built before any member changes, so a failure
    // part-way through the listing leaves the playlists as they were.
    std::vector<std::string> videos;
    try {
        videos = list_folder_videos(folder);
    } catch (const std::runtime_error& e) {
        print_line(std::string("Error loading folder: ") + e.what());
        return false;
    }

    // An empty folder still replaces "default" with an empty list; only the return value tells the
    // caller that nothing was found.
    const bool found_any = !videos.empty();
    put_playlist(DEFAULT_KEY,
                 Playlist(FOLDER_PLAYLIST_NAME, std::move(videos), PlaylistType::FOLDER));
    current_playlist_name = DEFAULT_KEY;
    current_index = 0;
    shuffle_history_.clear();
    // A pending play-next position stays: it applies to the new list.
    save_to_config();
    return found_any;
}

void PlaylistManager::add_videos_to_current(const std::vector<std::string>& video_paths) {
    Playlist* playlist = get_current_playlist();
    if (playlist == nullptr) {
        return;
    }
    // Paths are appended as given, without checking their endings, existence or duplicates.
    playlist->videos.insert(playlist->videos.end(), video_paths.begin(), video_paths.end());
    save_to_config();
}

void PlaylistManager::remove_video_from_current(int index) {
    Playlist* playlist = get_current_playlist();
    if (playlist == nullptr || index < 0 || index >= static_cast<int>(playlist->videos.size())) {
        return;
    }
    auto& videos = playlist->videos;
    // For example, with five videos and current_index 3, removing entry 1 makes it 2, which is the
    // same video; removing entry 3 keeps 3, which is now the following video.
    videos.erase(videos.begin() + index);
    // Stay on the same video when an earlier entry goes.
    if (index < current_index) {
        --current_index;
    }
    const int length = static_cast<int>(videos.size());
    // Clamps when the last entry was current: with four videos, current 3 and entry 3 removed, the
    // position becomes 2. An emptied list leaves the position untouched.
    if (length > 0 && current_index >= length) {
        current_index = length - 1;
    }
    save_to_config();
}

void PlaylistManager::move_video(int from_index, int to_index) {
    Playlist* playlist = get_current_playlist();
    if (playlist == nullptr) {
        return;
    }
    auto& videos = playlist->videos;
    const int length = static_cast<int>(videos.size());
    if (from_index < 0 || from_index >= length || to_index < 0 || to_index >= length) {
        return;
    }
    // Taken out and reinserted, so to_index is the video's final position: A B C D moved 0 to 2
    // gives B C A D.
    std::string moved = std::move(videos[from_index]);
    videos.erase(videos.begin() + from_index);
    videos.insert(videos.begin() + to_index, std::move(moved));

    // The position follows the playing video.
    if (current_index == from_index) {
        current_index = to_index;
    } else if (from_index < current_index && current_index <= to_index) {
        --current_index;
    } else if (to_index <= current_index && current_index < from_index) {
        ++current_index;
    }
    save_to_config();
}

Playlist* PlaylistManager::get_current_playlist() {
    return find_playlist(current_playlist_name);
}

const Playlist* PlaylistManager::get_current_playlist() const {
    return find_playlist(current_playlist_name);
}

std::optional<std::string> PlaylistManager::get_current_video() const {
    const Playlist* playlist = get_current_playlist();
    // The position may be stale after a switch or an outside edit of `videos`, so it is tested on
    // every read.
    if (playlist == nullptr || current_index < 0 ||
        current_index >= static_cast<int>(playlist->videos.size())) {
        return std::nullopt;
    }
    return playlist->videos[current_index];
}

Json PlaylistManager::get_playlist_info() const {
    Json info = Json::object();
    const Playlist* playlist = get_current_playlist();
    if (playlist == nullptr) {
        info["name"] = "No playlist";
        info["total"] = 0;
        info["current"] = 0;
        info["shuffle"] = false;
        info["repeat"] = "none";
        return info;
    }
    info["name"] = playlist->name;
    // Sizes are cast to a fixed-width signed integer for the JSON value.
    info["total"] = static_cast<std::int64_t>(playlist->videos.size());
    // Not tested against the length: an empty list shows "1/0".
    info["current"] = static_cast<std::int64_t>(current_index) + 1;
    info["shuffle"] = shuffle_enabled;
    info["repeat"] = stored_value(repeat_mode);
    return info;
}

// Linear search over the pairs; the returned pointer points into `playlists` and stays valid only
// until the vector grows.
Playlist* PlaylistManager::find_playlist(const std::string& key) {
    const auto found = std::find_if(playlists.begin(), playlists.end(),
                                    [&](const auto& entry) { return entry.first == key; });
    return found == playlists.end() ? nullptr : &found->second;
}

const Playlist* PlaylistManager::find_playlist(const std::string& key) const {
    const auto found = std::find_if(playlists.begin(), playlists.end(),
                                    [&](const auto& entry) { return entry.first == key; });
    return found == playlists.end() ? nullptr : &found->second;
}

// Replacing keeps the pair's place in the order. The returned reference points into `playlists`,
// so a later append can invalidate it; create_playlist copies it before saving.
Playlist& PlaylistManager::put_playlist(const std::string& key, Playlist playlist) {
    if (Playlist* existing = find_playlist(key)) {
        *existing = std::move(playlist);
        return *existing;
    }
    return playlists.emplace_back(key, std::move(playlist)).second;
}

}  // namespace vistrel

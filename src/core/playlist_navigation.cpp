#include "core/playlist.hpp"

namespace vistrel {

namespace {

// C++ `%` truncates; stepping back from 0 must land on the last position.
int floor_mod(long long value, int modulus) {
    const long long rest = value % modulus;
    return static_cast<int>(rest < 0 ? rest + modulus : rest);
}

}  // namespace

std::optional<std::string> PlaylistManager::next_video() {
    const Playlist* playlist = get_current_playlist();
    if (playlist == nullptr || playlist->videos.empty()) {
        return std::nullopt;  // a pending play-next position waits for a list
    }
    const int count = static_cast<int>(playlist->videos.size());

    // The user's explicit choice beats repeat and shuffle, and is used up
    // even when it no longer fits the list.
    if (next_override_index_) {
        const int index = *next_override_index_;
        next_override_index_.reset();
        return play_index(index);
    }
    if (repeat_mode == RepeatMode::ONE) {
        return get_current_video();
    }
    if (shuffle_enabled) {
        // Shuffled playback never ends, whatever the repeat mode.
        if (count >= 2) {
            shuffle_history_.push_back(current_index);
            current_index = random_other_position(count);
        }
        return get_current_video();
    }
    const long long next = static_cast<long long>(current_index) + 1;
    if (next < count) {
        current_index = static_cast<int>(next);
    } else if (repeat_mode == RepeatMode::ALL) {
        current_index = 0;
    } else {
        current_index = count - 1;
        return std::nullopt;
    }
    return get_current_video();
}

std::optional<std::string> PlaylistManager::previous_video() {
    const Playlist* playlist = get_current_playlist();
    if (playlist == nullptr || playlist->videos.empty()) {
        return std::nullopt;
    }
    const int count = static_cast<int>(playlist->videos.size());

    if (shuffle_enabled) {
        if (!shuffle_history_.empty()) {
            // Not tested against the list: an edit may have made it stale,
            // and then this step gives nothing.
            current_index = shuffle_history_.back();
            shuffle_history_.pop_back();
        } else if (count >= 2) {
            current_index = random_other_position(count);
        }
    } else {
        // Wraps under every repeat mode.
        current_index = floor_mod(static_cast<long long>(current_index) - 1, count);
    }
    return get_current_video();
}

std::optional<std::string> PlaylistManager::play_index(int index) {
    const Playlist* playlist = get_current_playlist();
    if (playlist == nullptr || index < 0 || index >= static_cast<int>(playlist->videos.size())) {
        return std::nullopt;
    }
    current_index = index;
    return get_current_video();
}

void PlaylistManager::set_next_override(int index) {
    next_override_index_ = index;
}

void PlaylistManager::set_shuffle(bool enabled) {
    shuffle_enabled = enabled;
    shuffle_history_.clear();
    save_to_config();
}

void PlaylistManager::set_repeat_mode(RepeatMode mode) {
    repeat_mode = mode;
    save_to_config();
}

int PlaylistManager::random_other_position(int n) {
    if (current_index < 0 || current_index >= n) {
        // A stale position is no candidate to leave out: any position is new.
        return std::uniform_int_distribution<int>(0, n - 1)(random_);
    }
    const int r = std::uniform_int_distribution<int>(0, n - 2)(random_);
    return r < current_index ? r : r + 1;
}

}  // namespace vistrel

#pragma once

// Pure text of the control window's video label: the playlist position, the
// shortened file name and the shuffle/repeat flags. No Tk here.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vistrel {

// `name` cut to `max_len` code points with "…" so the panel never grows to
// fit a long name while the extension stays visible. The extension starts at
// the last '.' that has a character other than '.' before it. Both cut forms
// are exactly `max_len` code points; a UTF-8 sequence is never split.
std::string truncate_filename(std::string_view name, std::size_t max_len = 42);

// "3/12: clip.mp4 | Shuffle, Repeat": `current` and `total` as given, the
// text after the path's last '/' (or "No video" without a path), shortened,
// then the flags. `repeat` is the stored mode ("all", "one", "none").
std::string playlist_label(long long current, long long total,
                           const std::optional<std::string>& path, bool shuffle,
                           std::string_view repeat);

}  // namespace vistrel

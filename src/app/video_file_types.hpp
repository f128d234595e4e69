#pragma once

// The file chooser's patterns for video files. No Tk here.
//
// Tk's chooser on X11 filters with `glob`, which compares case-sensitively:
// "*.mp4" alone hides "A.MP4", which the folder scan (case-insensitive)
// would take. Each extension is therefore offered in lower and upper case.
// Mixed forms such as "clip.Mp4" stay hidden; the user can still type them.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel {

// "*.mp4", "*.avi", ... for `extensions` (".mp4", ... with the dot) in their
// order, followed by the same patterns with the extensions in ASCII upper
// case ("*.MP4", ...), except where that changes nothing. The first pattern is the lower-case form
// of the first extension: Tk appends it to a typed name that has no extension.
std::vector<std::string> video_file_patterns(std::span<const std::string_view> extensions);

}  // namespace vistrel

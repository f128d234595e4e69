#pragma once

// Small video clips for playback tests, made with ffmpeg's test pattern on
// first use and kept in one temporary folder for the rest of the test
// process (removed when it ends). Nothing is shipped or downloaded.
//
// Not here: audio tracks, clips of a given file name (copy one).

#include <filesystem>

namespace vistrel::testing {

enum class ClipKind {
    Short,        // 2 s, 320x240, 25 fps, H.264 in MP4: the colour test pattern
    SixSecond,    // the same pattern for 6 s: long enough to resume inside it
    EightSecond,  // the same pattern for 8 s: no end while a test runs
    Full1080,     // 10 s, 1920x1080, 30 fps, H.264 in MP4: for benchmarks
};

// The clip's path. Throws std::runtime_error when ffmpeg is missing or fails.
const std::filesystem::path& test_clip(ClipKind kind);

}  // namespace vistrel::testing

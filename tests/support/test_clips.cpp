/*
 * Makes each kind of test clip with ffmpeg at most once per test process, in one temporary folder
 * shared by every caller, and hands out its path. recipe maps a kind to a file name, an ffmpeg
 * test source and a time limit; test_clip checks its cache, runs ffmpeg otherwise, and throws when
 * no non-empty file appears.
 */
#include "support/test_clips.hpp"

#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace vistrel::testing {
namespace {

struct Recipe {
    const char* file_name;
    const char* source;  // lavfi test source
    std::chrono::seconds timeout;
};

// Larger and longer clips get more time: 2 s at 320x240 gets 30 s, 10 s at 1920x1080 gets 180 s.
Recipe recipe(ClipKind kind) {
    switch (kind) {
        case ClipKind::Short:
            return {"short.mp4", "testsrc=duration=2:size=320x240:rate=25",
                    std::chrono::seconds(30)};
        case ClipKind::SixSecond:
            return {"six.mp4", "testsrc=duration=6:size=320x240:rate=25", std::chrono::seconds(60)};
        case ClipKind::EightSecond:
            return {"eight.mp4", "testsrc=duration=8:size=320x240:rate=25",
                    std::chrono::seconds(60)};
        case ClipKind::Full1080:
            return {"full1080.mp4", "testsrc=duration=10:size=1920x1080:rate=30",
                    std::chrono::seconds(180)};
    }
    // Reached only for a value outside the enumerators.
    throw std::logic_error("unknown clip kind");
}

}  // namespace

const std::filesystem::path& test_clip(ClipKind kind) {
    // Function-local statics live until the process exits; the mutex serialises callers so that
    // two threads never make the same clip at once.
    static std::mutex mutex;
    static TempDir folder;
    static std::map<ClipKind, std::filesystem::path> made;

    const std::lock_guard lock(mutex);
    if (const auto found = made.find(kind); found != made.end()) {
        return found->second;
    }
    const Recipe r = recipe(kind);
    const std::filesystem::path out = folder.path() / r.file_name;
    // -nostdin: ffmpeg would otherwise poll the terminal for keys.
    const std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v",      "error",     "-f",
                                           "lavfi",  "-i",       r.source,  "-pix_fmt",  "yuv420p",
                                           "-c:v",   "libx264",  "-preset", "veryfast",  "-g",
                                           "25",     "-an",      "-n",      out.string()};
    const int status = run_tool(argv, r.timeout);
    std::error_code error;
    const auto size = std::filesystem::file_size(out, error);
    // A zero exit alone is not trusted: the file must also exist and be non-empty.
    if (status != 0 || error || size == 0) {
        throw std::runtime_error("ffmpeg could not make the test clip " + out.string() +
                                 " (status " + std::to_string(status) + ")");
    }
    // std::map nodes never move, so the returned reference stays valid across later insertions.
    return made.emplace(kind, out).first->second;
}

}  // namespace vistrel::testing

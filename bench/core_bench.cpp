// In-process figures for the core model: scanning a large video folder,
// translating a text, and writing a settings file that holds a large playlist.
// Targets: scan under 50 ms, write under 20 ms, look-up under 1 us.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/config.hpp"
#include "core/i18n.hpp"
#include "core/json_format.hpp"
#include "core/playlist.hpp"

namespace {

namespace fs = std::filesystem;
using vistrel::ConfigManager;
using vistrel::Json;

constexpr int kVideoCount = 10'000;

// A scratch folder removed at the end of the process.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "vistrel-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

ScratchDir& scratch() {
    static ScratchDir dir;
    return dir;
}

// 10,000 empty videos with mixed extensions and cases, plus some files the
// scan must skip, as a large real folder would hold.
const fs::path& video_folder() {
    static const fs::path folder = [] {
        const fs::path dir = scratch().path() / "videos";
        fs::create_directories(dir);
        const char* extensions[] = {".mp4", ".MKV", ".webm", ".mov", ".avi"};
        for (int i = 0; i < kVideoCount; ++i) {
            std::ofstream(dir / ("clip_" + std::to_string(i) + extensions[i % 5]));
        }
        for (int i = 0; i < kVideoCount / 10; ++i) {
            std::ofstream(dir / ("notes_" + std::to_string(i) + ".txt"));
        }
        return dir;
    }();
    return folder;
}

// The save delay is long enough that no debounced write runs while measuring.
constexpr auto kNoAutoSave = std::chrono::hours(1);

void BM_ScanFolderOf10000Videos(benchmark::State& state) {
    const fs::path program_dir = scratch().path() / "scan";
    ConfigManager config(program_dir, kNoAutoSave);
    vistrel::PlaylistManager playlists(config);
    const std::string folder = video_folder().string();
    for (auto _ : state) {
        benchmark::DoNotOptimize(playlists.load_folder_playlist(folder));
    }
    state.counters["videos"] = static_cast<double>(playlists.get_current_playlist()->videos.size());
}
BENCHMARK(BM_ScanFolderOf10000Videos)->Unit(benchmark::kMillisecond);

void BM_TranslateKey(benchmark::State& state) {
    vistrel::set_locales_dir(fs::path(VISTREL_SOURCE_DIR) / "locales");
    vistrel::set_language("de");
    for (auto _ : state) {
        benchmark::DoNotOptimize(vistrel::t("tray_quit"));
    }
}
BENCHMARK(BM_TranslateKey);

void BM_TranslateKeyFallingBackToEnglish(benchmark::State& state) {
    vistrel::set_locales_dir(fs::path(VISTREL_SOURCE_DIR) / "locales");
    vistrel::set_language("de");
    for (auto _ : state) {
        benchmark::DoNotOptimize(vistrel::t("no_such_key"));
    }
}
BENCHMARK(BM_TranslateKeyFallingBackToEnglish);

void BM_TranslateWithValue(benchmark::State& state) {
    vistrel::set_locales_dir(fs::path(VISTREL_SOURCE_DIR) / "locales");
    vistrel::set_language("fr");
    for (auto _ : state) {
        benchmark::DoNotOptimize(vistrel::t("pl_rename_prompt", {{"name", "clip 1.mp4"}}));
    }
}
BENCHMARK(BM_TranslateWithValue);

Json playlist_group_of(int count) {
    Json videos = Json::array();
    for (int i = 0; i < count; ++i) {
        videos.push_back("/home/user/Videos/Wallpapers/clip_" + std::to_string(i) + ".mp4");
    }
    Json group = Json::object();
    group["current_playlist"] = "default";
    group["saved_playlists"]["default"] = {
        {"name", "Default Playlist"}, {"videos", videos}, {"type", "folder"}};
    group["shuffle_enabled"] = false;
    group["repeat_mode"] = "all";
    return group;
}

void BM_WriteSettingsWith10000EntryPlaylist(benchmark::State& state) {
    const fs::path program_dir = scratch().path() / "write";
    ConfigManager config(program_dir, kNoAutoSave);
    config.set("playlists", playlist_group_of(kVideoCount));
    for (auto _ : state) {
        config.save_now();
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(config.config_file()));
}
BENCHMARK(BM_WriteSettingsWith10000EntryPlaylist)->Unit(benchmark::kMillisecond);

// A change of the playlist group as the playlist manager makes it: the
// store checks that the file can hold the value, then keeps a copy.
void BM_SetPlaylistsWith10000Entries(benchmark::State& state) {
    const fs::path program_dir = scratch().path() / "set";
    ConfigManager config(program_dir, kNoAutoSave);
    const Json group = playlist_group_of(kVideoCount);
    for (auto _ : state) {
        config.set("playlists", group);
    }
}
BENCHMARK(BM_SetPlaylistsWith10000Entries)->Unit(benchmark::kMillisecond);

void BM_FormatSettingsWith10000EntryPlaylist(benchmark::State& state) {
    Json document = ConfigManager::DEFAULT_CONFIG();
    document["playlists"] = playlist_group_of(kVideoCount);
    for (auto _ : state) {
        benchmark::DoNotOptimize(vistrel::format_settings_json(document));
    }
}
BENCHMARK(BM_FormatSettingsWith10000EntryPlaylist)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

#pragma once

// libVLC, loaded at run time: the library is opened with dlopen and every
// function the program uses is looked up into one table. Nothing links
// against libVLC, so a machine without it gets a clear error at start-up
// instead of a loader failure before main.
//
// Does: find the library (a copy beside the executable first, then the
// system's), fill the table, report what was loaded.
// Does not: create instances or players (player.hpp), log, set
// VLC_PLUGIN_PATH for a copy beside the executable, or ever unload the
// library (libVLC's own threads may outlive any handle we hold).
//
// The libVLC headers are used for the function types only.

#include <vlc/vlc.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace vistrel::vlc {

// The library could not be opened, or lacks a function we need. what() is
// the dynamic loader's message.
class LibVlcLoadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One pointer per libVLC function, typed from the libVLC headers. All are set
// except the optional ones named below.
struct LibVlcApi {
    template <class F>
    using Fn = F*;

    void* handle = nullptr;  // from dlopen; never closed

    Fn<decltype(libvlc_new)> new_instance = nullptr;
    Fn<decltype(libvlc_release)> release = nullptr;
    Fn<decltype(libvlc_errmsg)> errmsg = nullptr;

    Fn<decltype(libvlc_media_new_path)> media_new_path = nullptr;
    Fn<decltype(libvlc_media_new_location)> media_new_location = nullptr;
    Fn<decltype(libvlc_media_add_option)> media_add_option = nullptr;
    Fn<decltype(libvlc_media_release)> media_release = nullptr;

    Fn<decltype(libvlc_media_player_new)> player_new = nullptr;
    Fn<decltype(libvlc_media_player_release)> player_release = nullptr;
    Fn<decltype(libvlc_media_player_set_media)> player_set_media = nullptr;
    Fn<decltype(libvlc_media_player_set_xwindow)> player_set_xwindow = nullptr;
    Fn<decltype(libvlc_media_player_play)> player_play = nullptr;
    Fn<decltype(libvlc_media_player_pause)> player_pause = nullptr;
    Fn<decltype(libvlc_media_player_set_pause)> player_set_pause = nullptr;
    Fn<decltype(libvlc_media_player_stop)> player_stop = nullptr;
    Fn<decltype(libvlc_media_player_get_state)> player_get_state = nullptr;
    Fn<decltype(libvlc_media_player_is_playing)> player_is_playing = nullptr;
    Fn<decltype(libvlc_media_player_get_time)> player_get_time = nullptr;
    Fn<decltype(libvlc_media_player_get_length)> player_get_length = nullptr;
    Fn<decltype(libvlc_media_player_set_time)> player_set_time = nullptr;
    Fn<decltype(libvlc_media_player_get_rate)> player_get_rate = nullptr;
    Fn<decltype(libvlc_media_player_set_rate)> player_set_rate = nullptr;

    Fn<decltype(libvlc_audio_get_volume)> audio_get_volume = nullptr;
    Fn<decltype(libvlc_audio_set_volume)> audio_set_volume = nullptr;
    Fn<decltype(libvlc_audio_get_mute)> audio_get_mute = nullptr;
    Fn<decltype(libvlc_audio_set_mute)> audio_set_mute = nullptr;

    Fn<decltype(libvlc_video_set_mouse_input)> video_set_mouse_input = nullptr;
    Fn<decltype(libvlc_video_set_key_input)> video_set_key_input = nullptr;
    Fn<decltype(libvlc_video_set_adjust_int)> video_set_adjust_int = nullptr;
    // Optional: some builds lack it; then has_adjust_float is false and the
    // pointer is null.
    Fn<decltype(libvlc_video_set_adjust_float)> video_set_adjust_float = nullptr;
    bool has_adjust_float = false;
};

struct LoadedLibVlc {
    std::shared_ptr<const LibVlcApi> api;
    // What was opened: the full path of the copy beside the executable, or
    // "libvlc.so.5" when the system's search found it.
    std::string path;
};

// Where a copy shipped with the program would be: <program_dir>/libvlc.so.5.
std::filesystem::path bundled_libvlc_path(const std::filesystem::path& program_dir);

// Opens the copy beside the executable when that file exists (and only that
// file then), else the system's libvlc.so.5, and looks up every function.
// Throws LibVlcLoadError with the loader's message when the library cannot
// be opened or a required function is missing.
LoadedLibVlc load_libvlc(const std::filesystem::path& program_dir);

}  // namespace vistrel::vlc

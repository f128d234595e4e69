/*
 * Opens libVLC with dlopen, preferring a copy beside the executable, and fills one shared
 * LibVlcApi table by looking up each function by name. load_libvlc picks the path, opens it with
 * RTLD_NOW so that unresolved dependencies fail at open time, then calls require for each
 * mandatory function and optional for the float adjust setter. A missing required function throws
 * LibVlcLoadError carrying the loader's text, and the handle is closed before the rethrow.
 */
#include "vlc/libvlc_api.hpp"

#include <dlfcn.h>

#include <system_error>

namespace vistrel::vlc {
namespace {

// Serves both as the file name looked for beside the executable and as the bare name handed to the
// system's search.
constexpr const char* kSoname = "libvlc.so.5";

// dlerror returns the latest loader error and clears it; when it returns null, the caller's
// fallback is used, so the thrown message is never empty.
std::string last_dl_error(const std::string& fallback) {
    const char* message = dlerror();
    return message != nullptr ? std::string(message) : fallback;
}

// Looks `name` up into `slot`; a missing function fails the whole load.
template <class F>
void require(void* handle, const std::string& path, const char* name, F*& slot) {
    dlerror();  // a null result is only an error when dlerror says so
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr) {
        // The fallback reads like "<path>: undefined symbol: libvlc_new" and is used only when
        // dlerror has no text of its own.
        throw LibVlcLoadError(last_dl_error(path + ": undefined symbol: " + name));
    }
    slot = reinterpret_cast<F*>(symbol);
}

// Unlike require, a missing function is no error here: the slot becomes null and false is
// returned, which load_libvlc stores as has_adjust_float.
template <class F>
bool optional(void* handle, const char* name, F*& slot) {
    void* symbol = dlsym(handle, name);
    slot = reinterpret_cast<F*>(symbol);
    return symbol != nullptr;
}

}  // namespace

std::filesystem::path bundled_libvlc_path(const std::filesystem::path& program_dir) {
    return program_dir / kSoname;
}

LoadedLibVlc load_libvlc(const std::filesystem::path& program_dir) {
    const std::filesystem::path bundled = bundled_libvlc_path(program_dir);
    std::error_code ignored;
    // A failed existence check, such as a denied permission, counts as absent. For example, with
    // program_dir "/opt/v" and the file present, the path is "/opt/v/libvlc.so.5"; otherwise the
    // bare soname goes to dlopen's own search.
    const std::string path = std::filesystem::exists(bundled, ignored) ? bundled.string() : kSoname;

    // The handle is never closed: libVLC starts threads and registers
    // plugins that must not lose their code while the process runs. Loading
    // twice only raises the loader's reference count.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        throw LibVlcLoadError(last_dl_error("cannot open " + path));
    }

    // Built mutable here but handed out as shared_ptr<const LibVlcApi>, so no pointer in the table
    // can change after this function returns.
    auto api = std::make_shared<LibVlcApi>();
    api->handle = handle;
    // The lookups run in the listed order, and the first missing one aborts the load, so the error
    // names only that function.
    try {
        require(handle, path, "libvlc_new", api->new_instance);
        require(handle, path, "libvlc_release", api->release);
        require(handle, path, "libvlc_errmsg", api->errmsg);
        require(handle, path, "libvlc_media_new_path", api->media_new_path);
        require(handle, path, "libvlc_media_new_location", api->media_new_location);
        require(handle, path, "libvlc_media_add_option", api->media_add_option);
        require(handle, path, "libvlc_media_release", api->media_release);
        require(handle, path, "libvlc_media_player_new", api->player_new);
        require(handle, path, "libvlc_media_player_release", api->player_release);
        require(handle, path, "libvlc_media_player_set_media", api->player_set_media);
        require(handle, path, "libvlc_media_player_set_xwindow", api->player_set_xwindow);
        require(handle, path, "libvlc_media_player_play", api->player_play);
        require(handle, path, "libvlc_media_player_pause", api->player_pause);
        require(handle, path, "libvlc_media_player_set_pause", api->player_set_pause);
        require(handle, path, "libvlc_media_player_stop", api->player_stop);
        require(handle, path, "libvlc_media_player_get_state", api->player_get_state);
        require(handle, path, "libvlc_media_player_is_playing", api->player_is_playing);
        require(handle, path, "libvlc_media_player_get_time", api->player_get_time);
        require(handle, path, "libvlc_media_player_get_length", api->player_get_length);
        require(handle, path, "libvlc_media_player_set_time", api->player_set_time);
        require(handle, path, "libvlc_media_player_get_rate", api->player_get_rate);
        require(handle, path, "libvlc_media_player_set_rate", api->player_set_rate);
        require(handle, path, "libvlc_audio_get_volume", api->audio_get_volume);
        require(handle, path, "libvlc_audio_set_volume", api->audio_set_volume);
        require(handle, path, "libvlc_audio_get_mute", api->audio_get_mute);
        require(handle, path, "libvlc_audio_set_mute", api->audio_set_mute);
        require(handle, path, "libvlc_video_set_mouse_input", api->video_set_mouse_input);
        require(handle, path, "libvlc_video_set_key_input", api->video_set_key_input);
        require(handle, path, "libvlc_video_set_adjust_int", api->video_set_adjust_int);
        api->has_adjust_float =
            optional(handle, "libvlc_video_set_adjust_float", api->video_set_adjust_float);
    } catch (const LibVlcLoadError&) {
        dlclose(handle);  // nothing of the library has run yet
        throw;
    }

    // path is the exact string given to dlopen, which tells the caller whether the bundled copy or
    // the system's was opened.
    return LoadedLibVlc{std::move(api), path};
}

}  // namespace vistrel::vlc

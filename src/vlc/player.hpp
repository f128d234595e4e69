#pragma once

// A libVLC instance and one media player drawing into an X window, over the
// run-time-loaded function table (libvlc_api.hpp).
//
// Does: create and release the instance and the player, open local files and
// network locations as media, forward playback, time, volume, rate and
// picture-adjust calls.
// Does not: start threads (libVLC starts its own), register libVLC event
// callbacks (callers poll state()), keep playlists, or log.
//
// Everything here belongs to one thread, the Tk thread. State changes are
// asynchronous: state() right after play() or pause() may still read the old
// state. Stop the player before the window it draws into is destroyed.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct libvlc_instance_t;
struct libvlc_media_player_t;

namespace vistrel::vlc {

struct LibVlcApi;

// The options the program starts libVLC with: quiet; no OpenGL outputs, so
// that the plain X11 output is chosen (a --vout option is ignored once a
// window is given); the screensaver is never inhibited; no title over the
// picture.
std::vector<std::string> default_instance_options();

class Instance {
  public:
    // Throws std::runtime_error when libVLC refuses to start (e.g. no
    // plugins), with libVLC's message when it has one.
    Instance(std::shared_ptr<const LibVlcApi> api, const std::vector<std::string>& options);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // The handle as printf's "%p" writes it, for the start-up log.
    std::string text() const;
    const LibVlcApi& api() const { return *api_; }

  private:
    friend class Player;
    std::shared_ptr<const LibVlcApi> api_;
    libvlc_instance_t* handle_ = nullptr;
};

// libVLC's numbering, as get_state returns it.
enum class PlayerState {
    NothingSpecial = 0,
    Opening = 1,
    Buffering = 2,
    Playing = 3,
    Paused = 4,
    Stopped = 5,  // only after stop()
    Ended = 6,    // also a missing or unreadable file, within about a second
    Error = 7,
};

// libVLC's picture-adjust option numbers.
enum class AdjustOption { Enable = 0, Contrast = 1, Brightness = 2, Hue = 3, Saturation = 4 };

class Player {
  public:
    // Mouse and key input are left to the window's owner (Tk), not libVLC.
    // Throws std::runtime_error when libVLC cannot create a player. The
    // player keeps its instance alive inside libVLC, so it may outlive
    // `instance`.
    explicit Player(Instance& instance);
    ~Player();  // releasing the player stops it
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    void set_xwindow(std::uint32_t xid);

    // A "scheme://" location (media_location.hpp) is opened as such;
    // everything else as a local file name. Hardware decoding is switched off
    // per media, where libVLC honours it. Throws std::runtime_error when
    // libVLC returns no media.
    void set_media(const std::string& path_or_location);

    void play();
    void pause();  // toggles
    void set_pause(bool paused);
    void stop();  // synchronous

    PlayerState state() const;
    bool is_playing() const;

    std::int64_t time_ms() const;    // -1 without media; stays near the end after Ended
    std::int64_t length_ms() const;  // 0 while unknown or for a missing file
    void set_time_ms(std::int64_t ms);

    int volume() const;  // percent; -1 when libVLC has no audio output to ask
    void set_volume(int percent);
    bool muted() const;
    void set_mute(bool muted);

    // The rate belongs to the player: set before any media, it carries over
    // to every later media.
    float rate() const;
    void set_rate(float rate);

    // libVLC never reports whether the filter is on (its getter reads 0 even
    // while active): callers keep that state themselves.
    void set_adjust_int(AdjustOption option, int value);
    // Does nothing when the loaded libVLC lacks the float setter.
    void set_adjust_float(AdjustOption option, float value);
    bool has_adjust_float() const;

  private:
    std::shared_ptr<const LibVlcApi> api_;
    libvlc_media_player_t* handle_ = nullptr;
    libvlc_instance_t* instance_ = nullptr;  // owned by the instance; kept alive by libVLC
};

}  // namespace vistrel::vlc

/*
 * Wraps a libVLC instance and one media player over the function table, calling libVLC only
 * through api_ and never by link. Instance turns the option strings into an argv for new_instance
 * and releases its handle on destruction. Player, a friend of Instance, copies the instance's
 * table and raw handle and creates its player from them. Each Player method forwards to one table
 * entry, turning bools into ints and libVLC's ints into bools or the enums. set_media first
 * decides between path and location.
 */
#include "vlc/player.hpp"

#include <cstdio>
#include <stdexcept>
#include <utility>

#include "vlc/libvlc_api.hpp"
#include "vlc/media_location.hpp"

namespace vistrel::vlc {

// Each string becomes one argv element passed unchanged to new_instance by Instance's constructor.
std::vector<std::string> default_instance_options() {
    return {"--quiet", "--gl=none", "--gles2=none", "--no-disable-screensaver",
            "--no-video-title-show"};
}

Instance::Instance(std::shared_ptr<const LibVlcApi> api, const std::vector<std::string>& options)
    : api_(std::move(api)) {
    if (!api_) {
        throw std::invalid_argument("libVLC is not loaded");
    }
    // The pointers refer into the strings of `options`, which stay alive for the whole
    // new_instance call.
    std::vector<const char*> argv;
    argv.reserve(options.size());
    for (const std::string& option : options) {
        argv.push_back(option.c_str());
    }
    // With the five default options, argc is 5.
    handle_ = api_->new_instance(static_cast<int>(argv.size()), argv.data());
    if (handle_ == nullptr) {
        // The message is read right after the failure; an empty one is treated as none and gives
        // the shorter text.
        const char* message = api_->errmsg();
        throw std::runtime_error(message != nullptr && *message != '\0'
                                     ? std::string("libVLC did not start: ") + message
                                     : std::string("libVLC did not start"));
    }
}

Instance::~Instance() {
    // Reached only for a fully built Instance, since a constructor that throws runs no destructor,
    // so handle_ is never null here.
    api_->release(handle_);
}

std::string Instance::text() const {
    char buffer[32];
    // snprintf cuts the text to fit the 32-byte buffer and always ends it with a terminator.
    std::snprintf(buffer, sizeof buffer, "%p", static_cast<void*>(handle_));
    return buffer;
}

// api_ shares ownership of the table, so the function pointers stay valid even if the Instance is
// destroyed first.
Player::Player(Instance& instance) : api_(instance.api_), instance_(instance.handle_) {
    handle_ = api_->player_new(instance_);
    if (handle_ == nullptr) {
        throw std::runtime_error("libVLC could not create a media player");
    }
    api_->video_set_mouse_input(handle_, 0);
    api_->video_set_key_input(handle_, 0);
}

Player::~Player() {
    api_->player_release(handle_);
}

void Player::set_xwindow(std::uint32_t xid) {
    api_->player_set_xwindow(handle_, xid);
}

void Player::set_media(const std::string& path_or_location) {
    // A local name never goes through new_location: libVLC would parse a ':'
    // in it as a scheme and hang in Opening.
    libvlc_media_t* media = is_location(path_or_location)
                                ? api_->media_new_location(instance_, path_or_location.c_str())
                                : api_->media_new_path(instance_, path_or_location.c_str());
    if (media == nullptr) {
        throw std::runtime_error("libVLC could not open " + path_or_location);
    }
    // The instance-wide --avcodec-hw is ignored; per media it is honoured.
    api_->media_add_option(media, ":avcodec-hw=none");
    api_->player_set_media(handle_, media);
    api_->media_release(media);  // the player holds its own reference
}

void Player::play() {
    api_->player_play(handle_);
}
void Player::pause() {
    api_->player_pause(handle_);
}
void Player::set_pause(bool paused) {
    api_->player_set_pause(handle_, paused ? 1 : 0);
}
void Player::stop() {
    api_->player_stop(handle_);
}

PlayerState Player::state() const {
    // The cast relies on PlayerState keeping libVLC's numbers 0 to 7 unchanged.
    return static_cast<PlayerState>(api_->player_get_state(handle_));
}
bool Player::is_playing() const {
    return api_->player_is_playing(handle_) != 0;
}

std::int64_t Player::time_ms() const {
    return api_->player_get_time(handle_);
}
std::int64_t Player::length_ms() const {
    return api_->player_get_length(handle_);
}
void Player::set_time_ms(std::int64_t ms) {
    api_->player_set_time(handle_, ms);
}

int Player::volume() const {
    return api_->audio_get_volume(handle_);
}
void Player::set_volume(int percent) {
    api_->audio_set_volume(handle_, percent);
}
bool Player::muted() const {
    // The result is compared with 1, not tested for non-zero, so a -1 from libVLC for undefined
    // mute state reads as not muted.
    return api_->audio_get_mute(handle_) == 1;
}
void Player::set_mute(bool muted) {
    api_->audio_set_mute(handle_, muted ? 1 : 0);
}

float Player::rate() const {
    return api_->player_get_rate(handle_);
}
void Player::set_rate(float rate) {
    api_->player_set_rate(handle_, rate);
}

void Player::set_adjust_int(AdjustOption option, int value) {
    // AdjustOption's values are libVLC's option numbers, passed as the unsigned type libVLC takes.
    api_->video_set_adjust_int(handle_, static_cast<unsigned>(option), value);
}

void Player::set_adjust_float(AdjustOption option, float value) {
    // The guard is needed because video_set_adjust_float is null when the function was missing at
    // load time.
    if (api_->has_adjust_float) {
        api_->video_set_adjust_float(handle_, static_cast<unsigned>(option), value);
    }
}

bool Player::has_adjust_float() const {
    return api_->has_adjust_float;
}

}  // namespace vistrel::vlc

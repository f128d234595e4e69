// The end of a session that does not come through the close button: the
// last words when the X connection is lost. (Termination signals take the
// close button's way, on_closing, through start-up's signal watch.)

#include "app/app.hpp"
#include "core/config.hpp"
#include "vlc/player.hpp"

namespace vistrel {

void DoruVuvuziduzApp::save_before_exit() noexcept {
    // Shutdown stored the time before it stopped the player, and wrote it.
    if (closing) {
        return;
    }
    try {
        // As the close button stores it: no time yet (a video just started,
        // nothing plays) is 0, since the stored path may already name a
        // video other than the one the stored time belonged to.
        const std::int64_t time = player->time_ms();
        config_manager->set("current_video_time", time > 0 ? time : 0);
    } catch (...) {
    }
    try {
        config_manager->save_now();
    } catch (...) {
    }
}

}  // namespace vistrel

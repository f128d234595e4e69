#include "app/watchdog_logic.hpp"

#include <exception>

namespace vistrel {
namespace {

// Feeds the seek bar and arms the end of a video that has a length. Any
// failure ends this step only.
void follow_progress(WatchdogHost& host) {
    try {
        const std::int64_t length = host.length_ms();
        const std::int64_t time = host.time_ms();
        if (length <= 0) {
            return;
        }
        if (within_eof_lead(length, time) && !host.eof_filter_disarmed()) {
            host.disable_adjust_for_eof();
        }
        if (host.bar_duration() != length) {
            host.bar_update_duration(length);
        }
        host.bar_update_position(time > 0 ? time : 0);
    } catch (...) {
        // The next tick asks again.
    }
}

}  // namespace

bool within_eof_lead(std::int64_t length_ms, std::int64_t time_ms) {
    // Written as a comparison against length - lead so that no value of
    // `time_ms` can overflow the subtraction.
    return length_ms > 0 && time_ms > length_ms - EOF_LEAD_MS;
}

void watchdog_tick(WatchdogHost& host) {
    host.schedule_tick(WATCHDOG_PERIOD_MS);
    if (host.eof_transition_pending()) {
        return;
    }
    bool ended = false;
    try {
        ended = host.player_ended();
    } catch (...) {
        return;
    }
    if (ended) {
        begin_eof_transition(host);
    } else {
        follow_progress(host);
    }
}

void begin_eof_transition(WatchdogHost& host) {
    host.set_eof_transition_pending(true);
    host.disable_adjust_for_eof();
    host.schedule_finish(EOF_GRACE_MS);
}

void finish_eof_transition(WatchdogHost& host) {
    if (!host.eof_transition_pending()) {
        return;
    }
    host.set_eof_transition_pending(false);
    host.next_video();
}

void timeline_seek(WatchdogHost& host, std::int64_t position_ms) {
    try {
        if (within_eof_lead(host.length_ms(), position_ms)) {
            host.disable_adjust_for_eof();
        }
    } catch (...) {
        // Only a hint for the effects; the seek still happens.
    }
    try {
        host.seek(position_ms);
    } catch (const std::exception& e) {
        host.report(std::string("Seek error: ") + e.what());
    }
}

}  // namespace vistrel

#pragma once

// The playback watchdog's rules, apart from Tk and libVLC so that they run
// under a fake clock: the 500 ms tick that feeds the visible seek bar, the
// effects switch-off shortly before a video ends (libVLC can crash at the end
// of a stream while its adjust filter is on), the 400 ms grace between the
// reported end and the next video, and the seeks the seek bars hand back.
//
// Does: decide from what the player reports and ask the host to act; keep
// exactly one tick pending from the first tick on.
// Does not: own the end-of-video flags (they belong to the current video, so
// the host clears them whenever a video starts), talk to libVLC or Tk, or
// ever stop ticking (the ticks end with the event loop).

#include <cstdint>
#include <string>

namespace vistrel {

inline constexpr int WATCHDOG_PERIOD_MS = 500;
inline constexpr int EOF_GRACE_MS = 400;          // reported end → next video
inline constexpr std::int64_t EOF_LEAD_MS = 800;  // effects go off this close to the end

// Less than EOF_LEAD_MS of a video of known length (> 0) is left at `time_ms`.
bool within_eof_lead(std::int64_t length_ms, std::int64_t time_ms);

// What the watchdog reads and does. Reads and seek-bar calls may throw: the
// watchdog then skips the rest of that step, as a tick must never die.
class WatchdogHost {
  public:
    virtual ~WatchdogHost() = default;

    // The end-of-video flags of the current video.
    virtual bool eof_transition_pending() const = 0;
    virtual void set_eof_transition_pending(bool pending) = 0;
    virtual bool eof_filter_disarmed() const = 0;
    // Switches the effects off for the end of this video, at most once per
    // video, and sets the disarmed flag; ignores its own failures.
    virtual void disable_adjust_for_eof() = 0;

    virtual bool player_ended() = 0;
    virtual std::int64_t length_ms() = 0;  // 0 or -1 while unknown
    virtual std::int64_t time_ms() = 0;    // -1 without media
    virtual void seek(std::int64_t position_ms) = 0;

    // The seek bar the user sees.
    virtual std::int64_t bar_duration() = 0;
    virtual void bar_update_duration(std::int64_t ms) = 0;
    virtual void bar_update_position(std::int64_t ms) = 0;

    virtual void next_video() = 0;
    // One-shot timers calling watchdog_tick / finish_eof_transition with
    // this host after `ms`.
    virtual void schedule_tick(int ms) = 0;
    virtual void schedule_finish(int ms) = 0;
    // One line for standard output.
    virtual void report(const std::string& line) = 0;
};

// One 500 ms tick; schedules its successor first, so a failure anywhere in
// it cannot end the chain.
void watchdog_tick(WatchdogHost& host);
// The player reported the end: effects off, next video after the grace.
void begin_eof_transition(WatchdogHost& host);
// Does nothing when a video was started during the grace (the flag is then
// clear), so the old end never skips the new video.
void finish_eof_transition(WatchdogHost& host);
// A seek from a seek bar; one landing near the end switches the effects off
// before it. A failed seek reports "Seek error: <what>".
void timeline_seek(WatchdogHost& host, std::int64_t position_ms);

}  // namespace vistrel

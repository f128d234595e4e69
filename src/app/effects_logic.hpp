#pragma once

// The rules behind the video effects, apart from Tk and libVLC, so that they
// run under a fake clock and a recording filter in tests.
//
// Does: read the stored `filters` group into the values libVLC's adjust
// filter gets (converted and clamped), decide whether the effects are on,
// drive the adjust filter in its order, and time the applies: one apply
// 120 ms after the last of a run of changes, only while the player plays or
// is paused, and never sooner than 0.8 s after the last media change.
// Does not: store anything in the settings, own the pending timer's id or
// the time of the last media change (the application object keeps both:
// playback cancels the timer and writes the time at every media change), or
// report failures (the caller prints them).

#include <chrono>
#include <functional>
#include <optional>

#include "core/json_format.hpp"
#include "core/scheduler.hpp"
#include "vlc/player.hpp"

namespace vistrel {

// Ranges the adjust filter is given; a stored value outside is brought to
// the nearer end.
inline constexpr double BRIGHTNESS_MIN = 0.5, BRIGHTNESS_MAX = 1.5;
inline constexpr double CONTRAST_MIN = 0.5, CONTRAST_MAX = 1.5;
inline constexpr double SATURATION_MIN = 0.0, SATURATION_MAX = 2.0;
inline constexpr double HUE_MIN = -180.0, HUE_MAX = 180.0;  // degrees

// Wait after the last change of a run before the values reach the player.
inline constexpr std::chrono::milliseconds FILTER_DEBOUNCE{120};
// How long after a media change adjust values stay away from the player:
// libVLC can report Playing before its adjust filter is ready, and values
// set while the decoder restarts can crash it.
inline constexpr double FILTER_SETTLE_SECONDS = 0.8;

struct ClampedEffects {
    float brightness, contrast, saturation, hue;  // factors; hue in degrees
    bool enabled;                                 // filters_enabled()
};

// Each effect of `filters` as a real number within its range: a JSON number
// (a boolean counts as 1 or 0), or a text holding one decimal number (blanks
// around it allowed; "inf" and "nan" too); a missing member gives its
// default (1.0, hue 0.0). NaN is brought to the upper end. Throws
// std::invalid_argument naming the member for anything else (null, "abc",
// an array) and when `filters` is not an object.
ClampedEffects clamp_effects(const Json& filters);

// How many milliseconds an apply waits when `seconds_since_transition` have
// passed since the last media change: int((0.8 - e) * 1000) + 10 while e is
// below 0.8 (0.3 s → 510, 0.7999 s → 10), else 0, meaning apply now.
int effects_cooldown_ms(double seconds_since_transition);

// Whether the stored effects are on: false, 0, null and "" switch them off;
// every other value, a missing member and a `filters` that is not an object
// count as on.
bool filters_enabled(const Json& filters);

// The adjust filter as apply_effects drives it: the player in the program,
// a recorder in tests.
class AdjustFilter {
  public:
    virtual ~AdjustFilter() = default;
    virtual void set_enabled(bool on) = 0;
    virtual void set_value(vlc::AdjustOption option, float value) = 0;
};

// Puts the stored effects on the filter: a `filters` that is not an object
// throws before any call; switched off, only the filter is switched off;
// otherwise the filter is switched on, then all four values are converted
// (a failure throws now, with the filter left on and no value set) and set
// in the order brightness, contrast, saturation, hue. A failure of the
// filter itself leaves the calls made before it in effect.
void apply_effects(const Json& filters, AdjustFilter& filter);

// The pending apply of the effects. The timer's id lives in `after_id` (the
// application's `filter_after_id`), so that a media change can cancel it;
// at most one timer is kept there, that of the debounce or of the cool-down.
class FilterApplyTimer {
  public:
    struct Hooks {
        // The player's state; an exception counts as neither playing nor
        // paused.
        std::function<vlc::PlayerState()> player_state;
        // Sets the stored values on the player; reports its own failures.
        std::function<void()> apply;
    };

    // `after_id` and `last_transition` (the time of the last media change,
    // the clock's zero when there was none) must outlive this object.
    FilterApplyTimer(Scheduler& scheduler, std::optional<TimerId>& after_id,
                     const Scheduler::Clock::time_point& last_transition, Hooks hooks);
    // Cancels the kept timer, whose callback refers to this object.
    ~FilterApplyTimer();
    FilterApplyTimer(const FilterApplyTimer&) = delete;
    FilterApplyTimer& operator=(const FilterApplyTimer&) = delete;

    // A value changed: the kept timer is cancelled and a new 120 ms wait
    // ends in apply_safe().
    void restart_debounce();

    // The guarded apply every timer ends in: it forgets the kept timer,
    // does nothing unless the player plays or is paused, waits out the rest
    // of the 0.8 s after the last media change (plus 10 ms) by re-arming
    // itself, and otherwise applies. A failure of anything but the apply
    // itself is ignored, and nothing is scheduled then.
    void apply_safe();

  private:
    Scheduler& scheduler_;
    std::optional<TimerId>& after_id_;
    const Scheduler::Clock::time_point& last_transition_;
    Hooks hooks_;
};

}  // namespace vistrel

#pragma once

// One-shot timers and a monotonic clock, behind an interface so that logic
// built on delays (debounce, cool-down, watchdog) can run under a fake clock
// in tests. The program's implementation runs on Tk's timer queue
// (tk/timer_queue.hpp); tests use tests/support/fake_scheduler.hpp.
//
// Does: schedule a callback after a delay, cancel it, tell the time.
// Does not: repeat timers (a callback re-arms itself), run callbacks on other
// threads (everything happens on the thread that owns the scheduler).

#include <chrono>
#include <cstdint>
#include <functional>

namespace vistrel {

// Names one scheduled callback. Ids are never reused, so an old id never
// cancels a newer timer; 0 is never handed out.
using TimerId = std::uint64_t;

class Scheduler {
  public:
    using Clock = std::chrono::steady_clock;

    virtual ~Scheduler() = default;

    // Runs `callback` once, no sooner than `delay` from now (a negative delay
    // counts as zero). Callbacks that fall due at the same time run in the
    // order they were scheduled.
    virtual TimerId schedule_after(std::chrono::milliseconds delay,
                                   std::function<void()> callback) = 0;

    // Keeps the callback from running. Harmless for an id that already ran,
    // was cancelled before, or was never handed out.
    virtual void cancel(TimerId id) noexcept = 0;

    virtual Clock::time_point now() const = 0;
};

// A scheduled callback that its owner may cancel later. Copies name the same
// timer; dropping a handle does not cancel anything.
class TimerHandle {
  public:
    TimerHandle() = default;
    TimerHandle(Scheduler& scheduler, TimerId id) : scheduler_(&scheduler), id_(id) {}

    // Harmless when the callback already ran or the handle is empty.
    void cancel() noexcept {
        if (scheduler_ != nullptr) {
            scheduler_->cancel(id_);
        }
        scheduler_ = nullptr;
        id_ = 0;
    }

    TimerId id() const noexcept { return id_; }
    bool empty() const noexcept { return scheduler_ == nullptr; }

  private:
    Scheduler* scheduler_ = nullptr;
    TimerId id_ = 0;
};

}  // namespace vistrel

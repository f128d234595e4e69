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
#include <memory>
#include <unordered_set>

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

// The timers of one owner, cancelled together when it goes. Callbacks that
// capture their owner then never run on a destroyed object, even when the
// owner's constructor throws half-way and the event loop goes on running
// (for the start-up error box). Same thread as the scheduler.
class OwnedTimers {
  public:
    explicit OwnedTimers(Scheduler& scheduler) : scheduler_(scheduler) {}
    ~OwnedTimers() { cancel_all(); }
    OwnedTimers(const OwnedTimers&) = delete;
    OwnedTimers& operator=(const OwnedTimers&) = delete;

    TimerId schedule_after(std::chrono::milliseconds delay, std::function<void()> callback) {
        // The id is known only once scheduled; a zero delay still runs later.
        auto id = std::make_shared<TimerId>(0);
        *id = scheduler_.schedule_after(delay, [this, id, callback = std::move(callback)] {
            pending_.erase(*id);
            callback();
        });
        pending_.insert(*id);
        return *id;
    }

    void cancel(TimerId id) noexcept {
        if (pending_.erase(id) > 0) {
            scheduler_.cancel(id);
        }
    }

    void cancel_all() noexcept {
        for (const TimerId id : pending_) {
            scheduler_.cancel(id);
        }
        pending_.clear();
    }

    std::size_t pending() const noexcept { return pending_.size(); }

  private:
    Scheduler& scheduler_;
    std::unordered_set<TimerId> pending_;
};

}  // namespace vistrel

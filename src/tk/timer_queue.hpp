#pragma once

// The program's Scheduler: one-shot callbacks on Tk's timer queue (the same
// queue as Tcl's `after`), so they run on the Tk thread between events.
//
// Does: schedule and cancel callbacks; an exception from a callback is logged
// as one line on stderr and the event loop goes on.
// Does not: run anything once the event loop has ended (Tcl never fires the
// remaining timers) or after the queue object is destroyed (its pending
// timers are deleted then). Tk thread only.

#include <chrono>
#include <functional>
#include <memory>
#include <unordered_map>

#include "core/scheduler.hpp"

namespace vistrel::tk {

class TimerQueue final : public Scheduler {
  public:
    TimerQueue();
    ~TimerQueue() override;
    TimerQueue(const TimerQueue&) = delete;
    TimerQueue& operator=(const TimerQueue&) = delete;

    TimerId schedule_after(std::chrono::milliseconds delay,
                           std::function<void()> callback) override;
    void cancel(TimerId id) noexcept override;
    Clock::time_point now() const override { return Clock::now(); }

  private:
    struct Entry;
    static void fire(void* data);

    TimerId last_id_ = 0;
    std::unordered_map<TimerId, std::unique_ptr<Entry>> pending_;
};

}  // namespace vistrel::tk

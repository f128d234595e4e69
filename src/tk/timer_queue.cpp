/*
 * Each pending timer is an Entry owned by pending_ under an increasing id, and Tcl's timer holds
 * the raw Entry pointer. An entry must therefore stay in the map until its timer fires or is
 * deleted, and cancel and the destructor delete the Tcl timer before the Entry goes.
 */
#include "tk/timer_queue.hpp"

#include <tcl.h>

#include <algorithm>
#include <climits>
#include <exception>
#include <utility>

#include "tk/error_log.hpp"

namespace vistrel::tk {

struct TimerQueue::Entry {
    TimerQueue* owner;
    TimerId id;
    std::function<void()> callback;
    Tcl_TimerToken token = nullptr;
};

TimerQueue::TimerQueue() = default;

TimerQueue::~TimerQueue() {
    for (auto& [id, entry] : pending_) {
        Tcl_DeleteTimerHandler(entry->token);
    }
}

TimerId TimerQueue::schedule_after(std::chrono::milliseconds delay,
                                   std::function<void()> callback) {
    // Tcl takes an int of milliseconds, so a delay of -5 ms becomes 0 and anything above INT_MAX
    // becomes INT_MAX.
    const auto ms = std::clamp<std::chrono::milliseconds::rep>(delay.count(), 0, INT_MAX);
    const TimerId id = ++last_id_;
    auto entry = std::make_unique<Entry>(Entry{this, id, std::move(callback)});
    Entry* raw = entry.get();
    pending_.emplace(id, std::move(entry));
    raw->token = Tcl_CreateTimerHandler(static_cast<int>(ms), fire, raw);
    return id;
}

void TimerQueue::cancel(TimerId id) noexcept {
    const auto found = pending_.find(id);
    if (found == pending_.end()) {
        return;
    }
    Tcl_DeleteTimerHandler(found->second->token);
    pending_.erase(found);
}

void TimerQueue::fire(void* data) {
    auto* entry = static_cast<Entry*>(data);
    // Forget the timer before running it: the callback may schedule, cancel
    // (itself included) or destroy the queue.
    std::function<void()> callback = std::move(entry->callback);
    // This destroys the Entry, which is why the callback was moved out first.
    entry->owner->pending_.erase(entry->id);
    try {
        if (callback) {
            callback();
        }
    } catch (const std::exception& e) {
        log_error("timer callback failed", e.what());
    } catch (...) {
        log_error("timer callback failed", "unknown C++ exception");
    }
}

}  // namespace vistrel::tk

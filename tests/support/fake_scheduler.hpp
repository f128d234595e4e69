#pragma once

// A Scheduler whose clock moves only when a test calls advance(). Due
// callbacks run inside advance() in due order (equal due times in the order
// they were scheduled), with now() reading each callback's due time while it
// runs; callbacks scheduled meanwhile run in the same advance() when they fall
// due within it. Unlike the program's scheduler, an exception thrown by a
// callback leaves advance() (the timer is gone by then) so the test sees it.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <utility>

#include "core/scheduler.hpp"

namespace vistrel::testing {

class FakeScheduler final : public Scheduler {
  public:
    FakeScheduler() = default;
    explicit FakeScheduler(Clock::time_point start) : now_(start) {}

    TimerId schedule_after(std::chrono::milliseconds delay,
                           std::function<void()> callback) override {
        const TimerId id = ++last_id_;
        const auto due = now_ + std::max(delay, std::chrono::milliseconds(0));
        timers_.emplace(Key{due, id}, std::move(callback));
        return id;
    }

    void cancel(TimerId id) noexcept override {
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            if (it->first.id == id) {
                timers_.erase(it);
                return;
            }
        }
    }

    Clock::time_point now() const override { return now_; }

    // Moves the clock forward by `step`, running every callback that falls
    // due up to the new time.
    void advance(std::chrono::milliseconds step) {
        const auto target = now_ + step;
        while (!timers_.empty() && timers_.begin()->first.due <= target) {
            auto node = timers_.extract(timers_.begin());
            now_ = node.key().due;
            node.mapped()();
        }
        now_ = target;
    }

    std::size_t pending() const { return timers_.size(); }

  private:
    struct Key {
        Clock::time_point due;
        TimerId id;  // ids grow, so they keep equal due times in scheduling order
        bool operator<(const Key& other) const {
            return due != other.due ? due < other.due : id < other.id;
        }
    };

    Clock::time_point now_{};
    TimerId last_id_ = 0;
    std::map<Key, std::function<void()>> timers_;
};

}  // namespace vistrel::testing

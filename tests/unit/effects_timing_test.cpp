// When effect changes reach the player, under a fake clock. The fixture
// plays the application's part: it keeps the pending timer's id and the
// time of the last media change, and changes media the way playback does
// (cancel the kept timer, note the time, schedule the 800 ms apply that is
// not kept).

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/effects_logic.hpp"
#include "support/fake_scheduler.hpp"

namespace vistrel {
namespace {

using namespace std::chrono_literals;
using vlc::PlayerState;
using Time = Scheduler::Clock::time_point;

class EffectsTiming : public ::testing::Test {
  protected:
    // A monotonic clock has been running for a while when the program starts.
    testing::FakeScheduler scheduler{Time{} + 1h};
    std::optional<TimerId> after_id;
    Time last_transition{};
    PlayerState state = PlayerState::Playing;
    bool state_fails = false;
    std::vector<Time> applies;
    FilterApplyTimer timer{scheduler,
                           after_id,
                           last_transition,
                           {[this] {
                                if (state_fails) {
                                    throw std::runtime_error("player gone");
                                }
                                return state;
                            },
                            [this] { applies.push_back(scheduler.now()); }}};

    void change_media() {
        if (after_id) {
            scheduler.cancel(*after_id);
            after_id.reset();
        }
        last_transition = scheduler.now();
        scheduler.schedule_after(800ms, [this] { timer.apply_safe(); });
    }

    // Milliseconds from `start` to each apply.
    std::vector<long> applies_since(Time start) const {
        std::vector<long> ms;
        for (const Time t : applies) {
            ms.push_back(static_cast<long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(t - start).count()));
        }
        return ms;
    }
};

TEST_F(EffectsTiming, ARunOfChangesAppliesOnce120MillisecondsAfterTheLast) {
    for (int i = 0; i < 20; ++i) {
        timer.restart_debounce();
        scheduler.advance(50ms);
    }
    const Time last_change = scheduler.now() - 50ms;
    EXPECT_TRUE(applies.empty());
    scheduler.advance(69ms);
    EXPECT_TRUE(applies.empty());
    scheduler.advance(1ms);
    EXPECT_EQ(applies_since(last_change), std::vector<long>{120});
    scheduler.advance(5s);
    EXPECT_EQ(applies.size(), 1u);
    EXPECT_FALSE(after_id.has_value());
    EXPECT_EQ(scheduler.pending(), 0u);
}

TEST_F(EffectsTiming, AChangeSoonAfterAMediaChangeWaitsUntilItSettled) {
    const struct {
        std::chrono::milliseconds change_at;  // after the media change
        std::vector<long> applies;            // ms after the media change
    } cases[] = {
        // The debounce ends at 0.42 s and waits int(0.38 * 1000) + 10 ms
        // more; then the media change's own apply at 0.8 s comes first.
        {300ms, {800, 810}},
        // Debounce at 0.1 s, deferred to 0.81 s, after the 0.8 s apply.
        {0ms, {800, 810}},
        // The media change's apply is never cancelled by a change; the
        // change's own timer applies again later.
        {700ms, {800, 820}},
        // Exactly 0.8 s after the media change applies at once.
        {680ms, {800, 800}},
        {2000ms, {800, 2120}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change_at.count());
        applies.clear();
        change_media();
        const Time media_change = scheduler.now();
        scheduler.advance(c.change_at);
        timer.restart_debounce();
        scheduler.advance(3s);
        EXPECT_EQ(applies_since(media_change), c.applies);
        EXPECT_EQ(scheduler.pending(), 0u);
    }
}

TEST_F(EffectsTiming, TheCooldownWaitIsKeptWhereAMediaChangeCancelsIt) {
    last_transition = scheduler.now();
    scheduler.advance(300ms);
    timer.restart_debounce();
    scheduler.advance(200ms);  // the debounce ran and now waits for the cool-down
    ASSERT_TRUE(after_id.has_value());
    scheduler.cancel(*after_id);
    scheduler.advance(3s);
    EXPECT_TRUE(applies.empty());
}

TEST_F(EffectsTiming, AppliesOnlyWhilePlayingOrPausedAndNeverRetries) {
    const struct {
        PlayerState state;
        bool fails;
        bool applied;
    } cases[] = {
        {PlayerState::Playing, false, true},         {PlayerState::Paused, false, true},
        {PlayerState::NothingSpecial, false, false}, {PlayerState::Opening, false, false},
        {PlayerState::Buffering, false, false},      {PlayerState::Stopped, false, false},
        {PlayerState::Ended, false, false},          {PlayerState::Error, false, false},
        {PlayerState::Playing, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        applies.clear();
        state = c.state;
        state_fails = c.fails;
        timer.restart_debounce();
        EXPECT_NO_THROW(scheduler.advance(5s));
        EXPECT_EQ(applies.size(), c.applied ? 1u : 0u);
        EXPECT_FALSE(after_id.has_value());
        EXPECT_EQ(scheduler.pending(), 0u);
    }
}

// What an object that fails half-way through its construction leaves
// behind: nothing of its own that could still run.
TEST(TimersOfAnOwner, GoWithTheirOwnerWhileOtherTimersStay) {
    testing::FakeScheduler scheduler{Time{} + 1h};
    const Time no_media_change{};
    std::optional<TimerId> filter_id;
    std::vector<std::string> ran;
    scheduler.schedule_after(100ms, [&] { ran.push_back("someone else's"); });
    {
        OwnedTimers owned(scheduler);
        owned.schedule_after(50ms, [&] { ran.push_back("due while the owner lives"); });
        owned.schedule_after(200ms, [&] { ran.push_back("due after the owner went"); });
        const TimerId cancelled = owned.schedule_after(10ms, [&] { ran.push_back("cancelled"); });
        owned.cancel(cancelled);
        FilterApplyTimer filters(
            scheduler, filter_id, no_media_change,
            {[] { return PlayerState::Playing; }, [&] { ran.push_back("effects applied"); }});
        filters.restart_debounce();
        scheduler.advance(60ms);
        EXPECT_EQ(owned.pending(), 1u);
    }
    scheduler.advance(1s);
    EXPECT_EQ(ran, (std::vector<std::string>{"due while the owner lives", "someone else's"}));
    EXPECT_EQ(scheduler.pending(), 0u);
}

}  // namespace
}  // namespace vistrel

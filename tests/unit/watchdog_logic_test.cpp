// The playback watchdog's rules under a fake clock, against a small model of
// libVLC's player (its time runs with the clock at its rate; it reports the
// end a little after the last frame) and of the playlist.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/watchdog_logic.hpp"
#include "support/fake_scheduler.hpp"

namespace vistrel {
namespace {

using namespace std::chrono_literals;
using testing::FakeScheduler;

// How a clip behaves in the player.
struct Clip {
    explicit Clip(std::int64_t length_ms, std::optional<std::int64_t> reported = std::nullopt)
        : length(length_ms), reported_length(reported) {}
    std::int64_t length;  // media ms until the last frame
    // What the player reports as length (0 or -1 for a file it cannot open).
    std::optional<std::int64_t> reported_length;
};

// libVLC reports Ended a little after the last frame.
constexpr std::int64_t END_REPORT_MS = 100;

class FakePlayback final : public WatchdogHost {
  public:
    explicit FakePlayback(std::vector<Clip> clips) : clips_(std::move(clips)) {}

    // ---- the model's controls ----
    FakeScheduler clock;
    bool repeat_all = true;
    double rate = 1.0;
    // Reads that fail, to check that a tick never dies.
    bool fail_state = false, fail_length = false, fail_bar = false, fail_seek = false;
    // A time the player reports regardless of the model (-1: none yet).
    std::optional<std::int64_t> reported_time;

    // The application's first tick (its constructor's last step).
    void start_watchdog() { watchdog_tick(*this); }
    // What the application's play_current_video does to the watchdog's world.
    void play(int index) {
        current_ = index;
        start_ = clock.now();
        base_ms_ = 0;
        paused_ = false;
        filter_disarmed_ = false;
        transition_pending_ = false;
        starts.push_back({ms_now(), index});
    }
    void pause() {
        base_ms_ = unclamped_media_ms();
        paused_ = true;
    }
    // A next press by the user (same path as the end of a video).
    void user_next() { next_video(); }
    void advance_to(std::int64_t ms) { clock.advance(std::chrono::milliseconds(ms - ms_now())); }
    std::int64_t ms_now() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch())
            .count();
    }

    // ---- what the test reads back ----
    struct Start {
        std::int64_t at;
        int index;
    };
    struct EffectsOff {
        std::int64_t at;
        int index;
    };
    std::vector<Start> starts;
    std::vector<EffectsOff> effects_off;   // real switch-offs (libVLC calls)
    std::vector<std::int64_t> empty_asks;  // times the playlist gave nothing
    std::vector<std::string> bar_calls;
    std::vector<std::int64_t> seeks;
    std::vector<std::string> reports;
    int pending_ticks = 0;
    int transitions_begun = 0;
    std::int64_t bar_duration_value = 0;

    // ---- WatchdogHost ----
    bool eof_transition_pending() const override { return transition_pending_; }
    void set_eof_transition_pending(bool pending) override {
        if (pending) {
            ++transitions_begun;
        }
        transition_pending_ = pending;
    }
    bool eof_filter_disarmed() const override { return filter_disarmed_; }
    void disable_adjust_for_eof() override {
        if (filter_disarmed_) {
            return;
        }
        filter_disarmed_ = true;
        effects_off.push_back({ms_now(), current_});
    }
    bool player_ended() override {
        if (fail_state) {
            throw std::runtime_error("state");
        }
        return current_ >= 0 && !paused_ &&
               unclamped_media_ms() >=
                   clips_[static_cast<std::size_t>(current_)].length + END_REPORT_MS;
    }
    std::int64_t length_ms() override {
        if (fail_length) {
            throw std::runtime_error("length");
        }
        if (current_ < 0) {
            return -1;
        }
        const Clip& clip = clips_[static_cast<std::size_t>(current_)];
        return clip.reported_length.value_or(clip.length);
    }
    std::int64_t time_ms() override {
        if (reported_time) {
            return *reported_time;
        }
        if (current_ < 0) {
            return -1;
        }
        return std::min(unclamped_media_ms(), clips_[static_cast<std::size_t>(current_)].length);
    }
    void seek(std::int64_t position_ms) override {
        if (fail_seek) {
            throw std::runtime_error("no media");
        }
        seeks.push_back(position_ms);
        start_ = clock.now();
        base_ms_ = position_ms;
    }
    std::int64_t bar_duration() override {
        if (fail_bar) {
            throw std::runtime_error("bar");
        }
        return bar_duration_value;
    }
    void bar_update_duration(std::int64_t ms) override {
        bar_duration_value = ms;
        bar_calls.push_back("duration " + std::to_string(ms));
    }
    void bar_update_position(std::int64_t ms) override {
        bar_calls.push_back("position " + std::to_string(ms));
    }
    void next_video() override {
        const int count = static_cast<int>(clips_.size());
        if (current_ + 1 < count) {
            play(current_ + 1);
        } else if (repeat_all && count > 0) {
            play(0);
        } else {
            empty_asks.push_back(ms_now());
        }
    }
    void schedule_tick(int ms) override {
        ++pending_ticks;
        clock.schedule_after(std::chrono::milliseconds(ms), [this] {
            --pending_ticks;
            watchdog_tick(*this);
        });
    }
    void schedule_finish(int ms) override {
        clock.schedule_after(std::chrono::milliseconds(ms),
                             [this] { finish_eof_transition(*this); });
    }
    void report(const std::string& line) override { reports.push_back(line); }

  private:
    std::int64_t unclamped_media_ms() const {
        if (paused_) {
            return base_ms_;
        }
        const auto wall =
            std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start_);
        return base_ms_ + static_cast<std::int64_t>(static_cast<double>(wall.count()) * rate);
    }

    std::vector<Clip> clips_;
    int current_ = -1;
    FakeScheduler::Clock::time_point start_{};
    std::int64_t base_ms_ = 0;
    bool paused_ = false;
    bool filter_disarmed_ = false;
    bool transition_pending_ = false;
};

TEST(PlaybackWatchdog, TenSecondVideoLosesItsEffectsNearTheEndAndTheNextFollowsTheGrace) {
    FakePlayback playback({Clip{10000}, Clip{10000}});
    playback.start_watchdog();  // ticks at 0, 500, 1000, ...
    playback.advance_to(130);
    playback.play(0);
    playback.advance_to(12000);

    // Media time 9.2 s is wall 9330 ms; the first tick after it is at 9500.
    ASSERT_GE(playback.effects_off.size(), 1u);
    EXPECT_EQ(playback.effects_off[0].at, 9500);
    EXPECT_EQ(playback.effects_off[0].index, 0);
    // The end is reported at 10230; the tick at 10500 sees it and the next
    // video starts after the 400 ms grace.
    ASSERT_EQ(playback.starts.size(), 2u);
    EXPECT_EQ(playback.starts[1].at, 10900);
    EXPECT_EQ(playback.starts[1].index, 1);
    // Once per video: nothing more for the first one after the tick switched
    // them off, although the end and the transition came later.
    EXPECT_EQ(playback.effects_off.size(), 1u);
    EXPECT_EQ(playback.transitions_begun, 1);
    EXPECT_EQ(playback.pending_ticks, 1);
}

TEST(PlaybackWatchdog, FastPlaybackThatSkipsTheLastTicksLosesItsEffectsAtTheReportedEnd) {
    FakePlayback playback({Clip{10000}, Clip{10000}});
    playback.rate = 2.0;
    playback.start_watchdog();
    playback.advance_to(430);
    playback.play(0);
    // The last 800 ms of media plus the report delay pass in 450 ms of wall
    // time: the tick of 5000 reads media 9140, the one of 5500 the end.
    playback.advance_to(6000);
    ASSERT_EQ(playback.effects_off.size(), 1u);
    EXPECT_EQ(playback.effects_off[0].at, 5500);
    ASSERT_EQ(playback.starts.size(), 2u);
    EXPECT_EQ(playback.starts[1].at, 5900);
}

TEST(PlaybackWatchdog, NextPressedDuringTheGraceStartsOneVideoAndSkipsNothing) {
    FakePlayback playback({Clip{2000}, Clip{10000}, Clip{10000}});
    playback.start_watchdog();
    playback.play(0);
    playback.advance_to(2500);  // the end (2100) is seen by this tick
    ASSERT_EQ(playback.transitions_begun, 1);
    playback.advance_to(2700);
    playback.user_next();  // clip 1, and the pending flag is cleared
    playback.advance_to(4000);
    ASSERT_EQ(playback.starts.size(), 2u);
    EXPECT_EQ(playback.starts[1].index, 1);
    EXPECT_EQ(playback.starts[1].at, 2700);
    EXPECT_EQ(playback.pending_ticks, 1);
}

TEST(PlaybackWatchdog, AVideoWithoutALengthIsNeverFedButItsEndStillMovesOn) {
    for (const std::int64_t reported : {std::int64_t{0}, std::int64_t{-1}}) {
        SCOPED_TRACE(reported);
        // A file the player cannot open ends within about a second.
        FakePlayback playback({Clip{800, reported}, Clip{10000}});
        playback.start_watchdog();
        playback.play(0);
        playback.advance_to(1000);  // the end (900) is seen at 1000
        EXPECT_TRUE(playback.bar_calls.empty());
        ASSERT_EQ(playback.effects_off.size(), 1u);
        EXPECT_EQ(playback.effects_off[0].at, 1000);  // by the transition, not a tick
        ASSERT_EQ(playback.starts.size(), 1u);
        playback.advance_to(1400);
        ASSERT_EQ(playback.starts.size(), 2u);
        EXPECT_EQ(playback.starts[1].index, 1);
    }
}

TEST(PlaybackWatchdog, OneTickFeedsTheSeekBarFromWhatThePlayerReports) {
    const struct {
        const char* name;
        std::int64_t length;  // the clip's reported length
        std::int64_t time;    // where the player stands
        std::int64_t bar_duration;
        std::vector<std::string> bar_calls;
        bool effects_off;
    } cases[] = {
        {"new length", 10000, 4000, 0, {"duration 10000", "position 4000"}, false},
        {"same length: position only", 10000, 4000, 10000, {"position 4000"}, false},
        {"just outside the lead", 10000, 9200, 10000, {"position 9200"}, false},
        {"inside the lead", 10000, 9201, 10000, {"position 9201"}, true},
        {"no time yet", 10000, -1, 10000, {"position 0"}, false},
        {"length unknown", 0, 4000, 0, {}, false},
        {"length -1", -1, 4000, 0, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlayback playback({Clip{10000, c.length}});
        playback.play(0);
        playback.reported_time = c.time;
        playback.bar_duration_value = c.bar_duration;
        playback.start_watchdog();
        EXPECT_EQ(playback.bar_calls, c.bar_calls);
        EXPECT_EQ(playback.effects_off.size(), c.effects_off ? 1u : 0u);
    }
}

TEST(PlaybackWatchdog, PausedInsideTheLeadStillLosesTheEffects) {
    FakePlayback playback({Clip{10000}});
    playback.start_watchdog();
    playback.play(0);
    playback.advance_to(9300);
    playback.pause();  // media 9300: 700 ms left, and it never reaches the end
    playback.advance_to(20000);
    ASSERT_EQ(playback.effects_off.size(), 1u);
    EXPECT_EQ(playback.effects_off[0].at, 9500);
    EXPECT_EQ(playback.transitions_begun, 0);
}

TEST(PlaybackWatchdog, SeeksIntoTheLeadSwitchTheEffectsOffBeforeSeekingAndTheyStayOff) {
    FakePlayback playback({Clip{10000}});
    playback.play(0);
    timeline_seek(playback, 5000);
    EXPECT_TRUE(playback.effects_off.empty());
    timeline_seek(playback, 9700);
    ASSERT_EQ(playback.effects_off.size(), 1u);
    // Back to the middle: they stay off until the next video.
    timeline_seek(playback, 3000);
    EXPECT_EQ(playback.effects_off.size(), 1u);
    EXPECT_EQ(playback.seeks, (std::vector<std::int64_t>{5000, 9700, 3000}));
    // The next video gets them back (and may lose them again at its end).
    playback.play(0);
    timeline_seek(playback, 9999);
    EXPECT_EQ(playback.effects_off.size(), 2u);
}

TEST(PlaybackWatchdog, SeeksWithoutALengthOrFailingSeeksChangeNoEffects) {
    for (const std::int64_t reported : {std::int64_t{0}, std::int64_t{-1}}) {
        FakePlayback playback({Clip{10000, reported}});
        playback.play(0);
        timeline_seek(playback, 9900);
        EXPECT_TRUE(playback.effects_off.empty());
        EXPECT_EQ(playback.seeks, std::vector<std::int64_t>{9900});
    }
    FakePlayback playback({Clip{10000}});
    playback.play(0);
    playback.fail_length = true;
    timeline_seek(playback, 9900);  // the length read fails: the seek is made
    EXPECT_EQ(playback.seeks, std::vector<std::int64_t>{9900});
    playback.fail_length = false;
    playback.fail_seek = true;
    timeline_seek(playback, 100);
    EXPECT_EQ(playback.reports, std::vector<std::string>{"Seek error: no media"});
}

TEST(PlaybackWatchdog, RepeatNoneAtTheEndAsksEveryTickUntilThePlaylistGivesAVideo) {
    FakePlayback playback({Clip{2000}});
    playback.repeat_all = false;
    playback.start_watchdog();
    playback.play(0);
    playback.advance_to(5000);
    // The end (2100) is seen at 2500, then every tick starts the transition
    // again: the playlist is asked 400 ms after each tick.
    EXPECT_EQ(playback.empty_asks, (std::vector<std::int64_t>{2900, 3400, 3900, 4400, 4900}));
    EXPECT_EQ(playback.starts.size(), 1u);
    EXPECT_EQ(playback.effects_off.size(), 1u);  // once for the video, not per ask
    // Switching to repeat all starts the first video within about 900 ms.
    playback.advance_to(5050);
    playback.repeat_all = true;
    playback.advance_to(6000);
    ASSERT_EQ(playback.starts.size(), 2u);
    EXPECT_LE(playback.starts[1].at - 5050, 900);
    EXPECT_EQ(playback.pending_ticks, 1);
}

TEST(PlaybackWatchdog, ATickThatFailsAnywhereStillLeavesExactlyOneSuccessor) {
    const struct {
        const char* name;
        bool FakePlayback::*failure;
    } cases[] = {
        {"state", &FakePlayback::fail_state},
        {"length", &FakePlayback::fail_length},
        {"seek bar", &FakePlayback::fail_bar},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlayback playback({Clip{10000}});
        playback.play(0);
        playback.*c.failure = true;
        playback.start_watchdog();
        playback.advance_to(3000);
        EXPECT_EQ(playback.pending_ticks, 1);
        EXPECT_EQ(playback.clock.pending(), 1u);
        playback.*c.failure = false;
        playback.advance_to(3500);
        EXPECT_FALSE(playback.bar_calls.empty());  // back to normal at the next tick
    }
}

TEST(PlaybackWatchdog, WithinTheLeadMeansLessThan800MsOfAKnownLengthLeft) {
    const struct {
        std::int64_t length, time;
        bool within;
    } cases[] = {
        {10000, 9200, false}, {10000, 9201, true}, {10000, 12000, true},
        {10000, -1, false},   {0, 0, false},       {-1, -5, false},
        {500, 0, true},       {500, -301, false},  {INT64_MAX, INT64_MIN, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(within_eof_lead(c.length, c.time), c.within) << c.length << " " << c.time;
    }
}

}  // namespace
}  // namespace vistrel

// The playback watchdog on the application: the 500 ms tick, the end-of-video
// transition and the seeks of the seek bar, with the rules of
// watchdog_logic.hpp acting on the player, the seek bar and the flags.

#include <iostream>
#include <stdexcept>

#include "app/app.hpp"
#include "app/watchdog_logic.hpp"
#include "tk/interpreter.hpp"
#include "ui/timeline.hpp"
#include "vlc/player.hpp"

namespace vistrel {
namespace {

// Adapts the application to WatchdogHost. It forwards flag reads and writes to the application's
// fields, and time, length and seek calls to the player. Each entry point builds a fresh host on
// the stack holding only a reference, so all state between ticks lives in the application.
class AppWatchdogHost final : public WatchdogHost {
  public:
    explicit AppWatchdogHost(DoruVuvuziduzApp& app) : app_(app) {}

    bool eof_transition_pending() const override { return app_.eof_transition_pending; }
    void set_eof_transition_pending(bool pending) override {
        app_.eof_transition_pending = pending;
    }
    bool eof_filter_disarmed() const override { return app_.eof_filter_disarmed; }
    void disable_adjust_for_eof() override { app_.disable_adjust_for_eof(); }

    bool player_ended() override { return app_.player->state() == vlc::PlayerState::Ended; }
    std::int64_t length_ms() override { return app_.player->length_ms(); }
    std::int64_t time_ms() override { return app_.player->time_ms(); }
    void seek(std::int64_t position_ms) override { app_.player->set_time_ms(position_ms); }

    // In mini mode the mini bar's seek bar is the one on screen.
    std::int64_t bar_duration() override { return bar().duration(); }
    void bar_update_duration(std::int64_t ms) override { bar().update_duration(ms); }
    void bar_update_position(std::int64_t ms) override { bar().update_position(ms); }

    void next_video() override { app_.next_video(); }
    void schedule_tick(int ms) override {
        // The lambda captures the application, not this host, because the host is gone once the
        // calling method returns. The delayed call builds a new host.
        app_.after(ms, [&app = app_] { app.monitor_playback(); });
    }
    void schedule_finish(int ms) override {
        app_.after(ms, [&app = app_] { app.finish_eof_transition(); });
    }
    void report(const std::string& line) override { std::cout << line << std::endl; }

  private:
    // The mini timeline is used only when mini mode is on, the widget exists and its window still
    // exists; otherwise it falls back to the main timeline. With neither, logic_error propagates
    // out of the watchdog function that asked.
    ui::TimelineWidget& bar() {
        if (app_.is_mini_mode && app_.mini_timeline && app_.window_exists(app_.mini_bar)) {
            return *app_.mini_timeline;
        }
        if (!app_.timeline) {
            throw std::logic_error("no seek bar");
        }
        return *app_.timeline;
    }

    DoruVuvuziduzApp& app_;
};

}  // namespace

void DoruVuvuziduzApp::monitor_playback() {
    // The tick count is raised before the rules run, so it includes ticks that throw.
    ++watchdog_ticks;
    AppWatchdogHost host(*this);
    watchdog_tick(host);
}

void DoruVuvuziduzApp::begin_eof_transition() {
    AppWatchdogHost host(*this);
    // The namespace qualification is needed because the member of the same name would hide the
    // free function.
    vistrel::begin_eof_transition(host);
}

void DoruVuvuziduzApp::finish_eof_transition() {
    AppWatchdogHost host(*this);
    vistrel::finish_eof_transition(host);
}

void DoruVuvuziduzApp::on_timeline_seek(std::int64_t position_ms) {
    AppWatchdogHost host(*this);
    // Seeks from the seek bar go through the same rules as the watchdog, so they see the same
    // end-of-video flags.
    timeline_seek(host, position_ms);
}

}  // namespace vistrel

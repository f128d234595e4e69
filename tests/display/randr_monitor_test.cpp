#include "platform/randr_monitor_source.hpp"

#include <cstdlib>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/monitor.hpp"
#include "support/private_xvfb.hpp"
#include "support/process.hpp"

namespace vistrel {

void PrintTo(const Monitor& m, std::ostream* os) {
    *os << m.to_string();
}
void PrintTo(const Rect& r, std::ostream* os) {
    *os << "Rect(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

namespace {

using testing::PrivateXvfb;
using testing::run_tool;

class PrivateServerTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(xvfb_.display().empty()) << "Xvfb did not start"; }

    // Runs xrandr against the private server; true on exit status 0.
    bool xrandr(std::vector<std::string> args) {
        args.insert(args.begin(), {"xrandr", "-d", xvfb_.display()});
        return run_tool(args) == 0;
    }
    // Two side-by-side 1920x1080 monitors on the one real output; a leading
    // '*' in a name makes that monitor the primary one.
    bool set_two_monitors(const std::string& left, const std::string& right) {
        return xrandr({"--setmonitor", left, "1920/508x1080/286+0+0", "screen"}) &&
               xrandr({"--setmonitor", right, "1920/508x1080/286+1920+0", "none"});
    }
    // Publishes a root window CARDINAL list, as a window manager would.
    bool set_root_cardinals(const std::string& property, const std::string& values) {
        return run_tool({"xprop", "-display", xvfb_.display(), "-root", "-f", property, "32c",
                         "-set", property, values}) == 0;
    }

    MonitorManager manager(MonitorQuery newest = MonitorQuery::monitors) {
        return MonitorManager(make_x11_monitor_source(xvfb_.display(), newest), out_);
    }

    // 3840x1080: room for two side-by-side 1920x1080 monitors.
    PrivateXvfb xvfb_{"3840x1080x24"};
    std::ostringstream out_;
};

const Monitor kLeft{0, 0, 0, 1920, 1080, true};
const Monitor kRightSecond{1, 1920, 0, 1920, 1080, false};

TEST(RandrMonitorSource, PlainScreenIsOneMonitorAtOriginAndPrimary) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the test runner's X server";
    std::ostringstream out;
    MonitorManager manager(make_x11_monitor_source(), out);

    EXPECT_EQ(manager.monitors, (std::vector<Monitor>{{0, 0, 0, 1920, 1080, true}}));
    EXPECT_EQ(manager.get_total_bounds(), (Rect{0, 0, 1920, 1080}));
    EXPECT_EQ(out.str(), "");
}

TEST(RandrMonitorSource, UnreachableDisplayIsUnavailable) {
    // Not a valid display name, so no server is ever contacted.
    std::unique_ptr<MonitorSource> source = make_x11_monitor_source(":no-such-display");
    EXPECT_FALSE(source->available());
    EXPECT_EQ(source->screen_size().has_value(), false);

    std::ostringstream out;
    MonitorManager manager(std::move(source), out);
    EXPECT_EQ(manager.monitors, (std::vector<Monitor>{{0, 0, 0, 1920, 1080, true}}));
    EXPECT_EQ(manager.get_work_area(), (Rect{0, 0, 1920, 1032}));
    EXPECT_EQ(out.str(),
              "Warning: X11 RandR not fully available - multi-monitor detection may be limited\n");
}

TEST_F(PrivateServerTest, TwoMonitorsWithoutPrimaryKeepCreationOrderAndOriginIsPrimary) {
    ASSERT_TRUE(set_two_monitors("LEFT", "RIGHT"));
    MonitorManager m = manager();

    EXPECT_EQ(m.monitors, (std::vector<Monitor>{kLeft, kRightSecond}));
    EXPECT_EQ(m.get_primary_monitor(), kLeft);
    EXPECT_EQ(m.get_total_bounds(), (Rect{0, 0, 3840, 1080}));
    EXPECT_EQ(m.get_monitor_descriptions(),
              (std::vector<std::string>{"Monitor 1: 1920x1080 (Primary)", "Monitor 2: 1920x1080"}));
    EXPECT_EQ(out_.str(), "");
}

TEST_F(PrivateServerTest, FlaggedPrimaryIsListedFirstAndIsPrimary) {
    ASSERT_TRUE(set_two_monitors("LEFT", "*RIGHT"));
    MonitorManager m = manager();

    const std::vector<Monitor> expected = {{0, 1920, 0, 1920, 1080, true},
                                           {1, 0, 0, 1920, 1080, false}};
    EXPECT_EQ(m.monitors, expected);
    EXPECT_EQ(m.get_primary_monitor(), expected[0]);
    EXPECT_EQ(m.get_total_bounds(), (Rect{0, 0, 3840, 1080}));
    // The first monitor is the primary one here, so the wallpaper covers it.
    EXPECT_EQ(m.get_work_area(), (Rect{1920, 0, 1920, 1080}));
}

TEST_F(PrivateServerTest, MonitorsChangedDuringTheRunAreSeenByTheNextDetection) {
    MonitorManager m = manager();
    EXPECT_EQ(m.monitors, (std::vector<Monitor>{{0, 0, 0, 3840, 1080, true}}));

    ASSERT_TRUE(set_two_monitors("LEFT", "RIGHT"));
    EXPECT_EQ(m.detect_monitors(), (std::vector<Monitor>{kLeft, kRightSecond}));
}

TEST_F(PrivateServerTest, WorkAreaIsCurrentDesktopsPublishedAreaCutToFirstMonitor) {
    ASSERT_TRUE(set_two_monitors("LEFT", "RIGHT"));
    MonitorManager m = manager();

    // No window manager: nothing published, the whole first monitor is free.
    EXPECT_EQ(m.get_work_area(), (Rect{0, 0, 1920, 1080}));

    // Desktop 0 without the current-desktop property, then desktop 1.
    ASSERT_TRUE(set_root_cardinals("_NET_WORKAREA", "0,30,3840,1050,40,0,3800,1000"));
    EXPECT_EQ(m.get_work_area(), (Rect{0, 30, 1920, 1050}));
    ASSERT_TRUE(set_root_cardinals("_NET_CURRENT_DESKTOP", "1"));
    EXPECT_EQ(m.get_work_area(), (Rect{40, 0, 1880, 1000}));

    // A current desktop without an entry counts as nothing published.
    ASSERT_TRUE(set_root_cardinals("_NET_CURRENT_DESKTOP", "2"));
    EXPECT_EQ(m.get_work_area(), (Rect{0, 0, 1920, 1080}));
    EXPECT_EQ(out_.str(), "");
}

struct QueryCase {
    const char* name;
    MonitorQuery newest;
    std::vector<Monitor> expected;
};

TEST_F(PrivateServerTest, OlderQueriesReadTheSameServer) {
    ASSERT_TRUE(set_two_monitors("LEFT", "RIGHT"));
    const std::vector<QueryCase> cases = {
        {"monitor objects", MonitorQuery::monitors, {kLeft, kRightSecond}},
        // Monitors made with --setmonitor share the one CRTC, which spans both.
        {"CRTCs", MonitorQuery::crtcs, {{0, 0, 0, 3840, 1080, true}}},
        {"Xinerama heads", MonitorQuery::xinerama, {kLeft, kRightSecond}},
    };
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.name);
        MonitorManager m = manager(c.newest);
        EXPECT_EQ(m.monitors, c.expected);
    }
    EXPECT_EQ(out_.str(), "");
}

}  // namespace
}  // namespace vistrel

#include "platform/randr_monitor_source.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/monitor.hpp"

extern char** environ;

namespace vistrel {

void PrintTo(const Monitor& m, std::ostream* os) {
    *os << m.to_string();
}
void PrintTo(const Rect& r, std::ostream* os) {
    *os << "Rect(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

namespace {

// Starts `argv` (looked up on PATH) with its output discarded. Returns the
// process id, or -1 when it could not be started.
pid_t spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Runs `argv` to its end; its exit status, or -1 when it did not exit normally.
int run(const std::vector<std::string>& argv) {
    const pid_t pid = spawn(argv);
    if (pid < 0) {
        return -1;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// An X server of the test's own, 3840x1080, on a display number it picks
// itself, so that no other server on the machine is touched. `-noreset`
// keeps monitors set with xrandr after xrandr disconnects.
class PrivateXvfb {
  public:
    PrivateXvfb() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            return;
        }
        fcntl(fds[1], F_SETFD, 0);  // the write end goes to the server
        pid_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-noreset", "-nolisten", "tcp",
                      "-screen", "0", "3840x1080x24"});
        close(fds[1]);
        if (pid_ > 0) {
            display_ = read_display_number(fds[0]);
        }
        close(fds[0]);
    }
    ~PrivateXvfb() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    PrivateXvfb(const PrivateXvfb&) = delete;
    PrivateXvfb& operator=(const PrivateXvfb&) = delete;

    // ":N", or empty when the server did not start.
    const std::string& display() const { return display_; }

  private:
    // The server writes its number once it accepts connections.
    static std::string read_display_number(int fd) {
        std::string number;
        pollfd p{fd, POLLIN, 0};
        char c = 0;
        while (poll(&p, 1, 20000) == 1 && read(fd, &c, 1) == 1 && c != '\n') {
            number += c;
        }
        return number.empty() || c != '\n' ? std::string() : ":" + number;
    }

    pid_t pid_ = -1;
    std::string display_;
};

class PrivateServerTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(xvfb_.display().empty()) << "Xvfb did not start"; }

    // Runs xrandr against the private server; true on exit status 0.
    bool xrandr(std::vector<std::string> args) {
        args.insert(args.begin(), {"xrandr", "-d", xvfb_.display()});
        return run(args) == 0;
    }
    // Two side-by-side 1920x1080 monitors on the one real output; a leading
    // '*' in a name makes that monitor the primary one.
    bool set_two_monitors(const std::string& left, const std::string& right) {
        return xrandr({"--setmonitor", left, "1920/508x1080/286+0+0", "screen"}) &&
               xrandr({"--setmonitor", right, "1920/508x1080/286+1920+0", "none"});
    }
    // Publishes a root window CARDINAL list, as a window manager would.
    bool set_root_cardinals(const std::string& property, const std::string& values) {
        return run({"xprop", "-display", xvfb_.display(), "-root", "-f", property, "32c", "-set",
                    property, values}) == 0;
    }

    MonitorManager manager(MonitorQuery newest = MonitorQuery::monitors) {
        return MonitorManager(make_x11_monitor_source(xvfb_.display(), newest), out_);
    }

    PrivateXvfb xvfb_;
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

// The tray icon on a real X server with a small tray host of the test's
// own: docking, the picture and title, clicks, a restarted host, the host's
// visual, no host at all; and notifications on a private session bus with
// a small notification server, or with none.

#include <gtest/gtest.h>

#include <systemd/sd-bus.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop_notification.hpp"
#include "support/fake_tray_manager.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "tray/tray.hpp"
#include "tray/tray_log.hpp"

namespace vistrel {
namespace {

using testing::FakeTrayManager;
using testing::TempDir;

// The deadline only costs time when the awaited thing never comes; a loaded
// machine may take seconds for what takes milliseconds alone.
bool wait_until(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    // The deadline is fixed once, before the first call, so slow `done` calls use up the timeout
    // too; `done` runs at least once even when the timeout is zero.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        // Polling every 10 ms keeps waits for millisecond events short.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Moves the real pointer, then clicks, in one xdotool run; true only when the tool exits with
// status 0. Button 1 is the left button and 3 the right.
bool click(int x, int y, int button) {
    return testing::run_tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click",
                              std::to_string(button)}) == 0;
}

// Each test gets its own folder, log file and icon, and the callbacks count what the icon reports
// so the tests can wait on the counts.
class TrayOnDisplay : public ::testing::Test {
  protected:
    void SetUp() override {
        // Set before the icon is built, so the lines it writes from its creation onward can land
        // in this test's own file.
        set_tray_log_file(dir.path() / "tray_debug.log");
        TrayCallbacks callbacks;
        callbacks.on_show = [this] { ++shows; };
        callbacks.on_hide = [] {};
        callbacks.on_quit = [] {};
        callbacks.on_pause = [] {};
        callbacks.on_next = [] {};
        // Keeps the position the icon reports with the menu request, so a test can compare it with
        // where it clicked.
        callbacks.on_menu = [this](int x, int y) {
            menu_x = x;
            menu_y = y;
            ++menus;
        };
        TrayOptions options;
        options.available = true;
        options.assets_folder = dir.path() / "assets";  // empty: the fallback picture
        // The icon's console lines are collected under `console_mutex`, which every test takes
        // before reading `console`.
        options.console = [this](const std::string& line) {
            const std::lock_guard lock(console_mutex);
            console.push_back(line);
        };
        icon = std::make_unique<TrayIcon>("Doru Vuvuziduz", std::move(callbacks), options);
    }
    // Destroys the icon, and with it anything still calling the callbacks, while the counters they
    // write are alive.
    void TearDown() override { icon.reset(); }
    std::string log() const { return TempDir::read(dir.path() / "tray_debug.log"); }

    TempDir dir;
    std::unique_ptr<TrayIcon> icon;
    // Atomic because the callbacks and the test's waiting loops read and write these from
    // different threads.
    std::atomic<int> shows{0};
    std::atomic<int> menus{0};
    std::atomic<int> menu_x{0};
    std::atomic<int> menu_y{0};
    std::mutex console_mutex;
    std::vector<std::string> console;
};

TEST_F(TrayOnDisplay, DocksWithItsPictureAndTitleAndReportsClicks) {
    FakeTrayManager tray;
    icon->start();
    const unsigned long window = tray.wait_for_dock();
    ASSERT_NE(window, 0UL) << log();
    // Without an ARGB visual offered by the host the icon window has the 24-bit depth; compare the
    // 32 in the visual test below.
    EXPECT_EQ(tray.icon_depth(), 24);
    // The icon draws once the host has mapped it, on its own thread.
    EXPECT_TRUE(wait_until([&] { return tray.icon_pixel(30, 32) == 0x7aa2f7UL; }))
        << std::hex << tray.icon_pixel(30, 32);
    // (2, 2) lies in the dark square's corner, while (30, 32) lies inside the blue triangle.
    EXPECT_EQ(tray.icon_pixel(2, 2), 0x1e1e2eUL);
    const auto name =
        testing::run_tool_output({"xprop", "-id", std::to_string(window), "_NET_WM_NAME"});
    EXPECT_NE(name.output.find("\"Doru Vuvuziduz\""), std::string::npos) << name.output;

    // A left click must run `on_show` once; the right click must run only `on_menu`, with the
    // click's screen position.
    ASSERT_TRUE(click(tray.centre_x(), tray.centre_y(), 1));
    EXPECT_TRUE(wait_until([&] { return shows == 1; })) << log();
    ASSERT_TRUE(click(tray.centre_x(), tray.centre_y(), 3));
    ASSERT_TRUE(wait_until([&] { return menus == 1; }));
    EXPECT_EQ(menu_x, tray.centre_x());
    EXPECT_EQ(menu_y, tray.centre_y());
    EXPECT_EQ(shows, 1);  // the right button runs no item itself

    // After stop the log must show the run loop both starting and ending normally, not just the
    // icon being created.
    icon->stop();
    EXPECT_FALSE(icon->is_visible());
    const std::string text = log();
    for (const char* line : {"] icon created\n", "] tray thread started\n",
                             "] icon.run() starting\n", "] icon.run() exited normally\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    }
}

TEST_F(TrayOnDisplay, DocksAgainWhenTheTrayRestarts) {
    auto first = std::make_unique<FakeTrayManager>();
    icon->start();
    const unsigned long window = first->wait_for_dock();
    ASSERT_NE(window, 0UL);
    // Destroying the first host while the icon is docked stands in for a panel that dies; a second
    // host then takes the tray.
    first.reset();  // the panel crashes
    FakeTrayManager second;
    const unsigned long again = second.wait_for_dock();
    EXPECT_NE(again, 0UL) << log();
    // The icon's thread notes its new window once the dock request has
    // gone out, which the host may hear of first.
    EXPECT_TRUE(wait_until([&] { return icon->icon_window() == again; }))
        << icon->icon_window() << " " << again;
    // The icon the dead panel gave back to the root is gone, not left on the desktop.
    const auto old = testing::run_tool_output({"xwininfo", "-id", std::to_string(window)});
    // xwininfo exits non-zero when no window has that id, so a non-zero status means the old icon
    // window was destroyed.
    EXPECT_NE(old.status, 0) << old.output;
    ASSERT_TRUE(click(second.centre_x(), second.centre_y(), 1));
    EXPECT_TRUE(wait_until([&] { return shows == 1; })) << log();
}

// A host that offers a 32-bit visual must get an icon window of depth 32.
TEST_F(TrayOnDisplay, UsesTheVisualTheTrayOffers) {
    FakeTrayManager tray({.offer_argb_visual = true});
    icon->start();
    ASSERT_NE(tray.wait_for_dock(), 0UL) << log();
    EXPECT_EQ(tray.icon_depth(), 32);
}

TEST_F(TrayOnDisplay, WithoutATrayItWaitsAndStillStops) {
    icon->start();
    EXPECT_TRUE(icon->is_visible());
    // Waiting until the run loop has started makes `stop` interrupt a running loop that has no
    // host to dock with, not one still starting.
    EXPECT_TRUE(wait_until([&] { return log().find("icon.run() starting") != std::string::npos; }));
    const auto start = std::chrono::steady_clock::now();
    icon->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(TrayIcon::STOP_WAIT_MS));
    EXPECT_NE(log().find("icon.run() exited normally"), std::string::npos) << log();
    // Stopped: a second stop and a notification do nothing.
    icon->stop();
    icon->show_notification("title", "message");
    // Gives any notification work on another thread time to write a console line before the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::lock_guard lock(console_mutex);
    EXPECT_TRUE(console.empty());
}

// ---- notifications ----

// A session bus of the test's own. It starts no services on demand: the
// desktop's notification daemons installed here would otherwise answer.
class PrivateBus {
  public:
    PrivateBus() {
        const auto socket = dir_.path() / "bus";
        address_ = "unix:path=" + socket.string();
        // The policy allows every send and every name, and the config lists no service folders, so
        // only services the test starts can answer.
        const auto config = dir_.write("bus.conf", R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>)" + address_ + R"(</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
        // The daemon prints its address once it accepts connections; the
        // socket file alone appears before that.
        const auto printed = dir_.path() / "address";
        // With --print-address=1 the daemon writes its address to its stdout, which the child
        // process puts in `printed`.
        daemon_ = std::make_unique<testing::ChildProcess>(
            std::vector<std::string>{"dbus-daemon", "--config-file=" + config.string(), "--nofork",
                                     "--print-address=1"},
            testing::current_environment(), printed);
        // The newline ends the printed address, so its presence means the daemon is accepting
        // connections.
        wait_until([&] { return TempDir::read(printed).find('\n') != std::string::npos; });
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }
    // Removes the address set in the constructor, so later tests do not reach a bus whose daemon
    // is gone.
    ~PrivateBus() { ::unsetenv("DBUS_SESSION_BUS_ADDRESS"); }
    const std::string& address() const { return address_; }

  private:
    TempDir dir_;
    std::string address_;
    std::unique_ptr<testing::ChildProcess> daemon_;
};

// Takes the notification service's name and records every Notify call.
class FakeNotificationServer {
  public:
    struct Received {
        std::string app, summary, body;
    };

    // `ok_` holds only if the connection starts, the object is added and the well-known name is
    // taken; the serving thread starts either way.
    explicit FakeNotificationServer(const std::string& address) {
        sd_bus_new(&bus_);
        sd_bus_set_address(bus_, address.c_str());
        sd_bus_set_bus_client(bus_, 1);
        ok_ = sd_bus_start(bus_) >= 0 &&
              sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/Notifications",
                                       "org.freedesktop.Notifications", VTABLE, this) >= 0 &&
              sd_bus_request_name(bus_, "org.freedesktop.Notifications", 0) >= 0;
        // Handles every queued message, then sleeps up to 50000 µs (50 ms) on the bus, so `stop_`
        // is seen within about that time.
        thread_ = std::thread([this] {
            while (!stop_) {
                while (sd_bus_process(bus_, nullptr) > 0) {
                }
                sd_bus_wait(bus_, 50000);
            }
        });
    }
    // The thread is joined before the bus is released because it is still using `bus_` until it
    // sees `stop_`.
    ~FakeNotificationServer() {
        stop_ = true;
        thread_.join();
        sd_bus_flush_close_unref(bus_);
    }
    bool ok() const { return ok_; }
    std::vector<Received> received() {
        const std::lock_guard lock(mutex_);
        return received_;
    }

  private:
    // Reads only the first five arguments: app, replaces id, icon, summary and body. Actions,
    // hints and timeout are left unread, and every call is answered with id 1.
    static int notify(sd_bus_message* m, void* self, sd_bus_error*) {
        const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
        std::uint32_t replaces = 0;
        sd_bus_message_read(m, "susss", &app, &replaces, &icon, &summary, &body);
        auto* server = static_cast<FakeNotificationServer*>(self);
        {
            const std::lock_guard lock(server->mutex_);
            server->received_.push_back({app, summary, body});
        }
        return sd_bus_reply_method_return(m, "u", 1u);
    }
    // The method signature must match what callers send, or the bus rejects the call before
    // `notify` runs.
    static constexpr sd_bus_vtable VTABLE[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", notify, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END};

    sd_bus* bus_ = nullptr;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<Received> received_;
};

// The body is sent with markup escaped: `<` becomes `&lt;`, `>` becomes `&gt;` and `&` becomes
// `&amp;`, so "Vistrel_<1> & co.png" arrives as checked below.
TEST_F(TrayOnDisplay, NotificationsReachTheServiceWithTheirBodyEscaped) {
    PrivateBus bus;
    FakeNotificationServer server(bus.address());
    ASSERT_TRUE(server.ok());
    icon->start();
    icon->show_notification("Snapshot saved", "Vistrel_<1> & co.png");
    ASSERT_TRUE(wait_until([&] { return !server.received().empty(); }));
    const auto got = server.received().front();
    EXPECT_EQ(got.app, "Doru Vuvuziduz");
    EXPECT_EQ(got.summary, "Snapshot saved");
    EXPECT_EQ(got.body, "Vistrel_&lt;1&gt; &amp; co.png");
    const std::lock_guard lock(console_mutex);
    EXPECT_TRUE(console.empty());
}

// The private bus has no notification service and activates none, so the call fails and exactly
// one console line reports it.
TEST_F(TrayOnDisplay, WithoutANotificationServiceOneConsoleLine) {
    PrivateBus bus;
    icon->start();
    icon->show_notification("Snapshot saved", "x.png");
    ASSERT_TRUE(wait_until([&] {
        const std::lock_guard lock(console_mutex);
        return !console.empty();
    }));
    const std::lock_guard lock(console_mutex);
    ASSERT_EQ(console.size(), 1U);
    // `rfind(prefix, 0) == 0` holds only when the line starts with the prefix.
    EXPECT_EQ(console[0].rfind("Notification error: org.freedesktop.DBus.Error.ServiceUnknown", 0),
              0U)
        << console[0];
}

// A session bus path that cannot exist makes the send fail at connecting; the result then holds a
// reason that is not empty.
TEST(DesktopNotification, WithoutASessionBusGivesTheReason) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    const auto failure = platform::send_desktop_notification("a", "b", "c");
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_TRUE(failure.has_value());
    EXPECT_FALSE(failure->empty());
}

}  // namespace
}  // namespace vistrel

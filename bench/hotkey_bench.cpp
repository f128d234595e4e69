// The global hotkey listener on a private Xvfb:
//  - latency: an XTEST press of Ctrl+Shift+M until the bound action runs on
//    the Tk thread (through the dispatcher), median of RUNS; the baseline is
//    the same press read as a raw XInput2 event by a bare client on the
//    bench's own thread (the server's part of the delay, with no listener);
//  - CPU of the listener's thread (all threads but the Tk thread) while 1,000
//    unrelated keys are typed, one every 20 ms (five times a fast typist),
//    and while nothing is typed.
//
// Usage: hotkey_bench [RUNS]   (default 50). Starts its own Xvfb.

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/resource.h>
#include <tcl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/hotkey_listener.hpp"
#include "support/private_xvfb.hpp"
#include "tk/dispatcher.hpp"
#include "tk/interpreter.hpp"

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const std::string& message) {
    std::fprintf(stderr, "hotkey_bench: %s\n", message.c_str());
    std::exit(1);
}

// Presses and releases keys through XTEST on a connection of its own.
class Typist {
  public:
    explicit Typist(const std::string& display) : d_(XOpenDisplay(display.c_str())) {
        if (d_ == nullptr) {
            die("cannot open " + display);
        }
    }
    ~Typist() { XCloseDisplay(d_); }
    void down(KeySym sym) { XTestFakeKeyEvent(d_, XKeysymToKeycode(d_, sym), True, CurrentTime); }
    void up(KeySym sym) { XTestFakeKeyEvent(d_, XKeysymToKeycode(d_, sym), False, CurrentTime); }
    void flush() { XFlush(d_); }
    void sync() { XSync(d_, False); }
    void release_combo() {
        up(XK_m);
        up(XK_Shift_L);
        up(XK_Control_L);
        sync();
    }
    Display* display() const { return d_; }

  private:
    Display* d_;
};

double median_ms(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double cpu_seconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU of every thread but this one, in seconds.
double other_threads_cpu() {
    return cpu_seconds(RUSAGE_SELF) - cpu_seconds(RUSAGE_THREAD);
}

// The baseline: a bare XInput2 client reading the raw press itself.
double raw_event_ms(Typist& typist, Display* watcher) {
    typist.down(XK_Control_L);
    typist.down(XK_Shift_L);
    typist.sync();
    while (XPending(watcher) > 0) {
        XEvent event;
        XNextEvent(watcher, &event);
    }
    const Clock::time_point start = Clock::now();
    typist.down(XK_m);
    typist.flush();
    while (true) {
        XEvent event;
        XNextEvent(watcher, &event);
        if (event.type == GenericEvent && XGetEventData(watcher, &event.xcookie)) {
            const bool press = event.xcookie.evtype == XI_RawKeyPress;
            const int keycode = static_cast<const XIRawEvent*>(event.xcookie.data)->detail;
            XFreeEventData(watcher, &event.xcookie);
            if (press && keycode == XKeysymToKeycode(watcher, XK_m)) {
                break;
            }
        }
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    typist.release_combo();
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    vistrel::testing::PrivateXvfb xvfb;
    if (xvfb.display().empty()) {
        die("Xvfb did not start");
    }
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    vistrel::tk::Interpreter tk(argv[0], "hotkey_bench");
    tk.call({"wm", "withdraw", "."});
    vistrel::tk::Dispatcher dispatcher;
    Typist typist(xvfb.display());

    // Baseline: a bare raw-event client.
    Display* watcher = XOpenDisplay(xvfb.display().c_str());
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    int major = 2;
    int minor = 2;
    XIQueryVersion(watcher, &major, &minor);
    XISelectEvents(watcher, DefaultRootWindow(watcher), &mask, 1);
    XSync(watcher, False);
    std::vector<double> baseline;
    for (int i = 0; i < runs; ++i) {
        baseline.push_back(raw_event_ms(typist, watcher));
    }
    XCloseDisplay(watcher);

    // The listener, its action posted to the Tk thread.
    std::atomic<int> fired{0};
    Clock::time_point ran{};
    vistrel::platform::HotkeyListener listener({{"<ctrl>+<shift>+m",
                                                 [&] {
                                                     dispatcher.post([&] {
                                                         ran = Clock::now();
                                                         ++fired;
                                                     });
                                                 }}},
                                               xvfb.display());
    listener.start();
    std::vector<double> latency;
    for (int i = 0; i < runs; ++i) {
        typist.down(XK_Control_L);
        typist.down(XK_Shift_L);
        typist.sync();
        const int before = fired;
        const Clock::time_point start = Clock::now();
        typist.down(XK_m);
        typist.flush();
        const Clock::time_point deadline = start + std::chrono::seconds(5);
        while (fired == before && Clock::now() < deadline) {
            Tcl_DoOneEvent(TCL_ALL_EVENTS);
        }
        if (fired == before) {
            die("the action never ran");
        }
        latency.push_back(std::chrono::duration<double, std::milli>(ran - start).count());
        typist.release_combo();
    }

    // CPU while typing keys no entry uses, then while idle.
    const double typing_cpu_start = other_threads_cpu();
    const Clock::time_point typing_start = Clock::now();
    for (int i = 0; i < 1000; ++i) {
        typist.down(XK_a);
        typist.up(XK_a);
        typist.flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    typist.sync();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double typing_wall = std::chrono::duration<double>(Clock::now() - typing_start).count();
    const double typing_cpu = other_threads_cpu() - typing_cpu_start;

    const double idle_cpu_start = other_threads_cpu();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double idle_cpu = other_threads_cpu() - idle_cpu_start;
    listener.stop();

    const double base = median_ms(baseline);
    const double hot = median_ms(latency);
    std::printf("hotkey_bench on %s, %d presses each\n", xvfb.display().c_str(), runs);
    std::printf("  raw XInput2 event, bare client (baseline): median %.3f ms\n", base);
    std::printf("  XTEST press -> action on the Tk thread:     median %.3f ms (%.1fx baseline)\n",
                hot, hot / std::max(base, 1e-6));
    std::printf("  listener CPU, 1000 unrelated keys in %.2f s: %.3f s = %.3f %% of a core\n",
                typing_wall, typing_cpu, 100.0 * typing_cpu / typing_wall);
    std::printf("  listener CPU per key (press and release):  %.1f us\n",
                1e6 * typing_cpu / 1000.0);
    std::printf("  listener CPU, idle 3 s:                      %.3f s = %.3f %% of a core\n",
                idle_cpu, 100.0 * idle_cpu / 3.0);
    return 0;
}

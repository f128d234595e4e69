// Measures one video player process from the outside: the time from its
// start to the first video frame on screen, then its CPU use and peak memory
// over a fixed playing time.
//
// Usage: playback_probe SECONDS -- COMMAND [ARGS...]
// Prints one line: first_frame_ms cpu_percent_of_one_core peak_rss_mb
// The frame is detected by sampling a small square a quarter of the way into
// the root window (clear of a control window centred on the screen) until it
// is no longer black, so the player must cover that point.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

bool sample_shows_picture(Display* display) {
    const int screen = DefaultScreen(display);
    const int size = 32;
    const int x = DisplayWidth(display, screen) / 4;
    const int y = DisplayHeight(display, screen) / 4;
    XImage* image =
        XGetImage(display, RootWindow(display, screen), x, y, size, size, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return false;
    }
    long total = 0;
    for (int row = 0; row < size; ++row) {
        for (int column = 0; column < size; ++column) {
            const unsigned long pixel = XGetPixel(image, column, row);
            total +=
                static_cast<long>((pixel >> 16) & 0xff) + ((pixel >> 8) & 0xff) + (pixel & 0xff);
        }
    }
    XDestroyImage(image);
    return total / (size * size) > 60;  // clearly brighter than a black frame
}

// utime + stime of a process, in clock ticks.
long cpu_ticks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) {
            utime = std::atol(field.c_str());
        } else if (index == 15) {
            stime = std::atol(field.c_str());
            break;
        }
    }
    return utime + stime;
}

// Peak resident set size in MB (VmHWM).
double peak_rss_mb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::atof(line.c_str() + 6) / 1024.0;
        }
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || std::string(argv[2]) != "--") {
        std::fprintf(stderr, "usage: %s SECONDS -- COMMAND [ARGS...]\n", argv[0]);
        return 2;
    }
    const double seconds = std::atof(argv[1]);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "playback_probe: no X display\n");
        return 2;
    }

    const auto started = Clock::now();
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[3], nullptr, nullptr, argv + 3, environ) != 0) {
        std::fprintf(stderr, "playback_probe: cannot start %s\n", argv[3]);
        return 2;
    }

    double first_frame_ms = -1;
    while (Clock::now() - started < std::chrono::seconds(20)) {
        if (sample_shows_picture(display)) {
            first_frame_ms =
                std::chrono::duration<double, std::milli>(Clock::now() - started).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    const long ticks_before = cpu_ticks(pid);
    const auto measure_from = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const long ticks_after = cpu_ticks(pid);
    const double elapsed = std::chrono::duration<double>(Clock::now() - measure_from).count();
    const double peak = peak_rss_mb(pid);

    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 300 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    XCloseDisplay(display);

    const double cpu_percent =
        100.0 * static_cast<double>(ticks_after - ticks_before) / sysconf(_SC_CLK_TCK) / elapsed;
    std::printf("%.0f %.1f %.1f\n", first_frame_ms, cpu_percent, peak);
    return 0;
}

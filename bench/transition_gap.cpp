// Two playback figures of the application object, run in this process on the
// X server in $DISPLAY (bench/playback_extra gives it a private Xvfb):
//
// (a) CPU while paused: the process's CPU time over 10 s with the video
//     paused, as % of one core (the watchdog keeps ticking meanwhile);
// (b) the end-of-video gap: from the last new frame of one clip on screen to
//     the first frame of the next, at transitions made by the watchdog.
//
// The clips are 2 s ramps, one in red and one in blue, whose brightness
// changes with every frame, so a sampler thread on its own X connection
// sees when a clip's last frame arrived and when the next clip shows.
//
// Usage: transition_gap [TRANSITIONS]   (default 8)
// Prints "paused_cpu_percent <x>" and "gap_ms median <m> min <a> max <b>".

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tcl.h>
#include <tk.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "core/i18n.hpp"
#include "core/playlist.hpp"
#include "platform/x11_window.hpp"
#include "tk/interpreter.hpp"
#include "tk/timer_queue.hpp"
#include "vlc/libvlc_api.hpp"
#include "vlc/player.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

bool run(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (std::string& word : argv) {
        args.push_back(word.data());
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void make_ramp(const fs::path& out, const char* channel) {
    // One channel rising by about 5 steps a frame from a visible start.
    const std::string r = std::string(channel) == "r" ? "60+T*80" : "0";
    const std::string b = std::string(channel) == "b" ? "60+T*80" : "0";
    const std::string filter =
        "color=c=black:s=320x240:r=25:d=2,format=yuv444p,geq=r='" + r + "':g='0':b='" + b + "'";
    if (!run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", filter, "-pix_fmt",
              "yuv420p", "-c:v", "libx264", "-preset", "veryfast", out.string()})) {
        std::fprintf(stderr, "ffmpeg failed for %s\n", out.c_str());
        std::exit(1);
    }
}

// Runs the Tk event loop for `duration`, blocking between events as the
// program's own loop does, so the waiting costs no CPU of its own.
void pump_for(std::chrono::milliseconds duration) {
    bool done = false;
    Tcl_CreateTimerHandler(
        static_cast<int>(duration.count()),
        [](ClientData data) { *static_cast<bool*>(data) = true; }, &done);
    while (!done) {
        Tcl_DoOneEvent(TCL_ALL_EVENTS);
    }
}

double process_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Watches one pixel of the wallpaper and records, per colour change, when
// the last new frame of the old clip and the first frame of the new one
// appeared.
class Sampler {
  public:
    Sampler() : thread_([this] { loop(); }) {}
    ~Sampler() {
        stop_ = true;
        thread_.join();
    }
    std::vector<double> gaps_ms() {
        std::lock_guard lock(mutex_);
        return gaps_;
    }

  private:
    void loop() {
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr) {
            return;
        }
        const int screen = DefaultScreen(display);
        const int x = DisplayWidth(display, screen) / 4;
        const int y = DisplayHeight(display, screen) / 4;
        int colour = 0;  // 0 unknown, 1 red, 2 blue
        unsigned long last_pixel = 0;
        Clock::time_point last_change{};
        while (!stop_) {
            XImage* image =
                XGetImage(display, RootWindow(display, screen), x, y, 1, 1, AllPlanes, ZPixmap);
            if (image != nullptr) {
                const unsigned long pixel = XGetPixel(image, 0, 0);
                XDestroyImage(image);
                const auto now = Clock::now();
                const unsigned long red = (pixel >> 16) & 0xff;
                const unsigned long blue = pixel & 0xff;
                const int seen = red > 30 && red > blue ? 1 : blue > 30 && blue > red ? 2 : 0;
                if (seen != 0 && colour != 0 && seen != colour) {
                    std::lock_guard lock(mutex_);
                    gaps_.push_back(
                        std::chrono::duration<double, std::milli>(now - last_change).count());
                }
                if (seen != 0) {
                    colour = seen;
                }
                // Only frames of the clip on screen count: black or a
                // frozen picture between clips is part of the gap.
                if (pixel != last_pixel && seen != 0 && seen == colour) {
                    last_change = now;
                }
                last_pixel = pixel;
            }
            std::this_thread::sleep_for(1ms);
        }
        XCloseDisplay(display);
    }

    std::atomic<bool> stop_ = false;
    std::mutex mutex_;
    std::vector<double> gaps_;
    std::thread thread_;
};

// CPU ticks of each thread of this process, by thread id.
std::vector<std::pair<std::string, long>> thread_ticks() {
    std::vector<std::pair<std::string, long>> threads;
    for (const auto& entry : fs::directory_iterator("/proc/self/task")) {
        std::FILE* file = std::fopen((entry.path() / "stat").c_str(), "r");
        if (file == nullptr) {
            continue;
        }
        char buffer[1024] = {};
        const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
        std::fclose(file);
        const std::string line(buffer, n);
        const auto close = line.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        long utime = 0, stime = 0;
        std::sscanf(line.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld",
                    &utime, &stime);
        threads.emplace_back(entry.path().filename().string(), utime + stime);
    }
    return threads;
}

// The threads that were busy between two snapshots, to tell the Tk thread's
// share (the first, the process id) from libVLC's own threads.
void print_busy_threads(const std::vector<std::pair<std::string, long>>& before,
                        const std::vector<std::pair<std::string, long>>& after) {
    for (const auto& [tid, ticks] : after) {
        long earlier = 0;
        for (const auto& [old_tid, old_ticks] : before) {
            if (old_tid == tid) {
                earlier = old_ticks;
            }
        }
        if (ticks - earlier > 0) {
            std::printf("  thread %s%s: %ld ticks\n", tid.c_str(),
                        tid == std::to_string(getpid()) ? " (Tk)" : "", ticks - earlier);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int transitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "transition_gap needs $DISPLAY (bench/playback_extra gives it one)\n");
        return 1;
    }
    XInitThreads();
    const fs::path work =
        fs::temp_directory_path() / ("transition_gap." + std::to_string(getpid()));
    fs::create_directories(work / "clips");
    for (const char* sub : {"locales", "assets", "templates"}) {
        fs::copy(fs::path(VISTREL_APP_DIR) / sub, work / sub, fs::copy_options::recursive);
    }
    make_ramp(work / "clips" / "a.mp4", "r");
    make_ramp(work / "clips" / "b.mp4", "b");
    vistrel::set_locales_dir(work / "locales");

    auto* tk = new vistrel::tk::Interpreter(argv[0]);
    tk->call({"wm", "withdraw", "."});
    tk->call({"update", "idletasks"});
    vistrel::AppEnvironment environment;
    environment.tk = tk;
    // As the program probes it: without the window facility the object
    // takes the Tk-only stacking path, which no X server with SHAPE sees.
    environment.facilities.window_effects =
        vistrel::platform::window_effects_available(Tk_Display(Tk_MainWindow(tk->raw())));
    environment.scheduler = new vistrel::tk::TimerQueue();
    environment.libvlc = vistrel::vlc::load_libvlc(work).api;
    environment.program_dir = work;
    auto* app = new vistrel::DoruVuvuziduzApp(std::move(environment));
    app->playlist_manager->set_repeat_mode(vistrel::RepeatMode::ALL);
    app->load_video_folder((work / "clips").string());

    // (b) first: let the watchdog move through the clips.
    {
        Sampler sampler;
        const auto limit = Clock::now() + std::chrono::seconds(4 * transitions + 10);
        while (sampler.gaps_ms().size() < static_cast<std::size_t>(transitions) &&
               Clock::now() < limit) {
            pump_for(100ms);
        }
        std::vector<double> gaps = sampler.gaps_ms();
        std::sort(gaps.begin(), gaps.end());
        if (gaps.empty()) {
            std::printf("gap_ms none seen\n");
        } else {
            std::printf("gap_ms median %.0f min %.0f max %.0f (%zu transitions)\n",
                        gaps[gaps.size() / 2], gaps.front(), gaps.back(), gaps.size());
        }
    }

    // (a) paused: wait for a clip to be well under way, pause, settle, measure.
    pump_for(700ms);
    if (app->player->is_playing()) {
        app->toggle_pause();
    }
    pump_for(1s);
    const auto threads_before = thread_ticks();
    const double before = process_cpu_seconds();
    const auto start = Clock::now();
    pump_for(10s);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    print_busy_threads(threads_before, thread_ticks());
    std::printf("paused_cpu_percent %.2f (state %d)\n",
                100.0 * (process_cpu_seconds() - before) / wall,
                static_cast<int>(app->player->state()));
    std::fflush(stdout);
    app->player->stop();
    fs::remove_all(work);
    std::_Exit(0);
}

// The snapshot at 1920x1080 on a private Xvfb: capture, conversion to RGB,
// PNG encoding and the whole snapshot, side by side with a baseline measured
// in the same run.
//
// Baseline: the straightforward way, XGetImage (the pixels come through the
// socket) and libpng with its default settings (zlib level 6, a filter
// chosen per row), written with stdio. Ours: capture_screen (XShmGetImage
// into a segment made for the capture) and write_png (level 1, run-length
// matching, the "up" filter, streamed into a new file, fsync, rename).
//
// The screen shows one of two pictures, drawn into a full-screen window:
// "video", a frame-like picture (smooth colour waves with fine grain), which
// compresses poorly and is the slow case, and "desktop", flat panels over
// black, like a snapshot of a paused dark wallpaper.
//
// Each group of steps runs in turns (round-robin, one untimed round first),
// so that changes in the machine's load touch them alike. The last group
// times each snapshot as the first thing of a new (forked) process: the
// program takes a snapshot now and then, with cold memory, which repeated
// runs in one process hide.
//
// Usage: snapshot_bench [RUNS]   (default 10). Starts its own Xvfb.
// Prints the mean and the fastest run of each step, and ours / baseline.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/snapshot_file.hpp"
#include "platform/screen_capture.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using vistrel::platform::CapturePath;
using vistrel::platform::RgbImage;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

[[noreturn]] void die(const std::string& message) {
    std::fprintf(stderr, "snapshot_bench: %s\n", message.c_str());
    std::exit(1);
}

// Xvfb on a display number it picks itself, stopped by its process id.
class Xvfb {
  public:
    Xvfb() {
        int fds[2];
        if (pipe(fds) != 0) {
            die("pipe failed");
        }
        const std::string fd = std::to_string(fds[1]);
        const std::string screen = std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24";
        std::vector<std::string> argv = {"Xvfb", "-displayfd", fd,  "-noreset", "-nolisten",
                                         "tcp",  "-screen",    "0", screen};
        std::vector<char*> args;
        for (std::string& word : argv) {
            args.push_back(word.data());
        }
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) {
            die("Xvfb could not be started");
        }
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&p, 1, 20000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(fds[0]);
        if (number.empty()) {
            die("Xvfb did not start");
        }
        display_ = ":" + number;
    }
    ~Xvfb() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    const std::string& display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

std::uint8_t clamp_byte(double v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

std::vector<std::uint8_t> video_picture() {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
    std::uint32_t seed = 12345;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1664525 + 1013904223;
            const double grain = static_cast<double>((seed >> 24) % 9) - 4.0;
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3];
            p[0] = clamp_byte(128 + 100 * std::sin(x / 97.0) * std::cos(y / 61.0) + grain);
            p[1] = clamp_byte(128 + 90 * std::sin((x + y) / 143.0) + grain);
            p[2] = clamp_byte(60 + 180.0 * y / kHeight + 20 * std::cos(x / 37.0) + grain);
        }
    }
    return rgb;
}

std::vector<std::uint8_t> desktop_picture() {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3, 0);
    const struct {
        int x, y, w, h;
        std::uint8_t r, g, b;
    } panels[] = {{750, 220, 420, 640, 0x1e, 0x1e, 0x2e},
                  {770, 240, 380, 30, 0x7a, 0xa2, 0xf7},
                  {770, 300, 380, 2, 0x45, 0x47, 0x5a},
                  {780, 320, 120, 24, 0x31, 0x31, 0x45}};
    for (const auto& panel : panels) {
        for (int y = panel.y; y < panel.y + panel.h; ++y) {
            for (int x = panel.x; x < panel.x + panel.w; ++x) {
                std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3];
                p[0] = panel.r;
                p[1] = panel.g;
                p[2] = panel.b;
            }
        }
    }
    return rgb;
}

// Puts `rgb` on the whole screen in a window of its own (kept until the
// connection closes).
void show_picture(Display* display, const std::vector<std::uint8_t>& rgb) {
    const int screen = DefaultScreen(display);
    Visual* visual = DefaultVisual(display, screen);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    const Window window =
        XCreateWindow(display, DefaultRootWindow(display), 0, 0, kWidth, kHeight, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
    XMapRaised(display, window);
    XImage* image =
        XCreateImage(display, visual, static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap,
                     0, nullptr, kWidth, kHeight, 32, 0);
    image->data =
        static_cast<char*>(std::malloc(static_cast<std::size_t>(image->bytes_per_line) * kHeight));
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3];
            XPutPixel(image, x, y, (static_cast<unsigned long>(p[0]) << 16) | (p[1] << 8) | p[2]);
        }
    }
    XPutImage(display, window, DefaultGC(display, screen), image, 0, 0, 0, 0, kWidth, kHeight);
    XDestroyImage(image);
    XSync(display, False);
}

// libpng's output kept in memory (reserved up front, so that appending never
// allocates inside libpng's frames).
struct MemoryPng {
    MemoryPng() { bytes.reserve(static_cast<std::size_t>(kWidth) * kHeight * 4); }
    std::vector<std::uint8_t> bytes;
};

void memory_write(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<MemoryPng*>(png_get_io_ptr(png));
    out->bytes.insert(out->bytes.end(), data, data + length);
}

void no_flush(png_structp) {}

// Encodes `image` into `file`, or `memory` when `file` is null. A setting
// below 0 keeps libpng's default.
void encode(FILE* file, MemoryPng* memory, const RgbImage& image, int level, int filters,
            int strategy = -1) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) != 0) {
        die("libpng failed");
    }
    if (file != nullptr) {
        png_init_io(png, file);
    } else {
        png_set_write_fn(png, memory, memory_write, no_flush);
    }
    if (level >= 0) {
        png_set_compression_level(png, level);
    }
    if (filters >= 0) {
        png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
    }
    if (strategy >= 0) {
        png_set_compression_strategy(png, strategy);
    }
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        png_write_row(png, image.pixels.data() + static_cast<std::size_t>(y) * image.width * 3);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
}

struct Step {
    std::string name;
    std::function<void()> run;
    std::function<std::string()> note;  // may be empty
};

struct Figure {
    double mean_ms = 0;
    double min_ms = 0;
};

// Runs the steps in turns, one run of each per round, one untimed round first.
std::vector<Figure> measure(int runs, const std::vector<Step>& steps) {
    std::vector<std::vector<double>> times(steps.size());
    for (int round = -1; round < runs; ++round) {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const auto start = Clock::now();
            steps[i].run();
            if (round >= 0) {
                times[i].push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            }
        }
    }
    std::vector<Figure> figures;
    for (const std::vector<double>& step_times : times) {
        Figure figure;
        for (const double t : step_times) {
            figure.mean_ms += t / runs;
        }
        figure.min_ms = *std::min_element(step_times.begin(), step_times.end());
        figures.push_back(figure);
    }
    return figures;
}

std::vector<Figure> print_group(int runs, const std::vector<Step>& steps) {
    const std::vector<Figure> figures = measure(runs, steps);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        std::printf("  %-50s %8.1f %8.1f  %s\n", steps[i].name.c_str(), figures[i].mean_ms,
                    figures[i].min_ms, steps[i].note ? steps[i].note().c_str() : "");
    }
    return figures;
}

std::string kib(std::size_t bytes) {
    return std::to_string(bytes / 1024) + " KiB";
}

// The time `step` takes as the first thing a new process does with its own
// connection (forked: the child's fresh allocations are cold, as in the
// program, where a snapshot comes now and then).
double first_in_new_process(const std::string& display_name,
                            const std::function<void(Display*)>& step) {
    int fds[2];
    if (pipe(fds) != 0) {
        die("pipe failed");
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Display* display = XOpenDisplay(display_name.c_str());
        if (display == nullptr) {
            std::_Exit(1);
        }
        const auto start = Clock::now();
        step(display);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const bool sent = write(fds[1], &ms, sizeof ms) == static_cast<ssize_t>(sizeof ms);
        std::_Exit(sent ? 0 : 1);
    }
    close(fds[1]);
    double ms = -1;
    const bool got = read(fds[0], &ms, sizeof ms) == static_cast<ssize_t>(sizeof ms);
    close(fds[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0 || !got) {
        die("the child process failed");
    }
    return ms;
}

void run_picture(Display* display, const std::string& display_name, const char* name,
                 const std::vector<std::uint8_t>& picture, int runs, const fs::path& folder) {
    show_picture(display, picture);
    const RgbImage screen = vistrel::platform::capture_screen(display);
    if (!screen.via_shared_memory) {
        die("MIT-SHM was not used");
    }
    std::printf("\nsnapshot of %dx%d, picture \"%s\" (ms, %d runs)          mean  fastest\n",
                kWidth, kHeight, name, runs);

    RgbImage scratch;
    std::vector<std::uint8_t> bgrx(static_cast<std::size_t>(kWidth) * kHeight * 4, 0x5a);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
    print_group(
        runs,
        {{"capture: XShmGetImage + convert (ours)",
          [&] { scratch = vistrel::platform::capture_screen(display); },
          {}},
         {"capture: XGetImage + convert (baseline)",
          [&] { scratch = vistrel::platform::capture_screen(display, CapturePath::plain_request); },
          {}},
         {"  of which convert BGRX -> RGB",
          [&] {
              vistrel::platform::convert_to_rgb(bgrx.data(), kWidth, kHeight,
                                                static_cast<std::size_t>(kWidth) * 4, {},
                                                rgb.data());
          },
          {}}});

    const struct {
        const char* name;
        int level;
        int filters;
        int strategy = -1;
    } encoders[] = {{"encode: level 6, filter per row (baseline)", -1, -1},
                    {"encode: level 1, filter per row", 1, -1},
                    {"encode: level 1, sub filter", 1, PNG_FILTER_SUB},
                    {"encode: level 1, up filter", 1, PNG_FILTER_UP},
                    {"encode: level 1, up filter, run-length (ours)", 1, PNG_FILTER_UP, Z_RLE}};
    std::vector<MemoryPng> outputs(std::size(encoders));
    std::vector<Step> encode_steps;
    for (std::size_t i = 0; i < std::size(encoders); ++i) {
        encode_steps.push_back({encoders[i].name,
                                [&, i] {
                                    outputs[i].bytes.clear();
                                    encode(nullptr, &outputs[i], screen, encoders[i].level,
                                           encoders[i].filters, encoders[i].strategy);
                                },
                                [&, i] { return kib(outputs[i].bytes.size()); }});
    }
    encode_steps.push_back({"write_png: encode, write, fsync, rename (ours)",
                            [&] {
                                vistrel::write_png(folder / "write.png", screen.width,
                                                   screen.height, screen.pixels);
                            },
                            {}});
    print_group(runs, encode_steps);

    const fs::path ours_file = folder / "ours.png";
    const fs::path baseline_file = folder / "baseline.png";
    const std::vector<Figure> whole = print_group(
        runs, {{"whole snapshot: baseline",
                [&] {
                    const RgbImage image =
                        vistrel::platform::capture_screen(display, CapturePath::plain_request);
                    FILE* file = std::fopen(baseline_file.c_str(), "wb");
                    if (file == nullptr) {
                        die("cannot write " + baseline_file.string());
                    }
                    encode(file, nullptr, image, -1, -1);
                    std::fclose(file);
                },
                [&] { return kib(fs::file_size(baseline_file)); }},
               {"whole snapshot: ours",
                [&] {
                    const RgbImage image = vistrel::platform::capture_screen(display);
                    vistrel::write_png(ours_file, image.width, image.height, image.pixels);
                },
                [&] { return kib(fs::file_size(ours_file)); }}});
    std::printf("  %-50s %8.2f\n", "ours / baseline (means)", whole[1].mean_ms / whole[0].mean_ms);

    const auto baseline_step = [&](Display* d) {
        const RgbImage image = vistrel::platform::capture_screen(d, CapturePath::plain_request);
        FILE* file = std::fopen(baseline_file.c_str(), "wb");
        if (file == nullptr) {
            std::_Exit(1);
        }
        encode(file, nullptr, image, -1, -1);
        std::fclose(file);
    };
    const auto ours_step = [&](Display* d) {
        const RgbImage image = vistrel::platform::capture_screen(d);
        vistrel::write_png(ours_file, image.width, image.height, image.pixels);
    };
    Figure first[2];
    for (int round = 0; round < runs; ++round) {
        const double times[2] = {first_in_new_process(display_name, baseline_step),
                                 first_in_new_process(display_name, ours_step)};
        for (int i = 0; i < 2; ++i) {
            first[i].mean_ms += times[i] / runs;
            first[i].min_ms = round == 0 ? times[i] : std::min(first[i].min_ms, times[i]);
        }
    }
    const char* names[2] = {"first snapshot of a new process: baseline",
                            "first snapshot of a new process: ours"};
    for (int i = 0; i < 2; ++i) {
        std::printf("  %-50s %8.1f %8.1f\n", names[i], first[i].mean_ms, first[i].min_ms);
    }
    std::printf("  %-50s %8.2f\n", "ours / baseline (means)", first[1].mean_ms / first[0].mean_ms);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const Xvfb server;
    Display* display = XOpenDisplay(server.display().c_str());
    if (display == nullptr) {
        die("cannot open " + server.display());
    }
    std::string pattern = (fs::temp_directory_path() / "vistrel-snapshot-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        die("mkdtemp failed");
    }
    const fs::path folder = pattern;
    run_picture(display, server.display(), "video", video_picture(), runs, folder);
    run_picture(display, server.display(), "desktop", desktop_picture(), runs, folder);
    fs::remove_all(folder);
    XCloseDisplay(display);
    return 0;
}

// bare_vlc_player CLIP WIDTHxHEIGHT SECONDS [paused]
//
// Plays CLIP with libVLC alone into a plain X window of the given size for
// SECONDS seconds, starting it again whenever it ends, then exits. With
// "paused" it pauses one second after the start instead (the baseline for
// CPU while paused). It uses
// the program's libVLC options, media options and end-of-clip polling, and
// nothing else (no Tk, no settings), so that a whole-process measurement can
// put the program's cost beside the cost of playback itself. Prints nothing
// unless it fails.

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "vlc/libvlc_api.hpp"
#include "vlc/player.hpp"

// Last: Xlib's macros must not reach the headers above.
#include <X11/Xlib.h>

namespace {

bool parse_int(std::string_view text, int& out) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

bool parse_size(std::string_view text, int& width, int& height) {
    const std::size_t x = text.find('x');
    return x != std::string_view::npos && parse_int(text.substr(0, x), width) &&
           parse_int(text.substr(x + 1), height) && width > 0 && height > 0;
}

std::filesystem::path program_dir() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path(".") : exe.parent_path();
}

int run(const std::string& clip, int width, int height, int seconds, bool pause) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "bare_vlc_player: cannot open the X display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(
        display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
        static_cast<unsigned>(height), 0, BlackPixel(display, screen), BlackPixel(display, screen));
    XStoreName(display, window, "bare_vlc_player");
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    for (XEvent event;;) {
        XNextEvent(display, &event);
        if (event.type == MapNotify && event.xmap.window == window) {
            break;
        }
    }
    XSelectInput(display, window, NoEventMask);
    XFlush(display);

    int status = 0;
    try {
        const vistrel::vlc::LoadedLibVlc loaded = vistrel::vlc::load_libvlc(program_dir());
        vistrel::vlc::Instance instance(loaded.api, vistrel::vlc::default_instance_options());
        vistrel::vlc::Player player(instance);
        player.set_xwindow(static_cast<std::uint32_t>(window));
        player.set_media(clip);
        player.play();

        // The program notices the end on its half-second tick and starts the
        // clip again; do the same.
        using Clock = std::chrono::steady_clock;
        const auto started = Clock::now();
        const auto deadline = started + std::chrono::seconds(seconds);
        bool paused = false;
        while (Clock::now() < deadline) {
            if (pause && !paused && Clock::now() - started >= std::chrono::seconds(1)) {
                player.set_pause(true);
                paused = true;
            }
            std::this_thread::sleep_for(
                std::min<Clock::duration>(std::chrono::milliseconds(500), deadline - Clock::now()));
            if (player.state() == vistrel::vlc::PlayerState::Ended) {
                player.set_media(clip);
                player.play();
            }
        }
        player.stop();  // before the window goes
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bare_vlc_player: %s\n", e.what());
        status = 1;
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    XInitThreads();
    int width = 0;
    int height = 0;
    int seconds = 0;
    const bool pause = argc == 5 && std::string_view(argv[4]) == "paused";
    if ((argc != 4 && !pause) || !parse_size(argv[2], width, height) ||
        !parse_int(argv[3], seconds) || seconds < 0) {
        std::fprintf(stderr, "usage: bare_vlc_player CLIP WIDTHxHEIGHT SECONDS [paused]\n");
        return 2;
    }
    return run(argv[1], width, height, seconds, pause);
}

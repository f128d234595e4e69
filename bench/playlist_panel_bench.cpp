// The playlist panel on a private Xvfb, in process: opening it with 100,
// 1,000 and 10,000 entries, refreshing it after a video change while shown
// and while hidden, and the memory a 10,000-entry panel adds. Each figure is
// set against a baseline measured in the same run: opening a plain toplevel
// with one label, changing one label's text, and the memory of that plain
// toplevel.
//
// Usage: playlist_panel_bench [RUNS]   (default 15; medians are printed)

#include <malloc.h>
#include <tcl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/config.hpp"
#include "core/i18n.hpp"
#include "core/playlist.hpp"
#include "support/private_xvfb.hpp"
#include "support/temp_dir.hpp"
#include "tk/interpreter.hpp"
#include "ui/playlist_panel.hpp"

namespace {

using namespace vistrel;
using Clock = std::chrono::steady_clock;

// Handles Tcl events without blocking until done() holds or 10 s pass, sleeping 200 us whenever no
// event was ready so the wait does not spin a core; on timeout it simply returns, so the caller
// times whatever state was reached.
void pump_until(const std::function<bool()>& done) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!done() && Clock::now() < deadline) {
        if (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT) == 0) {
            usleep(200);
        }
    }
}

// Handles every event already pending (X events, timers, idle work) and returns once none is
// ready, so teardown work left by one step is not billed to the next measurement.
void drain() {
    while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT) != 0) {
    }
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Sorts a copy and takes the element at size/2, the upper middle for even counts (4 samples give
// index 2); every caller passes at least one sample because runs is at least 1.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A memory snapshot; subtracting two gives what was added in between, which can be negative if
// memory was released.
struct Usage {
    long heap_kb = 0;  // malloc'd bytes in use
    long rss_kb = 0;   // resident pages
    Usage operator-(const Usage& o) const { return {heap_kb - o.heap_kb, rss_kb - o.rss_kb}; }
};

// The second field of statm is resident pages, scaled to kB by the page size (4096-byte pages give
// 4 kB each); uordblks is the bytes malloc has handed out and not yet freed.
Usage usage() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    const struct mallinfo2 heap = mallinfo2();
    return {static_cast<long>(heap.uordblks / 1024), resident * (sysconf(_SC_PAGESIZE) / 1024)};
}

// Each path carries its number, so all count entries are distinct strings of similar length.
std::vector<std::string> videos(int count) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        paths.push_back("/home/user/Videos/wallpapers/clip number " + std::to_string(i) + ".mp4");
    }
    return paths;
}

// Holds references to objects main owns, so it must not outlive them; ctrl names the toplevel main
// creates as the panel's parent.
struct Bench {
    tk::Interpreter& tk;
    ConfigManager& config;
    PlaylistManager& playlists;
    std::string ctrl = ".ctrl";

    bool mapped(const std::string& w) { return tk.call({"winfo", "ismapped", w}).as_bool(); }

    // Replaces the current playlist's entries and puts the mark on the first one; it needs a
    // current playlist, which main sets up before any call.
    void set_count(int count) {
        playlists.get_current_playlist()->videos = videos(count);
        playlists.current_index = 0;
    }

    std::shared_ptr<ui::PlaylistPanel> make_panel() {
        return std::make_shared<ui::PlaylistPanel>(tk, ctrl, Palette{}, playlists, config,
                                                   ui::PlaylistPanelHooks{});
    }

    // From the press of the playlist button to the rows on screen.
    double open_panel_ms() {
        // The clock starts before the panel is constructed, so building it is part of the figure.
        const auto start = Clock::now();
        auto panel = make_panel();
        panel->show();
        // The first row's frame being mapped marks the rows as on screen; the idletasks update
        // then finishes any layout still queued.
        pump_until([&] { return panel->slot_count() > 0 && mapped(panel->slot(0).frame); });
        tk.call({"update", "idletasks"});
        const double ms = ms_since(start);
        // The panel is released after the clock is read, and its teardown is drained so it does
        // not fall into the next sample.
        panel.reset();
        drain();
        return ms;
    }

    // Mirrors the panel's window (override-redirect, similar size and place) with a single label,
    // so the ratio isolates the cost of the rows.
    double open_plain_toplevel_ms() {
        const auto start = Clock::now();
        tk.call({"toplevel", ".plain", "-background", "#45475a"});
        tk.call({"wm", "overrideredirect", ".plain", 1});
        tk.call({"wm", "geometry", ".plain", "280x600+700+100"});
        tk.call({"label", ".plain.l", "-text", "Playlist"});
        tk.call({"pack", ".plain.l"});
        pump_until([&] { return mapped(".plain.l"); });
        tk.call({"update", "idletasks"});
        const double ms = ms_since(start);
        tk.call({"destroy", ".plain"});
        drain();
        return ms;
    }

    // A video change: the mark moves to the next entry.
    double refresh_ms(ui::PlaylistPanel& panel) {
        // Moves the mark one entry on, wrapping after 20 (19 goes back to 0), and does so before
        // the clock starts.
        playlists.current_index = (playlists.current_index + 1) % 20;
        const auto start = Clock::now();
        panel.refresh();
        tk.call({"update", "idletasks"});
        return ms_since(start);
    }

    // Expects .plain.l to exist; main creates it before these samples and destroys it after.
    double label_change_ms(int i) {
        const auto start = Clock::now();
        tk.call({".plain.l", "configure", "-text", "Playlist " + std::to_string(i)});
        tk.call({"update", "idletasks"});
        return ms_since(start);
    }
};

}  // namespace

int main(int argc, char** argv) {
    // A non-numeric or non-positive RUNS becomes 1.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    testing::PrivateXvfb xvfb;
    if (xvfb.display().empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    // Set before the interpreter is built so Tk connects to the private server.
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    testing::TempDir dir;
    std::filesystem::create_directories(dir.path() / "config");
    set_locales_dir(std::filesystem::path(VISTREL_SOURCE_DIR) / "locales");

    tk::Interpreter tk(argv[0]);
    tk.call({"wm", "withdraw", "."});
    ConfigManager config(dir.path());
    PlaylistManager playlists(config);
    // Creating and switching to a playlist gives get_current_playlist something to return for
    // set_count.
    playlists.create_playlist("default");
    playlists.switch_playlist("default");
    Bench bench{tk, config, playlists};
    // The panel's parent window; it is mapped before any measurement starts.
    tk.call({"toplevel", bench.ctrl, "-background", "#1e1e2e"});
    tk.call({"wm", "overrideredirect", bench.ctrl, 1});
    tk.call({"wm", "geometry", bench.ctrl, "420x640+200+100"});
    pump_until([&] { return bench.mapped(bench.ctrl); });

    // Memory first, before any panel has run: what a shown panel adds to a
    // process that already holds the playlist, against a plain toplevel.
    // Heap bytes in use (malloc) and resident pages; the X server's own
    // share of the windows is not in this process.
    bench.set_count(10000);
    // Pending work is drained before each snapshot so only the window being measured moves the
    // figures.
    drain();
    const Usage before_plain = usage();
    tk.call({"toplevel", ".plain"});
    tk.call({"wm", "geometry", ".plain", "280x640+700+100"});
    tk.call({"label", ".plain.l", "-text", "Playlist"});
    tk.call({"pack", ".plain.l"});
    pump_until([&] { return bench.mapped(".plain.l"); });
    drain();
    const Usage plain = usage() - before_plain;
    tk.call({"destroy", ".plain"});
    drain();
    const Usage before_panel = usage();
    std::shared_ptr<ui::PlaylistPanel> panel = bench.make_panel();
    panel->show();
    pump_until([&] { return panel->slot_count() > 0 && bench.mapped(panel->slot(0).frame); });
    drain();
    const Usage shown = usage() - before_panel;
    panel.reset();
    drain();

    // Warm-up: fonts and Tk's first-time work.
    bench.set_count(10);
    // Warm-up results are discarded.
    bench.open_panel_ms();
    bench.open_plain_toplevel_ms();

    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
        samples.push_back(bench.open_plain_toplevel_ms());
    }
    const double open_base = median(samples);
    std::printf("%-44s %10s %8s\n", "playlist panel", "median ms", "ratio");
    std::printf("%-44s %10.2f %8s\n", "baseline: plain toplevel with a label", open_base, "1.0");
    for (const int count : {100, 1000, 10000}) {
        bench.set_count(count);
        samples.clear();
        for (int i = 0; i < runs; ++i) {
            samples.push_back(bench.open_panel_ms());
        }
        const double ms = median(samples);
        std::printf("%-44s %10.2f %8.1f\n",
                    ("open with " + std::to_string(count) + " entries").c_str(), ms,
                    ms / open_base);
    }

    tk.call({"toplevel", ".plain"});
    tk.call({"label", ".plain.l", "-text", "Playlist"});
    tk.call({"pack", ".plain.l"});
    pump_until([&] { return bench.mapped(".plain.l"); });
    samples.clear();
    // Four times as many samples as for opening, since each change takes far less time.
    for (int i = 0; i < runs * 4; ++i) {
        samples.push_back(bench.label_change_ms(i));
    }
    const double change_base = median(samples);
    tk.call({"destroy", ".plain"});
    drain();
    std::printf("%-44s %10.3f %8s\n", "baseline: one label's text changed", change_base, "1.0");

    bench.set_count(10000);
    {
        auto panel = bench.make_panel();
        panel->show();
        pump_until([&] { return panel->slot_count() > 0 && bench.mapped(panel->slot(0).frame); });
        // The same 10,000-entry panel is measured shown first, then after hide(), with its hiding
        // work drained before the hidden samples.
        for (const bool shown : {true, false}) {
            if (!shown) {
                panel->hide();
                drain();
            }
            samples.clear();
            for (int i = 0; i < runs * 4; ++i) {
                samples.push_back(bench.refresh_ms(*panel));
                // Drained between samples so work queued by one refresh does not land in the next.
                drain();
            }
            const double ms = median(samples);
            std::printf("%-44s %10.3f %8.1f\n",
                        (std::string("refresh after a video change, ") +
                         (shown ? "shown" : "hidden") + ", 10,000")
                            .c_str(),
                        ms, ms / change_base);
        }
    }
    drain();

    std::printf("%-44s %10s %10s %8s\n", "memory added", "heap kB", "RSS kB", "ratio");
    std::printf("%-44s %10ld %10ld %8s\n", "baseline: plain toplevel with a label", plain.heap_kb,
                plain.rss_kb, "1.0");
    std::printf("%-44s %10ld %10ld %8.1f\n", "panel shown with 10,000 entries", shown.heap_kb,
                shown.rss_kb, static_cast<double>(shown.heap_kb) / std::max(1L, plain.heap_kb));
    return 0;
}

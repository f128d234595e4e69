// Two figures of the control panel, run in this process on the X server in
// $DISPLAY (bench/mini_bar_theme gives it a private 1920x1080 Xvfb):
//
// (a) applying a theme: destroying and rebuilding the control window with
//     its effects window open, alternating two shipped themes;
// (b) switching to the mini bar and back, each way on its own.
//
// Each is printed as the median in ms and as a ratio to a baseline measured
// in the same run on the same Tk: (a) building and destroying a plain
// toplevel with as many widgets as the control window has, (b) withdrawing
// and showing a plain toplevel. Every step ends with Tk's idle work done,
// so the layout is part of the figure.
//
// Usage: mini_bar_theme_bench [ROUNDS]   (default 30)

#include <X11/Xlib.h>
#include <tcl.h>
#include <tk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "core/i18n.hpp"
#include "tk/interpreter.hpp"
#include "tk/timer_queue.hpp"
#include "vlc/libvlc_api.hpp"
#include "vlc/player.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs `step` `rounds` times, each followed by Tk's idle work and a round
// trip to the X server; `between` runs untimed before each step.
double median_ms(int rounds, vistrel::tk::Interpreter& tk, const std::function<void()>& step,
                 const std::function<void()>& between = {}) {
    std::vector<double> times;
    Display* display = Tk_Display(Tk_MainWindow(tk.raw()));
    for (int i = 0; i < rounds; ++i) {
        if (between) {
            between();
        }
        while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT) != 0) {
        }
        const auto start = Clock::now();
        step();
        tk.call({"update", "idletasks"});
        XSync(display, False);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

int count_widgets(vistrel::tk::Interpreter& tk, const std::string& top) {
    int count = 0;
    std::vector<std::string> pending = {top};
    while (!pending.empty()) {
        const std::string widget = pending.back();
        pending.pop_back();
        for (const std::string& child : tk.call({"winfo", "children", widget}).as_strings()) {
            ++count;
            pending.push_back(child);
        }
    }
    return count;
}

void report(const char* what, double ms, double baseline_ms, double target_ms) {
    std::printf("%-28s median %7.2f ms  baseline %6.2f ms  ratio %6.2f  target < %.0f ms: %s\n",
                what, ms, baseline_ms, ms / baseline_ms, target_ms,
                ms < target_ms ? "met" : "NOT met");
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 30;
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr,
                     "mini_bar_theme_bench needs $DISPLAY (bench/mini_bar_theme gives it one)\n");
        return 1;
    }
    const fs::path work =
        fs::temp_directory_path() / ("mini_bar_theme_bench." + std::to_string(getpid()));
    fs::create_directories(work);
    for (const char* sub : {"locales", "assets", "templates"}) {
        fs::copy(fs::path(VISTREL_APP_DIR) / sub, work / sub, fs::copy_options::recursive);
    }
    vistrel::set_locales_dir(work / "locales");

    auto* tk = new vistrel::tk::Interpreter(argv[0]);
    tk->call({"wm", "withdraw", "."});
    tk->call({"update", "idletasks"});
    vistrel::AppEnvironment environment;
    environment.tk = tk;
    environment.scheduler = new vistrel::tk::TimerQueue();
    environment.libvlc = vistrel::vlc::load_libvlc(work).api;
    environment.program_dir = work;
    auto* app = new vistrel::DoruVuvuziduzApp(std::move(environment));
    tk->call({"update"});

    // (a) Theme switches with the effects window open each time.
    const int widgets = count_widgets(*tk, app->ctrl_win);
    int serial = 0;
    const double plain_build = median_ms(rounds, *tk, [&] {
        const std::string top = ".plain" + std::to_string(++serial);
        tk->call({"toplevel", top});
        for (int i = 0; i < widgets; ++i) {
            const std::string child = top + ".w" + std::to_string(i);
            tk->call(
                {i % 3 == 0 ? "button" : "label", child, "-text", "Text " + std::to_string(i)});
            tk->call({"pack", child});
        }
        tk->call({"update", "idletasks"});
        tk->call({"destroy", top});
    });
    bool dark = false;
    const double apply = median_ms(
        rounds, *tk,
        [&] {
            dark = !dark;
            app->apply_theme(dark ? "midnight.json" : "classic.json");
        },
        [&] {
            if (!app->effects_visible) {
                app->toggle_effects_panel();
            }
        });
    std::printf("control window: %d widgets\n", widgets);
    report("apply theme (effects open)", apply, plain_build, 150.0);

    // (b) Switches to the mini bar and back; the bar is built by the first.
    app->minimize_controls();
    app->expand_controls();
    tk->call({"toplevel", ".plain_switch"});
    tk->call({"label", ".plain_switch.l", "-text", "Text"});
    tk->call({"pack", ".plain_switch.l"});
    const double plain_switch = median_ms(rounds, *tk, [&] {
        tk->call({"wm", "withdraw", ".plain_switch"});
        tk->call({"update", "idletasks"});
        tk->call({"wm", "deiconify", ".plain_switch"});
    });
    const double to_bar = median_ms(
        rounds, *tk, [&] { app->minimize_controls(); }, [&] { app->expand_controls(); });
    const double to_full = median_ms(
        rounds, *tk, [&] { app->expand_controls(); }, [&] { app->minimize_controls(); });
    report("switch to the mini bar", to_bar, plain_switch, 30.0);
    report("switch back", to_full, plain_switch, 30.0);
    std::fflush(stdout);
    app->player->stop();
    fs::remove_all(work);
    std::_Exit(0);
}

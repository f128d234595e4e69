#include "app/startup.hpp"

#include <cxxabi.h>
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <typeinfo>

#include "app/facilities.hpp"
#include "app/logo.hpp"
#include "app/startup_log.hpp"
#include "app/update_check_request.hpp"
#include "core/i18n.hpp"
#include "core/paths.hpp"
#include "platform/hotkey_listener.hpp"
#include "platform/x11_window.hpp"
#include "platform/x_errors.hpp"
#include "tk/dispatcher.hpp"
#include "tk/interpreter.hpp"
#include "tk/termination_signals.hpp"
#include "tk/timer_queue.hpp"
#include "tray/tray.hpp"
#include "tray/tray_log.hpp"
#include "vlc/libvlc_api.hpp"

#include <tk.h>

namespace vistrel {
namespace {

std::string type_name(const std::exception& e) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : typeid(e).name();
    std::free(demangled);
    return name;
}

void show_error_box(tk::Interpreter& tk, const std::string& title, const std::string& message) {
    tk.call(
        {"tk_messageBox", "-icon", "error", "-type", "ok", "-title", title, "-message", message});
}

// The libVLC failure comes before the program's window exists: a Tk of its
// own only for the box. Anything failing here (no display) is ignored.
void show_libvlc_error(const std::string& details) {
    try {
        tk::Interpreter tk(nullptr);
        tk.call({"wm", "withdraw", "."});
        show_error_box(tk, t("dlg_error_title"), t("dlg_vlc_load_failed", {{"details", details}}));
        tk.call({"destroy", "."});
    } catch (...) {
    }
}

}  // namespace

int run_program(const char* argv0, const StartupOptions& options) {
    const std::filesystem::path dir =
        options.program_dir.empty() ? program_dir() : options.program_dir;
    set_startup_log_file(dir / "startup.log");
    set_tray_log_file(dir / "tray_debug.log");
    set_locales_dir(dir / "locales");
    startup_log("--- Vistrel_ starting ---");

    const std::filesystem::path bundled = vlc::bundled_libvlc_path(dir);
    std::error_code error;
    if (std::filesystem::exists(bundled, error)) {
        startup_log("VLC ready: " + bundled.string());
    } else {
        startup_log("WARNING: libvlc.so.5 not found at " + bundled.string());
    }
    startup_log("importing libvlc...");
    vlc::LoadedLibVlc libvlc;
    try {
        libvlc = vlc::load_libvlc(dir);
        startup_log("libvlc OK");
    } catch (const std::exception& e) {
        startup_log(std::string("FATAL: libvlc import failed: ") + e.what());
        show_libvlc_error(e.what());
        return 1;
    }

    Facilities facilities;
    startup_log("importing XInput2 hotkeys...");
    const std::string hotkeys_problem = platform::hotkeys_unavailable_reason("");
    facilities.hotkeys = hotkeys_problem.empty();
    startup_log(facilities.hotkeys ? "XInput2 hotkeys OK"
                                   : "WARNING: XInput2 hotkeys unavailable (hotkeys disabled): " +
                                         hotkeys_problem);
    facilities.imaging = imaging_available();
    facilities.autostart = autostart_dir(process_environment()).has_value();
    // Whether a tray icon could be made is settled (and logged) at every
    // start, whether or not a tray is wanted.
    set_tray_availability(facilities.imaging);
    // libcurl's global state, before any update-check worker can run.
    init_release_requests();

    startup_log("main() entered");
    // Owned by nobody on purpose: the process ends with std::_Exit after
    // this function, and tearing Tcl down beside running threads risks a
    // crash for nothing.
    tk::Interpreter* tk = nullptr;
    try {
        tk = new tk::Interpreter(argv0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vistrel: %s\n", e.what());
        return 1;
    }
    // Before any other X connection can raise an error: errors of our own
    // connections, and errors on Tk's that Tk has no handler for, must not
    // reach Xlib's default handler, which exits.
    platform::install_x_error_handler(Tk_Display(Tk_MainWindow(tk->raw())));
    try {
        tk->call({"wm", "title", ".", "Doru Vuvuziduz"});
        // Compact buttons: X11's defaults are much larger than the layout
        // was drawn for.
        tk->call({"option", "add", "*Button.padX", 1, "widgetDefault"});
        tk->call({"option", "add", "*Button.padY", 1, "widgetDefault"});
        tk->call({"option", "add", "*highlightThickness", 0, "widgetDefault"});
        // Invisible until the application object makes it the wallpaper;
        // -alpha needs the withdrawn window to exist first.
        tk->call({"wm", "withdraw", "."});
        tk->call({"update", "idletasks"});
        tk->call({"wm", "attributes", ".", "-alpha", 0.0});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vistrel: %s\n", e.what());
        return 1;
    }
    // Needs a display; the probe writes nothing, so doing it once Tk has
    // its connection changes nothing the user can see.
    try {
        facilities.window_effects =
            platform::window_effects_available(Tk_Display(Tk_MainWindow(tk->raw())));
    } catch (...) {
        facilities.window_effects = false;
    }

    auto* timers = new tk::TimerQueue();
    // Shared with the threads posting to it; the application keeps it alive.
    auto dispatcher = std::make_shared<tk::Dispatcher>();
    AppEnvironment environment;
    environment.tk = tk;
    environment.scheduler = timers;
    environment.facilities = facilities;
    environment.libvlc = libvlc.api;
    environment.program_dir = dir;
    environment.dispatcher = dispatcher;

    std::unique_ptr<DoruVuvuziduzApp> app;
    try {
        app = options.make_app ? options.make_app(std::move(environment))
                               : std::make_unique<DoruVuvuziduzApp>(std::move(environment));
    } catch (const std::exception& e) {
        // By now the partly built object is gone, its player stopped and
        // released before the root window (libVLC's target) is destroyed.
        startup_log("FATAL in vistrel::DoruVuvuziduzApp::DoruVuvuziduzApp:\n" + type_name(e) +
                    ": " + e.what());
        try {
            show_error_box(*tk, t("dlg_startup_error_title"),
                           t("dlg_startup_error_body", {{"error", e.what()}}));
        } catch (...) {
        }
        try {
            tk->call({"destroy", "."});
        } catch (...) {
        }
        return 0;
    }

    // Log-out (SIGTERM, SIGHUP) and Ctrl+C end the run as the close button
    // does; losing the X server still saves the settings before the end.
    DoruVuvuziduzApp* const running = app.get();
    std::optional<tk::TerminationSignals> signals;
    try {
        signals.emplace([running](int) { running->on_closing(); });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vistrel: %s\n", e.what());
    }
    platform::on_x_connection_lost([running] { running->save_before_exit(); });

    tk::run_event_loop(*dispatcher);
    startup_log("mainloop exited");
    app.release();  // see the interpreter above
    std::fflush(stdout);
    return 0;
}

}  // namespace vistrel

// Start at log-in: the control window's switch over the autostart entry.
// The entry on disk is the only record of the choice, so the state is read
// from it every time it is shown.

#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "app/app.hpp"
#include "platform/autostart_entry.hpp"
#include "tk/interpreter.hpp"

namespace vistrel {
namespace {

// The running executable as the kernel names it. When the file was removed
// or replaced after the start, the name ends " (deleted)" and the entry
// refuses it.
std::string running_executable() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        throw std::runtime_error("cannot read /proc/self/exe: " + error.message());
    }
    return exe.string();
}

}  // namespace

bool DoruVuvuziduzApp::is_in_startup() {
    if (!facilities.autostart) {
        return false;
    }
    const auto dir = autostart_dir(process_environment());
    return dir && platform::autostart::is_enabled(*dir);
}

void DoruVuvuziduzApp::set_startup(bool enable) {
    if (!facilities.autostart) {
        return;
    }
    try {
        const auto dir = autostart_dir(process_environment());
        if (!dir) {
            throw std::runtime_error(
                "no autostart folder: XDG_CONFIG_HOME is not an absolute path and no home "
                "folder is known");
        }
        if (enable) {
            platform::autostart::enable(*dir, running_executable());
        } else {
            platform::autostart::disable(*dir);
        }
    } catch (const std::exception& e) {
        std::cout << "Startup toggle error: " << e.what() << std::endl;
    } catch (...) {
        std::cout << "Startup toggle error: unknown error" << std::endl;
    }
}

void DoruVuvuziduzApp::toggle_startup() {
    set_startup(!is_in_startup());
    // Shows what is on disk now, so a refused write leaves the switch as it was.
    const bool on = is_in_startup();
    if (!window_exists(startup_btn)) {
        return;
    }
    if (on) {
        tk.call({startup_btn, "configure", "-text", "  ● ON", "-background", palette.ACCENT,
                 "-foreground", "#1e1e2e"});
    } else {
        tk.call({startup_btn, "configure", "-text", "  ○ OFF", "-background", palette.BG_SURFACE,
                 "-foreground", palette.FG_DIM});
    }
}

}  // namespace vistrel

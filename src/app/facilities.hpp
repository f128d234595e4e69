#pragma once

// The optional facilities, probed once at start-up and never changed:
// features that need a missing one are skipped without a message.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vistrel {

struct Facilities {
    // The X server offers XInput 2, which the system-wide hotkey listener
    // needs.
    bool hotkeys = false;
    // The X display has SHAPE >= 1.1, so the X11 window effects run:
    // click-through, opacity, rounded corners, the window order and the
    // keyboard focus of borderless windows.
    bool window_effects = false;
    // Magick++ can read the icon: the logo, the tray picture, snapshots.
    bool imaging = false;
    // The per-user XDG autostart folder can be named: start at log-in.
    bool autostart = false;
};

// Reads one environment variable; nullopt when unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
EnvLookup process_environment();

// $XDG_CONFIG_HOME/autostart when that is an absolute path, else
// <home>/.config/autostart for the user's home folder ($HOME when absolute,
// else the password database's entry); nothing when there is no home.
std::optional<std::filesystem::path> autostart_dir(const EnvLookup& env);

}  // namespace vistrel

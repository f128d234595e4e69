#pragma once

// The optional facilities, probed once at start-up and never changed:
// features that need a missing one are skipped without a message.
//
// `windows` = an X display with SHAPE >= 1.1 (click-through, corners, raise);
// `imaging` = Magick++ can read the icon (logo, snapshots);
// `registry` = the per-user XDG autostart folder can be named (start at
// log-in); `hotkeys` = the X server offers XInput 2, which the system-wide
// hotkey listener needs.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vistrel {

struct Facilities {
    bool hotkeys = false;   // HOTKEYS_AVAILABLE
    bool windows = false;   // WINDOWS_AVAILABLE
    bool imaging = false;   // IMAGING_AVAILABLE
    bool registry = false;  // REGISTRY_AVAILABLE
};

// The Windows extended-style values the click-through recipe sets there,
// kept as names only: the X11 layer works with shapes and properties
// instead.
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr unsigned WS_EX_TRANSPARENT = 0x20;
inline constexpr unsigned WS_EX_LAYERED = 0x80000;

// Reads one environment variable; nullopt when unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
EnvLookup process_environment();

// $XDG_CONFIG_HOME/autostart when that is an absolute path, else
// <home>/.config/autostart for the user's home folder ($HOME when absolute,
// else the password database's entry); nothing when there is no home.
std::optional<std::filesystem::path> autostart_dir(const EnvLookup& env);

}  // namespace vistrel

/*
 * Supplies an environment reader over std::getenv and derives the per-user autostart folder from
 * it: an absolute XDG_CONFIG_HOME comes first, then the home folder that user_home_folder gives
 * for HOME.
 */
#include "app/facilities.hpp"

#include "core/paths.hpp"

#include <cstdlib>

namespace vistrel {

EnvLookup process_environment() {
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) {
            return std::nullopt;
        }
        // Copied at once, since later environment calls may overwrite the storage getenv points
        // into.
        return std::string(value);
    };
}

std::optional<std::filesystem::path> autostart_dir(const EnvLookup& env) {
    // The XDG base-directory rules ignore relative values.
    if (const auto config_home = env("XDG_CONFIG_HOME");
        config_home && std::filesystem::path(*config_home).is_absolute()) {
        return std::filesystem::path(*config_home) / "autostart";
    }
    if (const auto home = user_home_folder(env("HOME"))) {
        return *home / ".config" / "autostart";
    }
    return std::nullopt;
}

}  // namespace vistrel

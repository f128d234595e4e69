#pragma once

// Reading the settings group `tray`, which nothing in the program writes:
// a missing group, a missing member or a member that is not true or false
// counts as the member's default.

#include "core/json_format.hpp"

namespace vistrel {

inline bool tray_group_flag(const Json& tray_group, const char* key, bool fallback) {
    if (!tray_group.is_object()) {
        return fallback;
    }
    const auto found = tray_group.find(key);
    if (found == tray_group.end() || !found->is_boolean()) {
        return fallback;
    }
    return found->get<bool>();
}

}  // namespace vistrel

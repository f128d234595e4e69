#pragma once

// Reading single values out of hand-editable settings without trusting
// their type: a value of another kind reads as nothing instead of throwing.

#include <climits>
#include <cstdint>
#include <optional>

#include "core/json_format.hpp"

namespace vistrel {

// A JSON integer that fits an int; nothing for reals, text, other kinds and
// integers out of range.
inline std::optional<int> json_int(const Json& value) {
    if (!value.is_number_integer()) {
        return std::nullopt;
    }
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(INT_MAX)) {
            return std::nullopt;
        }
        return static_cast<int>(number);
    }
    const auto number = value.get<std::int64_t>();
    if (number < INT_MIN || number > INT_MAX) {
        return std::nullopt;
    }
    return static_cast<int>(number);
}

}  // namespace vistrel

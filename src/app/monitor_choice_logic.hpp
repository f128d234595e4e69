#pragma once

// Pure rules of the control window's display and language boxes: which
// entries they offer, which entry they show for the stored setting, and what
// a chosen entry stores. No Tk here (control_setting_rows.cpp and
// monitor_choice.cpp build the boxes and show the boxes' messages); the
// translated fixed texts come in as arguments.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_format.hpp"

namespace vistrel {

// The display box never lists more entries than this, so with the two fixed
// entries at most eight monitors are offered.
inline constexpr std::size_t MAX_MONITOR_OPTIONS = 10;

// The two fixed texts (primary monitor, span of all monitors), then the
// monitor descriptions in their order while the list is shorter than
// MAX_MONITOR_OPTIONS.
std::vector<std::string> monitor_options(const std::string& primary_text,
                                         const std::string& span_text,
                                         const std::vector<std::string>& descriptions);

// The entry the display box shows for the stored `monitors` group: 1 (the
// span) for the mode "all_span", else 0 (the primary monitor). A "selected"
// mode shows 0 too, so the box never tells which monitor is stored; a group
// or mode of the wrong kind counts as "primary".
int monitor_preset_index(const Json& monitors);

// What the Apply button stores for the box's text.
struct MonitorChoice {
    std::string mode;                   // "primary", "all_span" or "selected"
    std::optional<int> selected_index;  // 0-based; set only for "selected"

    bool operator==(const MonitorChoice&) const = default;
};

// The text of `primary_text` gives "primary", that of `span_text` "all_span"
// (both compared exactly). Any other text is read as a monitor description:
// its second blank-separated word, less the colons at its end, is the monitor
// number N counted from 1 ("Monitor 2: 2560x1440" gives "selected" with
// index 1). A text with fewer than two words, or whose word is not made of
// ASCII digits only, or is 0 or beyond the int range, gives "primary".
MonitorChoice monitor_choice_from_text(std::string_view text, std::string_view primary_text,
                                       std::string_view span_text);

// `group` with the choice written in: `mode` always, `selected_monitors` as
// a list of the one index for "selected"; every other member (a stored
// selection under another mode, `per_monitor_videos`, unknown keys) is kept.
// A group that is not an object starts as an empty one.
Json with_monitor_choice(Json group, const MonitorChoice& choice);

// The language box: the native names of SUPPORTED_LANGUAGES in its order.
std::vector<std::string> language_names();
// The box position of a stored language code; 0 (English) for a code that
// is not in the table.
int language_index(std::string_view code);
// The code at a box position; nothing for a position outside the table.
std::optional<std::string> language_code_at(int index);

}  // namespace vistrel

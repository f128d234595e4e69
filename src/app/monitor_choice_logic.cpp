/*
 * Holds the pure rules behind the display and language boxes. For monitors it builds the option
 * list, maps the stored group to a box index, reads the box text back into a MonitorChoice and
 * merges that choice into the stored group. Reading a description relies on the monitor number
 * being its second word. For languages it maps between SUPPORTED_LANGUAGES positions and codes.
 */
#include "app/monitor_choice_logic.hpp"

#include <charconv>

#include "core/i18n.hpp"

namespace vistrel {
namespace {

// The same six characters as isspace in the C locale, checked directly so the result does not
// depend on the locale.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The second word of `text` split at runs of blanks, or nothing.
std::optional<std::string_view> second_word(std::string_view text) {
    // For "  Monitor 2: 2560x1440" the first pass skips the blanks and reads "Monitor", and the
    // second returns "2:". For "Monitor" alone the second pass reaches the end and gives nothing.
    std::size_t pos = 0;
    for (int word = 0; word < 2; ++word) {
        while (pos < text.size() && is_blank(text[pos])) {
            ++pos;
        }
        if (pos == text.size()) {
            return std::nullopt;
        }
        const std::size_t start = pos;
        while (pos < text.size() && !is_blank(text[pos])) {
            ++pos;
        }
        if (word == 1) {
            return text.substr(start, pos - start);
        }
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> monitor_options(const std::string& primary_text,
                                         const std::string& span_text,
                                         const std::vector<std::string>& descriptions) {
    std::vector<std::string> options = {primary_text, span_text};
    for (const std::string& description : descriptions) {
        // Checked before each push, so the two fixed texts plus at most eight descriptions fill
        // the list.
        if (options.size() >= MAX_MONITOR_OPTIONS) {
            break;
        }
        options.push_back(description);
    }
    return options;
}

int monitor_preset_index(const Json& monitors) {
    if (!monitors.is_object()) {
        return 0;
    }
    const auto mode = monitors.find("mode");
    // Any mode other than "all_span", "selected" included, maps to index 0.
    return mode != monitors.end() && mode->is_string() && *mode == "all_span" ? 1 : 0;
}

MonitorChoice monitor_choice_from_text(std::string_view text, std::string_view primary_text,
                                       std::string_view span_text) {
    if (text == primary_text) {
        return {"primary", std::nullopt};
    }
    if (text == span_text) {
        return {"all_span", std::nullopt};
    }
    const auto word = second_word(text);
    if (!word) {
        return {"primary", std::nullopt};
    }
    std::string_view digits = *word;
    // Every trailing colon is removed, so "2::" becomes "2".
    while (!digits.empty() && digits.back() == ':') {
        digits.remove_suffix(1);
    }
    int number = 0;
    // from_chars reports an error for an empty text or one past the int range. It does not take
    // '+', and it stops early on trailing characters such as "2a", which the end check rejects.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // from_chars would take a leading '-'; a monitor number has digits only.
    if (digits.empty() || digits.front() == '-' || error != std::errc() ||
        end != digits.data() + digits.size() || number < 1) {
        return {"primary", std::nullopt};
    }
    // The box counts from 1 and the setting from 0, so "3" stores index 2.
    return {"selected", number - 1};
}

Json with_monitor_choice(Json group, const MonitorChoice& choice) {
    if (!group.is_object()) {
        group = Json::object();
    }
    group["mode"] = choice.mode;
    if (choice.selected_index) {
        // The list is written only for "selected"; the other modes leave any stored list as it
        // was.
        group["selected_monitors"] = Json::array({*choice.selected_index});
    }
    return group;
}

std::vector<std::string> language_names() {
    std::vector<std::string> names;
    for (const Language& language : SUPPORTED_LANGUAGES) {
        names.emplace_back(language.name);
    }
    return names;
}

int language_index(std::string_view code) {
    for (std::size_t i = 0; i < SUPPORTED_LANGUAGES.size(); ++i) {
        if (SUPPORTED_LANGUAGES[i].code == code) {
            return static_cast<int>(i);
        }
    }
    // An unknown code falls back to the first table entry.
    return 0;
}

std::optional<std::string> language_code_at(int index) {
    // The bounds are checked before indexing, so an out-of-range position gives nothing.
    if (index < 0 || index >= static_cast<int>(SUPPORTED_LANGUAGES.size())) {
        return std::nullopt;
    }
    return std::string(SUPPORTED_LANGUAGES[index].code);
}

}  // namespace vistrel

/*
 * Reads theme JSON files from a templates folder, lists them for a picker and copies their colours
 * into a Palette. read_theme_object is the single gate: the name must be a plain file name and the
 * file a readable regular file with no byte-order mark whose content parses to a JSON object.
 * read_theme falls back to an empty object. list_themes gathers names ending in ".json" in any
 * case, sorts them by lower-cased name and skips any the gate refuses. apply_theme_data accepts
 * only valid colours for PALETTE_KEYS and logs the rest.
 */
#include "app/theme.hpp"

#include <algorithm>
#include <optional>
#include <system_error>

#include "core/file_read.hpp"

namespace vistrel {

namespace {

// A name that stays inside its folder: no separator, not "." or "..", and no
// NUL (which would cut the path short when it reaches the system).
bool is_plain_file_name(std::string_view name) {
    // The explicit length 2 makes the NUL part of the set; a view built from "/\0" alone would
    // stop at the NUL and check only '/'.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string ascii_lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// The file name with every lower-case ".json" taken out ("a.json.json" ->
// "a", "c.JSON" stays as it is).
std::string without_json_suffix(std::string name) {
    // Matching is case-sensitive, and the search resumes where the erase happened. "a.json.json"
    // finds ".json" at 1, giving "a.json", then finds it at 1 again, giving "a".
    for (std::size_t at = name.find(".json"); at != std::string::npos;
         at = name.find(".json", at)) {
        name.erase(at, 5);
    }
    return name;
}

std::optional<std::string> string_member(const Json& data, const char* key) {
    const auto it = data.find(key);
    if (it == data.end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

std::optional<std::string> colour_member(const Json& data, const char* key) {
    auto value = string_member(data, key);
    // A string that is not a valid colour counts as missing, so the caller's fallback applies.
    if (value && !is_theme_colour(*value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

Json read_theme(const std::filesystem::path& templates_dir, const std::string& theme_file) {
    return read_theme_object(templates_dir, theme_file).value_or(Json::object());
}

std::optional<Json> read_theme_object(const std::filesystem::path& templates_dir,
                                      const std::string& theme_file) {
    // This refuses any name that could reach outside templates_dir, such as "../x" or "sub/x".
    if (!is_plain_file_name(theme_file)) {
        return std::nullopt;
    }
    std::optional<std::string> content;
    try {
        // Any failure while reading makes the file count as unreadable, so one bad file cannot
        // abort a listing.
        content = try_read_regular_file(templates_dir / theme_file);
    } catch (...) {
        return std::nullopt;
    }
    // The parser would skip a byte-order mark; a theme saved with one is
    // refused like any other broken file, so it is noticed at once.
    if (!content || content->starts_with("\xEF\xBB\xBF")) {
        return std::nullopt;
    }
    // The third argument, false, makes parse return a discarded value instead of throwing on
    // malformed text.
    Json document = Json::parse(*content, nullptr, false);
    // Valid JSON that is not an object, such as an array or a number, is refused too.
    if (document.is_discarded() || !document.is_object()) {
        return std::nullopt;
    }
    return document;
}

std::vector<ui::ThemeEntry> list_themes(const std::filesystem::path& templates_dir) {
    struct Found {
        std::string file;
        std::string sort_key;
    };
    std::vector<Found> found;
    std::error_code error;
    // The error_code form turns a missing or unreadable folder into an empty list instead of an
    // exception.
    std::filesystem::directory_iterator it(templates_dir, error);
    if (error) {
        return {};
    }
    for (const std::filesystem::directory_entry& entry : it) {
        std::string name = entry.path().filename().string();
        const std::string lower = ascii_lower(name);
        if (lower.ends_with(".json")) {
            found.push_back({std::move(name), lower});
        }
    }
    // Stable sorting on the lower-case key keeps names that differ only in case in directory
    // order.
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.sort_key < b.sort_key; });

    std::vector<ui::ThemeEntry> themes;
    for (const Found& theme_file : found) {
        const std::optional<Json> data = read_theme_object(templates_dir, theme_file.file);
        if (!data) {
            continue;
        }
        ui::ThemeEntry entry;
        entry.file = theme_file.file;
        // Without a "name" string the title is the file name without ".json": "dark.json" becomes
        // "dark".
        entry.title = string_member(*data, "name").value_or(without_json_suffix(theme_file.file));
        entry.description = string_member(*data, "description").value_or("");
        const char* const swatch_keys[] = {"BG", "ACCENT", "FG", "RED"};
        // Slot i reads swatch_keys[i]; an absent or invalid colour takes ui::SWATCH_FALLBACKS[i].
        for (std::size_t i = 0; i < entry.swatches.size(); ++i) {
            entry.swatches[i] =
                colour_member(*data, swatch_keys[i]).value_or(ui::SWATCH_FALLBACKS[i]);
        }
        // An empty string stands for no accent colour in the theme.
        entry.accent = colour_member(*data, "ACCENT").value_or("");
        entry.accent_hover = colour_member(*data, "ACCENT_HOVER").value_or("");
        themes.push_back(std::move(entry));
    }
    return themes;
}

bool is_theme_colour(std::string_view value) {
    if (value.size() < 2 || value.front() != '#') {
        return false;
    }
    const std::string_view digits = value.substr(1);
    const std::size_t count = digits.size();
    // The accepted forms are #rgb, #rrggbb, #rrrgggbbb and #rrrrggggbbbb. "#1a2" passes, while
    // "#1a2b" (4 digits) fails.
    if (count != 3 && count != 6 && count != 9 && count != 12) {
        return false;
    }
    for (const char c : digits) {
        if (!is_hex_digit(c)) {
            return false;
        }
    }
    return true;
}

void apply_theme_data(Palette& palette, const Json& data, std::ostream& log) {
    if (!data.is_object()) {
        return;
    }
    // Only keys listed in PALETTE_KEYS are looked at; other members are ignored without a warning.
    for (const std::string_view key : PALETTE_KEYS) {
        const auto member = data.find(std::string(key));
        if (member == data.end()) {
            continue;
        }
        if (member->is_string() && is_theme_colour(member->get_ref<const std::string&>())) {
            *palette.find(key) = member->get<std::string>();
        } else {
            // Compact dump (indent -1) with the replace handler, so invalid UTF-8 in the value
            // cannot throw while the warning is written.
            log << "Warning: ignoring invalid theme colour " << key << ": "
                << member->dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
        }
    }
}

}  // namespace vistrel

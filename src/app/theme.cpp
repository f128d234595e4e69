#include "app/theme.hpp"

#include <optional>

#include "core/file_read.hpp"

namespace vistrel {

namespace {

// A name that stays inside its folder: no separator, not "." or "..", and no
// NUL (which would cut the path short when it reaches the system).
bool is_plain_file_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

Json read_theme(const std::filesystem::path& templates_dir, const std::string& theme_file) {
    if (!is_plain_file_name(theme_file)) {
        return Json::object();
    }
    std::optional<std::string> content;
    try {
        content = try_read_regular_file(templates_dir / theme_file);
    } catch (...) {
        return Json::object();
    }
    // The parser would skip a byte-order mark; a theme saved with one is
    // refused like any other broken file, so it is noticed at once.
    if (!content || content->starts_with("\xEF\xBB\xBF")) {
        return Json::object();
    }
    Json document = Json::parse(*content, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return Json::object();
    }
    return document;
}

bool is_theme_colour(std::string_view value) {
    if (value.size() < 2 || value.front() != '#') {
        return false;
    }
    const std::string_view digits = value.substr(1);
    const std::size_t count = digits.size();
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
    for (const std::string_view key : PALETTE_KEYS) {
        const auto member = data.find(std::string(key));
        if (member == data.end()) {
            continue;
        }
        if (member->is_string() && is_theme_colour(member->get_ref<const std::string&>())) {
            *palette.find(key) = member->get<std::string>();
        } else {
            log << "Warning: ignoring invalid theme colour " << key << ": "
                << member->dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
        }
    }
}

}  // namespace vistrel

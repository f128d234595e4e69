#include "core/i18n.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <optional>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "core/file_read.hpp"
#include "core/paths.hpp"

namespace vistrel {

namespace {

struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
        return std::hash<std::string_view>{}(text);
    }
};

// Key to text. Only non-empty string texts are kept, so a key that is
// absent, empty, null or of another type all mean "not in this language".
using Table = std::unordered_map<std::string, std::string, StringHash, std::equal_to<>>;

struct State {
    std::filesystem::path locales_dir;  // <program folder>/locales unless a test moves it
    std::string current_lang = "en";
    Table strings;   // the current language
    Table fallback;  // English while another language is current, else empty
};

// Reads locales/<code>.json afresh. `code` is always a row of
// SUPPORTED_LANGUAGES, so the path never leaves the folder.
Table load(const std::filesystem::path& dir, std::string_view code) {
    const std::optional<std::string> content =
        try_read_regular_file(dir / (std::string(code) + ".json"));
    if (!content) {
        return {};
    }
    const std::string& bytes = *content;

    // The parser would skip a byte-order mark; a table saved with one is
    // rejected so that such a file is noticed instead of half-working.
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        return {};
    }
    // The parser rejects invalid UTF-8 anywhere in the text (every non-ASCII
    // byte outside a string is a syntax error anyway), so one bad byte
    // costs the whole table, never a garbled text on screen.
    const nlohmann::json document = nlohmann::json::parse(bytes, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return {};
    }
    Table table;
    table.reserve(document.size());
    for (auto member = document.begin(); member != document.end(); ++member) {
        const nlohmann::json& text = member.value();
        if (text.is_string() && !text.get_ref<const std::string&>().empty()) {
            table.emplace(member.key(), text.get<std::string>());
        }
    }
    return table;
}

// A function-local static, so `t` works before `set_language` (the error box
// for a missing libVLC) and no other static's initialisation order matters.
State& state() {
    static State instance = [] {
        State initial;
        initial.locales_dir = program_dir() / "locales";
        initial.strings = load(initial.locales_dir, "en");
        return initial;
    }();
    return instance;
}

const std::string* find_text(std::string_view key) {
    const State& current = state();
    if (const auto found = current.strings.find(key); found != current.strings.end()) {
        return &found->second;
    }
    if (const auto found = current.fallback.find(key); found != current.fallback.end()) {
        return &found->second;
    }
    return nullptr;
}

// A field we fill is a bare name: not empty, not a position (all digits) and
// without the conversion, format or access forms (":", "!", ".", "[").
bool is_plain_name(std::string_view name) {
    if (name.empty() || name.find_first_of(":!.[{") != std::string_view::npos) {
        return false;
    }
    return !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

const TextValue* find_value(std::initializer_list<NamedValue> values, std::string_view name) {
    const auto found = std::find_if(values.begin(), values.end(),
                                    [&](const NamedValue& value) { return value.name == name; });
    return found == values.end() ? nullptr : &found->value;
}

// One left-to-right pass: a value is copied as it is and never scanned again,
// so a file name holding "{name}" stays literal. Nothing when any field
// cannot be filled; the caller then shows the text unfilled.
std::optional<std::string> fill(std::string_view text, std::initializer_list<NamedValue> values) {
    std::string out;
    out.reserve(text.size() + 32);
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t brace = text.find_first_of("{}", at);
        if (brace == std::string_view::npos) {
            out.append(text.substr(at));
            break;
        }
        out.append(text.substr(at, brace - at));
        if (brace + 1 < text.size() && text[brace + 1] == text[brace]) {
            out.push_back(text[brace]);
            at = brace + 2;
            continue;
        }
        if (text[brace] == '}') {
            return std::nullopt;
        }
        const std::size_t close = text.find('}', brace + 1);
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view name = text.substr(brace + 1, close - brace - 1);
        const TextValue* value = is_plain_name(name) ? find_value(values, name) : nullptr;
        if (value == nullptr) {
            return std::nullopt;
        }
        out.append(value->text());
        at = close + 1;
    }
    return out;
}

template <typename Number>
std::string integer_text(Number number) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::string(buffer, result.ptr);
}

}  // namespace

std::string TextValue::signed_text(std::int64_t number) {
    return integer_text(number);
}

std::string TextValue::unsigned_text(std::uint64_t number) {
    return integer_text(number);
}

// Shortest round-trip digits, laid out in fixed notation for decimal
// exponents -4..15 (always with a fractional part: "3.0") and in scientific
// notation otherwise ("1e+16", "1e-05"), the usual repr of a real.
std::string TextValue::real_text(double number) {
    if (std::isnan(number)) {
        return "nan";
    }
    if (std::isinf(number)) {
        return number < 0 ? "-inf" : "inf";
    }
    char buffer[64];
    const auto scientific =
        std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
    const std::string_view shortest(buffer, scientific.ptr);
    const std::size_t e = shortest.find('e');
    std::string_view exponent_text = shortest.substr(e + 1);
    if (exponent_text.front() == '+') {
        exponent_text.remove_prefix(1);
    }
    int exponent = 0;
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
    if (exponent < -4 || exponent >= 16) {
        return std::string(shortest);
    }
    const auto fixed =
        std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed);
    std::string text(buffer, fixed.ptr);
    if (text.find('.') == std::string::npos) {
        text += ".0";
    }
    return text;
}

void set_language(std::string_view code) {
    const auto row = std::find_if(SUPPORTED_LANGUAGES.begin(), SUPPORTED_LANGUAGES.end(),
                                  [&](const Language& language) { return language.code == code; });
    const std::string_view chosen = row == SUPPORTED_LANGUAGES.end() ? "en" : row->code;
    State& current = state();
    current.current_lang = std::string(chosen);
    current.strings = load(current.locales_dir, chosen);
    current.fallback = chosen == "en" ? Table{} : load(current.locales_dir, "en");
}

std::string get_language() {
    return state().current_lang;
}

std::string t(std::string_view key) {
    const std::string* text = find_text(key);
    return text != nullptr ? *text : std::string(key);
}

std::string t(std::string_view key, std::initializer_list<NamedValue> values) {
    const std::string* found = find_text(key);
    const std::string_view text = found != nullptr ? std::string_view(*found) : key;
    if (values.size() == 0) {
        return std::string(text);
    }
    if (std::optional<std::string> filled = fill(text, values)) {
        return std::move(*filled);
    }
    return std::string(text);
}

void set_locales_dir(const std::filesystem::path& dir) {
    State& current = state();
    current.locales_dir = dir;
    current.current_lang = "en";
    current.strings = load(dir, "en");
    current.fallback.clear();
}

}  // namespace vistrel

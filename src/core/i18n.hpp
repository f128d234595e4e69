#pragma once

// Interface texts in the user's language.
//
// Each language has one table, <program folder>/locales/<code>.json: a flat
// JSON object from key to text. `t` answers from the current language, then
// English, then with the key itself, so a missing text shows its key instead
// of failing. The language is chosen once during start-up; a change applies
// at the next start.
//
// Does:
//   - read a table as a whole or not at all: a missing or unreadable file,
//     invalid JSON or UTF-8, a byte-order mark or a top-level non-object all
//     give an empty table, silently;
//   - treat empty, null and non-string texts as missing;
//   - fill named placeholders ("{name}") when values are given.
// Does not:
//   - watch or re-read the files after `set_language`;
//   - report missing keys or broken tables (the visible key is the sign);
//   - lock: the state is written only on the main thread before any other
//     thread exists, and only read afterwards.

#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vistrel {

struct Language {
    std::string_view code;  // file name stem in locales/, compared case-sensitively
    std::string_view name;  // the language's own name, shown in the language box
};

// The language box lists these names in this order and maps the chosen row
// back to the code in the same position.
inline constexpr std::array<Language, 10> SUPPORTED_LANGUAGES{{
    {"en", "English"},
    {"it", "Italiano"},
    {"de", "Deutsch"},
    {"es", "Español"},
    {"fr", "Français"},
    {"ru", "Русский"},
    {"zh", "中文"},
    {"ja", "日本語"},
    {"ko", "한국어"},
    {"th", "ไทย"},
}};

// A value for a placeholder, turned into its text when constructed: text as
// given, integers in decimal, reals in their shortest round-trip form
// ("2.5", "3.0", "1e+16"). bool and char are refused at compile time, since
// neither has one obvious text.
class TextValue {
  public:
    TextValue(std::string text) : text_(std::move(text)) {}
    TextValue(std::string_view text) : text_(text) {}
    TextValue(const char* text) : text_(text) {}
    template <typename T>
    requires std::is_arithmetic_v<T> &&
        (!std::is_same_v<T, bool>)&&(!std::is_same_v<T, char>)TextValue(T number)
        : text_(decimal(number)) {}

    const std::string& text() const { return text_; }

  private:
    template <typename T>
    static std::string decimal(T number) {
        if constexpr (std::is_floating_point_v<T>) {
            return real_text(static_cast<double>(number));
        } else if constexpr (std::is_signed_v<T>) {
            return signed_text(number);
        } else {
            return unsigned_text(number);
        }
    }
    static std::string signed_text(std::int64_t number);
    static std::string unsigned_text(std::uint64_t number);
    static std::string real_text(double number);

    std::string text_;
};

struct NamedValue {
    std::string name;
    TextValue value;
};

// Makes `code` current when it is one of SUPPORTED_LANGUAGES (exact match),
// else English, and reads its table; for another language than English the
// English table is read again as the fallback.
void set_language(std::string_view code);
// The current language code; "en" until `set_language` chooses another.
std::string get_language();

// The text for `key`: current language, else English, else `key` itself.
// Works before `set_language` (English). Never fails on any text.
std::string t(std::string_view key);
// As above, then filled in one left-to-right pass: "{name}" becomes the value
// given under that name, "{{" and "}}" become single braces, unused values are
// ignored. If any field cannot be filled (unknown name, "{}", "{0}", a format
// such as "{n:>5}", "{n!r}", "{n.x}", "{n[0]}", or an unmatched brace), the
// text comes back exactly as found. With no values the text is not scanned.
std::string t(std::string_view key, std::initializer_list<NamedValue> values);

// Points the module at another locales folder (tests) and returns it to its
// start state: English current, English read from there, no fallback.
// The default folder is <program folder>/locales.
void set_locales_dir(const std::filesystem::path& dir);

}  // namespace vistrel

/*
 * Hotkeys are written as combos such as "<ctrl>+<shift>+a": tokens joined by '+', each a printable
 * ASCII character or a bracketed name. parse_hotkey_combo turns a combo into one set of X key
 * symbols per token; tk_event_to_combo builds a combo from a Tk key event; combo_display makes the
 * on-screen text; merge_hotkey_bindings lays the user overrides over the defaults;
 * find_hotkey_conflict compares bindings. HotkeyMatcher works on keycodes, keeping the set held
 * down and reporting which entries a new press completes.
 */
#include "core/hotkeys.hpp"

// Key symbol constants only (no Xlib types or calls).
#include <X11/keysym.h>

#include <algorithm>
#include <cctype>

namespace vistrel {
namespace {

// A pair of texts: a Tk key symbol and its combo token in one table, a combo token and its display
// word in the other.
struct KeysymToken {
    std::string_view keysym;
    std::string_view token;
};

// Tk key symbols whose token is not simply the character itself.
constexpr std::array<KeysymToken, 19> TK_KEYSYM_TO_HOTKEY = {{
    {"Left", "<left>"},
    {"Right", "<right>"},
    {"Up", "<up>"},
    {"Down", "<down>"},
    {"space", "<space>"},
    {"Return", "<enter>"},
    {"Tab", "<tab>"},
    // X11 reports Shift+Tab as its own key symbol.
    {"ISO_Left_Tab", "<tab>"},
    {"bracketleft", "["},
    {"bracketright", "]"},
    {"comma", ","},
    {"period", "."},
    {"slash", "/"},
    {"backslash", "\\"},
    {"minus", "-"},
    {"equal", "="},
    {"grave", "`"},
    {"semicolon", ";"},
    {"apostrophe", "'"},
}};

constexpr std::array<std::string_view, 10> TK_MODIFIER_KEYSYMS = {
    "Control_L", "Control_R", "Shift_L", "Shift_R", "Alt_L",
    "Alt_R",     "Meta_L",    "Meta_R",  "Super_L", "Super_R"};

// Fixed words, the same in every language.
constexpr std::array<KeysymToken, 11> COMBO_DISPLAY_WORDS = {{
    {"<ctrl>", "Ctrl"},
    {"<shift>", "Shift"},
    {"<alt>", "Alt"},
    {"<left>", "\u2190"},
    {"<right>", "\u2192"},
    {"<up>", "\u2191"},
    {"<down>", "\u2193"},
    {"<space>", "Space"},
    {"<enter>", "Enter"},
    {"<tab>", "Tab"},
    {"<esc>", "Esc"},
}};

// Bits of the Tk event state tested by tk_event_to_combo; either of the last two counts as Alt.
constexpr unsigned STATE_SHIFT = 0x1;
constexpr unsigned STATE_CONTROL = 0x4;
constexpr unsigned STATE_MOD1 = 0x8;
constexpr unsigned STATE_ALT_WINDOWS = 0x20000;

struct NamedKey {
    std::string_view name;  // the token without its angle brackets
    HotkeyKey keysyms;
};

// Built once, on first call. Each name lists every key symbol that counts as that key, so left or
// right Ctrl both satisfy "<ctrl>".
const std::vector<NamedKey>& named_keys() {
    static const std::vector<NamedKey> keys = {
        {"ctrl", {XK_Control_L, XK_Control_R}},
        {"shift", {XK_Shift_L, XK_Shift_R}},
        {"alt", {XK_Alt_L, XK_Alt_R, XK_Meta_L, XK_Meta_R}},
        {"left", {XK_Left}},
        {"right", {XK_Right}},
        {"up", {XK_Up}},
        {"down", {XK_Down}},
        {"space", {XK_space}},
        {"enter", {XK_Return, XK_KP_Enter}},
        {"tab", {XK_Tab, XK_ISO_Left_Tab}},
        {"esc", {XK_Escape}},
    };
    return keys;
}

// "f1" .. "f35": the X function keys are numbered without gaps.
std::optional<std::uint32_t> function_key(std::string_view name) {
    // Two or three characters limit the number to at most 99 before the range check, so it cannot
    // overflow; "f12" gives 12 and XK_F1 + 11.
    if (name.size() < 2 || name.size() > 3 || name[0] != 'f') {
        return std::nullopt;
    }
    int number = 0;
    for (const char c : name.substr(1)) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        number = number * 10 + (c - '0');
    }
    // "f01" is refused rather than taken as "f1"; "f0" and "f36" fail the range.
    if (name[1] == '0' || number < 1 || number > 35) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(XK_F1 + number - 1);
}

// Empty text is not all digits, so a lone "F" is no function key.
bool all_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string ascii_upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

std::string quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

// Turns one token into the set of key symbols that satisfy it; `combo` is only used in error
// messages.
HotkeyKey parse_token(std::string_view token, std::string_view combo) {
    if (token.empty()) {
        throw HotkeyParseError("empty key in hotkey " + quoted(combo));
    }
    if (token.size() == 1) {
        const unsigned char c = static_cast<unsigned char>(token[0]);
        // Printable ASCII: its X key symbol is its own code.
        if (c <= 0x20 || c >= 0x7f) {
            throw HotkeyParseError("unknown key " + quoted(token) + " in hotkey " + quoted(combo));
        }
        // A letter matches in either case, so "a" gives {'a', 'A'} and still matches while Shift
        // is held.
        if (std::isalpha(c)) {
            return {static_cast<std::uint32_t>(std::tolower(c)),
                    static_cast<std::uint32_t>(std::toupper(c))};
        }
        return {c};
    }
    // Anything longer than one character must be a bracketed name.
    if (token.front() != '<' || token.back() != '>') {
        throw HotkeyParseError("unknown key " + quoted(token) + " in hotkey " + quoted(combo));
    }
    const std::string_view name = token.substr(1, token.size() - 2);
    for (const NamedKey& key : named_keys()) {
        if (key.name == name) {
            return key.keysyms;
        }
    }
    if (const auto keysym = function_key(name)) {
        return {*keysym};
    }
    throw HotkeyParseError("unknown key name " + quoted(token) + " in hotkey " + quoted(combo));
}

}  // namespace

// Every action in HOTKEY_ACTIONS gets exactly one binding, in that order: its override when that
// is a text, else its default. A null overrides value means no overrides and is not reported.
MergedBindings merge_hotkey_bindings(const Json& overrides) {
    MergedBindings merged;
    const bool usable = overrides.is_object();
    if (!usable && !overrides.is_null()) {
        merged.problem = "hotkey_overrides is not an object, using the defaults";
    }
    for (const HotkeyAction& action : HOTKEY_ACTIONS) {
        std::string combo = action.default_combo;
        if (usable) {
            const auto found = overrides.find(action.id);
            if (found != overrides.end()) {
                if (found->is_string()) {
                    combo = found->get<std::string>();
                } else if (merged.problem.empty()) {
                    merged.problem = std::string("hotkey_overrides.") + action.id +
                                     " is not a text, using its default";
                }
            }
        }
        merged.bindings.emplace_back(action.id, std::move(combo));
    }
    return merged;
}

// Nothing comes back for a lone modifier press or for a key with no modifier held. Modifiers are
// always written in the order ctrl, shift, alt: "bracketleft" with state 0x5 gives
// "<ctrl>+<shift>+[".
std::optional<std::string> tk_event_to_combo(std::string_view keysym, unsigned state) {
    if (keysym.empty() || std::find(TK_MODIFIER_KEYSYMS.begin(), TK_MODIFIER_KEYSYMS.end(),
                                    keysym) != TK_MODIFIER_KEYSYMS.end()) {
        return std::nullopt;
    }
    std::string combo;
    if (state & STATE_CONTROL) {
        combo += "<ctrl>+";
    }
    if (state & STATE_SHIFT) {
        combo += "<shift>+";
    }
    if (state & (STATE_MOD1 | STATE_ALT_WINDOWS)) {
        combo += "<alt>+";
    }
    if (combo.empty()) {
        return std::nullopt;
    }
    for (const KeysymToken& row : TK_KEYSYM_TO_HOTKEY) {
        if (row.keysym == keysym) {
            return combo + std::string(row.token);
        }
    }
    // A single character is lowercased, so Shift+a, reported as "A", gives "<shift>+a", the
    // spelling parse_token accepts.
    if (keysym.size() == 1) {
        const unsigned char c = static_cast<unsigned char>(keysym[0]);
        return combo + static_cast<char>(std::tolower(c));
    }
    // "F5" gives "<f5>"; other multi-character key symbols are not recordable.
    if (keysym.front() == 'F' && all_digits(keysym.substr(1))) {
        return combo + "<f" + std::string(keysym.substr(1)) + ">";
    }
    return std::nullopt;
}

// Splits at each '+' and maps every part: "<ctrl>+<f5>" gives "Ctrl + F5", "<alt>+x" gives "Alt +
// X".
std::string combo_display(std::string_view combo) {
    if (combo.empty()) {
        return {};
    }
    std::string text;
    std::size_t start = 0;
    while (true) {
        const std::size_t plus = combo.find('+', start);
        const std::string_view part = combo.substr(
            start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
        // The separator goes before every part but the first.
        if (start > 0) {
            text += " + ";
        }
        const auto word = std::find_if(COMBO_DISPLAY_WORDS.begin(), COMBO_DISPLAY_WORDS.end(),
                                       [&](const KeysymToken& row) { return row.keysym == part; });
        if (word != COMBO_DISPLAY_WORDS.end()) {
            text += word->token;
        } else if (part.size() >= 4 && part.substr(0, 2) == "<f" && part.back() == '>' &&
                   all_digits(part.substr(2, part.size() - 3))) {
            text += ascii_upper(part.substr(1, part.size() - 2));
        } else {
            text += ascii_upper(part);
        }
        if (plus == std::string_view::npos) {
            break;
        }
        start = plus + 1;
    }
    return text;
}

// Compares combo texts exactly and returns the first other action bound to the same text. An empty
// combo means unbound and never conflicts.
std::optional<std::string> find_hotkey_conflict(const HotkeyBindings& bindings,
                                                std::string_view action_id,
                                                std::string_view combo) {
    if (combo.empty()) {
        return std::nullopt;
    }
    for (const auto& [id, bound] : bindings) {
        if (id != action_id && bound == combo) {
            return id;
        }
    }
    return std::nullopt;
}

// Gives one key set per '+'-separated token, in order. An empty token, as in "a+" or "++", throws
// through parse_token.
std::vector<HotkeyKey> parse_hotkey_combo(std::string_view combo) {
    if (combo.empty()) {
        throw HotkeyParseError("empty hotkey");
    }
    std::vector<HotkeyKey> keys;
    std::size_t start = 0;
    while (true) {
        const std::size_t plus = combo.find('+', start);
        const std::string_view token = combo.substr(
            start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
        HotkeyKey key = parse_token(token, combo);
        for (const HotkeyKey& earlier : keys) {
            // Sets compare whole, so "<ctrl>+<ctrl>" and "a+A" (both {'a', 'A'}) are refused as
            // repeats.
            if (earlier == key) {
                throw HotkeyParseError("key " + quoted(token) + " twice in hotkey " +
                                       quoted(combo));
            }
        }
        keys.push_back(std::move(key));
        if (plus == std::string_view::npos) {
            break;
        }
        start = plus + 1;
    }
    return keys;
}

HotkeyMatcher::HotkeyMatcher(std::vector<Entry> entries) : entries_(std::move(entries)) {}

// Gives the index of every entry this press completes: the pressed keycode belongs to a key of the
// entry that was not already held, and every key of the entry is now held. With Ctrl_L held,
// pressing 'a' fires a {ctrl, a} entry; pressing Ctrl_R next fires nothing, as ctrl was already
// held.
std::vector<std::size_t> HotkeyMatcher::press(int keycode) {
    std::vector<std::size_t> fired;
    // insert fails for a keycode already held, so repeats never fire an entry again.
    if (!held_.insert(keycode).second) {
        return fired;  // auto-repeat, or a duplicate press
    }
    const auto held_in = [this](const Keycodes& key) {
        return std::any_of(key.begin(), key.end(), [this](int code) { return held_.count(code); });
    };
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entry& entry = entries_[i];
        bool completes = false;
        for (const Keycodes& key : entry) {
            if (!key.count(keycode)) {
                continue;
            }
            // This key of the entry was not held before the press: another
            // keycode of it (the other Ctrl) held already does not count twice.
            const bool held_before = std::any_of(key.begin(), key.end(), [&](int code) {
                return code != keycode && held_.count(code);
            });
            completes = completes || !held_before;
        }
        if (completes && std::all_of(entry.begin(), entry.end(), held_in)) {
            fired.push_back(i);
        }
    }
    return fired;
}

// Releasing a keycode not held changes nothing.
void HotkeyMatcher::release(int keycode) {
    held_.erase(keycode);
}

}  // namespace vistrel

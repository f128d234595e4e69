#pragma once

// The twelve hotkey actions and the text form of their key combinations,
// without any window or X connection.
//
// Does: the table of actions with their default combinations; laying the
// user's `hotkey_overrides` over the defaults; turning a Tk key press (key
// symbol and state mask) into a combination while one is recorded; the
// readable form of a combination; finding which other action already uses
// a combination; parsing a combination into the keys the system-wide
// listener waits for; and the matcher that decides, from key presses and
// releases, which combinations have just been completed.
// Does not: read or write the settings, touch Tk or X (the listener in
// platform/hotkey_listener resolves the keys to keycodes).
//
// A combination string is tokens joined by "+": modifier tokens "<ctrl>",
// "<shift>", "<alt>", and key tokens, either one character ("m", "]") or a
// key name in angle brackets ("<left>", "<space>", "<f5>"). "" means the
// action has no combination.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json_format.hpp"

namespace vistrel {

struct HotkeyAction {
    const char* id;             // also the key in hotkey_overrides
    const char* label_key;      // translation key of the action's name
    const char* default_combo;  // used while the user has not recorded one
};

// In the order rows are shown and listener entries are built.
inline constexpr std::array<HotkeyAction, 12> HOTKEY_ACTIONS = {{
    {"toggle_mute", "hotkey_toggle_mute", "<ctrl>+<shift>+m"},
    {"quit", "hotkey_quit", "<ctrl>+<shift>+q"},
    {"previous_video", "hotkey_previous_video", "<ctrl>+<shift>+<left>"},
    {"next_video", "hotkey_next_video", "<ctrl>+<shift>+<right>"},
    {"toggle_controls", "hotkey_toggle_controls", "<ctrl>+<shift>+h"},
    {"raise_mini_bar", "hotkey_raise_mini_bar", "<ctrl>+<shift>+<space>"},
    {"toggle_fullscreen", "hotkey_toggle_fullscreen", "<ctrl>+<shift>+f"},
    {"toggle_resize", "hotkey_toggle_resize", "<ctrl>+<shift>+r"},
    {"snapshot", "hotkey_snapshot", "<ctrl>+<shift>+s"},
    {"toggle_video", "hotkey_toggle_video", "<ctrl>+<shift>+v"},
    {"speed_up", "hotkey_speed_up", "<ctrl>+<shift>+]"},
    {"speed_down", "hotkey_speed_down", "<ctrl>+<shift>+["},
}};

// The fixed entry of the Esc quick exit.
inline constexpr const char* ESC_COMBO = "<esc>";

// Action id and combination, in table order.
using HotkeyBindings = std::vector<std::pair<std::string, std::string>>;

struct MergedBindings {
    HotkeyBindings bindings;
    // What was wrong with the stored overrides ("" when nothing): a stored
    // value that is not an object counts as no overrides.
    std::string problem;
};

// The overrides laid over the defaults: an action takes the stored string
// whenever the overrides hold its id ("" included, which disables it).
// Unknown ids are ignored. An entry that is not a string keeps the action's
// default; `problem` then names the first such entry.
MergedBindings merge_hotkey_bindings(const Json& overrides);

// The combination a Tk key press makes, from its key symbol (%K) and state
// mask (%s): modifiers from Control 0x4, Shift 0x1, Alt 0x8 or 0x20000, in
// that order; nothing for a modifier key alone, for a key without any of
// these modifiers, or for a key that has no token. Lock and NumLock are
// ignored. Shift+Tab arrives as ISO_Left_Tab on X11 and counts as Tab.
std::optional<std::string> tk_event_to_combo(std::string_view keysym, unsigned state);

// The readable form: "<ctrl>+<shift>+<left>" → "Ctrl + Shift + ←",
// "<ctrl>+<f12>" → "Ctrl + F12", "" → "".
std::string combo_display(std::string_view combo);

// The first action other than `action_id`, in table order, whose combination
// in `bindings` is exactly `combo`; nothing when there is none. Empty
// combinations never conflict.
std::optional<std::string> find_hotkey_conflict(const HotkeyBindings& bindings,
                                                std::string_view action_id, std::string_view combo);

// ---- what the listener needs ----

// One key of a combination: any of these X key symbols completes it (the
// left or right modifier, the lower- or upper-case letter).
using HotkeyKey = std::vector<std::uint32_t>;

class HotkeyParseError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

// The keys of a combination. Throws HotkeyParseError for "", an empty token
// ("<ctrl>++m"), a token of several characters without angle brackets, an
// unknown key name, or the same key twice.
std::vector<HotkeyKey> parse_hotkey_combo(std::string_view combo);

// Decides from key presses and releases (keycodes) which entries have just
// been completed. An entry fires when the last of its keys goes down, with
// any other keys held too; holding keys never fires again (a press of a key
// already held is a repeat), and a release of a key never pressed is
// ignored. Each key of an entry is a set of keycodes, any of which counts.
class HotkeyMatcher {
  public:
    using Keycodes = std::set<int>;
    using Entry = std::vector<Keycodes>;  // one set per key of the combination

    explicit HotkeyMatcher(std::vector<Entry> entries = {});

    // The entries completed by this press, in entry order.
    std::vector<std::size_t> press(int keycode);
    void release(int keycode);
    // Forgets every held key (keyboard map changed).
    void clear() { held_.clear(); }

  private:
    std::vector<Entry> entries_;
    std::set<int> held_;
};

}  // namespace vistrel

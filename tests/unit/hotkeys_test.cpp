/*
 * These tests cover the hotkey pipeline from start to end. An X11 key symbol and modifier state
 * become a combination string, which can be shown as words. Stored overrides merge over the
 * default action table, and a new combination is checked against the other actions. A combination
 * string is parsed into key slots, and HotkeyMatcher fires an entry when the last of its slots
 * goes down.
 */
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <optional>
#include <string>
#include <vector>

#include "core/hotkeys.hpp"

namespace vistrel {
namespace {

// This returns "(missing)" for an absent id rather than an empty string. An action that vanished
// from the bindings then fails the check instead of passing as disabled.
std::string combo_of(const HotkeyBindings& bindings, const std::string& id) {
    for (const auto& [action, combo] : bindings) {
        if (action == id) {
            return combo;
        }
    }
    return "(missing)";
}

// State bits as the cases use them: 0x1 is Shift and 0x4 is Ctrl, while 0x8 and 0x20000 both mean
// Alt. 0x2 and 0x10 are Lock and NumLock. Modifiers are written in the order Ctrl, Shift, Alt, and
// letters come out in lower case. A plain letter with no modifier gives nothing. So do modifier
// keys alone and names outside the table.
TEST(HotkeyEventToCombo, TurnsKeyPressesIntoCombinations) {
    const struct {
        const char* keysym;
        unsigned state;
        std::optional<std::string> combo;
    } cases[] = {
        {"M", 0x5, "<ctrl>+<shift>+m"},
        {"m", 0x5, "<ctrl>+<shift>+m"},
        {"Left", 0x4, "<ctrl>+<left>"},
        {"F5", 0x20004, "<ctrl>+<alt>+<f5>"},
        {"F12", 0xC, "<ctrl>+<alt>+<f12>"},
        // Alt from both bits counts once, after Ctrl.
        {"x", 0x2000C, "<ctrl>+<alt>+x"},
        // A one-character key symbol is a letter, never a function key.
        {"F", 0x4, "<ctrl>+f"},
        {"bracketright", 0x4, "<ctrl>+]"},
        {"backslash", 0x1, "<shift>+\\"},
        {"Return", 0x8, "<alt>+<enter>"},
        {"space", 0x5, "<ctrl>+<shift>+<space>"},
        // X11 reports Shift+Tab as ISO_Left_Tab.
        {"ISO_Left_Tab", 0x5, "<ctrl>+<shift>+<tab>"},
        // Lock and NumLock do not count as modifiers, and do not get in the way.
        {"m", 0x12, std::nullopt},
        {"m", 0x17, "<ctrl>+<shift>+m"},
        {"m", 0x0, std::nullopt},
        {"Control_L", 0x4, std::nullopt},
        {"Shift_R", 0x5, std::nullopt},
        {"Super_L", 0x4, std::nullopt},
        // Shifted punctuation has key symbols of its own, outside the table.
        {"exclam", 0x5, std::nullopt},
        {"braceright", 0x5, std::nullopt},
        {"BackSpace", 0x4, std::nullopt},
        {"Home", 0x4, std::nullopt},
        {"Fx", 0x4, std::nullopt},
        // Non-Latin layouts give key symbols that make no combination.
        {"Cyrillic_ve", 0x4, std::nullopt},
    };
    // The state is printed in hex so a failure shows the bits as they appear in the table.
    for (const auto& c : cases) {
        EXPECT_EQ(tk_event_to_combo(c.keysym, c.state), c.combo)
            << c.keysym << " state " << std::hex << c.state;
    }
}

// Modifier names become words and letters go to upper case. The parts are joined by " + ". A name
// that is not recognised keeps its angle brackets and goes to upper case, as in <HOME> and <F>. An
// empty combination shows as empty text.
TEST(HotkeyDisplay, ShowsCombinationsAsWords) {
    const struct {
        const char* combo;
        const char* text;
    } cases[] = {
        {"<ctrl>+<shift>+<left>", "Ctrl + Shift + \u2190"},
        {"<ctrl>+<f12>", "Ctrl + F12"},
        {"<ctrl>+<shift>+]", "Ctrl + Shift + ]"},
        {"<ctrl>+<shift>+m", "Ctrl + Shift + M"},
        {"<alt>+<space>", "Alt + Space"},
        {"<esc>", "Esc"},
        {"", ""},
        {"<ctrl>+<home>", "Ctrl + <HOME>"},
        {"<ctrl>+<f>", "Ctrl + <F>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(combo_display(c.combo), c.text) << c.combo;
    }
}

TEST(HotkeyBindings, DefaultsInTableOrderWithoutOverrides) {
    // A null document and an empty object both give every default, in the order of HOTKEY_ACTIONS,
    // with no problem reported.
    for (const Json& overrides : {Json(), Json::object()}) {
        const MergedBindings merged = merge_hotkey_bindings(overrides);
        ASSERT_EQ(merged.bindings.size(), HOTKEY_ACTIONS.size());
        for (std::size_t i = 0; i < HOTKEY_ACTIONS.size(); ++i) {
            EXPECT_EQ(merged.bindings[i].first, HOTKEY_ACTIONS[i].id);
            EXPECT_EQ(merged.bindings[i].second, HOTKEY_ACTIONS[i].default_combo);
        }
        EXPECT_EQ(merged.problem, "");
    }
}

// Each case checks snapshot, quit and toggle_mute, which is never overridden. A problem is
// reported only when the document is not an object or an entry is not a string. An unknown id or a
// duplicated combination is not a problem. A bad entry falls back to the default for that action
// alone.
TEST(HotkeyBindings, OverridesReplaceDefaultsAndBadOnesAreIgnored) {
    const struct {
        const char* overrides;
        const char* snapshot;
        const char* quit;
        bool problem;
    } cases[] = {
        // The empty string disables the action; the others keep their defaults.
        {R"({"snapshot": ""})", "", "<ctrl>+<shift>+q", false},
        // Unknown ids change nothing.
        {R"({"no_such_action": "<ctrl>+k", "quit": "<ctrl>+k"})", "<ctrl>+<shift>+s", "<ctrl>+k",
         false},
        // A stored combination equal to another action's is taken as it is.
        {R"({"quit": "<ctrl>+<shift>+m"})", "<ctrl>+<shift>+s", "<ctrl>+<shift>+m", false},
        // Not an object at all: the defaults, with a problem to log.
        {R"([1, 2])", "<ctrl>+<shift>+s", "<ctrl>+<shift>+q", true},
        {R"("text")", "<ctrl>+<shift>+s", "<ctrl>+<shift>+q", true},
        // Entries that are not text keep their action's default.
        {R"({"snapshot": 5, "quit": "<ctrl>+k"})", "<ctrl>+<shift>+s", "<ctrl>+k", true},
        {R"({"snapshot": null, "quit": ["x"]})", "<ctrl>+<shift>+s", "<ctrl>+<shift>+q", true},
    };
    for (const auto& c : cases) {
        const MergedBindings merged = merge_hotkey_bindings(Json::parse(c.overrides));
        EXPECT_EQ(combo_of(merged.bindings, "snapshot"), c.snapshot) << c.overrides;
        EXPECT_EQ(combo_of(merged.bindings, "quit"), c.quit) << c.overrides;
        EXPECT_EQ(combo_of(merged.bindings, "toggle_mute"), "<ctrl>+<shift>+m") << c.overrides;
        EXPECT_EQ(!merged.problem.empty(), c.problem) << c.overrides << ": " << merged.problem;
    }
}

// The result is the id of the first other action, in table order, whose stored string equals the
// combination exactly. The action being edited is skipped.
TEST(HotkeyConflict, FindsTheFirstOtherActionWithTheSameString) {
    HotkeyBindings bindings = merge_hotkey_bindings(Json::object()).bindings;
    EXPECT_EQ(find_hotkey_conflict(bindings, "speed_up", "<ctrl>+<shift>+m"), "toggle_mute");
    // Its own combination is no conflict.
    EXPECT_EQ(find_hotkey_conflict(bindings, "speed_up", "<ctrl>+<shift>+]"), std::nullopt);
    EXPECT_EQ(find_hotkey_conflict(bindings, "speed_up", "<ctrl>+<shift>+k"), std::nullopt);
    // Exact strings only: a capital letter from a hand-edited file differs.
    EXPECT_EQ(find_hotkey_conflict(bindings, "speed_up", "<ctrl>+<shift>+M"), std::nullopt);

    // The first in table order wins; a disabled action never conflicts.
    bindings = merge_hotkey_bindings(
                   Json::parse(R"({"snapshot": "<ctrl>+k", "next_video": "<ctrl>+k", "quit": ""})"))
                   .bindings;
    // speed_up gets next_video, so next_video comes before snapshot in the table. For next_video
    // itself, the search skips it and finds snapshot. An empty combination never conflicts.
    EXPECT_EQ(find_hotkey_conflict(bindings, "speed_up", "<ctrl>+k"), "next_video");
    EXPECT_EQ(find_hotkey_conflict(bindings, "next_video", "<ctrl>+k"), "snapshot");
    EXPECT_EQ(find_hotkey_conflict(bindings, "speed_up", ""), std::nullopt);
}

// Each part becomes a slot of key symbols, any one of which fills it. Ctrl takes either side, Alt
// also takes Meta, a letter takes both cases, and Tab takes ISO_Left_Tab. A bare capital M parses
// like m.
TEST(HotkeyParse, AcceptsEveryCombinationTheProgramMakes) {
    const struct {
        const char* combo;
        std::vector<HotkeyKey> keys;
    } cases[] = {
        {"<ctrl>+<shift>+m",
         {{XK_Control_L, XK_Control_R}, {XK_Shift_L, XK_Shift_R}, {XK_m, XK_M}}},
        {"<alt>+<f5>", {{XK_Alt_L, XK_Alt_R, XK_Meta_L, XK_Meta_R}, {XK_F5}}},
        {"<ctrl>+]", {{XK_Control_L, XK_Control_R}, {XK_bracketright}}},
        {"<ctrl>+\\", {{XK_Control_L, XK_Control_R}, {XK_backslash}}},
        {"<esc>", {{XK_Escape}}},
        {"<ctrl>+<tab>", {{XK_Control_L, XK_Control_R}, {XK_Tab, XK_ISO_Left_Tab}}},
        {"<ctrl>+<f35>", {{XK_Control_L, XK_Control_R}, {XK_F35}}},
        {"M", {{XK_m, XK_M}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_hotkey_combo(c.combo), c.keys) << c.combo;
    }
    // Every default combination must parse, so the table can only hold combinations the parser
    // accepts.
    for (const HotkeyAction& action : HOTKEY_ACTIONS) {
        EXPECT_NO_THROW(parse_hotkey_combo(action.default_combo)) << action.id;
    }
}

// The refused inputs include empty text, unknown names, bare keys of more than one character and a
// repeated modifier. So are both cases of one letter, empty parts, function keys outside 1 to 35
// or written with a leading zero, an unclosed bracket, non-ASCII text and a trailing space.
TEST(HotkeyParse, RefusesWhatTheListenerCannotTake) {
    for (const char* combo :
         {"", "<bogus>", "<ctrl>+<bogus>", "ab", "<ctrl>+ab", "<ctrl>+<ctrl>+m", "m+M", "<ctrl>++m",
          "<ctrl>+", "<f0>", "<f36>", "<f05>", "<ctrl", "\xc3\xa9", "<ctrl>+ "}) {
        EXPECT_THROW(parse_hotkey_combo(combo), HotkeyParseError) << combo;
    }
}

// Keycodes as a US layout numbers them.
constexpr int CTRL_L = 37, CTRL_R = 105, SHIFT_L = 50, M = 58, Q = 24, ESC = 9;

// Each entry is a list of slots, and each slot is a list of keycodes, any one of which fills it.
// Entry 0 is Ctrl+Shift+M with either Ctrl, and entry 1 is Esc alone.
HotkeyMatcher ctrl_shift_m_and_esc() {
    return HotkeyMatcher({{{CTRL_L, CTRL_R}, {SHIFT_L}, {M}}, {{ESC}}});
}

// press returns the entries completed by this key going down. An entry fires once per hold, so
// auto-repeat and pressing the second Ctrl do not fire it again. Releasing M and pressing it again
// fires it again. Extra held keys do not block an entry, so Ctrl+Esc fires the Esc entry.
TEST(HotkeyMatcher, FiresAsTheLastKeyGoesDown) {
    enum Kind { down, up };
    const struct {
        const char* what;
        std::vector<std::pair<Kind, int>> events;
        std::vector<std::size_t> fired;  // entries fired over the whole sequence
    } cases[] = {
        {"in order", {{down, CTRL_L}, {down, SHIFT_L}, {down, M}}, {0}},
        {"letter first", {{down, M}, {down, SHIFT_L}, {down, CTRL_L}}, {0}},
        {"right control", {{down, CTRL_R}, {down, SHIFT_L}, {down, M}}, {0}},
        {"an extra key held", {{down, Q}, {down, CTRL_L}, {down, SHIFT_L}, {down, M}}, {0}},
        {"auto-repeat",
         {{down, CTRL_L}, {down, SHIFT_L}, {down, M}, {down, M}, {down, M}, {up, M}},
         {0}},
        {"press again after a release",
         {{down, CTRL_L}, {down, SHIFT_L}, {down, M}, {up, M}, {down, M}},
         {0, 0}},
        {"the other control while one is held",
         {{down, CTRL_L}, {down, SHIFT_L}, {down, M}, {down, CTRL_R}},
         {0}},
        {"a key missing", {{down, CTRL_L}, {down, M}}, {}},
        {"released before the last",
         {{down, CTRL_L}, {down, SHIFT_L}, {up, SHIFT_L}, {down, M}},
         {}},
        {"releases of keys never pressed",
         {{up, CTRL_L}, {up, M}, {down, CTRL_L}, {down, SHIFT_L}, {up, Q}, {down, M}},
         {0}},
        {"a subset fires too", {{down, CTRL_L}, {down, ESC}}, {1}},
    };
    for (const auto& c : cases) {
        // A fresh matcher for each case, since the matcher keeps which keys are down between
        // calls.
        HotkeyMatcher matcher = ctrl_shift_m_and_esc();
        std::vector<std::size_t> fired;
        for (const auto& [kind, keycode] : c.events) {
            if (kind == down) {
                for (const std::size_t entry : matcher.press(keycode)) {
                    fired.push_back(entry);
                }
            } else {
                matcher.release(keycode);
            }
        }
        EXPECT_EQ(fired, c.fired) << c.what;
    }
}

TEST(HotkeyMatcher, KeysWithoutKeycodeMakeTheEntryInert) {
    // The empty slot in entry 0 can never be filled, so pressing Ctrl completes only entry 1.
    HotkeyMatcher matcher({{{CTRL_L}, {}}, {{CTRL_L}}});
    EXPECT_EQ(matcher.press(CTRL_L), std::vector<std::size_t>{1});
}

}  // namespace
}  // namespace vistrel

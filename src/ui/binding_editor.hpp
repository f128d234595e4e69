#pragma once

// The hotkey binding editor: the Shortcuts tab of the help window. One row
// per hotkey action (its combination, its name, a reset and an edit
// button), a note, a reset-all button and a hint.
//
// Does: record a new combination from the keyboard after the edit button
// (Escape cancels; keys that make no combination are ignored), refuse a
// combination another action uses (the row names that action in red for
// 1.6 s), and hand accepted combinations, resets and the reset-all to its
// owner.
// Does not: read or write the settings or rebuild the listener (the owner's
// callbacks do that), or give the window the X focus itself.
//
// Tk thread only.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/hotkeys.hpp"
#include "tk/command.hpp"
#include "ui/palette.hpp"

namespace vistrel::tk {
class Interpreter;
}

namespace vistrel::ui {

// The one recording of the whole program, shared by every editor: starting
// a recording anywhere first cancels the running one.
struct HotkeyRecording {
    using Clock = std::chrono::steady_clock;
    // How long after a recording ended by a key press the global hotkeys
    // still ignore that key: the listener hears it on its own connection
    // and its action may arrive after Tk has ended the recording.
    static constexpr std::chrono::milliseconds AFTER_KEY{500};

    std::function<void()> cancel;  // cancels the running recording; empty when none
    Clock::time_point ended_by_key{};

    bool active() const { return static_cast<bool>(cancel); }
    // Whether a global hotkey action arriving at `now` must be dropped.
    bool holds_hotkeys(Clock::time_point now) const {
        return active() || (ended_by_key != Clock::time_point{} && now - ended_by_key < AFTER_KEY);
    }
};

struct BindingEditorCallbacks {
    // The effective bindings, read afresh at every call.
    std::function<HotkeyBindings()> bindings;
    // Stores a recorded combination and makes it live.
    std::function<void(const std::string& action_id, const std::string& combo)> save;
    // Drops the action's own combination, if it has one, and makes the
    // default live.
    std::function<void(const std::string& action_id)> reset;
    // Every action back to its default; the window is rebuilt by the owner.
    std::function<void()> reset_all;
    // Gives the editor's window the keyboard.
    std::function<void()> take_focus;
};

class BindingEditor {
  public:
    // Fills `frame`; key presses are taken from `window` (the toplevel).
    BindingEditor(tk::Interpreter& tk, const std::string& frame, const std::string& window,
                  const Palette& palette, HotkeyRecording& recording,
                  BindingEditorCallbacks callbacks);
    ~BindingEditor();
    BindingEditor(const BindingEditor&) = delete;
    BindingEditor& operator=(const BindingEditor&) = delete;

    void start_recording(std::size_t row);
    // A key press on the window while recording (Tk's %K and %s).
    void on_key(const std::string& keysym, unsigned state);
    // Ends this editor's recording without a change; by_key: Escape ended it.
    void cancel_recording(bool by_key = false);
    bool recording() const { return recording_row_.has_value(); }

    // Widget paths, for driving and checking from outside.
    const std::string& key_label(std::size_t row) const { return rows_.at(row).key_label; }
    const std::string& edit_button(std::size_t row) const { return rows_.at(row).edit_button; }
    const std::string& reset_button(std::size_t row) const { return rows_.at(row).reset_button; }
    const std::string& reset_all_button() const { return reset_all_button_; }

  private:
    struct Row {
        const HotkeyAction* action;
        std::string key_label;
        std::string edit_button;
        std::string reset_button;
    };

    void build(const std::string& frame, const Palette& palette);
    // Widens the key column of every row, when needed, so that `text` shows
    // whole in it; it never narrows.
    void fit_key_column(const std::string& text);
    // Shows `text` in a row's key label (in `colour`, when given), the
    // column widened first.
    void set_key_text(const std::string& label, const std::string& text,
                      std::optional<std::string> colour = std::nullopt);
    void end_recording(bool by_key);
    void show_conflict(const Row& row, const std::string& conflict_id,
                       const std::string& own_combo);
    std::string command(std::function<void(const std::vector<std::string>&)> fn);

    tk::Interpreter& tk_;
    const std::string window_;
    Palette palette_;
    HotkeyRecording& recording_;
    BindingEditorCallbacks callbacks_;
    std::vector<Row> rows_;
    // The key labels' -width, in widths of their font's digit 0 (as Tk
    // counts it): 20, or more where a text of the language needs it.
    int key_column_chars_ = 20;
    int key_char_width_ = 0;  // pixels of that digit, measured once
    std::string reset_all_button_;
    std::optional<std::size_t> recording_row_;
    std::string remembered_text_;  // the recording row's text before it started
    std::string key_script_;       // the window's <KeyPress> binding while recording
    std::vector<std::string> pending_afters_;
    std::vector<tk::Command> commands_;
};

}  // namespace vistrel::ui

/*
 * Shows one row per hotkey action in a Tk frame, each with a key label, a name, an edit button and
 * a reset button, and records a new combination when edit is pressed. While recording, a
 * <KeyPress> binding on the window runs a script that calls on_key. on_key turns the keysym and
 * state into a combination, checks it against the current bindings, and either saves it through
 * the callbacks or shows the conflict for a while. The shared HotkeyRecording holds the cancel
 * function of the recording under way, so starting a recording ends the previous one first.
 */
#include "ui/binding_editor.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "core/i18n.hpp"
#include "tk/interpreter.hpp"
#include "ui/panel_parts.hpp"

namespace vistrel::ui {
namespace {

using tk::Arg;

constexpr const char* PRESSED_TEXT = "#1e1e2e";
constexpr const char* ELLIPSIS = "\u2026";
constexpr const char* RESET_GLYPH = "\u21ba";
// Milliseconds a conflict message stays before the row's own combination returns.
constexpr int CONFLICT_SHOW_MS = 1600;

tk::Arg key_font() {
    return Arg::list({FONT, 9, "bold"});
}

// The combination bound to action id, or an empty string when the bindings have no entry for it.
std::string combo_of(const HotkeyBindings& bindings, std::string_view id) {
    for (const auto& [action, combo] : bindings) {
        if (action == id) {
            return combo;
        }
    }
    return {};
}

// The translation key of action id's label; an unknown id gives an empty key.
const char* label_key_of(std::string_view id) {
    for (const HotkeyAction& action : HOTKEY_ACTIONS) {
        if (action.id == id) {
            return action.label_key;
        }
    }
    return "";
}

}  // namespace

BindingEditor::BindingEditor(tk::Interpreter& tk, const std::string& frame,
                             const std::string& window, const Palette& palette,
                             HotkeyRecording& recording, BindingEditorCallbacks callbacks)
    : tk_(tk),
      window_(window),
      palette_(palette),
      recording_(recording),
      callbacks_(std::move(callbacks)) {
    // The binding returns break: Tk's class bindings (Tab traversal in
    // particular) must not act on the keys being recorded.
    command([this](const std::vector<std::string>& args) {
        // Tk substitutes the keysym for %K and the decimal state mask for %s; any other argument
        // count is ignored.
        if (args.size() == 2) {
            on_key(args[0], static_cast<unsigned>(std::stoul(args[1])));
        }
    });
    // Built once from the first command created, the key handler above, and reused by each
    // start_recording.
    key_script_ = commands_.back().script({"%K", "%s"}) + "\nbreak";
    build(frame, palette);
}

// A recording still under way is ended without a key, and restore timers not yet fired are
// cancelled because their commands capture this; errors while cancelling are swallowed.
BindingEditor::~BindingEditor() {
    if (recording()) {
        end_recording(false);
    }
    for (const std::string& id : pending_afters_) {
        try {
            tk_.call({"after", "cancel", id});
        } catch (...) {
        }
    }
}

// Each Tk command is kept in commands_, and its name is what the scripts use to call back into it.
std::string BindingEditor::command(std::function<void(const std::vector<std::string>&)> fn) {
    commands_.push_back(tk_.create_command(std::move(fn)));
    return commands_.back().name();
}

void BindingEditor::build(const std::string& frame, const Palette& p) {
    const HotkeyBindings bindings = callbacks_.bindings();
    // The key column is as wide as the longest text it can show in this
    // language: every combination it starts with or resets to, the prompt
    // and the conflict text naming each action.
    std::vector<std::string> key_texts = {t("press_keys_prompt")};
    for (const HotkeyAction& action : HOTKEY_ACTIONS) {
        key_texts.push_back(combo_display(combo_of(bindings, action.id)));
        key_texts.push_back(combo_display(action.default_combo));
        key_texts.push_back(t("already_used_by", {{"label", t(action.label_key)}}));
    }
    // No row exists yet, so fit_key_column only raises key_column_chars_ here, and each label
    // below is created at the final width.
    for (const std::string& text : key_texts) {
        fit_key_column(text);
    }
    for (std::size_t i = 0; i < HOTKEY_ACTIONS.size(); ++i) {
        const HotkeyAction& action = HOTKEY_ACTIONS[i];
        const std::string row = frame + ".row" + std::to_string(i);
        tk_.call({"frame", row, "-background", p.BG});
        tk_.call({"pack", row, "-fill", "x", "-pady", 3});

        Row widgets{&action, row + ".keys", row + ".edit", row + ".reset"};
        tk_.call({"label", widgets.key_label, "-text", combo_display(combo_of(bindings, action.id)),
                  "-background", p.BG_SURFACE, "-foreground", p.ACCENT, "-font", key_font(),
                  "-padx", 10, "-pady", 4, "-anchor", "w", "-width", key_column_chars_});
        tk_.call({"pack", widgets.key_label, "-side", "left", "-padx", Arg::list({0, 10})});

        const std::string name = row + ".name";
        tk_.call({"label", name, "-text", t(action.label_key), "-background", p.BG, "-foreground",
                  p.FG, "-font", Arg::list({FONT, 9}), "-anchor", "w"});
        tk_.call({"pack", name, "-side", "left", "-fill", "x", "-expand", 1});

        // Edit and reset capture the row index rather than the Row, because rows_ is still growing
        // and may reallocate; -takefocus 0 keeps the buttons out of Tab traversal.
        make_flat_button(
            tk_, widgets.edit_button, t("edit_btn"),
            command([this, i](const std::vector<std::string>&) { start_recording(i); }),
            {p.BG_SURFACE, p.FG_DIM, p.ACCENT, PRESSED_TEXT, 8, 2, Arg::list({FONT, 8})},
            {"-takefocus", 0});
        tk_.call({"pack", widgets.edit_button, "-side", "right", "-padx", Arg::list({4, 0})});

        make_flat_button(tk_, widgets.reset_button, RESET_GLYPH,
                         command([this, i](const std::vector<std::string>&) {
                             // Reset saves the default through callbacks_.reset and shows it; the
                             // label's colour stays as it was.
                             const Row& target = rows_.at(i);
                             callbacks_.reset(target.action->id);
                             // Only the text: a recording in this row goes on.
                             set_key_text(target.key_label,
                                          combo_display(target.action->default_combo));
                         }),
                         {p.BG_SURFACE, p.FG_DIM, p.BG_LIGHT, "white", 6, 2, Arg::list({FONT, 8})},
                         {"-takefocus", 0});
        tk_.call({"pack", widgets.reset_button, "-side", "right"});
        rows_.push_back(std::move(widgets));
    }

    const std::string note = frame + ".note";
    tk_.call({"label", note, "-text", t("esc_quick_exit_note"), "-background", p.BG, "-foreground",
              p.FG_DIM, "-font", Arg::list({FONT, 8, "italic"})});
    tk_.call({"pack", note, "-pady", Arg::list({8, 2})});

    reset_all_button_ = frame + ".reset_all";
    make_flat_button(tk_, reset_all_button_, t("reset_all_defaults"),
                     command([this](const std::vector<std::string>&) { callbacks_.reset_all(); }),
                     {p.BG_SURFACE, p.FG_DIM, p.RED, "white", 10, 4, Arg::list({FONT, 8})},
                     {"-takefocus", 0});
    tk_.call({"pack", reset_all_button_, "-pady", Arg::list({4, 2})});

    const std::string hint = frame + ".hint";
    tk_.call({"label", hint, "-text", t("shortcut_hint"), "-background", p.BG, "-foreground",
              p.FG_DIM, "-font", Arg::list({FONT, 8, "italic"})});
    tk_.call({"pack", hint, "-pady", Arg::list({2, 2})});
}

void BindingEditor::fit_key_column(const std::string& text) {
    const int text_width =
        tk_.call({"font", "measure", key_font(), "-displayof", window_, text}).as_int();
    if (key_char_width_ == 0) {
        key_char_width_ = std::max(
            1, tk_.call({"font", "measure", key_font(), "-displayof", window_, "0"}).as_int());
    }
    // Rounds up to whole characters: a text 95 pixels wide with an 8-pixel "0" needs (95 + 7) / 8
    // = 12.
    const int chars = (text_width + key_char_width_ - 1) / key_char_width_;
    // The column only ever widens; a shorter text leaves it as it is.
    if (chars <= key_column_chars_) {
        return;
    }
    // Every row alike, so the action names stay in one column.
    key_column_chars_ = chars;
    for (const Row& row : rows_) {
        tk_.call({row.key_label, "configure", "-width", key_column_chars_});
    }
}

void BindingEditor::set_key_text(const std::string& label, const std::string& text,
                                 std::optional<std::string> colour) {
    fit_key_column(text);
    if (colour) {
        tk_.call({label, "configure", "-text", text, "-foreground", *colour});
    } else {
        tk_.call({label, "configure", "-text", text});
    }
}

void BindingEditor::start_recording(std::size_t row) {
    // The HotkeyRecording is shared, so the recording under way may be any holder's, this editor's
    // other rows included; its cancel ends it before this one starts.
    if (recording_.active()) {
        // Moved out first: the cancel clears the slot it is called from.
        const std::function<void()> cancel = std::exchange(recording_.cancel, nullptr);
        cancel();
    }
    const Row& target = rows_.at(row);
    // The shown text is kept so that a cancelled recording can put it back.
    remembered_text_ = tk_.call({target.key_label, "cget", "-text"}).str();
    tk_.call({target.key_label, "configure", "-text", t("press_keys_prompt"), "-foreground",
              palette_.FG_DIM});
    tk_.call({target.edit_button, "configure", "-text", ELLIPSIS});
    recording_row_ = row;
    // Registers how to cancel this recording, so the next start, here or elsewhere, can end it.
    recording_.cancel = [this] { cancel_recording(); };
    // Replaces any <KeyPress> binding on the whole window, so every key goes to on_key until
    // end_recording clears the binding.
    tk_.call({"bind", window_, "<KeyPress>", key_script_});
    if (callbacks_.take_focus) {
        callbacks_.take_focus();
    }
}

void BindingEditor::on_key(const std::string& keysym, unsigned state) {
    if (!recording_row_) {
        return;
    }
    if (keysym == "Escape") {
        cancel_recording(true);
        return;
    }
    const std::optional<std::string> combo = tk_event_to_combo(keysym, state);
    if (!combo) {
        return;  // a modifier alone or a key without one: keep listening
    }
    const Row& row = rows_.at(*recording_row_);
    const HotkeyBindings bindings = callbacks_.bindings();
    // When find_hotkey_conflict names an action that holds this combination, nothing is saved. The
    // recording ends, and the row shows the conflict and then its current combination.
    if (const auto conflict = find_hotkey_conflict(bindings, row.action->id, *combo)) {
        end_recording(true);
        show_conflict(row, *conflict, combo_of(bindings, row.action->id));
        return;
    }
    // The recording ends before saving, so the key binding is already gone when the callbacks run.
    end_recording(true);
    callbacks_.save(row.action->id, *combo);
    set_key_text(row.key_label, combo_display(*combo), palette_.ACCENT);
    tk_.call({row.edit_button, "configure", "-text", t("edit_btn")});
}

void BindingEditor::show_conflict(const Row& row, const std::string& conflict_id,
                                  const std::string& own_combo) {
    set_key_text(row.key_label, t("already_used_by", {{"label", t(label_key_of(conflict_id))}}),
                 palette_.RED);
    tk_.call({row.edit_button, "configure", "-text", t("edit_btn")});
    // The label path and the combination are captured by value, since the command runs
    // CONFLICT_SHOW_MS later.
    const std::string label = row.key_label;
    const std::string restore = command([this, label, own_combo](const std::vector<std::string>&) {
        // Every conflict waits the same CONFLICT_SHOW_MS, so the timer that runs is the oldest
        // still queued, whose id is first.
        pending_afters_.erase(pending_afters_.begin());
        // A new recording of the same row keeps its prompt.
        if (recording_row_ && rows_.at(*recording_row_).key_label == label) {
            return;
        }
        // The row's label may have been destroyed during the wait.
        if (tk_.call({"winfo", "exists", label}).as_bool()) {
            set_key_text(label, combo_display(own_combo), palette_.ACCENT);
        }
    });
    // The after id is kept so that the destructor can cancel a restore that has not run.
    pending_afters_.push_back(tk_.call({"after", CONFLICT_SHOW_MS, restore}).str());
}

// Puts back the text shown before the recording, in the accent colour, and the edit button's text,
// then ends the recording; without a recording it does nothing.
void BindingEditor::cancel_recording(bool by_key) {
    if (!recording_row_) {
        return;
    }
    const Row& row = rows_.at(*recording_row_);
    try {
        tk_.call({row.key_label, "configure", "-text", remembered_text_, "-foreground",
                  palette_.ACCENT});
        tk_.call({row.edit_button, "configure", "-text", t("edit_btn")});
    } catch (const tk::TclError&) {
        // The window is gone; only the state is left to clear.
    }
    end_recording(by_key);
}

// Clears the window's key binding, the recording row and the shared cancel slot; a window that no
// longer exists only skips the unbind.
void BindingEditor::end_recording(bool by_key) {
    try {
        tk_.call({"bind", window_, "<KeyPress>", ""});
    } catch (const tk::TclError&) {
    }
    recording_row_.reset();
    recording_.cancel = nullptr;
    // The time is stamped only when a key ended the recording, for readers of
    // recording_.ended_by_key.
    if (by_key) {
        recording_.ended_by_key = HotkeyRecording::Clock::now();
    }
}

}  // namespace vistrel::ui

#pragma once

// A modal one-line text prompt: a small dialog with a message, an entry and
// OK / Cancel buttons, held above its parent (`wm transient`) by the window
// manager.
//
// Return or OK answers with the entry's text as typed; Escape, Cancel, the
// window manager's close button, or the dialog's destruction (its parent
// dying while it waits) cancel. While it waits, Tk's event loop runs nested,
// so timers and posted work (even shutdown) go on: callers check that their
// own windows still exist when it returns.
// Tk thread only.

#include <functional>
#include <optional>
#include <string>

namespace vistrel::tk {
class Interpreter;
}

namespace vistrel::ui {

struct TextPromptTexts {
    std::string title;
    std::string message;
    std::string initial;  // the entry's text at the start, all selected
    // The buttons; empty: the words Tk's own dialogs use (tk_dialog_word).
    std::string ok;
    std::string cancel;
};

// A button word of Tk's own dialogs ("OK", "Cancel", ...) in the language of
// Tk's message catalogue, as its message boxes show it; the word itself when
// the catalogue has none.
std::string tk_dialog_word(tk::Interpreter& tk, const std::string& english);

// Shows the prompt as a child of `parent` and waits for the answer; nothing
// when cancelled. `on_shown` (may be empty) is called with the dialog's path
// once it is mapped, e.g. to restack the program's windows.
std::optional<std::string> ask_text(tk::Interpreter& tk, const std::string& parent,
                                    const TextPromptTexts& texts,
                                    const std::function<void(const std::string&)>& on_shown = {});

// The path the next prompt of `parent` gets (for tests driving it):
// parent + ".rename_prompt".
std::string text_prompt_path(const std::string& parent);

}  // namespace vistrel::ui

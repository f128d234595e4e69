/*
 * Builds a one-line text prompt as a Tk toplevel and runs a nested event loop until it is
 * answered. Three Tcl commands (accept, cancel and destroyed) all lead into one finish lambda,
 * which records the outcome once in a shared State and then sets a per-call Tcl variable. ask_text
 * waits on that variable with vwait. Afterwards it cancels the grab retry, releases and destroys
 * the dialog, and returns the stored answer. The command objects are kept in a local vector for
 * the whole call.
 */
#include "ui/text_prompt.hpp"

#include <memory>
#include <vector>

#include "tk/interpreter.hpp"

namespace vistrel::ui {
namespace {

using tk::Arg;

}  // namespace

std::string tk_dialog_word(tk::Interpreter& tk, const std::string& english) {
    // Tk keeps its words in its own namespace, where the catalogue looks
    // them up; the word goes in as an argument of its own.
    return tk.call({"namespace", "inscope", "::tk", "::msgcat::mc", english}).str();
}

std::string text_prompt_path(const std::string& parent) {
    // The root's children are named ".name", so the root needs an empty prefix: "." gives
    // ".rename_prompt" and ".ctrl" gives ".ctrl.rename_prompt", never "..rename_prompt".
    return (parent == "." ? "" : parent) + ".rename_prompt";
}

std::optional<std::string> ask_text(tk::Interpreter& tk, const std::string& parent,
                                    const TextPromptTexts& texts,
                                    const std::function<void(const std::string&)>& on_shown) {
    const std::string dialog = text_prompt_path(parent);
    // A prompt left over at the same fixed path is destroyed first so the path can be reused; if
    // that older prompt is still waiting, its <Destroy> binding cancels it.
    if (tk.call({"winfo", "exists", dialog}).as_bool()) {
        tk.call({"destroy", dialog});
    }
    // The answer lives here; the Tcl variable only wakes the wait.
    struct State {
        bool done = false;
        std::optional<std::string> answer;
    };
    // Held by shared_ptr because every copy of finish and the grab command must see the same
    // record.
    const auto state = std::make_shared<State>();
    static int serial = 0;
    // A serial per call gives nested prompts separate wake variables: the first call waits on
    // ...1, and a prompt opened during that wait uses ...2.
    const std::string wake_var = "::vistrel_prompt_done" + std::to_string(++serial);
    const std::string entry = dialog + ".entry";

    std::vector<tk::Command> commands;
    // Runs at most once: whichever of accept, cancel or the dialog's destruction comes first
    // decides, and later calls stop at the done check. The entry is read before the wake variable
    // is set, while the widget still exists.
    const auto finish = [&tk, state, wake_var, dialog, entry](bool accepted) {
        if (state->done) {
            return;
        }
        state->done = true;
        if (accepted) {
            state->answer = tk.call({entry, "get"}).str();
        }
        tk.call({"set", wake_var, 1});
    };
    commands.push_back(tk.create_command([finish](const tk::CommandArgs&) { finish(true); }));
    const std::string accept = commands.back().name();
    commands.push_back(tk.create_command([finish](const tk::CommandArgs&) { finish(false); }));
    const std::string cancel = commands.back().name();
    commands.push_back(tk.create_command([finish, dialog](const tk::CommandArgs& args) {
        // <Destroy> reaches the toplevel's tag for every child too.
        if (!args.empty() && args[0] == dialog) {
            finish(false);
        }
    }));
    const std::string destroyed = commands.back().name();

    tk.call({"toplevel", dialog});
    // Withdrawn while it is filled and placed, so it is first shown where it ends up.
    tk.call({"wm", "withdraw", dialog});
    tk.call({"wm", "title", dialog, texts.title});
    tk.call({"wm", "resizable", dialog, 0, 0});
    // The window manager's close button goes through cancel rather than destroying the window
    // directly.
    tk.call({"wm", "protocol", dialog, "WM_DELETE_WINDOW", cancel});
    const std::string message = dialog + ".message";
    tk.call({"label", message, "-text", texts.message, "-anchor", "w", "-justify", "left",
             "-wraplength", 360});
    tk.call(
        {"pack", message, "-side", "top", "-fill", "x", "-padx", 10, "-pady", Arg::list({10, 4})});
    tk.call({"entry", entry, "-width", 40});
    tk.call({"pack", entry, "-side", "top", "-fill", "x", "-padx", 10, "-pady", 4});
    tk.call({entry, "insert", 0, texts.initial});
    // The whole initial text is selected and the cursor is put at its end, so typing replaces it.
    tk.call({entry, "selection", "range", 0, "end"});
    tk.call({entry, "icursor", "end"});
    const std::string buttons = dialog + ".buttons";
    tk.call({"frame", buttons});
    tk.call({"pack", buttons, "-side", "top", "-pady", Arg::list({4, 10})});
    const std::string ok_button = buttons + ".ok";
    const std::string cancel_button = buttons + ".cancel";
    const std::string ok_text = texts.ok.empty() ? tk_dialog_word(tk, "OK") : texts.ok;
    const std::string cancel_text =
        texts.cancel.empty() ? tk_dialog_word(tk, "Cancel") : texts.cancel;
    // -takefocus 0 leaves the buttons out of keyboard traversal; Return reaches accept through the
    // dialog binding instead.
    tk.call({"button", ok_button, "-text", ok_text, "-width", 8, "-default", "active", "-command",
             accept, "-takefocus", 0});
    tk.call({"button", cancel_button, "-text", cancel_text, "-width", 8, "-command", cancel,
             "-takefocus", 0});
    tk.call({"pack", ok_button, cancel_button, "-side", "left", "-padx", 6});
    // Bound on the toplevel's tag, which every child's bindtags include, so Return works while the
    // entry has focus; "; break" stops the event from reaching later tags.
    tk.call({"bind", dialog, "<Return>", accept + "; break"});
    tk.call({"bind", dialog, "<KP_Enter>", accept + "; break"});
    tk.call({"bind", dialog, "<Escape>", cancel + "; break"});
    tk.call({"bind", dialog, "<Destroy>", destroyed + " %W"});

    // Centred over the parent while it is viewable, else left to the
    // window manager.
    tk.call({"update", "idletasks"});
    if (tk.call({"winfo", "viewable", parent}).as_bool()) {
        tk.call({"wm", "transient", dialog, parent});
        const int px = tk.call({"winfo", "rootx", parent}).as_int();
        const int py = tk.call({"winfo", "rooty", parent}).as_int();
        const int pw = tk.call({"winfo", "width", parent}).as_int();
        const int ph = tk.call({"winfo", "height", parent}).as_int();
        const int dw = tk.call({"winfo", "reqwidth", dialog}).as_int();
        const int dh = tk.call({"winfo", "reqheight", dialog}).as_int();
        // Centred horizontally, with a third of the spare height above. A parent at (100, 100),
        // 600x400, with a 380x120 dialog gives x = 100 + 110 = 210 and y = 100 + 280/3 = 193.
        // Negative results are raised to 0.
        int x = px + (pw - dw) / 2;
        int y = py + (ph - dh) / 3;
        x = x < 0 ? 0 : x;
        y = y < 0 ? 0 : y;
        tk.call({"wm", "geometry", dialog, "+" + std::to_string(x) + "+" + std::to_string(y)});
    }
    tk.call({"wm", "deiconify", dialog});
    tk.call({"raise", dialog});
    if (on_shown) {
        on_shown(dialog);
        // Above whatever the owner raised meanwhile.
        tk.call({"raise", dialog});
    }
    tk.call({"focus", "-force", entry});
    // Modal: the program's other windows ignore the pointer meanwhile. A
    // grab needs a viewable window, which the server maps a moment later:
    // tried again until it holds or the prompt is answered.
    const auto grab_command = std::make_shared<std::string>();
    commands.push_back(
        tk.create_command([&tk, state, dialog, grab_command](const tk::CommandArgs&) {
            if (state->done || !tk.call({"winfo", "exists", dialog}).as_bool()) {
                return;
            }
            try {
                tk.call({"grab", "set", dialog});
            } catch (const tk::TclError&) {
                tk.call({"after", 30, *grab_command});
            }
        }));
    *grab_command = commands.back().name();
    // The first attempt runs at once; each failure reschedules it 30 ms later.
    tk.call({*grab_command});
    // The prompt may already be settled (for example, destroyed inside on_shown). vwait would then
    // wait for a further write that never comes.
    if (!state->done) {
        tk.call({"vwait", wake_var});
    }
    // The root may be gone (shutdown while waiting): then nothing is left to
    // release or destroy.
    try {
        // Cancels a retry that is still queued; its done check would also stop it.
        tk.call({"after", "cancel", *grab_command});
        tk.call({"unset", "-nocomplain", wake_var});
        if (tk.call({"winfo", "exists", dialog}).as_bool()) {
            tk.call({"grab", "release", dialog});
            // The <Destroy> binding is cleared first so that this teardown does not run the
            // destroyed command.
            tk.call({"bind", dialog, "<Destroy>", ""});
            tk.call({"destroy", dialog});
        }
    } catch (const tk::TclError&) {
    }
    return state->answer;
}

}  // namespace vistrel::ui

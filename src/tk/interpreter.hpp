#pragma once

// The one embedded Tcl/Tk interpreter of the process, on the thread that
// creates it (the Tk thread). Every widget is made and changed by calling Tk
// commands with one Arg per word; no script text is ever built from data.
//
// Does: start Tcl and Tk (application name and class, UTF-8 system encoding),
// call commands and return their results, register C++ callbacks as Tcl
// commands, and log background errors as one line on stderr instead of
// opening Tk's error dialog.
// Does not: run the event loop (dispatcher.hpp) or keep timers
// (timer_queue.hpp). One interpreter per process.

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "tk/command.hpp"
#include "tk/value.hpp"

struct Tcl_Interp;

namespace vistrel::tk {

// A callback for create_command that returns nothing.
template <class F>
using CallbackResult = std::invoke_result_t<F&, const CommandArgs&>;
template <class F>
concept VoidCallback = std::is_void_v<CallbackResult<F>>;

class Interpreter {
  public:
    // `argv0` is the program's argv[0] (may be null). `app_name` becomes the
    // WM_CLASS of every toplevel: name `app_name`, class the same with its
    // first letter in upper case. Throws TclError with Tcl's message when Tcl
    // or Tk cannot start, e.g. "no display name and no $DISPLAY environment
    // variable".
    explicit Interpreter(const char* argv0, std::string_view app_name = "vistrel");
    ~Interpreter();
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    // Runs one command, e.g. call({"label", ".l", "-text", text}), at global
    // level and returns its result. Throws TclError with the message when the
    // command fails.
    Value call(std::initializer_list<Arg> words) {
        return call(std::span(words.begin(), words.size()));
    }
    Value call(std::span<const Arg> words);

    // Registers `fn` as a new Tcl command (see command.hpp).
    Command create_command(CommandFn fn);
    // The same for callbacks that return nothing.
    template <VoidCallback F>
    Command create_command(F fn) {
        return create_command(CommandFn(
            [fn = std::move(fn)](const CommandArgs& args) mutable -> std::optional<std::string> {
                fn(args);
                return std::nullopt;
            }));
    }

    // For the platform layer (Tk_MainWindow and the like).
    Tcl_Interp* raw() const noexcept { return interp_; }

  private:
    Tcl_Interp* interp_ = nullptr;
    Command background_error_;
};

}  // namespace vistrel::tk

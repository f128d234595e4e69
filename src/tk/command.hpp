#pragma once

// C++ callbacks that Tcl can call. Each is a Tcl command with a generated
// name, so no caller ever builds a command name from data; the command is
// deleted when its Command handle goes away (or earlier, if Tcl deletes it).
//
// Does: pass the call's arguments as UTF-8 strings, return an optional result,
// turn every C++ exception into a Tcl error carrying its message, and build
// the script text that `bind` and `-command` options take from the command
// name plus %-substitutions.
// Does not: log the errors it reports to Tcl: an error nobody catches ends up
// at the background error handler (or as a TclError in the C++ caller).
//
// Created through Interpreter::create_command; Tk thread only.

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Tcl_Interp;

namespace vistrel::tk {

// The words after the command name, as UTF-8.
using CommandArgs = std::vector<std::string>;
// A value becomes the command's result; nullopt leaves it empty.
using CommandFn = std::function<std::optional<std::string>(const CommandArgs& args)>;

namespace detail {
struct CommandState;
}

class Command {
  public:
    Command() = default;  // refers to no command
    Command(Command&& other) noexcept = default;
    Command& operator=(Command&& other) noexcept;
    ~Command() { remove(); }

    // The fully qualified Tcl name: a valid script on its own, e.g. for a
    // button's -command.
    const std::string& name() const;

    // A script calling this command with the given %-substitutions as
    // arguments, e.g. script({"%x", "%y"}) for `bind`. Each substitution is
    // '%' and one letter or '#'; anything else (data in particular) throws
    // std::invalid_argument, since `bind` would substitute and evaluate it.
    std::string script(std::initializer_list<std::string_view> substitutions) const;

    // Deletes the Tcl command now; harmless when it is already gone.
    void remove() noexcept;

  private:
    friend class Interpreter;
    static Command create(Tcl_Interp* interp, CommandFn fn);

    std::shared_ptr<detail::CommandState> state_;
};

}  // namespace vistrel::tk

/*
 * Registers a C++ callback as a Tcl command under a fresh ::vistrel_cbN name and holds it in a
 * Command handle. Tcl's client data is a heap copy of the shared CommandState pointer; forget
 * deletes it when Tcl deletes the command and clears alive, so remove() deletes a command only
 * once. invoke passes the words as strings and turns C++ exceptions into Tcl errors, and script()
 * builds a list for use as a Tk binding script.
 */
#include "tk/command.hpp"

#include <tcl.h>

#include <cctype>
#include <exception>
#include <stdexcept>
#include <utility>

#include "tk/obj_refs.hpp"
#include "tk/value.hpp"

namespace vistrel::tk {

namespace detail {

struct CommandState {
    Tcl_Interp* interp = nullptr;
    Tcl_Command token = nullptr;
    std::string name;
    CommandFn fn;
    bool alive = false;  // false once Tcl deleted the command (or the interpreter)
};

}  // namespace detail

namespace {

using detail::CommandState;

// Tcl holds one of these per command, so that the state outlives a handle
// destroyed by the very callback that is running.
using StateRef = std::shared_ptr<CommandState>;

// It runs inside invoke's catch blocks and must not throw; if the message object cannot be built,
// a fixed static text is set instead.
void set_error(Tcl_Interp* interp, const char* message) noexcept {
    try {
        Tcl_SetObjResult(interp, new_string_obj(message));
    } catch (...) {
        Tcl_SetResult(interp, const_cast<char*>("C++ callback failed"), TCL_STATIC);
    }
}

int invoke(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    // The copy keeps the state alive through the call even when the callback removes its own
    // command, which makes forget delete the pointer that data points to.
    const StateRef state = *static_cast<StateRef*>(data);
    try {
        std::vector<std::string> args;
        // objv[0] is the command's own name, so only the words after it are passed.
        args.reserve(objc > 1 ? static_cast<std::size_t>(objc - 1) : 0);
        for (int i = 1; i < objc; ++i) {
            args.push_back(string_of(objv[i]));
        }
        const std::optional<std::string> result = state->fn(args);
        if (result) {
            Tcl_SetObjResult(interp, new_string_obj(*result));
        } else {
            Tcl_ResetResult(interp);
        }
        return TCL_OK;
    } catch (const std::exception& e) {
        set_error(interp, e.what());
    } catch (...) {
        set_error(interp, ("unknown C++ exception in " + state->name).c_str());
    }
    return TCL_ERROR;
}

void forget(ClientData data) {
    auto* state = static_cast<StateRef*>(data);
    (*state)->alive = false;
    delete state;
}

// Accepts a percent sign and one letter or #, such as %W or %#; %% and %1 are rejected.
bool is_substitution(std::string_view word) {
    return word.size() == 2 && word[0] == '%' &&
           (std::isalpha(static_cast<unsigned char>(word[1])) != 0 || word[1] == '#');
}

}  // namespace

Command Command::create(Tcl_Interp* interp, CommandFn fn) {
    if (!fn) {
        throw std::invalid_argument("a command needs a callback");
    }
    static unsigned long long last_number = 0;  // Tk thread only
    auto state = std::make_shared<CommandState>();
    Tcl_CmdInfo existing;
    // Names already in use, such as a ::vistrel_cb1 defined by a script, are skipped, so the
    // counter moves on to ::vistrel_cb2.
    do {
        state->name = "::vistrel_cb" + std::to_string(++last_number);
    } while (Tcl_GetCommandInfo(interp, state->name.c_str(), &existing) != 0);
    state->interp = interp;
    state->fn = std::move(fn);
    // Tcl owns this StateRef until forget deletes it.
    state->token =
        Tcl_CreateObjCommand(interp, state->name.c_str(), invoke, new StateRef(state), forget);
    state->alive = true;

    Command command;
    command.state_ = std::move(state);
    return command;
}

Command& Command::operator=(Command&& other) noexcept {
    if (this != &other) {
        // The old command leaves Tcl before this handle takes the other's state, and other is left
        // empty.
        remove();
        state_ = std::move(other.state_);
    }
    return *this;
}

const std::string& Command::name() const {
    if (!state_) {
        throw std::logic_error("empty Command has no name");
    }
    return state_->name;
}

std::string Command::script(std::initializer_list<std::string_view> substitutions) const {
    // A Tcl list quotes words as needed: script({"%W", "%x"}) on ::vistrel_cb1 gives
    // "::vistrel_cb1 %W %x", ready for Tk to substitute.
    std::vector<Arg> words{Arg(name())};
    for (const std::string_view word : substitutions) {
        if (!is_substitution(word)) {
            throw std::invalid_argument("not a %-substitution: \"" + std::string(word) + "\"");
        }
        words.emplace_back(word);
    }
    const ObjRefs objs(words);
    const Value list(Tcl_NewListObj(objs.count(), objs.data()));
    return list.str();
}

void Command::remove() noexcept {
    // Tcl's delete runs forget, which clears alive; if Tcl deleted the command first, only the
    // handle's share is dropped.
    if (state_ && state_->alive) {
        Tcl_DeleteCommandFromToken(state_->interp, state_->token);
    }
    state_.reset();
}

}  // namespace vistrel::tk

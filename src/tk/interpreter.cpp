#include "tk/interpreter.hpp"

#include <tcl.h>
#include <tk.h>

#include <cctype>

#include "tk/error_log.hpp"
#include "tk/obj_refs.hpp"

namespace vistrel::tk {

namespace {

void set_global(Tcl_Interp* interp, const char* name, const Arg& value) {
    Tcl_Obj* obj = value.make_obj();
    Tcl_IncrRefCount(obj);
    Tcl_Obj* stored =
        Tcl_SetVar2Ex(interp, name, nullptr, obj, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG);
    Tcl_DecrRefCount(obj);
    if (stored == nullptr) {
        throw TclError(string_of(Tcl_GetObjResult(interp)));
    }
}

void check(Tcl_Interp* interp, int code) {
    if (code != TCL_OK) {
        throw TclError(string_of(Tcl_GetObjResult(interp)));
    }
}

}  // namespace

Interpreter::Interpreter(const char* argv0, std::string_view app_name) {
    Tcl_FindExecutable(argv0);
    interp_ = Tcl_CreateInterp();
    try {
        // An embedded interpreter has no argv; Tk_Init reads "-name" from it,
        // which sets the application name and, capitalised, its class.
        set_global(interp_, "argv0", argv0 != nullptr ? Arg(argv0) : Arg(app_name));
        set_global(interp_, "argv", Arg(std::vector<std::string>{"-name", std::string(app_name)}));
        set_global(interp_, "argc", 2);
        check(interp_, Tcl_Init(interp_));
        check(interp_, Tk_Init(interp_));
        // Tk registers every application on the display for `send`, which
        // lets any other client run Tcl code here, and names a second
        // application of the same name "vistrel #2", WM_CLASS included.
        // Removing the command removes the registration; nothing uses it.
        if (!call({"info", "commands", "send"}).str().empty()) {
            call({"rename", "send", ""});
        }
        // Under LANG=C Tcl would take file names and the like as Latin-1.
        check(interp_, Tcl_SetSystemEncoding(interp_, "utf-8"));

        // Tk's default handler opens a dialog; a wallpaper only logs.
        background_error_ = create_command([](const std::vector<std::string>& args) {
            log_error("background error", args.empty() ? std::string_view() : args.front());
        });
        call({"interp", "bgerror", "", background_error_.name()});
    } catch (...) {
        background_error_.remove();
        Tcl_DeleteInterp(interp_);
        throw;
    }
}

Interpreter::~Interpreter() {
    background_error_.remove();
    Tcl_DeleteInterp(interp_);
}

Value Interpreter::call(std::span<const Arg> words) {
    if (words.empty()) {
        throw TclError("empty command");
    }
    const ObjRefs objs(words);
    const int code = Tcl_EvalObjv(interp_, objs.count(), objs.data(), TCL_EVAL_GLOBAL);
    Value result(Tcl_GetObjResult(interp_));
    Tcl_ResetResult(interp_);
    if (code == TCL_ERROR) {
        throw TclError(result.str());
    }
    if (code != TCL_OK) {
        throw TclError("command ended with Tcl return code " + std::to_string(code));
    }
    return result;
}

Command Interpreter::create_command(CommandFn fn) {
    return Command::create(interp_, std::move(fn));
}

}  // namespace vistrel::tk

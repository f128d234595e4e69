// Process start. For now the program opens its main window and runs until
// that window is closed or destroyed; the wallpaper application is built on
// this start-up.

#include <cstdio>
#include <exception>

#include "tk/dispatcher.hpp"
#include "tk/interpreter.hpp"

// Last, so that Xlib's macros (None, Bool, Status...) cannot reach our headers.
#include <X11/Xlib.h>

int main(int /*argc*/, char** argv) {
    // libVLC, the hotkey listener and the tray each use Xlib from their own
    // threads; Xlib must know before the first connection is opened.
    XInitThreads();
    try {
        vistrel::tk::Interpreter tk(argv[0]);
        tk.call({"wm", "title", ".", "Vistrel"});
        vistrel::tk::Dispatcher dispatcher;
        // Closing the window (WM_DELETE_WINDOW) destroys "." through Tk's
        // default protocol handler, which ends the loop.
        vistrel::tk::run_event_loop(dispatcher);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vistrel: %s\n", e.what());
        return 1;
    }
    return 0;
}

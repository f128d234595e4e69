#pragma once

// X protocol errors as exceptions, without ever ending the process.
//
// Xlib reports errors through one process-wide handler. Tk installs its own
// in Tk_Init and hands everything it cannot place (errors of other
// connections, unexpected errors of its own) to Xlib's default handler, which
// prints the error and exits. This module puts one handler in front:
//  [X] errors of requests made inside an XErrorTrap go to that trap, which
//      turns them into a PlatformError
//  [X] other errors go to the handler that was there before (Tk's), so Tk's
//      own error handling keeps working
//  [X] errors that would have ended the process are written to stderr as one
//      line and otherwise ignored: those of connections Tk does not know, and,
//      once Tk's display is registered, those Tk has no handler for
// A lost connection (an I/O error: the server went away, the session
// ended) still ends the process, as Xlib demands, but can run last words
// first: see on_x_connection_lost.
//
// Thread-safe: each thread may trap its own connection at the same time.

#include <functional>
#include <memory>
#include <stdexcept>

struct _XDisplay;  // Xlib's Display

namespace vistrel::platform {

namespace detail {
struct TrapRecord;
}

class PlatformError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Installs the handler; later calls do nothing. Call it once, right after
// Tk_Init. XErrorTrap installs it too, should nobody have done so.
void install_x_error_handler();
// The same, and keeps Tk from passing errors on its display (`tk_display`,
// from Tk_Display) that no Tk handler wants to Xlib's exiting default: they
// are logged instead. Call it on the Tk thread, right after Tk_Init; once
// per display is enough.
void install_x_error_handler(_XDisplay* tk_display);

// What runs when any X connection of the process is lost, before the
// process ends with status 1 (without atexit handlers or static
// destructors, which other threads may still need). `last_words` runs once,
// on the thread that noticed; it must not use X and should be quick, as a
// session ending does not wait long. A second thread losing its connection
// meanwhile waits for the end. Replaces an earlier call's function.
void on_x_connection_lost(std::function<void()> last_words);

// Catches the errors of the requests made on `display` while it lives (and
// only those: errors of earlier requests still arriving go where they would
// have gone without it). Traps nest. Destroying a trap waits for the replies
// of its requests, so no error of them can arrive later.
class XErrorTrap {
  public:
    // Throws PlatformError when `display` is null.
    explicit XErrorTrap(_XDisplay* display);
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // Waits until the server has handled every request so far (XSync) and
    // throws PlatformError("<what>: <X error text>") when one of the trapped
    // requests failed. The error is then forgotten, so the trap can be
    // checked again after more requests.
    void check(const char* what);

  private:
    std::unique_ptr<detail::TrapRecord> record_;  // shared with the handler under its lock
};

}  // namespace vistrel::platform

#pragma once

// Inside the Tk layer: where failures go that no caller can receive (Tcl
// background errors, exceptions from timer and posted callbacks): one line
// each on standard error, never a dialog.

#include <string_view>

namespace vistrel::tk {

// Writes "vistrel: <what>: <message>" as one line; line breaks in the
// message become spaces. Never throws.
void log_error(std::string_view what, std::string_view message) noexcept;

}  // namespace vistrel::tk

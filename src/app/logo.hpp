#pragma once

// The logo: the product icon shrunk to a 20 x 20 Tk photo image for the
// control window's title bar.
//
// Does: start the imaging library once, read every image of an .ico file,
// resample the largest to 20 x 20 with a Lanczos filter and put it, alpha
// included, into a new Tk photo image.
// Does not: report failures (a missing logo is no error) or delete the photo;
// the caller keeps it for the whole run.

#include <filesystem>
#include <optional>
#include <string>

#include "tk/interpreter.hpp"

namespace vistrel {

// True when the imaging library started and can read icon files. Probed on
// the first call only; later calls give the same answer.
bool imaging_available();

// The name of a new 20 x 20 Tk photo image made from `icon_file`, or nullopt
// when the imaging library is unavailable or the file is missing, unreadable
// or not an icon. Runs on the Tk thread.
std::optional<std::string> load_logo(tk::Interpreter& tk, const std::filesystem::path& icon_file);

}  // namespace vistrel

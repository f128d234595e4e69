#pragma once

#include <filesystem>

namespace vistrel {

// The program folder: the folder of the running executable, links resolved.
// Settings, language tables, themes, the icon and the logs all live here, so
// the program stays portable. Found through /proc/self/exe; falls back to the
// current folder if that cannot be read.
std::filesystem::path program_dir();

}  // namespace vistrel

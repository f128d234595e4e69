#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vistrel {

// The program folder: the folder of the running executable, links resolved.
// Settings, language tables, themes, the icon and the logs all live here, so
// the program stays portable. Found through /proc/self/exe; falls back to the
// current folder if that cannot be read.
std::filesystem::path program_dir();

// The user's home folder: `home_variable` (the value of $HOME; nullopt when
// unset) when it is an absolute path, else this user's entry in the password
// database; nothing when neither names an absolute folder.
std::optional<std::filesystem::path> user_home_folder(
    const std::optional<std::string>& home_variable);

}  // namespace vistrel

#pragma once

// The product icon as pixels: read from an .ico file and resampled, for the
// control window's logo and the tray picture.

#include <filesystem>
#include <vector>

namespace vistrel {

// The largest image of the .ico file `icon_file`, resampled with a Lanczos
// filter to exactly `size` x `size` (stretched when it is not square), as
// RGBA bytes row by row. The imaging library gets the file's bytes, never
// its path, so a name with '[', ':' or '@' in it cannot select frames, coders
// or other files. Throws when the file cannot be read or holds no icon.
std::vector<unsigned char> read_icon_rgba(const std::filesystem::path& icon_file, int size);

}  // namespace vistrel

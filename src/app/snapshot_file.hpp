#pragma once

// Where a snapshot goes and how its file is written.
//
// Does: name the folder (<home>/Pictures/Vistrel_ Snapshots; the home folder
// is $HOME when that is an absolute path, else the user's entry in the
// password database), name the file after a time, and write an 8-bit RGB
// picture as PNG, for speed (zlib level 1 with run-length matching: under a
// tenth of the time of libpng's defaults on a video frame, for files a fifth
// larger).
// Does not: create the folder, capture the screen, or keep older snapshots
// of the same name: a file of the same name is replaced.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

namespace vistrel {

class SnapshotError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The home folder for `home_variable` (the value of $HOME, nullopt when
// unset): the variable when it is an absolute path, else the password
// database's entry for this user. Throws SnapshotError when neither names
// one.
std::filesystem::path home_folder(const std::optional<std::string>& home_variable);
// The same for this process's $HOME.
std::filesystem::path home_folder();

// <home>/Pictures/Vistrel_ Snapshots
std::filesystem::path snapshot_folder(const std::filesystem::path& home);

// "Vistrel_" + `when` in local time as "%Y-%m-%d_%H-%M-%S" + ".png", e.g.
// "Vistrel_2026-03-01_14-05-09.png".
std::string snapshot_file_name(std::time_t when);

// Writes `rgb` (rows top to bottom, 3 bytes a pixel, no padding) to `file`
// as a PNG of width x height, 8 bits a channel, no alpha. The picture goes
// to a new file beside `file` first and is renamed over it once complete,
// so `file` is either the whole new picture or left as it was. Throws
// SnapshotError with a description on any failure (bad size, encoder
// error, full disk, a folder that cannot be written); nothing new is left
// behind then.
void write_png(const std::filesystem::path& file, int width, int height,
               std::span<const std::uint8_t> rgb);

}  // namespace vistrel

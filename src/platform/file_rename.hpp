#pragma once

// Renaming a file without ever replacing what is already at the new name.
//
// Implemented:
//  [X] renameat2 with RENAME_NOREPLACE: the kernel refuses an existing
//      target atomically, so a file created between a check and the rename
//      is still kept
//  [X] on file systems without it: link + unlink (link refuses an existing
//      name, a dangling symbolic link included), then, where hard links are
//      not supported either, an lstat check followed by a plain rename
// Not implemented: moves across file systems (EXDEV comes back as is).

#include <string>

namespace vistrel::platform {

// Renames `from` to `to`. Returns 0, or the errno of the failure: EEXIST
// when anything (a file, a folder, a dangling link) is at `to`.
int rename_no_replace(const std::string& from, const std::string& to);

// True when something is at `path`, a dangling symbolic link included.
bool path_exists(const std::string& path);

}  // namespace vistrel::platform

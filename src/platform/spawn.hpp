#pragma once

// Starting helper programs (xdg-open and the like) the safe way.
//
// Implemented:
//  [X] the program is looked up on PATH and started with exactly the given
//      argument vector: no shell, so no text in an argument is ever parsed
//  [X] the caller never waits: a detached thread collects the exit status,
//      so no zombie process stays behind
//  [X] the child outlives this program's terminal: it runs in a session of
//      its own, with every signal at its default action and none blocked,
//      and inherits only descriptors 0, 1 and 2
// Not implemented: reading the child's output or exit status.

#include <string>
#include <vector>

namespace vistrel::platform {

// Starts argv[0] from PATH with `argv`. Returns 0, or the errno of the failed
// start (ENOENT when no such program is on PATH, EINVAL for an empty vector).
int spawn_detached(const std::vector<std::string>& argv);

}  // namespace vistrel::platform

#pragma once
#include <string>
#include <vector>

namespace quorvix {

// Starts `path` with `args` as argv[1..] (argv[0] is the path itself) through
// posix_spawn: no shell and no PATH look-up, so spaces or quotes in a path are
// never re-read. Does not wait. Returns false when the program could not start.
bool SpawnProgram(const std::string& path, const std::vector<std::string>& args);

}  // namespace quorvix

#pragma once
#include <string>
#include <vector>

namespace quorvix {

// Starts `path` with `args` as argv[1..] (argv[0] is the path itself) through
// posix_spawn: no shell and no PATH look-up, so spaces or quotes in a path are
// never re-read. Does not wait. Returns false when the program could not start.
bool SpawnProgram(const std::string& path, const std::vector<std::string>& args);

// The folder of the running executable, without a trailing separator.
std::string ExeFolder();

// Whether `path` is a regular file that can be opened for reading.
bool FileExists(const std::string& path);

// Adds the owner's execute bit to the file at `path` when it lacks it.
void MakeOwnerExecutable(const std::string& path);

}  // namespace quorvix

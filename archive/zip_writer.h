#pragma once
#include <string>

namespace quorvix {

// Writes a ZIP archive at `zipPath` holding one deflated entry named
// `entryName` with the bytes, modification time and permissions of the file at
// `sourcePath` (an Info-ZIP "UT" block carries the exact time). The source is
// streamed, never held whole. False, with no archive left behind, on any error.
[[nodiscard]] bool WriteSingleEntryZip(const std::string& zipPath, const std::string& entryName,
                                       const std::string& sourcePath);

}  // namespace quorvix

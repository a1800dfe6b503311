#pragma once
// Shared by the fuzz targets: a private folder per process, and a check that
// nothing appeared in it outside the one place a target may write.

#include <filesystem>
#include <string>

namespace quorvix::fuzz {

// This process's scratch folder (made once, under the temp folder).
const std::filesystem::path& Scratch();

// Writes `size` bytes to `path`, replacing it.
void WriteFile(const std::filesystem::path& path, const uint8_t* data, size_t size);

// Aborts (a finding) when anything but `allowed` lies directly in Scratch().
void ExpectOnly(const std::filesystem::path& allowed);

}  // namespace quorvix::fuzz

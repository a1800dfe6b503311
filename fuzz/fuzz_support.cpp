/*
 * Support for the fuzz targets: one scratch folder per process, made on the first call to Scratch,
 * a helper that overwrites a file with the input bytes, and ExpectOnly, which lists the folder's
 * top level and aborts as a finding when anything other than the allowed path is there.
 */
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace quorvix::fuzz {

// A function-local static, so the folder is made once even across threads.
const std::filesystem::path& Scratch() {
  static const std::filesystem::path folder = [] {
    // Memory-backed when there is such a folder: every input is a few files.
    std::error_code ec;
    const auto base = std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                                    : std::filesystem::temp_directory_path();
    std::string pattern = (base / "quorvix-fuzz-XXXXXX").string();
    // mkdtemp fills in the X's in place, hence a writable string; with no folder nothing can run.
    if (!mkdtemp(pattern.data())) std::abort();
    return std::filesystem::path(pattern);
  }();
  return folder;
}

void WriteFile(const std::filesystem::path& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void ExpectOnly(const std::filesystem::path& allowed) {
  // Only direct entries are checked, not the contents of subfolders.
  for (const auto& entry : std::filesystem::directory_iterator(Scratch())) {
    if (entry.path() != allowed) {
      std::fprintf(stderr, "written outside its folder: %s\n", entry.path().c_str());
      std::abort();
    }
  }
}

}  // namespace quorvix::fuzz

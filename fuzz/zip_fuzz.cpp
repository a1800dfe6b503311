// ExtractZipFirstEntry on arbitrary archive bytes, written into a fresh
// folder: never crashes, never writes outside that folder, never writes past
// the base folder's path limit.
#include <filesystem>

#include "archive/zip_reader.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorvix;
  const auto folder = fuzz::Scratch() / "dl";
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  std::filesystem::create_directory(folder);
  fuzz::WriteFile(folder / "pkg.zip", data, size);
  (void)ExtractZipFirstEntry((folder / "pkg.zip").string());
  fuzz::ExpectOnly(folder);
  return 0;
}

// RarExtractor on arbitrary bytes: never crashes, never loops for ever, and
// writes nothing but its destination.
#include <filesystem>

#include "archive/rar_extractor.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorvix;
  const auto archive = fuzz::Scratch() / "setup.rar";
  const auto destination = fuzz::Scratch() / "setup.bin";
  std::error_code ignored;
  std::filesystem::remove(destination, ignored);
  fuzz::WriteFile(archive, data, size);
  RarExtractor rar(destination.string());
  if (rar.Open(archive.string())) {
    while (rar.ExtractNext()) {
    }
    rar.Close();
  }
  std::filesystem::remove(archive, ignored);
  fuzz::ExpectOnly(destination);
  return 0;
}

// ReadVersionList on arbitrary bytes: never crashes, and what it accepts keeps
// the list's invariants (safe item names, patches sorted unsigned).
#include <cstdlib>

#include "engine/version_list.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorvix;
  const auto path = fuzz::Scratch() / "version.dat";
  fuzz::WriteFile(path, data, size);
  VersionList list;
  if (ReadVersionList(path, list) != ListReadResult::Read) return 0;
  for (const VersionItem& item : list.items) {
    if (!IsSafeLocalName(item.localName)) std::abort();
  }
  for (size_t i = 1; i < list.patches.size(); ++i) {
    if (static_cast<uint32_t>(list.patches[i - 1].number) > static_cast<uint32_t>(list.patches[i].number)) std::abort();
  }
  for (const PatchEntry& patch : list.patches) {
    if (patch.localName.size() > kMaxPatchName || patch.remoteName.size() > kMaxPatchName) std::abort();
  }
  return 0;
}

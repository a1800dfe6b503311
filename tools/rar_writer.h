#pragma once
// RAR archives of stored entries (RAR 4 and RAR 5), for the demo release and
// the tests: the setup archive must be a RAR archive, and only stored ones can
// be made without the RAR tool.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvix {

struct RarEntry {
  std::string name;
  std::string data;
  bool folder = false;
  bool encrypted = false;                // the header says a password is needed
  std::optional<uint32_t> crcOverride;   // a file CRC that does not match the data
};

// A RAR 4 archive of stored entries: marker, main header, file headers with
// their data, and the end-of-archive block unless `withEnd` is false.
std::string MakeRar4(const std::vector<RarEntry>& entries, bool withEnd = true);

// The same entries in RAR 5 form (stored).
std::string MakeRar5(const std::vector<RarEntry>& entries, bool withEnd = true);

}  // namespace quorvix

#pragma once
// A walk over the block headers of a RAR 4 or RAR 5 archive, reading no file
// data: what libarchive does not tell (each file's CRC-32, its encryption
// flags, whether the archive ends with its end-of-archive block), from the
// headers themselves. Every header's own CRC is checked; the walk stops at the
// first header that is broken or runs past the end of the file.

#include <cstdint>
#include <string>
#include <vector>

namespace quorvix {

struct RarFileHeader {
  uint64_t packedSize = 0;
  uint64_t unpackedSize = 0;
  uint32_t crc = 0;
  bool hasCrc = true;     // RAR 5 may leave it out
  bool folder = false;
  bool encrypted = false;
};

struct RarHeaderWalk {
  bool recognised = false;  // a RAR 4 or RAR 5 signature was found
  bool complete = false;    // the end-of-archive block was reached
  bool headersEncrypted = false;  // RAR 5 archive with encrypted headers
  std::vector<RarFileHeader> files;  // file entries in archive order, folders included
};

// Reads the headers of the archive at `path`. Bounded by the file's size.
[[nodiscard]] RarHeaderWalk WalkRarHeaders(const std::string& path);

}  // namespace quorvix

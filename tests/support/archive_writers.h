#pragma once
// Archive bytes made in code for tests: a ZIP writer that can also make what
// well-behaved writers never do (headers that disagree, odd methods, cut
// streams), and a RAR 4 writer for stored entries.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/rar_writer.h"

namespace quorvix::test {

inline constexpr uint8_t kHostDos = 0;
inline constexpr uint8_t kHostUnix = 3;

// 2020-06-15 12:34:56 in MS-DOS form.
inline constexpr uint16_t kDosDate = ((2020 - 1980) << 9) | (6 << 5) | 15;
inline constexpr uint16_t kDosTime = (12 << 11) | (34 << 5) | (56 / 2);

struct ZipFixtureEntry {
  std::string name;
  std::string data;
  uint16_t method = 8;  // 0 stored, 8 deflate; anything else stores data as is
  uint8_t host = kHostUnix;
  uint32_t external = 0100644u << 16;
  uint16_t dosDate = kDosDate;
  uint16_t dosTime = kDosTime;
  uint16_t flags = 0;  // bit 0 encrypted, bit 3 data descriptor follows
  std::string localExtra;
  std::string centralExtra;
  std::optional<std::string> localName;     // a local header that names another file
  std::optional<uint16_t> localMethod;      // a local header with another method
  std::optional<uint32_t> declaredSize;     // uncompressed size claimed in both headers
  std::optional<size_t> cutCompressedTo;    // keep only this many bytes of the data
};

std::string MakeZip(const std::vector<ZipFixtureEntry>& entries);

// An Info-ZIP "UT" extra block with the given times (seconds since 1970).
std::string UtBlock(std::optional<int32_t> modified, std::optional<int32_t> accessed = {},
                    std::optional<int32_t> created = {});
// Any other extra block.
std::string ExtraBlock(uint16_t tag, const std::string& data);

using RarFixtureEntry = quorvix::RarEntry;
using quorvix::MakeRar4;
using quorvix::MakeRar5;

}  // namespace quorvix::test

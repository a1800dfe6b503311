/*
 * Checks FileCrc32 and Crc32 against zlib's crc32 on random data whose sizes sit at read-block
 * edges. It also checks the standard check value and files that are empty, missing or a folder.
 */
#include "transfer/file_crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "support/sandbox.h"

namespace quorvix {
namespace {

class FileCrc32Test : public test::Sandbox {};

// Seeded, so each size gets the same bytes on every run; each char keeps the low byte of a 32-bit
// draw.
std::string RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 gen(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(gen());
  return bytes;
}

uint32_t ZlibCrc(const std::string& bytes) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

TEST_F(FileCrc32Test, CheckValueEmptyAndMissingFiles) {
  // 0xCBF43926 is the standard CRC-32 check value for the ASCII digits 1 to 9.
  EXPECT_EQ(FileCrc32(Write("check.txt", "123456789")), 0xCBF43926u);
  EXPECT_EQ(FileCrc32(Write("empty.bin", "")), 0u);
  EXPECT_EQ(FileCrc32(Path("missing.bin")), 0u);
  EXPECT_EQ(FileCrc32(root.string()), 0u);  // a folder reads as nothing
}

TEST_F(FileCrc32Test, EqualsZlibAcrossBlockBoundaries) {
  // Sizes around the old 2048-byte block and the 1 MiB block used now.
  const size_t block = 1024 * 1024;
  for (size_t size : {size_t{1}, size_t{2}, size_t{2047}, size_t{2048}, size_t{2049}, block - 1,
                      block, block + 1, 3 * block + 17, size_t{5} << 20}) {
    // The size doubles as the seed.
    const std::string bytes = RandomBytes(size, static_cast<uint32_t>(size));
    EXPECT_EQ(FileCrc32(Write("f.bin", bytes)), ZlibCrc(bytes)) << size << " bytes";
  }
}

TEST(Crc32, ContinuesLikeZlib) {
  const std::string bytes = RandomBytes(10000, 7);
  // The first part's CRC, passed back as the start value, must carry the sum on as zlib does; the
  // split at 3333 falls mid-data.
  const uint32_t first = Crc32(0, bytes.data(), 3333);
  EXPECT_EQ(Crc32(first, bytes.data() + 3333, bytes.size() - 3333), ZlibCrc(bytes));
}

}  // namespace
}  // namespace quorvix

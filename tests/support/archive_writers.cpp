/*
 * Builds ZIP archive bytes in memory for tests. Each entry gets a local header, its data (deflated
 * or raw, and possibly cut short) and, if flagged, a data descriptor. A matching central-directory
 * record is gathered on the side and appended after all entries, followed by the end record. The
 * entry's optional fields let the local header disagree with the central one. Put writes every
 * number little-endian, as the ZIP format requires.
 */
#include "support/archive_writers.h"

#include <zlib.h>

namespace quorvix::test {
namespace {

// Writes the low `width` bytes of value, least significant first, and drops the rest. For example,
// 0x12345 with width 2 gives the bytes 0x45, 0x23.
void Put(std::string& out, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint32_t Crc(const std::string& bytes) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Negative window bits make zlib write raw deflate with no zlib header or trailer, which is the
// form ZIP method 8 stores. The buffer is sized by deflateBound so that one Z_FINISH call fits the
// whole stream.
std::string RawDeflate(const std::string& data) {
  z_stream s{};
  deflateInit2(&s, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&s, data.size()), '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  // total_out is the count of bytes actually written, so the bound-sized buffer shrinks to the
  // real stream.
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

}  // namespace

std::string ExtraBlock(uint16_t tag, const std::string& data) {
  std::string out;
  Put(out, tag, 2);
  Put(out, data.size(), 2);
  return out + data;
}

std::string UtBlock(std::optional<int32_t> modified, std::optional<int32_t> accessed,
                    std::optional<int32_t> created) {
  // The first byte holds flags: 1 for modified, 2 for accessed, 4 for created. Only the times
  // given follow, in that order, 4 bytes each. Modified and created alone give flags 5 and 8 bytes
  // of times.
  std::string data(1, static_cast<char>((modified ? 1 : 0) | (accessed ? 2 : 0) | (created ? 4 : 0)));
  for (const auto& t : {modified, accessed, created}) {
    if (t) Put(data, static_cast<uint32_t>(*t), 4);
  }
  return ExtraBlock(0x5455, data);
}

std::string MakeZip(const std::vector<ZipFixtureEntry>& entries) {
  std::string out;
  std::string central;
  for (const ZipFixtureEntry& e : entries) {
    // Only method 8 compresses; any other method keeps the raw bytes.
    std::string stored = e.method == 8 ? RawDeflate(e.data) : e.data;
    // The CRC and sizes below still describe the whole data, so a cut gives a stream shorter than
    // its headers claim.
    if (e.cutCompressedTo) stored.resize(std::min(stored.size(), *e.cutCompressedTo));
    const uint32_t crc = Crc(e.data);
    const uint32_t size = e.declaredSize.value_or(static_cast<uint32_t>(e.data.size()));
    // Flag bit 3 zeroes the CRC and sizes in the local header and writes the real values in a
    // descriptor after the data.
    const bool descriptor = (e.flags & 8) != 0;
    const std::string localName = e.localName.value_or(e.name);
    // Taken before the local header is written so the central record can point back at it.
    const uint32_t offset = static_cast<uint32_t>(out.size());

    Put(out, 0x04034b50, 4);
    Put(out, 20, 2);
    Put(out, e.flags, 2);
    Put(out, e.localMethod.value_or(e.method), 2);
    Put(out, e.dosTime, 2);
    Put(out, e.dosDate, 2);
    Put(out, descriptor ? 0 : crc, 4);
    Put(out, descriptor ? 0 : stored.size(), 4);
    Put(out, descriptor ? 0 : size, 4);
    Put(out, localName.size(), 2);
    Put(out, e.localExtra.size(), 2);
    out += localName + e.localExtra + stored;
    if (descriptor) {
      Put(out, 0x08074b50, 4);
      Put(out, crc, 4);
      Put(out, stored.size(), 4);
      Put(out, size, 4);
    }

    Put(central, 0x02014b50, 4);
    // Version made by: the host system goes in the high byte and 20 in the low byte.
    Put(central, (uint32_t{e.host} << 8) | 20, 2);
    Put(central, 20, 2);
    Put(central, e.flags, 2);
    Put(central, e.method, 2);
    Put(central, e.dosTime, 2);
    Put(central, e.dosDate, 2);
    Put(central, crc, 4);
    Put(central, stored.size(), 4);
    Put(central, size, 4);
    Put(central, e.name.size(), 2);
    Put(central, e.centralExtra.size(), 2);
    Put(central, 0, 2);  // comment
    Put(central, 0, 2);  // disk
    Put(central, 0, 2);  // internal attributes
    Put(central, e.external, 4);
    Put(central, offset, 4);
    central += e.name + e.centralExtra;
  }
  // The central directory starts right after the last entry. The end record gives the entry count
  // twice, then the directory's size and offset.
  const uint32_t centralOffset = static_cast<uint32_t>(out.size());
  out += central;
  Put(out, 0x06054b50, 4);
  Put(out, 0, 2);
  Put(out, 0, 2);
  Put(out, entries.size(), 2);
  Put(out, entries.size(), 2);
  Put(out, central.size(), 4);
  Put(out, centralOffset, 4);
  Put(out, 0, 2);
  return out;
}

}  // namespace quorvix::test

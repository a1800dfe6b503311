#include "support/archive_writers.h"

#include <zlib.h>

namespace quorvix::test {
namespace {

void Put(std::string& out, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint32_t Crc(const std::string& bytes) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::string RawDeflate(const std::string& data) {
  z_stream s{};
  deflateInit2(&s, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&s, data.size()), '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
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
    std::string stored = e.method == 8 ? RawDeflate(e.data) : e.data;
    if (e.cutCompressedTo) stored.resize(std::min(stored.size(), *e.cutCompressedTo));
    const uint32_t crc = Crc(e.data);
    const uint32_t size = e.declaredSize.value_or(static_cast<uint32_t>(e.data.size()));
    const bool descriptor = (e.flags & 8) != 0;
    const std::string localName = e.localName.value_or(e.name);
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

namespace {

// A RAR 4 block: CRC16 (low half of the CRC-32 of the rest), type, flags, size.
std::string Rar4Block(uint8_t type, uint16_t flags, const std::string& body) {
  std::string rest;
  Put(rest, type, 1);
  Put(rest, flags, 2);
  Put(rest, 7 + body.size(), 2);
  rest += body;
  std::string block;
  Put(block, Crc(rest) & 0xFFFF, 2);
  return block + rest;
}

void PutVint(std::string& out, uint64_t value) {
  do {
    uint8_t byte = value & 0x7F;
    value >>= 7;
    if (value) byte |= 0x80;
    out.push_back(static_cast<char>(byte));
  } while (value);
}

// A RAR 5 header: CRC-32 of what follows it, vint size, then the header.
std::string Rar5Header(const std::string& header) {
  std::string sized;
  PutVint(sized, header.size());
  sized += header;
  std::string out;
  Put(out, Crc(sized), 4);
  return out + sized;
}

}  // namespace

std::string MakeRar4(const std::vector<RarFixtureEntry>& entries, bool withEnd) {
  std::string out("Rar!\x1a\x07\x00", 7);
  out += Rar4Block(0x73, 0, std::string(6, '\0'));
  for (const RarFixtureEntry& e : entries) {
    const std::string data = e.folder ? "" : e.data;
    std::string body;
    Put(body, data.size(), 4);                           // packed size
    Put(body, data.size(), 4);                           // unpacked size
    Put(body, 3, 1);                                     // host: Unix
    Put(body, e.crcOverride.value_or(Crc(data)), 4);     // file CRC
    Put(body, (uint32_t{kDosDate} << 16) | kDosTime, 4); // DOS time
    Put(body, 29, 1);                                    // version needed 2.9
    Put(body, 0x30, 1);                                  // method: store
    Put(body, e.name.size(), 2);
    Put(body, e.folder ? 040755 : 0100644, 4);           // attributes
    body += e.name;
    uint16_t flags = 0x8000;                             // data follows the header
    if (e.folder) flags |= 0x00E0;
    if (e.encrypted) flags |= 0x0004;
    std::string block = Rar4Block(0x74, flags, body);
    // The packed size counts as part of the block for readers that skip it.
    out += block + data;
  }
  if (withEnd) out += Rar4Block(0x7B, 0x4000, "");
  return out;
}

std::string MakeRar5(const std::vector<RarFixtureEntry>& entries, bool withEnd) {
  std::string out("Rar!\x1a\x07\x01\x00", 8);
  std::string main;
  PutVint(main, 1);  // type: main archive header
  PutVint(main, 0);  // header flags
  PutVint(main, 0);  // archive flags
  out += Rar5Header(main);
  for (const RarFixtureEntry& e : entries) {
    const std::string data = e.folder ? "" : e.data;
    std::string extra;
    if (e.encrypted) {
      std::string record;
      PutVint(record, 1);   // record type: encryption
      PutVint(record, 0);   // version: AES-256
      PutVint(record, 0);   // flags
      record.push_back(15); // KDF count
      record += std::string(16, 's') + std::string(16, 'i');  // salt, IV
      PutVint(extra, record.size());
      extra += record;
    }
    std::string header;
    PutVint(header, 2);                                  // type: file header
    PutVint(header, (extra.empty() ? 0 : 0x01) | 0x02);  // extra area, data area
    if (!extra.empty()) PutVint(header, extra.size());
    PutVint(header, data.size());                        // data size
    PutVint(header, e.folder ? 0x01 : 0x04);             // file flags: folder, or CRC present
    PutVint(header, data.size());                        // unpacked size
    PutVint(header, e.folder ? 040755 : 0100644);        // attributes
    if (!e.folder) Put(header, e.crcOverride.value_or(Crc(data)), 4);
    PutVint(header, 0);                                  // compression: version 0, stored
    PutVint(header, 1);                                  // host OS: Unix
    PutVint(header, e.name.size());
    header += e.name + extra;
    out += Rar5Header(header) + data;
  }
  if (withEnd) {
    std::string end;
    PutVint(end, 5);  // type: end of archive
    PutVint(end, 0);
    PutVint(end, 0);
    out += Rar5Header(end);
  }
  return out;
}

}  // namespace quorvix::test

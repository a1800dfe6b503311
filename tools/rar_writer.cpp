#include "tools/rar_writer.h"

#include "transfer/file_crc32.h"

namespace quorvix {
namespace {

void Put(std::string& out, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint32_t Crc(const std::string& bytes) { return Crc32(0, bytes.data(), bytes.size()); }

// 2020-06-15 12:34:56 in MS-DOS form.
constexpr uint32_t kDosDateTime = ((((2020 - 1980) << 9) | (6 << 5) | 15) << 16) | ((12 << 11) | (34 << 5) | 28);

}  // namespace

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

std::string MakeRar4(const std::vector<RarEntry>& entries, bool withEnd) {
  std::string out("Rar!\x1a\x07\x00", 7);
  out += Rar4Block(0x73, 0, std::string(6, '\0'));
  for (const RarEntry& e : entries) {
    const std::string data = e.folder ? "" : e.data;
    std::string body;
    Put(body, data.size(), 4);                           // packed size
    Put(body, data.size(), 4);                           // unpacked size
    Put(body, 3, 1);                                     // host: Unix
    Put(body, e.crcOverride.value_or(Crc(data)), 4);     // file CRC
    Put(body, kDosDateTime, 4);                          // DOS time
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

std::string MakeRar5(const std::vector<RarEntry>& entries, bool withEnd) {
  std::string out("Rar!\x1a\x07\x01\x00", 8);
  std::string main;
  PutVint(main, 1);  // type: main archive header
  PutVint(main, 0);  // header flags
  PutVint(main, 0);  // archive flags
  out += Rar5Header(main);
  for (const RarEntry& e : entries) {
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

}  // namespace quorvix

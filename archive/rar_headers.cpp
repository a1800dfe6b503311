/*
 * Finds a RAR 4 or RAR 5 signature in the first megabyte of a file and walks the block headers
 * after it, adding one RarFileHeader per file entry to a RarHeaderWalk. Source reads bounded byte
 * ranges with pread. Fields decodes one header's bytes and sets a failure flag instead of
 * throwing. Each format's walker goes header by header: it checks the header CRC, then steps over
 * the data that follows. Any read, CRC or decode failure ends the walk with what was gathered so
 * far; only an end-of-archive block sets complete.
 */
#include "archive/rar_headers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "transfer/file_crc32.h"

namespace quorvix {
namespace {

constexpr char kRar4Signature[] = "Rar!\x1a\x07\x00";
constexpr char kRar5Signature[] = "Rar!\x1a\x07\x01\x00";
constexpr size_t kSfxSearch = 1 << 20;  // self-extracting archives put a program first

class Source {
 public:
  // When the open or fstat fails, or the path is not a regular file, size_ stays 0, so only
  // zero-length reads at offset 0 succeed.
  explicit Source(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat st {};
    if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) size_ = static_cast<uint64_t>(st.st_size);
  }
  ~Source() {
    if (fd_ >= 0) ::close(fd_);
  }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  uint64_t size() const { return size_; }
  bool Read(uint64_t at, size_t count, std::string& out) const {
    // Rejects any range not wholly inside the file; at is checked first, so size_ - at cannot wrap
    // and at + count is never formed. A short pread fails too.
    if (at > size_ || count > size_ - at) return false;
    out.resize(count);
    return count == 0 || ::pread(fd_, out.data(), count, static_cast<off_t>(at)) == static_cast<ssize_t>(count);
  }

 private:
  int fd_;
  uint64_t size_ = 0;
};

// Little-endian fields and RAR 5 variable-length integers out of one header.
class Fields {
 public:
  explicit Fields(const std::string& bytes, size_t at = 0) : bytes_(bytes), at_(at) {}
  bool ok() const { return ok_; }
  size_t at() const { return at_; }
  // Assembles width bytes low byte first: bytes 34 12 with width 2 give 0x1234. Once failed, every
  // later read returns 0.
  uint64_t Fixed(int width) {
    if (!ok_ || at_ + width > bytes_.size()) return Fail();
    uint64_t value = 0;
    for (int i = width; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes_[at_ + i]);
    at_ += width;
    return value;
  }
  // Seven bits per byte, lowest group first, continuing while bit 0x80 is set: 85 01 gives 5 + (1
  // << 7) = 133. Fails after ten bytes or at the end of the header.
  uint64_t Vint() {
    uint64_t value = 0;
    for (int shift = 0; ok_ && shift < 64 && at_ < bytes_.size(); shift += 7) {
      const auto byte = static_cast<unsigned char>(bytes_[at_++]);
      value |= uint64_t{byte & 0x7Fu} << shift;
      if (!(byte & 0x80)) return value;
    }
    return Fail();
  }
  void Skip(uint64_t count) {
    if (count > bytes_.size() - std::min(at_, bytes_.size())) Fail();
    else at_ += count;
  }

 private:
  uint64_t Fail() {
    ok_ = false;
    return 0;
  }
  const std::string& bytes_;
  size_t at_;
  bool ok_ = true;
};

uint32_t Crc(const std::string& bytes, size_t from = 0) {
  return Crc32(0, bytes.data() + from, bytes.size() - from);
}

void WalkRar4(const Source& in, uint64_t at, RarHeaderWalk& walk) {
  std::string header;
  for (;;) {
    if (!in.Read(at, 7, header)) return;
    Fields base(header);
    const auto headCrc = static_cast<uint16_t>(base.Fixed(2));
    const auto type = base.Fixed(1);
    const auto flags = base.Fixed(2);
    const auto size = base.Fixed(2);
    if (size < 7 || !in.Read(at, size, header)) return;
    // The stored header CRC is the low 16 bits of the CRC-32 over the header from its type byte
    // onward.
    if ((Crc(header, 2) & 0xFFFF) != headCrc) return;
    Fields f(header, 7);
    uint64_t data = (flags & 0x8000) ? f.Fixed(4) : 0;  // LONG_BLOCK: data follows the header
    if (type == 0x7B) {
      walk.complete = true;
      return;
    }
    if (type == 0x74) {
      RarFileHeader file;
      file.packedSize = data;
      file.unpackedSize = f.Fixed(4);
      f.Fixed(1);  // host system
      file.crc = static_cast<uint32_t>(f.Fixed(4));
      f.Skip(4 + 1 + 1 + 2 + 4);  // time, version, method, name size, attributes
      if (flags & 0x100) {        // large file: high halves of both sizes
        file.packedSize |= f.Fixed(4) << 32;
        file.unpackedSize |= f.Fixed(4) << 32;
      }
      if (!f.ok()) return;
      data = file.packedSize;
      // A folder has all three bits of 0xE0 set.
      file.folder = (flags & 0xE0) == 0xE0;
      file.encrypted = (flags & 0x04) != 0;
      walk.files.push_back(file);
    }
    // The earlier Read proved at + size lies within the file, so this subtraction cannot wrap.
    if (data > in.size() - at - size) return;  // the data runs past the end of the file
    at += size + data;
  }
}

void ReadRar5FileHeader(Fields& f, uint64_t extraSize, RarHeaderWalk& walk) {
  RarFileHeader file;
  const uint64_t fileFlags = f.Vint();
  file.unpackedSize = f.Vint();
  f.Vint();  // attributes
  if (fileFlags & 0x02) f.Fixed(4);  // modification time
  file.hasCrc = (fileFlags & 0x04) != 0;
  if (file.hasCrc) file.crc = static_cast<uint32_t>(f.Fixed(4));
  f.Vint();  // compression information
  f.Vint();  // host system
  f.Skip(f.Vint());  // name
  file.folder = (fileFlags & 0x01) != 0;
  // The extra area: records of size, type and data; type 1 is encryption.
  const size_t extraEnd = f.at() + extraSize;
  while (f.ok() && f.at() < extraEnd) {
    const uint64_t recordSize = f.Vint();
    const size_t recordStart = f.at();
    if (f.Vint() == 1) file.encrypted = true;
    // Skips what is left of the record after its type: a record of size 3 whose type took one byte
    // skips 2.
    f.Skip(recordSize - std::min<uint64_t>(recordSize, f.at() - recordStart));
  }
  if (f.ok()) walk.files.push_back(file);
}

void WalkRar5(const Source& in, uint64_t at, RarHeaderWalk& walk) {
  std::string head;
  std::string header;
  for (;;) {
    // CRC32, then the header size as a vint of at most 3 bytes.
    if (!in.Read(at, std::min<uint64_t>(7, in.size() - std::min(at, in.size())), head) || head.size() < 5) return;
    Fields sizeField(head, 4);
    const uint64_t size = sizeField.Vint();
    if (!sizeField.ok() || size == 0 || size > (1 << 21)) return;
    const size_t headerStart = sizeField.at();
    if (!in.Read(at, headerStart + size, header)) return;
    Fields f(header);
    // The CRC covers the size field and everything after it.
    if (static_cast<uint32_t>(f.Fixed(4)) != Crc(header, 4)) return;
    f.Vint();  // the size again
    const uint64_t type = f.Vint();
    const uint64_t flags = f.Vint();
    const uint64_t extraSize = (flags & 0x01) ? f.Vint() : 0;
    const uint64_t data = (flags & 0x02) ? f.Vint() : 0;
    if (!f.ok()) return;
    if (type == 5) {
      walk.complete = true;
      return;
    }
    if (type == 4) {
      walk.headersEncrypted = true;
      return;
    }
    if (type == 2) {
      ReadRar5FileHeader(f, extraSize, walk);
      if (!f.ok()) return;
      // Reached only when ReadRar5FileHeader pushed the entry, since it pushes exactly when f
      // stays ok.
      walk.files.back().packedSize = data;
    }
    const uint64_t headerEnd = at + headerStart + size;
    if (data > in.size() - headerEnd) return;
    at = headerEnd + data;
  }
}

}  // namespace

RarHeaderWalk WalkRarHeaders(const std::string& path) {
  RarHeaderWalk walk;
  Source in(path);
  std::string start;
  // The read is bounded to one megabyte; an unopenable file reads as empty, and the walk stays
  // unrecognised.
  if (!in.Read(0, static_cast<size_t>(std::min<uint64_t>(in.size(), kSfxSearch)), start)) return walk;
  const size_t rar5 = start.find(std::string(kRar5Signature, 8));
  const size_t rar4 = start.find(std::string(kRar4Signature, 7));
  // The earlier of the two signatures decides the format; the walk starts just past it.
  if (rar5 != std::string::npos && (rar4 == std::string::npos || rar5 <= rar4)) {
    walk.recognised = true;
    WalkRar5(in, rar5 + 8, walk);
  } else if (rar4 != std::string::npos) {
    walk.recognised = true;
    WalkRar4(in, rar4 + 7, walk);
  }
  return walk;
}

}  // namespace quorvix

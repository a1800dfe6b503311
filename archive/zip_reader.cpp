/*
 * Reads ZIP archives with minizip for the central directory and local headers, and with its own
 * pread and zlib loop for entry data. ZipReader::Open holds one descriptor and lets minizip open
 * that same file through /proc/self/fd. GetEntry moves minizip's cursor to the index and opens the
 * entry raw to learn its data offset and method. It keeps the results in kept_ and Impl.
 * ExtractEntry calls GetEntry, then Inflate, which reads the entry's bytes from the descriptor at
 * that offset.
 */
#include "archive/zip_reader.h"

#include "platform/file_io.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <vector>

namespace quorvix {
namespace {

constexpr size_t kInputBlock = 256 * 1024;
constexpr size_t kOutputBlock = 1024 * 1024;
constexpr size_t kNameBuffer = 260;
constexpr uint64_t kUnixToFileTime = 11644473600ULL;
constexpr uint16_t kExtendedTimestampTag = 0x5455;  // "UT"

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

uint64_t FileTimeFromUnix(int64_t seconds) {
  // Example: 0 seconds gives (0 + 11644473600) * 10000000 = 116444736000000000 intervals.
  return static_cast<uint64_t>(seconds + static_cast<int64_t>(kUnixToFileTime)) * 10000000ULL;
}

timespec TimespecFromFileTime(uint64_t fileTime) {
  timespec ts{};
  // Inverse of FileTimeFromUnix; the leftover 100-ns intervals become nanoseconds.
  ts.tv_sec = static_cast<time_t>(fileTime / 10000000ULL) - static_cast<time_t>(kUnixToFileTime);
  ts.tv_nsec = static_cast<long>(fileTime % 10000000ULL) * 100;
  return ts;
}

// MS-DOS date and time (two-second resolution), read as local time.
uint64_t FileTimeFromDos(uLong dosDate) {
  // The date is the high 16 bits and the time the low 16. Years count from 1980, so adding 80
  // gives tm_year's 1900 base; seconds are stored halved.
  const unsigned date = static_cast<unsigned>(dosDate >> 16);
  const unsigned time = static_cast<unsigned>(dosDate & 0xFFFF);
  std::tm t{};
  t.tm_year = static_cast<int>((date >> 9) & 0x7F) + 80;
  t.tm_mon = static_cast<int>((date >> 5) & 0x0F) - 1;
  t.tm_mday = static_cast<int>(date & 0x1F);
  t.tm_hour = static_cast<int>(time >> 11);
  t.tm_min = static_cast<int>((time >> 5) & 0x3F);
  t.tm_sec = static_cast<int>(time & 0x1F) * 2;
  // -1 lets mktime decide whether daylight saving applies.
  t.tm_isdst = -1;
  return FileTimeFromUnix(std::mktime(&t));
}

uint32_t LittleEndian(const unsigned char* p, int width) {
  uint32_t value = 0;
  for (int i = width; i-- > 0;) value = (value << 8) | p[i];
  return value;
}

// Replaces the DOS-derived times with those of the first Info-ZIP "UT" block
// of the local extra field.
void ApplyExtendedTimestamp(const std::vector<unsigned char>& extra, ZipEntryInfo& info) {
  const size_t length = extra.size();
  if (length <= 4) return;
  // Each block is a 2-byte tag, a 2-byte size and its data; pos + 4 < length also guarantees that
  // the flags byte read below exists.
  for (size_t pos = 0; pos + 4 < length;) {
    const uint32_t tag = LittleEndian(&extra[pos], 2);
    const size_t size = LittleEndian(&extra[pos + 2], 2);
    if (tag != kExtendedTimestampTag) {
      pos += 4 + size;
      continue;
    }
    // Times are read only from this block's own data, never from the next one.
    const size_t end = std::min(length, pos + 4 + size);
    const unsigned flags = extra[pos + 4];
    size_t at = pos + 5;
    // Times follow the flags byte in this bit order, 4 bytes each, only for set bits; a time cut
    // off by the block's end stops the reading, and the rest keep their DOS values.
    const std::pair<unsigned, uint64_t*> times[] = {
        {1, &info.modificationTime}, {2, &info.accessTime}, {4, &info.creationTime}};
    for (const auto& [bit, field] : times) {
      if (!(flags & bit)) continue;
      if (at + 4 > end) break;
      *field = FileTimeFromUnix(static_cast<int32_t>(LittleEndian(&extra[at], 4)));
      at += 4;
    }
    return;
  }
}

uint32_t AttributesFrom(uLong versionMadeBy, uLong external) {
  // The high byte of version-made-by names the host. For hosts 0, 7, 11 and 14 the low external
  // bits are DOS attributes; any other host keeps a Unix mode in the high 16 bits, as
  // WriteSingleEntryZip stores it.
  const unsigned host = static_cast<unsigned>(versionMadeBy >> 8) & 0xFF;
  const bool dosHost = host == 0 || host == 7 || host == 11 || host == 14;
  uint32_t word = 0;
  if (dosHost) {
    word |= (external & 0x10) ? kAttrFolder : 0;
    word |= (external & 0x20) ? kAttrArchive : 0;
    word |= (external & 0x02) ? kAttrHidden : 0;
    word |= (external & 0x01) ? kAttrReadOnly : 0;
    word |= (external & 0x04) ? kAttrSystem : 0;
  } else {
    // In that mode, bit 30 is the directory type bit and bit 23 the owner-write bit.
    word |= (external & (1UL << 30)) ? kAttrFolder : 0;
    word |= kAttrArchive;
    word |= (external & (1UL << 23)) ? 0 : kAttrReadOnly;  // the owner may not write
  }
  return word;
}

// Erases everything up to and including the 4-character pattern, not only the pattern: "a/b/../c"
// becomes "c".
bool DropThrough(std::string& name, const char* pattern) {
  const size_t at = name.find(pattern);
  if (at == std::string::npos) return false;
  name.erase(0, at + 4);
  return true;
}

// Strips one thing per call and reports whether it did. Trace: "C:\..\x" loses "C:", then the
// leading "\", then "..\", leaving "x".
bool CleanOnce(std::string& name) {
  if (name.size() >= 2 && name[1] == ':') {
    name.erase(0, 2);
    return true;
  }
  if (!name.empty() && IsSeparator(name[0])) {
    name.erase(0, 1);
    return true;
  }
  for (const char* pattern : {"\\..\\", "\\../", "/../", "/..\\"}) {
    if (DropThrough(name, pattern)) return true;
  }
  if (name.size() >= 3 && name[0] == '.' && name[1] == '.' && IsSeparator(name[2])) {
    name.erase(0, 3);
    return true;
  }
  return false;
}

std::string WithSlashes(std::string text) {
  for (char& c : text) c = c == '\\' ? '/' : c;
  return text;
}

// The folder part of a path: up to its last separator, which stays only for a
// root ("/x.zip", "C:\x.zip"). Empty when the path names no folder.
std::string FolderPart(const std::string& path) {
  const size_t last = path.find_last_of("/\\");
  if (last == std::string::npos) return "";
  const bool root = last == 0 || (last == 2 && path[1] == ':');
  return path.substr(0, root ? last + 1 : last);
}

// True only when WriteFully wrote every byte.
bool WriteAll(int fd, const unsigned char* data, size_t size) { return WriteFully(fd, data, size) == size; }

// An end-of-central-directory record at offset 0 that announces no entries.
bool StartsWithEmptyEndRecord(int fd) {
  // Bytes 8 and 10 hold the entry counts for this disk and for the whole archive; both must be
  // zero.
  unsigned char record[22];
  if (::pread(fd, record, sizeof record, 0) != static_cast<ssize_t>(sizeof record)) return false;
  return LittleEndian(record, 4) == 0x06054b50 && LittleEndian(record + 8, 2) == 0 &&
         LittleEndian(record + 10, 2) == 0;
}

}  // namespace

struct ZipReader::Impl {
  unzFile zip = nullptr;
  int fd = -1;  // the same archive, for reading entry data in large blocks
  // Index of minizip's current entry; -1 when unknown, which forces a rewind to the first entry.
  int32_t positioned = -1;
  // Data offset, method and encryption flag of the entry held in kept_; GetEntry sets them
  // together with it.
  uint64_t keptDataOffset = 0;
  int keptMethod = 0;
  bool keptEncrypted = false;
  // Read and inflate buffers, allocated on the first Inflate and reused for later entries.
  std::unique_ptr<unsigned char[]> input;
  std::unique_ptr<unsigned char[]> output;
};

ZipReader::ZipReader(std::unique_ptr<Impl> impl, int32_t entryCount)
    : impl_(std::move(impl)), entryCount_(entryCount) {}

ZipReader::~ZipReader() { Close(); }

std::unique_ptr<ZipReader> ZipReader::Open(const std::string& archivePath) {
  auto impl = std::make_unique<Impl>();
  impl->fd = ::open(archivePath.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (impl->fd < 0 || ::fstat(impl->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (impl->fd >= 0) ::close(impl->fd);
    return nullptr;
  }
  // minizip opens the very file we hold, even if the name is replaced meanwhile.
  const std::string self = "/proc/self/fd/" + std::to_string(impl->fd);
  impl->zip = unzOpen64(self.c_str());
  unz_global_info64 global{};
  if (!impl->zip || unzGetGlobalInfo64(impl->zip, &global) != UNZ_OK) {
    if (impl->zip) unzClose(impl->zip);
    impl->zip = nullptr;
    // minizip never looks for the end record at offset 0, where an archive
    // without entries keeps it: such an archive opens with nothing in it.
    if (!StartsWithEmptyEndRecord(impl->fd)) {
      ::close(impl->fd);
      return nullptr;
    }
  }
  // When the archive opened only as an empty record, global stays zeroed. The count is then 0, so
  // every GetEntry returns ZipBadArgument before the null zip is touched.
  const auto count = static_cast<int32_t>(std::min<ZPOS64_T>(global.number_entry, INT32_MAX));
  std::unique_ptr<ZipReader> reader(new ZipReader(std::move(impl), count));
  char cwd[PATH_MAX];
  // When the current directory cannot be read, "." is used, which becomes "./".
  reader->SetBaseFolder(::getcwd(cwd, sizeof cwd) ? cwd : ".");
  return reader;
}

void ZipReader::Close() {
  // Does nothing after the first call, so the destructor may call it again.
  if (!impl_) return;
  if (impl_->zip) unzClose(impl_->zip);
  if (impl_->fd >= 0) ::close(impl_->fd);
  impl_.reset();
}

ZipResult ZipReader::SetBaseFolder(const std::string& folder) {
  baseFolder_ = folder;
  if (baseFolder_.empty() || !IsSeparator(baseFolder_.back())) baseFolder_ += '/';
  return ZipOk;
}

ZipResult ZipReader::GetEntry(int32_t index, ZipEntryInfo& info) {
  if (!impl_ || index < 0 || index >= entryCount_) return ZipBadArgument;
  // kept_.index starts at -1, so the first request for any valid index reads the directory.
  if (kept_.index == index) {
    info = kept_;
    return ZipOk;
  }
  unzFile zip = impl_->zip;
  // minizip only steps forward: an index before the cursor, or an unknown cursor, rewinds to the
  // first entry.
  if (impl_->positioned < 0 || impl_->positioned > index) {
    if (unzGoToFirstFile(zip) != UNZ_OK) return ZipCorrupt;
    impl_->positioned = 0;
  }
  for (; impl_->positioned < index; ++impl_->positioned) {
    if (unzGoToNextFile(zip) != UNZ_OK) {
      // After a failed step the cursor's place is unknown.
      impl_->positioned = -1;
      return ZipCorrupt;
    }
  }
  unz_file_info64 record{};
  char stored[kNameBuffer] = {};
  // The first call only learns the name length. Names of kNameBuffer bytes or more are refused, so
  // the second call fits the whole name into stored.
  if (unzGetCurrentFileInfo64(zip, &record, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
      record.size_filename >= kNameBuffer ||
      unzGetCurrentFileInfo64(zip, &record, stored, sizeof stored, nullptr, 0, nullptr, 0) != UNZ_OK)
    return ZipCorrupt;
  // minizip compares the local header with this record when the entry opens;
  // it would hand bzip2 and other methods through as raw bytes, so they are
  // refused here.
  if (record.compression_method != 0 && record.compression_method != Z_DEFLATED)
    return ZipCorrupt;
  // 0xFFFFFFFF stands for a ZIP64 size that this minizip cannot read back on
  // 64-bit Linux: an entry claiming it is refused rather than trusted.
  if (record.uncompressed_size >= 0xFFFFFFFFu || record.compressed_size >= 0xFFFFFFFFu) return ZipCorrupt;
  int method = 0;
  int level = 0;
  // Opening raw reads the local header without decompressing; it yields the method and, below, the
  // offset where the entry's data starts.
  if (unzOpenCurrentFile2(zip, &method, &level, /*raw=*/1) != UNZ_OK) return ZipCorrupt;
  const int extraSize = unzGetLocalExtrafield(zip, nullptr, 0);
  std::vector<unsigned char> extra(static_cast<size_t>(std::max(extraSize, 0)));
  const int extraRead =
      extra.empty() ? 0 : unzGetLocalExtrafield(zip, extra.data(), static_cast<unsigned>(extra.size()));
  const uint64_t dataOffset = unzGetCurrentFileZStreamPos64(zip);
  unzCloseCurrentFile(zip);
  // The entry is closed first, so the extra-field failures below leave minizip with no entry open.
  if (extraSize < 0 || extraRead != extraSize) return ZipReadFailed;

  ZipEntryInfo fresh;
  fresh.index = index;
  // strnlen stops at a zero byte inside the stored name.
  fresh.name = CleanEntryName(std::string(stored, strnlen(stored, record.size_filename)));
  fresh.attributes = AttributesFrom(record.version, record.external_fa);
  fresh.modificationTime = FileTimeFromDos(record.dosDate);
  // DOS time first for all three; a UT block then replaces the times it carries.
  fresh.accessTime = fresh.creationTime = fresh.modificationTime;
  ApplyExtendedTimestamp(extra, fresh);
  fresh.compressedSize = record.compressed_size;
  fresh.uncompressedSize = record.uncompressed_size;

  // kept_ and the Impl fields change only on success, so they always describe the same entry.
  kept_ = fresh;
  impl_->keptDataOffset = dataOffset;
  impl_->keptMethod = method;
  // Bit 0 of the general-purpose flags marks an encrypted entry.
  impl_->keptEncrypted = (record.flag & 1) != 0;
  info = fresh;
  return ZipOk;
}

ZipResult ZipReader::ExtractEntry(int32_t index, const std::string& targetName) {
  if (!impl_ || index < 0 || index >= entryCount_) return ZipBadArgument;
  ZipEntryInfo info;
  if (const ZipResult got = GetEntry(index, info); got != ZipOk) return got;

  const std::string target = WithSlashes(targetName);
  const size_t slash = target.rfind('/');
  // The folder keeps its trailing slash: "a/b/c.exe" gives "a/b/".
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string full = baseFolder_ + target;
  if (full.size() > kMaxZipPath) return ZipNoFile;
  // A name ending in a separator is a folder whatever its attributes say.
  if ((info.attributes & kAttrFolder) || slash + 1 == target.size()) {
    EnsureFolders(baseFolder_, target);
    return ZipOk;
  }
  EnsureFolders(baseFolder_, folder);
  // Folders are made before this check, so they remain even when an encrypted entry is refused.
  if (impl_->keptEncrypted) return ZipPasswordFailed;

  // Replace by unlinking: a read-only file from an earlier run is replaced as
  // well, and a link planted under that name is never followed.
  ::unlink(full.c_str());
  UniqueFd out(::open(full.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (out.fd < 0) return ZipNoFile;
  // The write bits are cleared on the open descriptor, which stays writable, so Inflate can still
  // fill the file.
  if (info.attributes & kAttrReadOnly) {
    struct stat st {};
    if (::fstat(out.fd, &st) == 0) ::fchmod(out.fd, st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH));
  }
  const ZipResult result = Inflate(out.fd, impl_->keptDataOffset, info, impl_->keptMethod);
  // Times are set only after a complete, successful write.
  if (result == ZipOk) {
    const timespec times[2] = {TimespecFromFileTime(info.accessTime),
                               TimespecFromFileTime(info.modificationTime)};
    ::futimens(out.fd, times);
  }
  return result;
}

ZipResult ZipReader::Inflate(int out, uint64_t dataOffset, const ZipEntryInfo& info, int method) {
  // Both buffers are allocated together, so testing input alone is enough.
  if (!impl_->input) {
    impl_->input.reset(new unsigned char[kInputBlock]);
    impl_->output.reset(new unsigned char[kOutputBlock]);
  }
  unsigned char* in = impl_->input.get();
  unsigned char* produced = impl_->output.get();
  uint64_t offset = dataOffset;
  uint64_t compressedLeft = info.compressedSize;
  uint64_t room = info.uncompressedSize;  // never written past: the declared size bounds every entry
  // Reads at most what is left of the entry's compressed bytes; false when none remain or the read
  // fails.
  auto readBlock = [&](size_t& got) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kInputBlock, compressedLeft));
    const ssize_t n = want == 0 ? 0 : ::pread(impl_->fd, in, want, static_cast<off_t>(offset));
    got = n > 0 ? static_cast<size_t>(n) : 0;
    offset += got;
    compressedLeft -= got;
    return got > 0;
  };

  if (method == 0) {
    // A stored entry must declare equal sizes; the loop then copies exactly room bytes and fails
    // if the data runs out first.
    if (info.compressedSize != info.uncompressedSize) return ZipInflateFailed;
    size_t got = 0;
    while (room > 0) {
      if (!readBlock(got)) return ZipInflateFailed;
      if (!WriteAll(out, in, got)) return ZipWriteFailed;
      room -= got;
    }
    return ZipOk;
  }

  z_stream stream{};
  // Negative window bits select raw deflate with no zlib header, the form of data that follows the
  // local header.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return ZipInflateFailed;
  ZipResult result = ZipInflateFailed;
  for (;;) {
    size_t got = 0;
    if (stream.avail_in == 0) {
      if (!readBlock(got)) break;  // the data ended before the stream did
      stream.next_in = in;
      stream.avail_in = static_cast<uInt>(got);
    }
    stream.next_out = produced;
    stream.avail_out = static_cast<uInt>(kOutputBlock);
    const int status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) break;
    const size_t made = kOutputBlock - stream.avail_out;
    // Example: with 10 bytes declared and 12 produced, the first 10 are written and the result
    // stays ZipInflateFailed.
    if (made > room) {  // more data than the directory declared
      WriteAll(out, produced, static_cast<size_t>(room));
      break;
    }
    if (!WriteAll(out, produced, made)) {
      result = ZipWriteFailed;
      break;
    }
    room -= made;
    if (status == Z_STREAM_END) {
      // The stream must end exactly at the declared size; ending short fails as well.
      result = room == 0 ? ZipOk : ZipInflateFailed;
      break;
    }
    // No output while input remains means inflate can make no progress.
    if (status == Z_BUF_ERROR && made == 0 && stream.avail_in != 0) break;
  }
  inflateEnd(&stream);
  return result;
}

std::string CleanEntryName(std::string name) {
  while (CleanOnce(name)) {
  }
  return name;
}

void EnsureFolders(const std::string& base, const std::string& relativeFolder) {
  // The base is created only within kMaxZipPath; a combined path over that length creates nothing
  // below it.
  if (!base.empty() && base.size() <= kMaxZipPath) ::mkdir(base.c_str(), 0777);
  const std::string folder = WithSlashes(relativeFolder);
  if (folder.empty() || base.size() + folder.size() > kMaxZipPath) return;
  // Starting at 1 skips a leading slash; each prefix ending at a slash is made in turn, so "a/b/"
  // makes "a", then "a/b".
  for (size_t i = 1; i < folder.size(); ++i) {
    if (folder[i] == '/') ::mkdir((base + folder.substr(0, i)).c_str(), 0777);
  }
  ::mkdir((base + folder).c_str(), 0777);
}

std::string ExtractZipFirstEntry(const std::string& archivePath) {
  auto reader = ZipReader::Open(archivePath);
  if (!reader) return "NotAZipFile";
  ZipEntryInfo info;
  // A failed GetEntry leaves the name empty; ExtractEntry still runs, and its result is discarded.
  if (reader->GetEntry(0, info) != ZipOk) info.name.clear();
  // Example: "dl/pkg.zip" gives "dl", which SetBaseFolder turns into "dl/"; "pkg.zip" keeps the
  // current directory set by Open.
  const std::string folder = FolderPart(archivePath);
  if (!folder.empty()) reader->SetBaseFolder(folder);
  (void)reader->ExtractEntry(0, info.name);
  return info.name;
}

}  // namespace quorvix

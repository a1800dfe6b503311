#include "archive/rar_extractor.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_io.h"
#include "transfer/file_crc32.h"

namespace quorvix {
namespace {

constexpr size_t kReadBlock = 256 * 1024;
// Reads of an entry that make no progress before the read is given up.
constexpr int kMaxStalledReads = 16;

}  // namespace

struct RarExtractor::Archive {
  struct archive* handle = archive_read_new();
  ~Archive() { archive_read_free(handle); }
};

RarExtractor::RarExtractor(std::string destination) : destinationPath(std::move(destination)) {}

RarExtractor::~RarExtractor() { Close(); }

bool RarExtractor::Open(const std::string& archivePath) {
  Close();
  if (destinationPath.empty() || destinationPath.size() > kMaxRarDestination) return false;
  headers_ = WalkRarHeaders(archivePath);
  if (!headers_.recognised) return false;
  auto archive = std::make_unique<Archive>();
  // Only the RAR readers: a ZIP or any other format must not open.
  archive_read_support_format_rar(archive->handle);
  archive_read_support_format_rar5(archive->handle);
  if (archive_read_open_filename(archive->handle, archivePath.c_str(), kReadBlock) != ARCHIVE_OK)
    return false;
  archive_ = std::move(archive);
  next_ = 0;
  lastHeaderResult = lastExtractResult = kRarSuccess;
  return true;
}

void RarExtractor::Close() { archive_.reset(); }

bool RarExtractor::ExtractNext() {
  if (!archive_) return false;
  struct archive_entry* entry = nullptr;
  const int status = archive_read_next_header(archive_->handle, &entry);
  if (status == ARCHIVE_EOF) {
    // libarchive takes an archive cut inside a header for a clean end; only
    // the end-of-archive block is one.
    const bool allRead = headers_.complete && next_ == headers_.files.size();
    lastHeaderResult = allRead ? kRarEndArchive : kRarBadArchive;
    return false;
  }
  // A warning is fine: in the C locale RAR 4 names may not convert, and the
  // name plays no part here.
  if ((status != ARCHIVE_OK && status != ARCHIVE_WARN) || next_ >= headers_.files.size()) {
    lastHeaderResult = kRarBadArchive;
    return false;
  }
  lastHeaderResult = kRarSuccess;
  const RarFileHeader header = headers_.files[next_++];
  if (header.packedSize == 0) return true;
  lastExtractResult = Extract(header);
  return lastExtractResult == kRarSuccess;
}

int RarExtractor::Extract(const RarFileHeader& header) {
  if (header.encrypted || headers_.headersEncrypted) return kRarMissingPassword;
  // Replace by unlinking, so that a link planted at the destination is never
  // followed.
  ::unlink(destinationPath.c_str());
  const int out = ::open(destinationPath.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (out < 0) return kRarCreateFailed;
  std::unique_ptr<char[]> block(new char[kReadBlock]);
  uint64_t written = 0;
  uint32_t crc = 0;
  int result = kRarSuccess;
  for (int stalled = 0;;) {
    const la_ssize_t got = archive_read_data(archive_->handle, block.get(), kReadBlock);
    if (got == 0) break;
    if (got == ARCHIVE_RETRY && ++stalled < kMaxStalledReads) continue;
    if (got < 0 || written + static_cast<uint64_t>(got) > header.unpackedSize) {
      result = kRarBadData;
      break;
    }
    if (WriteFully(out, block.get(), static_cast<size_t>(got)) != static_cast<size_t>(got)) {
      result = kRarWriteFailed;
      break;
    }
    stalled = 0;
    written += static_cast<uint64_t>(got);
    crc = Crc32(crc, block.get(), static_cast<size_t>(got));
  }
  if (::close(out) != 0 && result == kRarSuccess) result = kRarWriteFailed;
  // libarchive passes stored data through unchecked: the header's CRC decides.
  if (result == kRarSuccess &&
      (written != header.unpackedSize || (header.hasCrc && crc != header.crc)))
    result = kRarBadData;
  return result;
}

}  // namespace quorvix

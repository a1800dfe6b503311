#pragma once
// Writes every file entry of a RAR archive (RAR 4 or RAR 5) to one fixed
// destination path, whatever the entry is called: the setup archive holds the
// setup program alone. Decompression is libarchive's; what it leaves unchecked
// (each file's CRC-32, encryption flags, a missing end-of-archive block) is
// checked against the archive's own headers.

#include <memory>
#include <string>

#include "archive/rar_headers.h"

namespace quorvix {

// Result codes, as the UnRAR library numbers them.
inline constexpr int kRarSuccess = 0;
inline constexpr int kRarEndArchive = 10;
inline constexpr int kRarBadData = 12;
inline constexpr int kRarBadArchive = 13;
inline constexpr int kRarUnknownFormat = 14;
inline constexpr int kRarOpenFailed = 15;
inline constexpr int kRarCreateFailed = 16;
inline constexpr int kRarWriteFailed = 19;
inline constexpr int kRarMissingPassword = 22;

inline constexpr size_t kMaxRarDestination = 259;

class RarExtractor {
 public:
  explicit RarExtractor(std::string destinationPath);
  ~RarExtractor();
  RarExtractor(const RarExtractor&) = delete;
  RarExtractor& operator=(const RarExtractor&) = delete;

  // True when the archive is open. Fails for a missing file, anything that is
  // not a RAR archive, and a destination longer than kMaxRarDestination.
  bool Open(const std::string& archivePath);

  // Reads the next entry. Folders and empty files are passed over; a file's
  // data replaces whatever is at the destination. False at the end of the
  // archive (lastHeaderResult kRarEndArchive) and on any error: a broken or
  // cut header, bad data or a CRC mismatch, an encrypted entry.
  bool ExtractNext();

  // Closes the archive; called once after the ExtractNext loop.
  void Close();

  const std::string destinationPath;
  int lastHeaderResult = kRarSuccess;
  int lastExtractResult = kRarSuccess;

 private:
  int Extract(const RarFileHeader& header);

  struct Archive;
  std::unique_ptr<Archive> archive_;
  RarHeaderWalk headers_;
  size_t next_ = 0;  // index into headers_.files of the next entry
};

}  // namespace quorvix

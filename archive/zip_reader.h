#pragma once
// Extraction of the first entry of a ZIP archive, the way every downloaded
// item arrives. minizip reads the archive's directory and checks each local
// header against it; the entry's data is read and inflated here through large
// buffers, never held whole in memory. Names from the archive are cleaned so
// that nothing is ever written outside the base folder.

#include <cstdint>
#include <memory>
#include <string>

namespace quorvix {

enum ZipResult : uint32_t {
  ZipOk = 0,
  ZipNoFile = 0x200,           // archive not openable / no directory, or output not creatable
  ZipWriteFailed = 0x400,      // writing the output file failed
  ZipCorrupt = 0x700,          // local header disagrees with the directory, or a method other than stored/deflate
  ZipReadFailed = 0x800,       // the local extra field could not be read in full
  ZipPasswordFailed = 0x1000,  // the entry is encrypted (no password is ever supplied)
  ZipBadArgument = 0x10000,    // entry index out of range
  ZipInflateFailed = 0x5000000,// data could not be decompressed, ended early, or exceeds its declared size
};

inline constexpr size_t kMaxZipPath = 259;

// Windows file attributes, as the archive's host system describes them.
inline constexpr uint32_t kAttrReadOnly = 0x01;
inline constexpr uint32_t kAttrHidden = 0x02;
inline constexpr uint32_t kAttrSystem = 0x04;
inline constexpr uint32_t kAttrFolder = 0x10;
inline constexpr uint32_t kAttrArchive = 0x20;

struct ZipEntryInfo {
  int32_t index = -1;
  std::string name;  // cleaned (CleanEntryName), at most kMaxZipPath characters
  uint32_t attributes = 0;
  // 100-nanosecond intervals since 1601-01-01 UTC.
  uint64_t accessTime = 0;
  uint64_t creationTime = 0;
  uint64_t modificationTime = 0;
  uint64_t compressedSize = 0;
  uint64_t uncompressedSize = 0;
};

class ZipReader {
 public:
  // Opens an existing archive and its directory; the base folder becomes the
  // current directory. Nothing when it cannot be opened as a ZIP archive.
  static std::unique_ptr<ZipReader> Open(const std::string& archivePath);
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  [[nodiscard]] int32_t EntryCount() const { return entryCount_; }

  // The entry's information; asked again for the same index, the kept copy.
  ZipResult GetEntry(int32_t index, ZipEntryInfo& info);

  // The folder extracted entries go under; a "/" is appended when it ends in
  // neither "/" nor "\".
  ZipResult SetBaseFolder(const std::string& folder);
  [[nodiscard]] const std::string& BaseFolder() const { return baseFolder_; }

  // Writes entry `index` to base folder + `targetName` (a relative, cleaned
  // name; "\" and "/" both separate). Folders are created as needed. A full
  // path over kMaxZipPath characters is refused with ZipNoFile before anything
  // is written. A file that fails half-way keeps what was written.
  ZipResult ExtractEntry(int32_t index, const std::string& targetName);

  void Close();

 private:
  struct Impl;
  explicit ZipReader(std::unique_ptr<Impl> impl, int32_t entryCount);
  ZipResult Inflate(int out, uint64_t dataOffset, const ZipEntryInfo& info, int method);

  std::unique_ptr<Impl> impl_;
  int32_t entryCount_ = 0;
  std::string baseFolder_;
  ZipEntryInfo kept_;
};

// Extracts the first entry of the archive at `archivePath` into the folder
// part of that path (either separator; the current folder when there is none)
// and returns the entry's cleaned name, whatever the extraction's outcome (an
// archive without entries gives ""), or "NotAZipFile" when the archive cannot
// be opened. Callers verify the extracted file themselves.
std::string ExtractZipFirstEntry(const std::string& archivePath);

// Removes drive letters, leading separators and up-level parts from a stored
// entry name until none is left.
[[nodiscard]] std::string CleanEntryName(std::string name);

// Creates `base` (one folder) and then every folder of `relativeFolder` under
// it, each only when nothing of that name exists. Failures are ignored.
void EnsureFolders(const std::string& base, const std::string& relativeFolder);

}  // namespace quorvix

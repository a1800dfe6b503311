/*
 * Packs one file into a new ZIP archive as a single deflated entry, with its local modification
 * time stored both as a DOS date and in a UT extra block, and its Unix mode stored in the high
 * half of the external attributes. The source is copied in 256 KiB blocks; when any step fails,
 * the partly written archive is removed.
 */
#include "archive/zip_writer.h"

#include <minizip/zip.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <ctime>
#include <memory>

namespace quorvix {
namespace {

constexpr size_t kBlock = 256 * 1024;
constexpr uLong kMadeOnUnix = (3u << 8) | 20;  // host Unix, ZIP 2.0

std::string UtBlock(time_t modified) {
  // Tag, 2-byte size 5, a flags byte with only the modification bit, then the time low byte first:
  // 0x01020304 is appended as 04 03 02 01.
  std::string block = {'U', 'T', 5, 0, 1};
  for (int i = 0; i < 4; ++i) block.push_back(static_cast<char>((static_cast<uint32_t>(modified) >> (8 * i)) & 0xFF));
  return block;
}

bool CopyInto(zipFile zip, std::FILE* in) {
  std::unique_ptr<char[]> block(new char[kBlock]);
  size_t got = 0;
  while ((got = std::fread(block.get(), 1, kBlock, in)) > 0) {
    if (zipWriteInFileInZip(zip, block.get(), static_cast<unsigned>(got)) != ZIP_OK) return false;
  }
  // End of input and a read error both stop fread; ferror tells them apart.
  return !std::ferror(in);
}

}  // namespace

bool WriteSingleEntryZip(const std::string& zipPath, const std::string& entryName,
                         const std::string& sourcePath) {
  struct stat st {};
  std::FILE* in = std::fopen(sourcePath.c_str(), "rb");
  if (!in || ::fstat(fileno(in), &st) != 0) {
    if (in) std::fclose(in);
    return false;
  }
  zip_fileinfo info{};
  std::tm local{};
  localtime_r(&st.st_mtime, &local);
  info.tmz_date = {static_cast<uInt>(local.tm_sec), static_cast<uInt>(local.tm_min),
                   static_cast<uInt>(local.tm_hour), static_cast<uInt>(local.tm_mday),
                   static_cast<uInt>(local.tm_mon), static_cast<uInt>(local.tm_year + 1900)};
  info.external_fa = static_cast<uLong>(st.st_mode & 0xFFFF) << 16;
  const std::string ut = UtBlock(st.st_mtime);

  zipFile zip = zipOpen64(zipPath.c_str(), APPEND_STATUS_CREATE);
  // The final argument turns on ZIP64 for sources of 0xFFFFFFFF bytes or more.
  bool ok = zip != nullptr &&
            zipOpenNewFileInZip4_64(zip, entryName.c_str(), &info, ut.data(), static_cast<uInt>(ut.size()),
                                    nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS,
                                    DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, kMadeOnUnix, 0,
                                    st.st_size >= 0xFFFFFFFFLL) == ZIP_OK;
  ok = ok && CopyInto(zip, in);
  if (zip) {
    // Each close is evaluated before && ok, so both run even after a failure.
    ok = zipCloseFileInZip(zip) == ZIP_OK && ok;
    ok = zipClose(zip, nullptr) == ZIP_OK && ok;
  }
  std::fclose(in);
  if (!ok) ::unlink(zipPath.c_str());
  return ok;
}

}  // namespace quorvix

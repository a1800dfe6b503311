#pragma once
// The version list: which files make up a current installation. The file is
// binary little-endian: a header of three u32 words (header number, newest
// patch, entry count) followed by entries of
//   u16 remote name length, remote name, u16 local name length, local name, u32 crc.
// An entry whose local name contains "patch_" is a patch entry; every other
// entry is a version item, kept in file order.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvix {

struct VersionItem {
  std::string remoteName;
  std::string localName;  // as listed; the full local path after the version step
  uint32_t crc = 0;
};

struct PatchEntry {
  std::string remoteName;  // at most kMaxPatchName characters
  std::string localName;   // at most kMaxPatchName characters
  int32_t number = 0;
  uint32_t crc = 0;
};

struct VersionList {
  uint32_t currentIndex = 0;
  uint32_t installedPatchLevel = 0;
  uint32_t headerNumber = 0;
  uint32_t newestPatch = 0;
  std::vector<PatchEntry> patches;  // ascending by number taken as unsigned
  std::vector<VersionItem> items;   // file order: [0] setup program, [1] setup archive
};

inline constexpr size_t kMaxPatchName = 255;
inline constexpr size_t kMaxPath = 259;  // longest full path, as on the original platform

enum class ListReadResult {
  Read,        // the list was replaced by the file's contents
  CannotOpen,  // the file could not be opened; the list is unchanged
  Truncated,   // the file ends inside the header or an entry
  NameTooLong, // a patch entry's name is longer than kMaxPatchName
  UnsafeName,  // an item's local name is absolute or climbs out of the program folder
};

// Reads the version list file at `path` into `list`. Every field is read whole
// or not at all: on any result but Read the list is left exactly as it was.
[[nodiscard]] ListReadResult ReadVersionList(const std::filesystem::path& path,
                                             VersionList& list);

// Whether the run can work with what was read: the file was read whole and
// safely, and the list holds the setup program and the setup archive.
[[nodiscard]] bool IsUsable(ListReadResult result, const VersionList& list);

// The patch entries whose number is above `installedPatchLevel`, both taken
// as unsigned 32-bit values (so a negative number is always pending).
[[nodiscard]] uint32_t CountPendingPatches(const VersionList& list);

// The patch number of a local name: read like atoi from offset 6 (white space,
// an optional sign, digits); saturates at the limits of a 32-bit int.
[[nodiscard]] int32_t PatchNumber(const std::string& localName);

// Whether an item's local name may be joined to the installer folder: not
// absolute (no leading separator, no drive letter), no NUL byte, naming a file,
// and never climbing above the program folder, which holds the installer
// folder (so one ".." more than it descends is allowed). Both "/" and "\" are
// separators.
[[nodiscard]] bool IsSafeLocalName(const std::string& localName);

// `installerFolder` (ending in a separator) joined with `localName`, every
// backslash of the name turned into "/". Nothing when the joined path would be
// longer than kMaxPath characters.
[[nodiscard]] std::optional<std::string> JoinInstallerPath(const std::string& installerFolder,
                                                           const std::string& localName);

// One entry for EncodeVersionList, in file order.
struct VersionEntry {
  std::string remoteName;
  std::string localName;
  uint32_t crc = 0;
};

// The bytes of a version list file; nothing when a name is longer than 65535
// bytes or there are more entries than a u32 counts.
[[nodiscard]] std::optional<std::string> EncodeVersionList(uint32_t headerNumber,
                                                           uint32_t newestPatch,
                                                           const std::vector<VersionEntry>& entries);

}  // namespace quorvix

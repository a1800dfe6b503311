/*
 * Reads and writes the binary version list described in the header. ReadVersionList opens the file
 * and hands it to ReadEntries, which pulls the header and each entry through FieldReader into a
 * fresh list and sorts every entry into items or patches by the "patch_" marker. Item names must
 * pass IsSafeLocalName and patch names must fit kMaxPatchName; the caller's list is replaced only
 * when the whole file read cleanly. EncodeVersionList writes the same layout with PutWord, and the
 * remaining helpers turn the list into paths, patch numbers and counts for the update run.
 */
#include "engine/version_list.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace quorvix {
namespace {

// A local name containing this anywhere makes a patch entry; its length, six, is the offset
// PatchNumber starts reading from, so "patch_105.pak" yields 105.
constexpr char kPatchMarker[] = "patch_";

// Closes the file on every return path of ReadVersionList, including the early ones.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Little-endian fields read whole or not at all.
class FieldReader {
 public:
  explicit FieldReader(std::FILE* file) : file_(file) {}

  bool U16(uint32_t& value) { return Word(value, 2); }
  bool U32(uint32_t& value) { return Word(value, 4); }

  // The string is resized before reading, so after a short read it holds partial bytes; this is
  // harmless because ReadVersionList then discards the whole fresh list.
  bool Text(size_t length, std::string& text) {
    text.resize(length);
    return length == 0 || std::fread(text.data(), 1, length, file_) == length;
  }

 private:
  // Assembles the value from the highest byte down, so the bytes 0x34 0x12 with width 2 give
  // 0x1234; a short read returns false before `value` is touched.
  bool Word(uint32_t& value, size_t width) {
    unsigned char bytes[4] = {};
    if (std::fread(bytes, 1, width, file_) != width) return false;
    value = 0;
    for (size_t i = width; i-- > 0;) value = (value << 8) | bytes[i];
    return true;
  }

  std::FILE* file_;
};

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// One `length` serves both names; the && chain stops at the first field that cannot be read whole.
bool ReadEntry(FieldReader& in, VersionEntry& entry) {
  uint32_t length = 0;
  return in.U16(length) && in.Text(length, entry.remoteName) && in.U16(length) &&
         in.Text(length, entry.localName) && in.U32(entry.crc);
}

// Entries are appended one at a time rather than reserved from `count`, so a huge count in a short
// file ends in Truncated at the first missing entry.
ListReadResult ReadEntries(FieldReader& in, VersionList& list) {
  uint32_t count = 0;
  if (!in.U32(list.headerNumber) || !in.U32(list.newestPatch) || !in.U32(count))
    return ListReadResult::Truncated;
  int32_t highestPatch = 0;
  for (uint32_t i = 0; i < count; ++i) {
    VersionEntry entry;
    if (!ReadEntry(in, entry)) return ListReadResult::Truncated;
    if (entry.localName.find(kPatchMarker) == std::string::npos) {
      if (!IsSafeLocalName(entry.localName)) return ListReadResult::UnsafeName;
      list.items.push_back({std::move(entry.remoteName), std::move(entry.localName), entry.crc});
      continue;
    }
    // Patch names live in 256-character buffers on the original platform:
    // refuse longer ones rather than cut them into other names.
    if (entry.remoteName.size() > kMaxPatchName || entry.localName.size() > kMaxPatchName)
      return ListReadResult::NameTooLong;
    // Starting at 0 means only positive numbers can raise it: with patches 105 and -3, newestPatch
    // becomes 105 whatever the header said.
    const int32_t number = PatchNumber(entry.localName);
    highestPatch = std::max(highestPatch, number);
    list.patches.push_back({std::move(entry.remoteName), std::move(entry.localName), number, entry.crc});
  }
  if (highestPatch != 0) list.newestPatch = static_cast<uint32_t>(highestPatch);
  // Compared as unsigned, so -3 becomes 4294967293 and sorts after 105; stable, so equal numbers
  // keep file order.
  std::stable_sort(list.patches.begin(), list.patches.end(),
                   [](const PatchEntry& a, const PatchEntry& b) {
                     return static_cast<uint32_t>(a.number) < static_cast<uint32_t>(b.number);
                   });
  return ListReadResult::Read;
}

void PutWord(std::string& out, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

ListReadResult ReadVersionList(const std::filesystem::path& path, VersionList& list) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return ListReadResult::CannotOpen;
  // Read into a fresh list and hand it over only when all of it was read.
  VersionList fresh;
  // The file does not carry the installed level, so it is kept; currentIndex starts again at 0.
  fresh.installedPatchLevel = list.installedPatchLevel;
  FieldReader in(file.get());
  const ListReadResult result = ReadEntries(in, fresh);
  if (result == ListReadResult::Read) list = std::move(fresh);
  return result;
}

// The run indexes items[0] and items[1] directly, hence at least two.
bool IsUsable(ListReadResult result, const VersionList& list) {
  return result == ListReadResult::Read && list.items.size() >= 2;
}

uint32_t CountPendingPatches(const VersionList& list) {
  return static_cast<uint32_t>(std::count_if(
      list.patches.begin(), list.patches.end(), [&](const PatchEntry& patch) {
        return static_cast<uint32_t>(patch.number) > list.installedPatchLevel;
      }));
}

// at() returns '\0' past the end, so a name too short to reach offset 6 gives 0.
int32_t PatchNumber(const std::string& localName) {
  size_t i = 6;
  auto at = [&](size_t k) { return k < localName.size() ? localName[k] : '\0'; };
  while (at(i) == ' ' || (at(i) >= '\t' && at(i) <= '\r')) ++i;
  const bool negative = at(i) == '-';
  if (at(i) == '-' || at(i) == '+') ++i;
  int64_t value = 0;
  for (; at(i) >= '0' && at(i) <= '9'; ++i) {
    // Capping at INT32_MAX + 1 keeps the sum from overflowing; negated, that is exactly INT32_MIN,
    // so "patch_-99999999999" gives INT32_MIN and the positive form clamps to INT32_MAX.
    value = std::min<int64_t>(value * 10 + (at(i) - '0'), int64_t{INT32_MAX} + 1);
  }
  if (negative) value = -value;
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Depth traced per component: "../x.exe" goes to -1 and back to 0 and passes, "a/../../x" goes 1,
// 0, -1, 0 and passes, while "../../x" reaches -2 and fails.
bool IsSafeLocalName(const std::string& localName) {
  if (localName.empty() || IsSeparator(localName[0])) return false;
  if (localName.size() >= 2 && localName[1] == ':') return false;
  if (localName.find('\0') != std::string::npos) return false;
  // The installer folder lies one level below the program folder.
  int depth = 0;
  std::string part;
  auto take = [&]() {
    if (part == "..") --depth;
    else if (!part.empty() && part != ".") ++depth;
    part.clear();
    return depth >= -1;
  };
  for (char c : localName) {
    if (!IsSeparator(c)) {
      part.push_back(c);
    } else if (!take()) {
      return false;
    }
  }
  // The last component must name a file, so "data/" or "a/.." is rejected.
  const bool namesFile = !part.empty() && part != "." && part != "..";
  return namesFile && take();
}

// The length is checked before the replacement, which keeps it unchanged; only the name's
// backslashes turn, so "data\\sound.pak" becomes the folder plus "data/sound.pak".
std::optional<std::string> JoinInstallerPath(const std::string& installerFolder,
                                             const std::string& localName) {
  std::string joined = installerFolder + localName;
  if (joined.size() > kMaxPath) return std::nullopt;
  std::replace(joined.begin() + static_cast<std::ptrdiff_t>(installerFolder.size()), joined.end(),
               '\\', '/');
  return joined;
}

std::optional<std::string> EncodeVersionList(uint32_t headerNumber, uint32_t newestPatch,
                                             const std::vector<VersionEntry>& entries) {
  if (entries.size() > UINT32_MAX) return std::nullopt;
  std::string out;
  PutWord(out, headerNumber, 4);
  PutWord(out, newestPatch, 4);
  PutWord(out, static_cast<uint32_t>(entries.size()), 4);
  for (const VersionEntry& e : entries) {
    // A long name ends the encoding part way; the partial output is dropped with the nullopt.
    if (e.remoteName.size() > 0xFFFF || e.localName.size() > 0xFFFF) return std::nullopt;
    PutWord(out, static_cast<uint32_t>(e.remoteName.size()), 2);
    out += e.remoteName;
    PutWord(out, static_cast<uint32_t>(e.localName.size()), 2);
    out += e.localName;
    PutWord(out, e.crc, 4);
  }
  return out;
}

}  // namespace quorvix

/*
 * Tests the ZIP side of extraction: ExtractZipFirstEntry, which extracts only the first entry into
 * the archive's own folder and returns the cleaned name, an empty string or "NotAZipFile";
 * ZipReader, whose Open, SetBaseFolder, GetEntry and ExtractEntry steps return ZipResult codes;
 * and CleanEntryName. Archives come from the MakeZip fixture writer, which can set the host
 * system, external attributes, extra blocks, flags, declared sizes and local headers that disagree
 * with the central directory. The checks cover where files land, how names are rewritten, the
 * modes and times on disk, size limits against bombs, planted links, every truncation, and
 * archives made by common tools.
 */
#include "archive/zip_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/archive_writers.h"
#include "support/sandbox.h"

namespace quorvix {
namespace {

namespace fs = std::filesystem;
using test::MakeZip;
using test::ZipFixtureEntry;

class ZipTest : public test::Sandbox {
 protected:
  // Writes the archive to dl/pkg.zip and extracts its first entry.
  std::string Extract(const std::vector<ZipFixtureEntry>& entries) {
    // Goes through the one-call path, so only the returned name is visible, not a result code.
    return ExtractZipFirstEntry(Write("dl/pkg.zip", MakeZip(entries)));
  }
  // Repeats the reader steps by hand to expose the ZipResult: Open, base folder dl, GetEntry(0),
  // then ExtractEntry under the entry's own name; a failed Open maps to ZipNoFile.
  ZipResult ExtractWithReader(const std::vector<ZipFixtureEntry>& entries) {
    auto reader = ZipReader::Open(Write("dl/pkg.zip", MakeZip(entries)));
    if (!reader) return ZipNoFile;
    reader->SetBaseFolder(Path("dl"));
    ZipEntryInfo info;
    const ZipResult got = reader->GetEntry(0, info);
    // A GetEntry failure is returned without attempting extraction.
    return got != ZipOk ? got : reader->ExtractEntry(0, info.name);
  }
  // Every file below the sandbox but the archive itself, relative to it.
  std::vector<std::string> Written() const {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      const std::string rel = fs::relative(e.path(), root).string();
      // The dl folder and the archive are left out, so an empty list means nothing was extracted;
      // folders get a trailing slash to tell them apart from files.
      if (rel != "dl" && rel != "dl/pkg.zip") files.push_back(rel + (e.is_directory() ? "/" : ""));
    }
    // Sorting makes the comparison independent of directory iteration order.
    std::sort(files.begin(), files.end());
    return files;
  }
  time_t MTime(const std::string& rel) const {
    // st is value-initialised, so a path that cannot be stat'ed reads as time 0.
    struct stat st {};
    ::stat(Path(rel).c_str(), &st);
    return st.st_mtime;
  }
  mode_t Mode(const std::string& rel) const {
    struct stat st {};
    ::stat(Path(rel).c_str(), &st);
    // Keeps only the permission bits, so a stored 0100444 reads back as 0444.
    return st.st_mode & 0777;
  }
};

// A missing path, an empty file, plain text and a directory all report "NotAZipFile", whereas a
// valid archive with no entries returns "" and writes nothing.
TEST_F(ZipTest, WhatIsNotAZipArchiveSaysSo) {
  Write("dl/empty.zip", "");
  Write("dl/text.zip", "this is plain text, no directory at all\n");
  fs::create_directories(Path("dl/folder.zip"));
  for (const char* name : {"missing.zip", "empty.zip", "text.zip", "folder.zip"})
    EXPECT_EQ(ExtractZipFirstEntry(Path("dl/") + name), "NotAZipFile") << name;
  // Clearing the sandbox first lets Written check only what the entry-less archive produces.
  fs::remove_all(root);
  EXPECT_EQ(Extract({}), "");  // a real archive without entries
  EXPECT_TRUE(Written().empty());
}

// Only the first entry is extracted, its intermediate folders are created below dl, and the second
// entry never reaches the disk.
TEST_F(ZipTest, FirstEntryGoesNextToTheArchiveWithItsFolders) {
  EXPECT_EQ(Extract({{.name = "sub/dir/file.bin", .data = "payload"},
                     {.name = "second.bin", .data = "never"}}),
            "sub/dir/file.bin");
  EXPECT_EQ(Written(), (std::vector<std::string>{"dl/sub/", "dl/sub/dir/", "dl/sub/dir/file.bin"}));
  EXPECT_EQ(test::ReadAll(Path("dl/sub/dir/file.bin")), "payload");
}

// With no folder part in the archive path, the entry goes to the current working directory, so the
// test switches to the sandbox and back.
TEST_F(ZipTest, ArchiveWithoutFolderPartExtractsIntoTheCurrentFolder) {
  Write("version.zip", MakeZip({{.name = "version.bin", .data = "list"}}));
  const fs::path before = fs::current_path();
  fs::current_path(root);
  const std::string name = ExtractZipFirstEntry("version.zip");
  fs::current_path(before);
  EXPECT_EQ(name, "version.bin");
  EXPECT_EQ(test::ReadAll(Path("version.bin")), "list");
}

// Each stored name is cleaned to the expected returned name, and the file must land below dl;
// backslashes stay in the returned name but act as folder separators on disk, so "..\\..\\etc\\z"
// returns "etc\\z" and writes dl/etc/z.
TEST_F(ZipTest, HostileNamesLandInsideTheBaseFolder) {
  const std::pair<const char*, const char*> cases[] = {
      {"/abs/name.txt", "abs/name.txt"},   {"D:name.txt", "name.txt"},
      {"x\\..\\name.txt", "name.txt"},     {"../name.txt", "name.txt"},
      {"..\\..\\etc\\z", "etc\\z"},        {"C:\\game\\..\\data\\a.bin", "data\\a.bin"},
      {"/x/../../y.txt", "y.txt"},         {"a/b/../../../c.txt", "c.txt"},
      {"\\\\server\\share\\f", "server\\share\\f"}, {"..//../w", "w"},
  };
  for (const auto& [stored, cleaned] : cases) {
    // Each case starts from an empty sandbox so that Written sees only that case's files.
    fs::remove_all(root);
    fs::create_directories(root);
    EXPECT_EQ(Extract({{.name = stored, .data = "x"}}), cleaned) << stored;
    std::string onDisk = cleaned;
    std::replace(onDisk.begin(), onDisk.end(), '\\', '/');
    EXPECT_EQ(test::ReadAll(Path("dl/" + onDisk)), "x") << stored;
    for (const auto& file : Written()) EXPECT_EQ(file.rfind("dl/", 0), 0u) << stored << ": " << file;
  }
}

// Rules repeat until none applies: "C:C:/x" loses both drive prefixes and becomes "x", while a
// lone ".", a trailing "a/.." and "..." are left as they are, and "//\\\\y" loses every leading
// separator.
TEST(CleanEntryName, AppliesEveryRuleUntilNoneApplies) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain.txt", "plain.txt"},      {"C:\\game\\..\\data\\a.bin", "data\\a.bin"},
      {"/x/../../y.txt", "y.txt"},     {"../../etc/z", "etc/z"},
      {"a\\../b", "b"},                {"a/..\\b", "b"},
      {"C:C:/x", "x"},                 {"..", ".."},
      {"a/..", "a/.."},                {"", ""},
      {"...\\x", "...\\x"},            {"//\\\\y", "y"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(CleanEntryName(in), out) << in;
}

// Unix entries carry their mode in the upper 16 bits of the external attributes, and DOS entries
// carry it in the low bits (0x20 archive, plus 0x01 read-only); a read-only entry must end up with
// no write bits on disk.
TEST_F(ZipTest, UnixAndDosAttributesBecomeWriteBits) {
  struct Case {
    uint8_t host;
    uint32_t external;
    bool readOnly;
  } cases[] = {{test::kHostUnix, 0100644u << 16, false},
               {test::kHostUnix, 0100444u << 16, true},
               {test::kHostDos, 0x20, false},
               {test::kHostDos, 0x21, true}};
  for (const auto& c : cases) {
    ASSERT_EQ(Extract({{.name = "f.bin", .data = "d", .host = c.host, .external = c.external}}),
              "f.bin");
    EXPECT_EQ((Mode("dl/f.bin") & 0222) == 0, c.readOnly) << std::oct << c.external;
    EXPECT_EQ(test::ReadAll(Path("dl/f.bin")), "d");  // a read-only file is replaced next time
  }
  // A Unix 0444 mode is reported through GetEntry as the archive and read-only attribute flags.
  auto reader = ZipReader::Open(Write("dl/pkg.zip", MakeZip({{.name = "f", .external = 0100444u << 16}})));
  ZipEntryInfo info;
  ASSERT_EQ(reader->GetEntry(0, info), ZipOk);
  EXPECT_EQ(info.attributes, kAttrArchive | kAttrReadOnly);
}

// The time comes from a UT block in the local header that holds a modification time, even when a
// 300-byte block precedes it; a UT block present only in the central header, or one holding only
// an access time, falls back to the DOS time.
TEST_F(ZipTest, TimesComeFromTheLocalUtBlockElseFromTheDosTime) {
  const int32_t stamp = 1234567890;
  const std::string padding = test::ExtraBlock(0xCAFE, std::string(300, 'p'));
  struct Case {
    std::string localExtra, centralExtra;
    bool fromUt;
  } cases[] = {{test::UtBlock(stamp), "", true},
               {padding + test::UtBlock(stamp, stamp), "", true},
               {"", test::UtBlock(stamp), false},
               {test::UtBlock({}, stamp), "", false}};  // access time only
  // Expected time for entries without a usable UT block, in local time; tm_isdst set to -1 lets
  // mktime decide daylight saving.
  std::tm dos{};
  dos.tm_year = 120, dos.tm_mon = 5, dos.tm_mday = 15, dos.tm_hour = 12, dos.tm_min = 34,
  dos.tm_sec = 56, dos.tm_isdst = -1;
  const time_t dosTime = std::mktime(&dos);
  for (const auto& c : cases) {
    ASSERT_EQ(Extract({{.name = "t.bin", .data = "t", .localExtra = c.localExtra,
                        .centralExtra = c.centralExtra}}),
              "t.bin");
    // The size of the local extra field identifies the failing case in the message.
    EXPECT_EQ(MTime("dl/t.bin"), c.fromUt ? stamp : dosTime) << c.localExtra.size();
  }
}

// A folder as the first entry creates only that folder, and the returned name keeps its trailing
// slash.
TEST_F(ZipTest, FolderAsFirstEntryMakesOnlyTheFolder) {
  EXPECT_EQ(Extract({{.name = "assets/", .data = "", .method = 0, .external = 040755u << 16},
                     {.name = "assets/f.bin", .data = "f"}}),
            "assets/");
  EXPECT_EQ(Written(), (std::vector<std::string>{"dl/assets/"}));
}

// Deflate data cut to 40 bytes: the one-call path still returns the name and leaves a shorter
// file, while the reader reports ZipInflateFailed.
TEST_F(ZipTest, DamagedDataKeepsTheNameAndLeavesAShortFile) {
  const std::string big(200000, 'z');
  ZipFixtureEntry cut{.name = "big.bin", .data = big, .cutCompressedTo = 40};
  EXPECT_EQ(Extract({cut}), "big.bin");
  EXPECT_LT(test::ReadAll(Path("dl/big.bin")).size(), big.size());
  EXPECT_EQ(ExtractWithReader({cut}), ZipInflateFailed);
}

// Unsupported methods 12 and 77 and mismatched local headers give ZipCorrupt with no file written,
// and flag bit 1 gives ZipPasswordFailed, while flag bit 8 still extracts; a declared size that
// differs from the real data gives ZipInflateFailed but leaves a file, and a 0xFFFFFFFF size is
// refused before anything is written.
TEST_F(ZipTest, ResultCodesOfTheReader) {
  const std::string data(5000, 'q');
  struct Case {
    const char* what;
    ZipFixtureEntry entry;
    ZipResult result;
    bool fileWritten;
  } cases[] = {
      {"deflated", {.name = "f", .data = data}, ZipOk, true},
      {"stored", {.name = "f", .data = data, .method = 0}, ZipOk, true},
      {"data descriptor", {.name = "f", .data = data, .flags = 8}, ZipOk, true},
      {"local name length differs", {.name = "f", .data = data, .localName = "gg"}, ZipCorrupt, false},
      {"local method differs", {.name = "f", .data = data, .localMethod = 0}, ZipCorrupt, false},
      {"bzip2", {.name = "f", .data = data, .method = 12}, ZipCorrupt, false},
      {"encrypted", {.name = "f", .data = data, .flags = 1}, ZipPasswordFailed, false},
      {"declared larger", {.name = "f", .data = data, .declaredSize = 9000}, ZipInflateFailed, true},
      {"declared smaller", {.name = "f", .data = data, .declaredSize = 100}, ZipInflateFailed, true},
      {"stored declared larger", {.name = "f", .data = data, .method = 0, .declaredSize = 9000},
       ZipInflateFailed, true},
      {"ZIP64 size sentinel", {.name = "f", .data = data, .declaredSize = 0xFFFFFFFFu}, ZipCorrupt, false},
      {"garbage deflate", {.name = "f", .data = std::string(64, '\xFF'), .method = 77,
                           .localMethod = 8}, ZipCorrupt, false},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty sandbox so that the existence check sees only this case's
    // output.
    fs::remove_all(root);
    fs::create_directories(root);
    EXPECT_EQ(ExtractWithReader({c.entry}), c.result) << c.what;
    EXPECT_EQ(fs::exists(Path("dl/f")), c.fileWritten) << c.what;
    if (c.result == ZipOk) EXPECT_EQ(test::ReadAll(Path("dl/f")), data) << c.what;
    // A bomb never fills more than its declared size.
    if (c.fileWritten) EXPECT_LE(fs::file_size(Path("dl/f")), c.entry.declaredSize.value_or(data.size()));
  }
}

// Indexes -1 and 3 on a three-entry archive are rejected by both GetEntry and ExtractEntry;
// out-of-order and repeated lookups return the same names, so entries are read by index rather
// than in sequence.
TEST_F(ZipTest, EntriesAreKeptAndCountedByIndex) {
  auto reader = ZipReader::Open(Write("dl/pkg.zip", MakeZip({{.name = "a"}, {.name = "b"}, {.name = "c"}})));
  ASSERT_TRUE(reader);
  ZipEntryInfo info;
  EXPECT_EQ(reader->GetEntry(-1, info), ZipBadArgument);
  EXPECT_EQ(reader->GetEntry(3, info), ZipBadArgument);
  EXPECT_EQ(reader->ExtractEntry(3, "x"), ZipBadArgument);
  for (int i : {2, 0, 1, 1}) {
    ASSERT_EQ(reader->GetEntry(i, info), ZipOk);
    EXPECT_EQ(info.name, std::string(1, static_cast<char>('a' + i)));
  }
}

// A 260-character name returns "" and writes nothing.
TEST_F(ZipTest, OverlongNamesAreRefusedAndNothingIsWritten) {
  EXPECT_EQ(Extract({{.name = std::string(260, 'n'), .data = "x"}}), "");
  EXPECT_TRUE(Written().empty());
  // The name fits, but the base folder plus the name does not.
  const std::string name = std::string(200, 'd') + "/" + std::string(58, 'n');
  // Here the name itself is returned, but nothing is written because the full path would be too
  // long.
  EXPECT_EQ(Extract({{.name = name, .data = "x"}}), name);
  EXPECT_TRUE(Written().empty());
}

// A symlink sitting at the target path is replaced by a regular file, and the file it pointed to
// keeps its content.
TEST_F(ZipTest, ALinkPlantedUnderTheNameIsReplacedNotFollowed) {
  Write("outside.txt", "keep");
  fs::create_directories(Path("dl"));
  fs::create_symlink(Path("outside.txt"), Path("dl/f.bin"));
  EXPECT_EQ(Extract({{.name = "f.bin", .data = "new"}}), "f.bin");
  EXPECT_EQ(test::ReadAll(Path("outside.txt")), "keep");
  EXPECT_FALSE(fs::is_symlink(Path("dl/f.bin")));
  EXPECT_EQ(test::ReadAll(Path("dl/f.bin")), "new");
}

// Every seventh prefix is tried; each must report "NotAZipFile", the first entry's name or "", and
// anything written must lie under dl/d.
TEST_F(ZipTest, EveryTruncationFailsCleanly) {
  const std::string whole = MakeZip({{.name = "d/f.bin", .data = std::string(3000, 'a') + "end"},
                                     {.name = "g.bin", .data = "g"}});
  for (size_t cut = 0; cut < whole.size(); cut += 7) {
    fs::remove_all(root);
    fs::create_directories(root);
    const std::string name = ExtractZipFirstEntry(Write("dl/pkg.zip", whole.substr(0, cut)));
    EXPECT_TRUE(name == "NotAZipFile" || name == "d/f.bin" || name.empty()) << cut << ": " << name;
    for (const auto& file : Written()) EXPECT_EQ(file.rfind("dl/d", 0), 0u) << cut << ": " << file;
  }
}

}  // namespace
}  // namespace quorvix

namespace quorvix {
namespace {

// Archives made by the tools people actually use.
TEST_F(ZipTest, ArchivesFromOtherToolsExtractWithBytesTimesAndModes) {
  // A large, varied payload, so the tools actually compress it rather than storing a trivial
  // pattern.
  const std::string payload = [] {
    std::string s;
    for (int i = 0; i < 100000; ++i) s += std::to_string(i * 7919 % 1000) + ",";
    return s;
  }();
  Write("src/file.bin", payload);
  const time_t stamp = 1600000000;  // even: the DOS time keeps it exactly
  const std::string src = Path("src");
  // chmod and touch set the mode and time before archiving, so each tool records 0444 and the
  // stamp for extraction to restore.
  const std::string chmodTouch = "cd '" + src + "' && chmod 0444 file.bin && touch -d @" +
                                 std::to_string(stamp) + " file.bin && ";
  const std::pair<const char*, std::string> tools[] = {
      {"Info-ZIP zip", "zip -q ../dl/pkg.zip file.bin"},
      {"Python zipfile", "/usr/bin/python3 -c \"import zipfile; z=zipfile.ZipFile('../dl/pkg.zip','w',"
                         "zipfile.ZIP_DEFLATED); z.write('file.bin'); z.close()\""},
      {"bsdtar", "bsdtar --format zip -cf ../dl/pkg.zip file.bin"},
  };
  for (const auto& [tool, command] : tools) {
    fs::remove_all(Path("dl"));
    fs::create_directories(Path("dl"));
    // The zip, python3 and bsdtar tools must be installed; a failed archive build stops the case.
    ASSERT_EQ(std::system((chmodTouch + command).c_str()), 0) << tool;
    ASSERT_EQ(ExtractZipFirstEntry(Path("dl/pkg.zip")), "file.bin") << tool;
    EXPECT_EQ(test::ReadAll(Path("dl/file.bin")), payload) << tool;
    EXPECT_EQ(MTime("dl/file.bin"), stamp) << tool;
    // The 0444 mode recorded by each tool must come back with no write bits.
    EXPECT_EQ(Mode("dl/file.bin") & 0222, 0u) << tool;
  }
}

}  // namespace
}  // namespace quorvix

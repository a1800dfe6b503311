/*
 * Tests RarExtractor by driving it the way the setup step does: open an archive, call ExtractNext
 * until it returns false, close it, then read the last header and extract result codes. Every file
 * entry is written to one fixed destination, setup.bin in the sandbox, so a later entry overwrites
 * an earlier one and names stored in the archive create nothing on disk. The parameterised suite
 * runs each check on RAR 4 and RAR 5 archives built by the fixture writers, covering CRC and
 * encryption failures, every truncation and a cross-check with Python's rarfile module. Two
 * further tests use a real compressed archive and inputs that are not RAR at all.
 */
#include "archive/rar_extractor.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/archive_writers.h"
#include "support/sandbox.h"

namespace quorvix {
namespace {

namespace fs = std::filesystem;
using test::RarFixtureEntry;

// A real RAR 4 archive made by the RAR tool (compressed), from afl++-doc.
constexpr char kRealRar[] =
    "/usr/share/doc/afl++-doc/afl/testcases/archives/common/rar/small_archive.rar";

// Summary of one Run; header and extract stay -1 when Open fails, because Run returns before
// reading them.
struct Outcome {
  bool opened = false;
  int extracted = 0;  // ExtractNext calls that returned true
  int header = -1;
  int extract = -1;
};

class RarTest : public test::Sandbox {
 protected:
  // Drives the extractor as the setup step does.
  Outcome Run(const std::string& archive) {
    // The destination is fixed here in the constructor, so the entry names inside the archive play
    // no part in where data is written.
    RarExtractor rar(Path("setup.bin"));
    Outcome out;
    out.opened = rar.Open(archive);
    // A failed Open skips both the extraction loop and Close, leaving extracted at 0.
    if (!out.opened) return out;
    while (rar.ExtractNext() && out.extracted < 1000) ++out.extracted;
    rar.Close();
    // After a full loop, kRarEndArchive here means the loop stopped at the archive's end marker
    // rather than at a damaged header.
    out.header = rar.lastHeaderResult;
    out.extract = rar.lastExtractResult;
    return out;
  }
  std::string Destination() const { return test::ReadAll(Path("setup.bin")); }
  bool DestinationExists() const { return fs::exists(Path("setup.bin")); }
};

using Maker = std::string (*)(const std::vector<RarFixtureEntry>&, bool);
// The parameter is a maker function that turns fixture entries into archive bytes, so each test
// body runs once per RAR format.
class RarFormats : public RarTest, public ::testing::WithParamInterface<Maker> {
 protected:
  // withEnd set to false builds the archive without its end marker, which the truncation test uses
  // to expect kRarBadArchive.
  std::string Archive(const std::vector<RarFixtureEntry>& entries, bool withEnd = true) {
    return Write("setup.rar", GetParam()(entries, withEnd));
  }
};

// The extracted count must equal the entry count, so folder and empty entries still count as
// successful steps; in the "empty file passed over" case the empty entry leaves "one" in place
// instead of emptying the destination.
TEST_P(RarFormats, EveryFileEntryGoesToTheDestinationTheLastOneStays) {
  struct Case {
    const char* what;
    std::vector<RarFixtureEntry> entries;
    std::string expected;
  } cases[] = {
      {"file inside a folder", {{.name = "dir/setup.bin", .data = "program"}}, "program"},
      {"folder first", {{.name = "dir", .folder = true}, {.name = "dir/s.bin", .data = "prog"}}, "prog"},
      {"two files", {{.name = "a.bin", .data = "first"}, {.name = "b.bin", .data = "second"}}, "second"},
      {"empty file passed over", {{.name = "a.bin", .data = "one"}, {.name = "e.bin", .data = ""}}, "one"},
  };
  for (const auto& c : cases) {
    // Removing the destination first stops one case's output from satisfying the next case's
    // checks.
    fs::remove(Path("setup.bin"));
    const Outcome out = Run(Archive(c.entries));
    EXPECT_TRUE(out.opened) << c.what;
    EXPECT_EQ(out.extracted, static_cast<int>(c.entries.size())) << c.what;
    EXPECT_EQ(out.header, kRarEndArchive) << c.what;
    EXPECT_EQ(Destination(), c.expected) << c.what;
    EXPECT_FALSE(fs::exists(Path("dir"))) << c.what;  // names inside the archive play no part
  }
}

// A CRC mismatch still leaves the written bytes on disk but reports kRarBadData, while an
// encrypted entry reports kRarMissingPassword and writes nothing; in both cases the header read
// succeeds and ExtractNext returns false at once.
TEST_P(RarFormats, BadEntriesStopTheLoop) {
  struct Case {
    const char* what;
    RarFixtureEntry entry;
    int extractResult;
    bool written;
  } cases[] = {
      {"CRC mismatch", {.name = "s.bin", .data = "program", .crcOverride = 0x12345678}, kRarBadData, true},
      {"encrypted", {.name = "s.bin", .data = "program", .encrypted = true}, kRarMissingPassword, false},
  };
  for (const auto& c : cases) {
    fs::remove(Path("setup.bin"));
    const Outcome out = Run(Archive({c.entry}));
    ASSERT_TRUE(out.opened) << c.what;
    EXPECT_EQ(out.extracted, 0) << c.what;
    EXPECT_EQ(out.header, kRarSuccess) << c.what;
    EXPECT_EQ(out.extract, c.extractResult) << c.what;
    EXPECT_EQ(DestinationExists(), c.written) << c.what;
  }
}

// Every prefix, from 0 bytes to one byte short, must fail somewhere: Open refuses it, the last
// header is not the end marker, or the last extract is not a success.
TEST_P(RarFormats, NoCutArchiveEverEndsCleanly) {
  const std::string whole = GetParam()(
      {{.name = "d", .folder = true}, {.name = "d/s.bin", .data = std::string(300, 's')}}, true);
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    const Outcome out = Run(Write("setup.rar", whole.substr(0, cut)));
    EXPECT_FALSE(out.opened && out.header == kRarEndArchive && out.extract == kRarSuccess)
        << "cut at " << cut;
  }
  // The uncut bytes reach kRarEndArchive, which shows that the failures above come from the cut
  // alone.
  EXPECT_EQ(Run(Write("setup.rar", whole)).header, kRarEndArchive);
  const Outcome noEnd = Run(Archive({{.name = "s.bin", .data = "abc"}}, /*withEnd=*/false));
  EXPECT_EQ(noEnd.header, kRarBadArchive);
}

// rarfile must list exactly the two names in order and read back the same content, so the fixture
// writers produce archives that another reader accepts.
TEST_P(RarFormats, AnIndependentReaderAgrees) {
  const std::string archive =
      Archive({{.name = "dir", .folder = true}, {.name = "dir/setup.bin", .data = "hello rar"}});
  const std::string script = Write("check.py",
      "import rarfile, sys\n"
      "rf = rarfile.RarFile(sys.argv[1])\n"
      "names = [i.filename for i in rf.infolist()]\n"
      "assert names == ['dir', 'dir/setup.bin'], names\n"
      "assert rf.read('dir/setup.bin') == b'hello rar'\n");
  // The exit status is 0 only if the script's two asserts pass, so this needs python3 with the
  // rarfile module installed.
  EXPECT_EQ(std::system(("/usr/bin/python3 '" + script + "' '" + archive + "'").c_str()), 0);
}

// Plain functions wrap the test writers so that their addresses match Maker; the name generator
// gives the suffixes Rar4 and Rar5 by parameter index.
std::string MakeRar4(const std::vector<RarFixtureEntry>& e, bool end) { return test::MakeRar4(e, end); }
std::string MakeRar5(const std::vector<RarFixtureEntry>& e, bool end) { return test::MakeRar5(e, end); }
INSTANTIATE_TEST_SUITE_P(Rar, RarFormats, ::testing::Values(&MakeRar4, &MakeRar5),
                         [](const auto& info) { return info.index == 0 ? "Rar4" : "Rar5"; });

// The real archive holds one compressed entry, which must decompress to exactly 191 bytes
// beginning with the expected first line.
TEST_F(RarTest, ARealCompressedArchiveExtracts) {
  const Outcome out = Run(kRealRar);
  ASSERT_TRUE(out.opened);
  EXPECT_EQ(out.extracted, 1);
  EXPECT_EQ(out.header, kRarEndArchive);
  const std::string text = Destination();
  EXPECT_EQ(text.size(), 191u);
  EXPECT_EQ(text.rfind("There was a young man from Japan", 0), 0u);
}

// A ZIP end record, plain text, an empty file and a missing path all fail Open, and no destination
// file is created for any of them.
TEST_F(RarTest, WhatIsNotARarArchiveDoesNotOpen) {
  Write("a.zip", "PK\x05\x06" + std::string(18, '\0'));
  Write("text.rar", "just some text that is not an archive");
  Write("empty.rar", "");
  for (const char* name : {"a.zip", "text.rar", "empty.rar", "missing.rar"})
    EXPECT_FALSE(Run(Path(name)).opened) << name;
  EXPECT_FALSE(DestinationExists());

  // A 260-character destination makes Open fail even on a valid archive, so the destination length
  // is checked at Open time.
  RarExtractor tooLong(Path(std::string(260, 'x')));
  EXPECT_FALSE(tooLong.Open(kRealRar));
}

}  // namespace
}  // namespace quorvix

/*
 * Checks the version-list reader and its helpers against files built by EncodeVersionList and
 * written into a sandbox. A read either fills a VersionList whole, putting entries with patch_
 * local names into patches and the rest into items, or fails with a ListReadResult and leaves the
 * list as it was. Sentinel and ExpectUnchanged catch any partial write. Further tests pin how
 * PatchNumber parses, which local names IsSafeLocalName accepts, the name-length limits and
 * JoinInstallerPath's length limit.
 */
#include "engine/version_list.h"

#include <gtest/gtest.h>

#include "support/sandbox.h"

namespace quorvix {
namespace {

using test::Sandbox;

// A failed encode is recorded as a test failure and yields an empty string, so the test goes on
// with an empty file instead of throwing from value().
std::string Encode(uint32_t header, uint32_t newest, const std::vector<VersionEntry>& entries) {
  auto bytes = EncodeVersionList(header, newest, entries);
  EXPECT_TRUE(bytes.has_value());
  return bytes.value_or("");
}

// A list that a failed read must leave exactly as it is.
VersionList Sentinel() {
  // Each field gets a value that a good read would replace: currentIndex goes to 0, the header
  // fields come from the file and the items are rebuilt. Any write by a failed read therefore
  // shows.
  VersionList list;
  list.currentIndex = 7;
  list.installedPatchLevel = 100;
  list.headerNumber = 11;
  list.newestPatch = 12;
  list.items.push_back({"old", "old.bin", 1});
  list.items.push_back({"old2", "old2.bin", 2});
  return list;
}

// Checks the fields a read would touch. installedPatchLevel is left out, since even a good read
// keeps it.
void ExpectUnchanged(const VersionList& list) {
  EXPECT_EQ(list.currentIndex, 7u);
  EXPECT_EQ(list.headerNumber, 11u);
  EXPECT_EQ(list.newestPatch, 12u);
  ASSERT_EQ(list.items.size(), 2u);
  EXPECT_EQ(list.items[0].remoteName, "old");
  EXPECT_TRUE(list.patches.empty());
}

class VersionListTest : public Sandbox {
 protected:
  // Writes the bytes to list.bin in the sandbox and reads that file into list, so each call
  // replaces the file of the previous one.
  ListReadResult Read(const std::string& bytes, VersionList& list) {
    return ReadVersionList(Write("list.bin", bytes), list);
  }
};

// Of seven entries, the four with patch_ local names become patches and the other three stay items
// in file order. newestPatch comes out 200, not the header's 42 and not -3 read as 0xFFFFFFFD.
// Only positive numbers count there, while the patch order compares numbers unsigned.
TEST_F(VersionListTest, ReadsHeaderItemsInFileOrderAndPatchesSortedUnsigned) {
  const std::string bytes = Encode(0xA1B2C3D4, 42,
      {{"setup.exe", "setup.exe", 0x11111111},
       {"p200", "patch_200.pak", 5},
       {"setup.rar", "setup.rar", 0x22222222},
       {"pneg", "patch_-3.pak", 6},
       {"p7", "patch_7b", 7},
       {"p7again", "patch_7.pak", 8},
       {"data/sound.pak", "data\\sound.pak", 0xFFFFFFFF}});
  // Starting from the sentinel shows that a good read resets currentIndex and replaces the old
  // items.
  VersionList list = Sentinel();
  ASSERT_EQ(Read(bytes, list), ListReadResult::Read);
  EXPECT_TRUE(IsUsable(ListReadResult::Read, list));
  EXPECT_EQ(list.currentIndex, 0u);
  EXPECT_EQ(list.installedPatchLevel, 100u);  // not the file's to set
  EXPECT_EQ(list.headerNumber, 0xA1B2C3D4u);
  EXPECT_EQ(list.newestPatch, 200u);
  ASSERT_EQ(list.items.size(), 3u);
  EXPECT_EQ(list.items[0].localName, "setup.exe");
  EXPECT_EQ(list.items[1].remoteName, "setup.rar");
  EXPECT_EQ(list.items[2].localName, "data\\sound.pak");
  EXPECT_EQ(list.items[2].crc, 0xFFFFFFFFu);
  std::vector<int32_t> numbers;
  for (const auto& p : list.patches) numbers.push_back(p.number);
  // 7 and 7 in either order, then 200, and -3 last because it sorts unsigned.
  EXPECT_EQ(numbers, (std::vector<int32_t>{7, 7, 200, -3}));
  EXPECT_EQ(list.patches.back().remoteName, "pneg");
  EXPECT_EQ(list.patches.back().crc, 6u);
  // 200 and -3 (0xFFFFFFFD) are above the installed level of 100.
  EXPECT_EQ(CountPendingPatches(list), 2u);
}

// With no positive patch number, newestPatch keeps the header's 42. In the third case patch_3
// gives 3 even though 3 is below 42, so a positive number replaces the header value rather than
// being compared with it. Every entry here is a patch, so items stays empty and the list is not
// usable.
TEST_F(VersionListTest, NewestPatchKeepsTheHeaderUnlessAPatchNumberIsPositive) {
  struct Case {
    std::vector<VersionEntry> entries;
    uint32_t newest;
  } cases[] = {
      {{}, 42},
      {{{"a", "patch_0", 0}, {"b", "patch_-9", 0}, {"c", "patch_x", 0}}, 42},
      {{{"a", "patch_3", 0}, {"b", "patch_-9", 0}}, 3},
  };
  for (const auto& c : cases) {
    VersionList list;
    ASSERT_EQ(Read(Encode(1, 42, c.entries), list), ListReadResult::Read);
    EXPECT_EQ(list.newestPatch, c.newest) << c.entries.size() << " entries";
    EXPECT_TRUE(list.items.empty());
    EXPECT_FALSE(IsUsable(ListReadResult::Read, list));
  }
}

// PatchNumber parses the text after the first six characters like atoi: leading blanks and one
// sign are taken, parsing stops at the first non-digit, and out-of-range values clamp to INT32_MAX
// or INT32_MIN. A name whose seventh character on does not start a number, such as xxpatch_5
// (giving h_5), yields 0.
TEST(PatchNumber, ReadsLikeAtoiFromTheSeventhCharacter) {
  const std::pair<const char*, int32_t> cases[] = {
      {"patch_105.pak", 105},       {"patch_7b", 7},
      {"patch_", 0},                {"patch_x", 0},
      {"data/patch_12.pak", 0},     {"xxpatch_5", 0},
      {"patch_ \t+12", 12},         {"patch_-3.pak", -3},
      {"patch_--3", 0},             {"patch_2147483647", INT32_MAX},
      {"patch_99999999999", INT32_MAX}, {"patch_-99999999999", INT32_MIN},
      {"ab_patch_4", 0},            {"12345_patch_", 0},
  };
  for (const auto& [name, number] : cases) EXPECT_EQ(PatchNumber(name), number) << name;
}

TEST_F(VersionListTest, EveryCutShortFileIsTruncatedAndChangesNothing) {
  const std::string bytes = Encode(1, 2,
      {{"setup.exe", "setup.exe", 1}, {"p", "patch_101", 2}, {"setup.rar", "setup.rar", 3}});
  // Every prefix, from zero bytes to one short of the full file, must fail the same way wherever
  // the cut falls and must leave the sentinel intact.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    VersionList list = Sentinel();
    EXPECT_EQ(Read(bytes.substr(0, cut), list), ListReadResult::Truncated) << "cut at " << cut;
    ExpectUnchanged(list);
  }
  VersionList list;
  // Bytes after the last announced entry are ignored. Two of the three entries are items, because
  // patch_101 goes to patches.
  EXPECT_EQ(Read(bytes + "trailing bytes are not read", list), ListReadResult::Read);
  EXPECT_EQ(list.items.size(), 2u);
}

TEST_F(VersionListTest, AnnouncedCountBeyondTheFileIsTruncated) {
  std::string bytes = Encode(1, 2, {{"a", "a", 1}, {"b", "b", 2}});
  bytes[8] = '\xFF';  // entry count 255 with two entries present
  VersionList list = Sentinel();
  // A count that promises more entries than the bytes hold reads as Truncated, not as a shorter
  // list.
  EXPECT_EQ(Read(bytes, list), ListReadResult::Truncated);
  ExpectUnchanged(list);
}

TEST_F(VersionListTest, MissingFileLeavesTheListAlone) {
  VersionList list = Sentinel();
  EXPECT_EQ(ReadVersionList(Path("absent.bin"), list), ListReadResult::CannotOpen);
  ExpectUnchanged(list);
  EXPECT_FALSE(IsUsable(ListReadResult::CannotOpen, list));
}

TEST(LocalNames, AbsoluteAndEscapingNamesAreRefusedBothSeparatorsCount) {
  const std::pair<std::string, bool> cases[] = {
      {"data/sound.pak", true},   {"data\\sound.pak", true},
      {"../Talmeth.exe", true},   {"..\\Talmeth.exe", true},
      {"a/../../x.bin", true},    {"./x.bin", true},
      {"a//b.bin", true},         {"..x/y", true},
      {"/etc/passwd", false},     {"\\etc\\passwd", false},
      {"C:x.bin", false},         {"c:\\Windows\\x.dll", false},
      {"../../x.bin", false},     {"..\\..\\x.bin", false},
      {"../a/../../x", false},    {"a/../../../x.bin", false},
      {"a\\..\\..\\..\\x", false},{"", false},
      {"dir/", false},            {"..", false},
      {"a/.", false},             {std::string("x\0y", 3), false},
  };
  for (const auto& [name, safe] : cases) EXPECT_EQ(IsSafeLocalName(name), safe) << name;
}

// An unsafe local name on any entry, here the second, fails the whole read with UnsafeName and
// leaves the sentinel as it was, so no entry of a bad list is applied.
TEST_F(VersionListTest, AnUnsafeItemNameMakesTheWholeListUnusable) {
  for (const char* bad : {"/abs.bin", "D:x.bin", "..\\..\\x", "a/../../../x"}) {
    VersionList list = Sentinel();
    const auto result = Read(Encode(1, 2, {{"s", "setup.exe", 1}, {"r", bad, 2}}), list);
    EXPECT_EQ(result, ListReadResult::UnsafeName) << bad;
    EXPECT_FALSE(IsUsable(result, list));
    ExpectUnchanged(list);
  }
}

// Item remote names of up to 65535 bytes are read whole. For patch entries both names may be 255
// bytes, and 256 in either one gives NameTooLong. The encoder itself refuses a 65536-byte name.
TEST_F(VersionListTest, LongNamesAreReadWholeAndLongPatchNamesRefused) {
  const std::string longest(65535, 'r');
  VersionList list;
  ASSERT_EQ(Read(Encode(1, 2, {{longest, "a.bin", 1}, {"b", std::string(255, 'b'), 2},
                               {std::string(255, 'p'), "patch_1" + std::string(248, 'x'), 3}}),
                 list),
            ListReadResult::Read);
  EXPECT_EQ(list.items[0].remoteName, longest);
  EXPECT_EQ(list.patches.at(0).localName.size(), 255u);

  for (const auto& entry : {VersionEntry{std::string(256, 'p'), "patch_1", 1},
                            VersionEntry{"p", "patch_1" + std::string(249, 'x'), 1}}) {
    list = Sentinel();
    EXPECT_EQ(Read(Encode(1, 2, {entry}), list), ListReadResult::NameTooLong);
    ExpectUnchanged(list);
  }
  EXPECT_FALSE(EncodeVersionList(1, 2, {{std::string(65536, 'r'), "a", 1}}).has_value());
}

TEST(JoinInstallerPath, RefusesPathsOverTheLimitAndUsesSlashes) {
  const std::string folder = "/opt/game/QuorvixInstaller/";
  EXPECT_EQ(JoinInstallerPath(folder, "data\\sound.pak"), folder + "data/sound.pak");
  // fits makes folder plus name exactly kMaxPath long: with this 27-character folder the name is
  // kMaxPath - 27 characters, and one character more is refused.
  const std::string fits(kMaxPath - folder.size(), 'f');
  EXPECT_EQ(JoinInstallerPath(folder, fits), folder + fits);
  EXPECT_FALSE(JoinInstallerPath(folder, fits + "f").has_value());
}

}  // namespace
}  // namespace quorvix

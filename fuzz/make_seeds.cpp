// Writes the fuzz targets' seed corpora into fuzz/corpus/<target>/, made with
// the same writers as the tests. Run from the build: make_fuzz_seeds SOURCE_DIR
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/version_list.h"
#include "support/archive_writers.h"

namespace fs = std::filesystem;
using namespace quorvix;

namespace {

// create_directories does nothing when the folder already exists; each seed file is rewritten from
// scratch.
void Seed(const fs::path& folder, const std::string& name, const std::string& bytes) {
  fs::create_directories(folder);
  std::ofstream(folder / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Three doubles in the machine's own byte order, 8 bytes each.
std::string Doubles(double a, double b, double c) {
  std::string bytes(24, '\0');
  const double figures[3] = {a, b, c};
  std::memcpy(bytes.data(), figures, 24);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly one argument, the source folder; otherwise exit code 2.
  if (argc != 2) return 2;
  const fs::path corpus = fs::path(argv[1]) / "fuzz" / "corpus";
  // These names and counts fit the encoder's limits, so the optional always holds a value. The mix
  // covers a backslash item name, a "../" name that IsSafeLocalName accepts at depth -1, and a
  // negative patch number; the header's newest patch of 100 is lower than patch 105, so reading
  // raises it.
  const std::string list = *EncodeVersionList(
      7, 100, {{"setup.exe", "setup.exe", 0x11111111}, {"setup.rar.zip", "setup.rar", 0x22222222},
               {"data/sound.pak.zip", "data\\sound.pak", 3}, {"p", "patch_105.pak", 0},
               {"Talmeth.exe.zip", "../Talmeth.exe", 4}, {"n", "patch_-3", 0}});
  Seed(corpus / "version_list", "list", list);
  // This decodes as Read but holds no items, so IsUsable rejects it.
  Seed(corpus / "version_list", "empty-list", *EncodeVersionList(1, 2, {}));

  using test::MakeZip;
  Seed(corpus / "zip", "deflated", MakeZip({{.name = "sub/dir/file.bin", .data = std::string(3000, 'a') + "end"}}));
  Seed(corpus / "zip", "stored-unix-ro", MakeZip({{.name = "f", .data = "data", .method = 0, .external = 0100444u << 16}}));
  Seed(corpus / "zip", "descriptor-ut", MakeZip({{.name = "..\\..\\x.txt", .data = "x", .flags = 8,
                                                  .localExtra = test::ExtraBlock(0xCAFE, std::string(30, 'p')) +
                                                                test::UtBlock(1234567890, 5, 6)}}));
  Seed(corpus / "zip", "folder-first", MakeZip({{.name = "assets/", .data = "", .method = 0, .external = 040755u << 16},
                                                {.name = "assets/f", .data = "f"}}));
  Seed(corpus / "zip", "dos-host", MakeZip({{.name = "C:\\game\\a.bin", .data = "dos", .host = test::kHostDos,
                                             .external = 0x21}}));

  // The same entries go into both RAR formats, so the two readers are seeded with the same
  // content.
  const std::vector<RarEntry> entries = {{.name = "setup", .folder = true},
                                         {.name = "setup/setup.exe", .data = "#!/bin/sh\necho hi\n"},
                                         {.name = "second.bin", .data = std::string(200, 's')}};
  Seed(corpus / "rar", "rar4", MakeRar4(entries));
  Seed(corpus / "rar", "rar5", MakeRar5(entries));
  // One encrypted entry in each format.
  Seed(corpus / "rar", "rar4-encrypted", MakeRar4({{.name = "s", .data = "x", .encrypted = true}}));
  Seed(corpus / "rar", "rar5-encrypted", MakeRar5({{.name = "s", .data = "x", .encrypted = true}}));

  Seed(corpus / "rate_text", "worked", Doubles(3.0 * (1 << 30), 1 << 30, 2 << 20));
  Seed(corpus / "rate_text", "unknown-size", Doubles(0, 2048, 512));

  Seed(corpus / "page_tick", "signals",
       "https://h/new2017/?t=200\nhttps://h/new2017/?t=200#loaded\n"
       "https://h/new2017/?t=200#go=https://quorvix.example/news\nhttps://h/new2017/?t=200#go=file:///etc/passwd\n"
       "https://h/new2017/?t=200#go=HTTP://a/#go=x");
  return 0;
}

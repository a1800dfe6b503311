// quorvix-make-rar: a RAR 4 archive of stored entries, for the demo release.
//   quorvix-make-rar OUT.rar FILE[=NAME_IN_ARCHIVE]...

#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/rar_writer.h"

// Each argument after the output path names a file read whole into memory. Text after the first
// "=" names its entry, so "a/b.exe=setup.exe" stores a/b.exe as setup.exe; without "=", the path
// as typed is the name.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: quorvix-make-rar OUT.rar FILE[=NAME_IN_ARCHIVE]...\n");
    return 2;
  }
  std::vector<quorvix::RarEntry> entries;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    const size_t eq = arg.find('=');
    const std::string file = arg.substr(0, eq);
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "quorvix-make-rar: cannot read %s\n", file.c_str());
      return 1;
    }
    std::ostringstream data;
    data << in.rdbuf();
    entries.push_back({eq == std::string::npos ? file : arg.substr(eq + 1), data.str()});
  }
  const std::string archive = quorvix::MakeRar4(entries);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(archive.data(), static_cast<std::streamsize>(archive.size()));
  // The stream state covers both the open and the write, so either failure exits with 1.
  return out ? 0 : 1;
}

// quorvix-publish: turns a release folder into the tree a mirror serves.

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "archive/zip_writer.h"
#include "engine/update_run.h"
#include "engine/version_list.h"
#include "transfer/file_crc32.h"

namespace fs = std::filesystem;
using namespace quorvix;

namespace {

constexpr char kUsage[] =
    "Usage: quorvix-publish --setup-program FILE --setup-archive FILE.rar\n"
    "                       [--launcher FILE] [--patch NAME]... [--header N]\n"
    "                       RELEASE_DIR OUT_DIR\n"
    "\n"
    "Writes the mirror tree for the installer into OUT_DIR (serve OUT_DIR as the\n"
    "folder of the template, for example http://HOST/install/%s):\n"
    "  version.zip        the version list, as the entry \"version.dat\"\n"
    "  NAME.zip           one archive per listed file, its first entry the file\n"
    "\n"
    "  --setup-program FILE  the game's setup program (item 0); only its CRC-32 is\n"
    "                        listed, the installer takes it out of the archive\n"
    "  --setup-archive FILE  a RAR archive holding the setup program (item 1)\n"
    "  --launcher FILE       a new launcher: listed as ../Talmeth.exe, packed as\n"
    "                        Talmeth.new\n"
    "  --patch NAME          a patch entry, for example patch_105.pak (counted by\n"
    "                        the installer's progress, never downloaded)\n"
    "  --header N            the list's header number (default 1)\n"
    "  RELEASE_DIR           every file below it is listed under its path there\n"
    "\n"
    "Names the installer would refuse are refused here: absolute or climbing\n"
    "names, names too long for its paths, and names it would read as something\n"
    "else (\"patch_\", \"Talmeth\", \"version.zip\").\n";

// The installer folder is at least "/QuorvixInstaller/": a longer name can never fit.
constexpr size_t kShortestInstallerFolder = 18;

// When ParseArgs returns a value, setupProgram, setupArchive, release and out are all set; header
// stays 1 without --header.
struct Options {
  std::string setupProgram, setupArchive, launcher, release, out;
  std::vector<std::string> patches;
  uint32_t header = 1;
};

// The order of Collect's items matters: index 0 is the setup program, 1 the setup archive, 2 the
// launcher when given, then the release files.
struct Listed {
  std::string localName;   // as listed, relative to the installer folder
  std::string source;      // the file it is packed from; empty for item 0 and patches
  std::string entryName;   // the first entry of its archive
  uint32_t crc = 0;
};

// Returns false so a caller can return it directly, or discard it with a comma before returning
// nullopt.
bool Fail(const std::string& message) {
  std::fprintf(stderr, "quorvix-publish: %s\n", message.c_str());
  return false;
}

// Options may come in any order; a repeated option keeps its last value, while --patch collects
// each one. Every argument not starting with "--" is positional.
std::optional<Options> ParseArgs(int argc, char** argv) {
  Options o;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument as the value and moves i past it, so a value is never read as an
    // option; an option given last fails.
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return Fail(arg + " needs a value");
      into = argv[++i];
      return true;
    };
    std::string patch, header;
    bool ok = true;
    // The comma expressions store a value only after value() succeeded and make the branch yield
    // true; --header goes through std::stoul and is cut to 32 bits.
    if (arg == "--setup-program") ok = value(o.setupProgram);
    else if (arg == "--setup-archive") ok = value(o.setupArchive);
    else if (arg == "--launcher") ok = value(o.launcher);
    else if (arg == "--patch") ok = value(patch) && (o.patches.push_back(patch), true);
    else if (arg == "--header") ok = value(header) && (o.header = static_cast<uint32_t>(std::stoul(header)), true);
    else if (arg.rfind("--", 0) == 0) ok = Fail("unknown option " + arg);
    else positional.push_back(arg);
    // The first bad option ends parsing; main turns nullopt into exit status 2.
    if (!ok) return std::nullopt;
  }
  // The usage text is printed only here, for a missing required option or a wrong count of
  // positional arguments.
  if (o.setupProgram.empty() || o.setupArchive.empty() || positional.size() != 2) {
    std::fputs(kUsage, stderr);
    return std::nullopt;
  }
  o.release = positional[0];
  o.out = positional[1];
  return o;
}

// Backslashes become slashes and each leading "../" is dropped, so "data\\a.dat" is served as
// "data/a.dat.zip" and a name one folder up sits at the mirror root.
std::string RemoteName(const Listed& item) {
  std::string remote = item.localName;
  std::replace(remote.begin(), remote.end(), '\\', '/');
  while (remote.rfind("../", 0) == 0) remote.erase(0, 3);
  return remote + ".zip";
}

// The installer's own rules for what it lists, checked before anything is written.
bool CheckItem(const Listed& item, bool launcher) {
  const std::string& name = item.localName;
  if (!IsSafeLocalName(name)) return Fail("\"" + name + "\": absolute or leaves the program folder");
  // The shortest installer folder is added because no longer folder could fit the name either: the
  // name is refused before anything is written.
  if (name.size() + kShortestInstallerFolder > kMaxPath)
    return Fail("\"" + name + "\": too long for the installer's paths");
  // A substring test: "maps/patch_a.dat" is refused as well as "patch_a.dat".
  if (name.find("patch_") != std::string::npos) return Fail("\"" + name + "\": would be read as a patch entry");
  // Only the launcher item may contain the launcher marker.
  if (!launcher && name.find(kLauncherMarker) != std::string::npos)
    return Fail("\"" + name + "\": would be read as the launcher");
  const std::string zip = ZipPathOf(name);
  // Only the last path part of the archive name is searched; without a slash, find_last_of gives
  // npos, npos + 1 wraps to 0, and the whole name is searched.
  if (zip.substr(zip.find_last_of("/\\") + 1).find(kVersionArchive) != std::string::npos)
    return Fail("\"" + name + "\": its archive would be taken for the version list");
  return true;
}

// Builds every item and checks all of them, printing the first problem, before Publish writes
// anything.
std::optional<std::vector<Listed>> Collect(const Options& o) {
  std::vector<Listed> items;
  for (const std::string& file : {o.setupProgram, o.setupArchive}) {
    if (!fs::is_regular_file(file)) return Fail(file + ": no such file"), std::nullopt;
  }
  const std::string programName = fs::path(o.setupProgram).filename().string();
  const std::string archiveName = fs::path(o.setupArchive).filename().string();
  // Item 0 has no source and no entry name: it is listed with its CRC, but Publish packs no
  // archive for it.
  items.push_back({programName, "", "", FileCrc32(o.setupProgram)});
  items.push_back({archiveName, o.setupArchive, archiveName, FileCrc32(o.setupArchive)});
  if (!o.launcher.empty()) {
    if (!fs::is_regular_file(o.launcher)) return Fail(o.launcher + ": no such file"), std::nullopt;
    // The launcher is listed one folder above the installer folder, and its archive entry is named
    // kLauncherNew.
    items.push_back({std::string("../") + kLauncherExe, o.launcher, kLauncherNew, FileCrc32(o.launcher)});
  }
  std::vector<std::string> files;
  std::error_code ec;
  // The error_code forms keep a missing or unreadable release folder from throwing; the loop stops
  // at the first error, reported below.
  for (auto it = fs::recursive_directory_iterator(o.release, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Paths relative to the release folder with forward slashes, so listed names read the same on
    // any host.
    if (it->is_regular_file()) files.push_back(fs::relative(it->path(), o.release).generic_string());
  }
  if (ec) return Fail(o.release + ": " + ec.message()), std::nullopt;
  // Sorting makes the list order independent of the order in which directories are iterated.
  std::sort(files.begin(), files.end());
  for (const std::string& rel : files) {
    const std::string source = (fs::path(o.release) / rel).string();
    items.push_back({rel, source, fs::path(rel).filename().string(), FileCrc32(source)});
  }
  for (size_t i = 0; i < items.size(); ++i) {
    // The launcher flag holds only for index 2, and only when --launcher was given.
    if (!CheckItem(items[i], !o.launcher.empty() && i == 2)) return std::nullopt;
  }
  for (const std::string& patch : o.patches) {
    // Patches are not in items, so they are checked on their own: they need "patch_" and a length
    // of at most kMaxPatchName.
    if (patch.find("patch_") == std::string::npos || patch.size() > kMaxPatchName)
      return Fail("\"" + patch + "\": a patch name holds \"patch_\" and at most 255 characters"), std::nullopt;
  }
  return items;
}

bool Publish(const Options& o, const std::vector<Listed>& items) {
  std::vector<VersionEntry> entries;
  // Items come first, so entries[i] matches items[i]; the archive loop below relies on this, and
  // the patches follow at the end.
  for (const Listed& item : items) entries.push_back({RemoteName(item), item.localName, item.crc});
  for (const std::string& patch : o.patches) entries.push_back({patch, patch, 0});
  const auto list = EncodeVersionList(o.header, 0, entries);
  // Nothing has been written to OUT_DIR yet when the names cannot be encoded.
  if (!list) return Fail("the version list cannot hold these names");
  fs::create_directories(o.out);
  const std::string listFile = (fs::path(o.out) / "version.dat").string();
  // The list goes through a temporary file because WriteSingleEntryZip packs from a path; the file
  // is removed whether or not the zip is written.
  std::ofstream(listFile, std::ios::binary).write(list->data(), static_cast<std::streamsize>(list->size()));
  const bool listed = WriteSingleEntryZip((fs::path(o.out) / kVersionArchive).string(), "version.dat", listFile);
  fs::remove(listFile);
  if (!listed) return Fail("cannot write " + o.out + "/version.zip");
  // Starts at 1, so item 0 gets no archive, and stops before the patch entries.
  for (size_t i = 1; i < items.size(); ++i) {
    const fs::path zip = fs::path(o.out) / entries[i].remoteName;
    // Remote names may hold folders; these are created under OUT_DIR as needed.
    fs::create_directories(zip.parent_path());
    if (!WriteSingleEntryZip(zip.string(), items[i].entryName, items[i].source))
      return Fail("cannot write " + zip.string());
    // One line per archive: the remote name padded to 40 columns, the CRC as 8 hex digits, then
    // the listed name.
    std::printf("%-40s %08x  %s\n", entries[i].remoteName.c_str(), items[i].crc, items[i].localName.c_str());
  }
  std::printf("%-40s %08x  %s (in the setup archive)\n", "-", items[0].crc, items[0].localName.c_str());
  std::printf("%-40s %zu items, %zu patches\n", kVersionArchive, items.size(), o.patches.size());
  return true;
}

}  // namespace

// --help anywhere wins before parsing. Exit status 2 means bad arguments, 1 a failure while
// collecting or publishing.
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  const auto options = ParseArgs(argc, argv);
  if (!options) return 2;
  const auto items = Collect(*options);
  if (!items) return 1;
  return Publish(*options, *items) ? 0 : 1;
}

#include "engine/update_run.h"

#include <unistd.h>

#include <filesystem>
#include <sys/stat.h>

#include "archive/rar_extractor.h"
#include "archive/zip_reader.h"
#include "platform/process.h"
#include "transfer/file_crc32.h"

namespace quorvix {
namespace {

void Delete(const std::string& path) { ::unlink(path.c_str()); }

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

// Where ExtractZipFirstEntry put the entry `entry` of the archive at `zipPath`.
std::string ExtractedPath(const std::string& zipPath, std::string entry) {
  for (char& c : entry) c = c == '\\' ? '/' : c;
  const std::string folder = FolderOf(zipPath);
  return folder.empty() ? entry : folder + "/" + entry;
}

// Removes an extracted file that is not the one the list expects: nothing
// unverified stays behind.
void DeleteStray(const std::string& zipPath, const std::string& entry, const std::string& expected) {
  if (entry.empty() || entry == "NotAZipFile") return;
  const std::string extracted = ExtractedPath(zipPath, entry);
  // Compared as the same file, whatever "." and ".." the paths spell out.
  const auto same = std::filesystem::path(extracted).lexically_normal() ==
                    std::filesystem::path(expected).lexically_normal();
  if (!same) Delete(extracted);
}

}  // namespace

std::string ZipPathOf(const std::string& fullPath) {
  const size_t slash = fullPath.find_last_of("/\\");
  const size_t dot = fullPath.rfind('.');
  const bool inFileName = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (inFileName ? fullPath.substr(0, dot) : fullPath) + ".zip";
}

std::string DownloadingText(const std::string& remoteName) {
  return "Downloading " + remoteName.substr(0, remoteName.rfind('.'));
}

UpdateRun::UpdateRun(VersionList& list, StatusBoard& board, DownloadStarter& downloads,
                     std::string programFolder)
    : list_(list), board_(board), downloads_(downloads), programFolder_(std::move(programFolder)) {}

std::string UpdateRun::InstallerFolder() const {
  return programFolder_ + "/" + kInstallerFolderName + "/";
}

std::string UpdateRun::VersionArchivePath() const { return InProgramFolder(kVersionArchive); }

std::string UpdateRun::InProgramFolder(const char* name) const {
  return programFolder_ + "/" + name;
}

void UpdateRun::ProcessDownloadedFile(const std::string& localPath, bool& failed) {
  board_.ClearTransferText();
  // Only the file name decides: a program folder named like the archive must
  // not make every item look like the version list.
  if (FileNameOf(localPath).find(kVersionArchive) != std::string::npos) {
    VersionStep(localPath, failed);
  } else if (list_.currentIndex >= 1 && IsLauncher(list_.currentIndex - 1)) {
    LauncherStep(localPath, failed);
  } else {
    ItemStep(localPath, failed);
  }
}

void UpdateRun::VersionStep(const std::string& localPath, bool& failed) {
  board_.quietTransfer = false;
  board_.SetStatusLine("Preparing Download..");
  const std::string entry = ExtractZipFirstEntry(localPath);
  const bool extracted = entry != "NotAZipFile" && !entry.empty();
  const std::string listFile = FolderOf(localPath).empty() ? entry : FolderOf(localPath) + "/" + entry;
  ListReadResult read = ListReadResult::CannotOpen;
  if (extracted) {
    read = ReadVersionList(listFile, list_);
    Delete(listFile);
  }
  Delete(localPath);
  // An unusable list is treated like a broken item archive: fetched again
  // from the next mirror, nothing of it used.
  if (!IsUsable(read, list_) || !PrepareItems()) {
    failed = true;
    board_.ShowMessage(localPath, "Incomplete Download");
    return;
  }
  const uint32_t pending = CountPendingPatches(list_);
  uint32_t outOfDate = 0;
  for (uint32_t i = 1; i < list_.items.size(); ++i) {
    if (!IsLauncher(i) && !IsCurrent(list_.items[i])) ++outOfDate;
  }
  const uint64_t total = uint64_t{pending} + outOfDate;
  ProgressBar& bar = board_.overallProgress;
  bar.SetRange(0, total == 0 ? 1 : static_cast<int32_t>(std::min<uint64_t>(total, INT32_MAX)));
  bar.SetStep(1);
  bar.SetPos(total == 0 ? 1 : 0);
  AdvanceToItem(list_.currentIndex);
}

// Joins every item's listed name to the installer folder. False, with nothing
// changed, when a full path or a ZIP path would be too long.
bool UpdateRun::PrepareItems() {
  const std::string folder = InstallerFolder();
  // Compared as the path of a file in each folder, so that a trailing
  // separator left by the normalising makes no difference.
  const auto home = std::filesystem::path(programFolder_ + "/f").lexically_normal();
  std::vector<std::string> paths;
  std::vector<bool> launcher(list_.items.size(), false);
  std::vector<bool> leadsHome(list_.items.size(), false);
  for (size_t i = 0; i < list_.items.size(); ++i) {
    const std::string& listed = list_.items[i].localName;
    const auto full = JoinInstallerPath(folder, listed);
    if (!full || ZipPathOf(*full).size() > kMaxPath) return false;
    launcher[i] = i >= 1 && listed.find(kLauncherMarker) != std::string::npos;
    leadsHome[i] = std::filesystem::path(FolderOf(*full) + "/f").lexically_normal() == home;
    paths.push_back(*full);
  }
  ::mkdir(folder.c_str(), 0777);
  for (size_t i = 0; i < paths.size(); ++i) list_.items[i].localName = paths[i];
  launcher_ = std::move(launcher);
  launcherLeadsHome_ = std::move(leadsHome);
  return true;
}

bool UpdateRun::IsCurrent(const VersionItem& item) const {
  return FileCrc32(item.localName) == item.crc;
}

bool UpdateRun::IsLauncher(uint32_t index) const {
  return index < launcher_.size() && launcher_[index];
}

void UpdateRun::AdvanceToItem(uint32_t index) {
  const auto count = static_cast<uint32_t>(list_.items.size());
  // Each pass either goes on to the next item or returns: a loop, so that a
  // long list of current items never deepens the stack.
  for (;; index = ++list_.currentIndex) {
    if (index == 0) {
      if (count > 0 && FileExists(list_.items[0].localName)) index = count;
      else continue;
    }
    if (index >= count) {
      SetupStep();
      return;
    }
    const VersionItem& item = list_.items[index];
    if (IsCurrent(item)) continue;
    if (IsLauncher(index)) {
      if (FileCrc32(InProgramFolder(kLauncherExe)) == item.crc) continue;
      // A launcher that would unpack anywhere but the program folder is
      // passed over like a turned-off self-update.
      if (board_.skipSelfUpdate || !launcherLeadsHome_[index]) {
        board_.ShowMessage("Skipping Launcher Update", "Warning", MessageStyle::ErrorTopmost);
        continue;
      }
    }
    DownloadItem(item);
    return;
  }
}

void UpdateRun::DownloadItem(const VersionItem& item) {
  const std::string zipPath = ZipPathOf(item.localName);
  Delete(item.localName);
  board_.SetStatusLine(DownloadingText(item.remoteName));
  ++list_.currentIndex;
  downloads_.StartDownload(item.remoteName, zipPath);
}

void UpdateRun::ItemStep(const std::string& zipPath, bool& failed) {
  const auto count = static_cast<uint32_t>(list_.items.size());
  if (list_.currentIndex > count || list_.currentIndex == 0) {
    board_.ShowMessage("???", "??? Index");
    return;
  }
  const std::string entry = ExtractZipFirstEntry(zipPath);
  Delete(zipPath);
  if (entry == "NotAZipFile") {
    failed = true;
    board_.ShowMessage(zipPath, "Incomplete Download");
    return;
  }
  const VersionItem& item = list_.items[list_.currentIndex - 1];
  DeleteStray(zipPath, entry, item.localName);
  if (!IsCurrent(item)) {
    failed = true;
    board_.ShowMessage(item.localName, "CRC Mismatched");
    Delete(item.localName);
    return;
  }
  board_.overallProgress.StepIt();
  AdvanceToItem(list_.currentIndex);
}

void UpdateRun::LauncherStep(const std::string& zipPath, bool& failed) {
  const VersionItem& item = list_.items[list_.currentIndex - 1];
  const std::string fresh = InProgramFolder(kLauncherNew);
  if (FileCrc32(InProgramFolder(kLauncherExe)) == item.crc) {
    Delete(InProgramFolder(kLauncherZip));
    Delete(zipPath);
    board_.overallProgress.StepIt();
    AdvanceToItem(list_.currentIndex);
    return;
  }
  const std::string entry = ExtractZipFirstEntry(zipPath);
  Delete(zipPath);
  DeleteStray(zipPath, entry, fresh);
  if (entry != kLauncherNew) {
    failed = true;
    board_.ShowMessage(zipPath, "Incomplete Download (Launcher)");
    Delete(fresh);
    return;
  }
  if (FileCrc32(fresh) != item.crc) {
    failed = true;
    board_.ShowMessage(zipPath, "CRC Mismatch (Launcher)");
    Delete(fresh);
    return;
  }
  // The updater exchanges the executables; this process ends whether or not
  // it could be started.
  board_.desktop().StartProgram(InProgramFolder(kLauncherUpdater), {});
  board_.desktop().EndProcess(0);
}

void UpdateRun::SetupStep() {
  board_.SetStatusLine("Preparing Setup..");
  const VersionItem& program = list_.items.at(0);
  if (FileCrc32(program.localName) == program.crc) {
    board_.ShowInstallReady(kSetupAlreadyThere);
    return;
  }
  Delete(program.localName);
  RarExtractor rar(program.localName);
  if (rar.Open(list_.items.at(1).localName)) {
    while (rar.ExtractNext()) {
    }
    rar.Close();
  }
  // Nothing unverified is ever started: a setup program that does not match
  // the list is removed, and the install command then finds nothing.
  if (FileCrc32(program.localName) != program.crc) Delete(program.localName);
  board_.ShowInstallReady(kSetupDownloaded);
}

bool UpdateRun::RunInstaller() {
  const std::string& path = list_.items.empty() ? std::string() : list_.items[0].localName;
  MakeOwnerExecutable(path);
  if (!path.empty() && board_.desktop().StartProgram(path, {})) return true;
  board_.ShowMessage("Installer not found", "WARNING", MessageStyle::ErrorTopmost);
  return false;
}

void UpdateRun::OnInstallClicked(const std::function<void()>& closeWindow) {
  if (board_.installButton.locked) return;
  if (RunInstaller()) closeWindow();
}

}  // namespace quorvix

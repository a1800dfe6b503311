#pragma once
// The update run: from a downloaded version.zip to a verified installer
// folder, an updated launcher and a setup program ready to start. It has no
// thread of its own: each step runs on the worker thread of the download that
// has just finished and either starts exactly one more download or ends the
// run, so it never runs on two threads at once.

#include <functional>
#include <string>
#include <vector>

#include "engine/status_board.h"
#include "engine/version_list.h"
#include "transfer/download_worker.h"

namespace quorvix {

inline constexpr char kInstallerFolderName[] = "QuorvixInstaller";
inline constexpr char kVersionArchive[] = "version.zip";
inline constexpr char kLauncherMarker[] = "Talmeth";
inline constexpr char kLauncherExe[] = "Talmeth.exe";
inline constexpr char kLauncherNew[] = "Talmeth.new";
inline constexpr char kLauncherZip[] = "Talmeth.zip";
inline constexpr char kLauncherUpdater[] = "TalmethUpdate.exe";
inline constexpr char kSetupAlreadyThere[] = "Setup was already downloaded. Install now!";
inline constexpr char kSetupDownloaded[] = "Setup has been downloaded. Install now!";

class UpdateRun {
 public:
  // `programFolder` holds the installer folder and the launcher's files; the
  // installer makes it its current folder at start-up. All references must
  // outlive the run.
  UpdateRun(VersionList& list, StatusBoard& board, DownloadStarter& downloads,
            std::string programFolder);

  // The download worker's hand-off: `localPath` (forward slashes) arrived with
  // response 200. Sets `failed` to have it fetched again from the next mirror.
  // Worker thread.
  void ProcessDownloadedFile(const std::string& localPath, bool& failed);

  // Passes over current items from `index` on and starts the download of the
  // first one that is not; past the last item, prepares the setup program.
  // Worker thread.
  void AdvanceToItem(uint32_t index);

  // Starts the setup program; "Installer not found" when it cannot start.
  bool RunInstaller();

  // The install button's command: nothing while the button is locked;
  // otherwise starts the setup program and, when it started, calls
  // `closeWindow`. User-interface thread.
  void OnInstallClicked(const std::function<void()>& closeWindow);

  [[nodiscard]] std::string InstallerFolder() const;
  [[nodiscard]] std::string VersionArchivePath() const;

 private:
  void VersionStep(const std::string& localPath, bool& failed);
  bool PrepareItems();
  void ItemStep(const std::string& zipPath, bool& failed);
  void LauncherStep(const std::string& zipPath, bool& failed);
  void SetupStep();
  void DownloadItem(const VersionItem& item);
  [[nodiscard]] bool IsCurrent(const VersionItem& item) const;
  [[nodiscard]] bool IsLauncher(uint32_t index) const;
  [[nodiscard]] std::string InProgramFolder(const char* name) const;

  VersionList& list_;
  StatusBoard& board_;
  DownloadStarter& downloads_;
  const std::string programFolder_;
  // Per item, from the names as listed: the launcher item, and whether its
  // ZIP unpacks into the program folder where the launcher's files are.
  std::vector<bool> launcher_;
  std::vector<bool> launcherLeadsHome_;
};

// The item's full local path with the extension of its file name (the last
// "." of the last component and what follows) replaced by ".zip", or ".zip"
// appended when the file name has no ".".
[[nodiscard]] std::string ZipPathOf(const std::string& fullPath);

// The status text of an item's download: "Downloading " and the remote name
// cut before its last ".".
[[nodiscard]] std::string DownloadingText(const std::string& remoteName);

}  // namespace quorvix

/*
 * Builds the objects one installer shares and starts its run: the constructor gives the mirror
 * list a single template and routes each downloaded file to the run, and Start begins with the
 * version archive.
 */
#include "app/installer.h"

namespace quorvix {

Installer::Installer(Desktop& desktop, const std::string& programFolder, const CommandLine& line,
                     const std::string& defaultTemplate, TransferSettings transfer)
    : board(desktop),
      downloader(board, mirrors, transfer),
      run(list, board, downloader, programFolder) {
  mirrors.Clear();
  // The command line's template wins over the default; either way the list holds exactly one
  // entry.
  mirrors.Append(line.mirrorTemplate.value_or(defaultTemplate));
  board.skipSelfUpdate = line.skipSelfUpdate;
  downloader.SetHandOff([this](const std::string& path, bool& failed) {
    run.ProcessDownloadedFile(path, failed);
  });
}

void Installer::Start() {
  board.ChangeControls([this] {
    board.installButton.tooltip = kWaitTooltip;
    board.installButton.locked = true;
  });
  board.SetStatusLine(kInitiatingText);
  board.quietTransfer = true;
  list.installedPatchLevel = 100;
  downloader.StartDownload(kVersionArchive, run.VersionArchivePath());
}

bool Installer::InstallReady() {
  bool ready = false;
  board.desktop().RunOnUiThread([&] { ready = !board.installButton.locked; });
  return ready;
}

}  // namespace quorvix

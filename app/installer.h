#pragma once
// Everything one installer process shares between its front end and the
// update run, built in the order the run needs: the status board, the version
// list, the mirror list, the downloader and the run. The window and the
// terminal front end each make one and differ only in the Desktop they pass.

#include <string>

#include "app/command_line.h"
#include "engine/status_board.h"
#include "engine/update_run.h"
#include "engine/version_list.h"
#include "transfer/download_worker.h"
#include "transfer/mirror_list.h"

namespace quorvix {

inline constexpr char kInitiatingText[] = "Initiating Download..";
inline constexpr char kWaitTooltip[] = "Please wait until the setup has been downloaded.";

class Installer {
 public:
  // `programFolder` is where the installer lives (its current folder).
  Installer(Desktop& desktop, const std::string& programFolder, const CommandLine& line,
            const std::string& defaultTemplate, TransferSettings transfer = {});

  // The start of the run, as the window does it: "Initiating Download.." on
  // the overall bar, the install button locked, the quiet fetch of the version
  // list. User-interface thread.
  void Start();

  // Whether the run reached its install-ready state.
  [[nodiscard]] bool InstallReady();

  StatusBoard board;
  VersionList list;
  MirrorList mirrors;
  Downloader downloader;
  UpdateRun run;
};

}  // namespace quorvix

// quorvix-installer-cli: the installer without a window. The same update run
// as the window; progress and messages on standard error, the install-ready
// message on standard output.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/installer.h"
#include "platform/console_desktop.h"
#include "platform/process.h"
#include "platform/single_instance.h"

namespace quorvix {
namespace {

constexpr char kUsage[] =
    "Usage: quorvix-installer-cli [noselfupdate] [url TEMPLATE] [--install] [--help]\n"
    "\n"
    "Brings the game's files in this program's folder up to date from the\n"
    "publisher's mirror and prepares the game's setup program.\n"
    "\n"
    "  noselfupdate   do not update the launcher (Talmeth.exe)\n"
    "  url TEMPLATE   download from TEMPLATE instead of the built-in mirror; it\n"
    "                 holds one %s for the file name, for example\n"
    "                 http://127.0.0.1:8080/install/%s (also turns the launcher\n"
    "                 update off)\n"
    "  --install      start the setup program once it is ready\n"
    "  --help         show this text\n"
    "\n"
    "Exit status: 0 when the setup is ready (or was started with --install, or the\n"
    "launcher update was handed over); 1 when the update stopped before that.\n";

std::string DefaultTemplate() {
#ifdef QUORVIX_TEST_BUILD
  // Only the end-to-end test build reads its default mirror from outside.
  if (const char* given = std::getenv("QUORVIX_TEST_MIRROR_TEMPLATE")) return given;
#endif
  return QUORVIX_MIRROR_TEMPLATE;
}

TransferSettings Transfer() {
  TransferSettings settings;
#ifdef QUORVIX_TEST_BUILD
  // The test build's limits can be made small, so that hostile mirrors are
  // tested in seconds.
  if (const char* stall = std::getenv("QUORVIX_TEST_STALL_SECONDS")) settings.stallSeconds = std::atol(stall);
  if (const char* most = std::getenv("QUORVIX_TEST_MAX_FILE_BYTES")) settings.maxFileBytes = std::strtoull(most, nullptr, 10);
#endif
  return settings;
}

// Shows every status line as it is written, and the transfer text as the
// window's 400 ms timer does: on a terminal one line redrawn in place,
// elsewhere one line per change.
class ProgressPrinter : public ProgressView {
 public:
  ProgressPrinter(StatusBoard& board, ConsoleDesktop& desktop)
      : board_(board), desktop_(desktop), terminal_(::isatty(STDERR_FILENO) == 1) {}

  void ValuesChanged() override {}
  // The status line changed (any thread).
  void RepaintRequested() override { Tick(); }

  void Tick() {
    std::lock_guard lock(desktop_.OutputLock());
    const std::string status = board_.StatusLine();
    std::string transfer = shownTransfer_;
    if (board_.transferTextChanged && !board_.quietTransfer) transfer = Trimmed(board_.TransferText());
    if (status == shownStatus_ && transfer == shownTransfer_) return;
    if (terminal_) {
      std::fprintf(stderr, "\r\033[K%s%s%s", status.c_str(), transfer.empty() ? "" : "  ", transfer.c_str());
    } else {
      if (status != shownStatus_) std::fprintf(stderr, "%s\n", status.c_str());
      if (transfer != shownTransfer_ && !transfer.empty()) std::fprintf(stderr, "%s\n", transfer.c_str());
    }
    std::fflush(stderr);
    shownStatus_ = status;
    shownTransfer_ = transfer;
  }

  void Finish() {
    if (terminal_ && !shownStatus_.empty()) std::fputc('\n', stderr);
  }

 private:
  static std::string Trimmed(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

  StatusBoard& board_;
  ConsoleDesktop& desktop_;
  const bool terminal_;
  std::string shownStatus_;
  std::string shownTransfer_;
};

int Run(const CommandLine& line) {
  const std::string folder = ExeFolder();
  // Everything the installer writes belongs in its own folder, never in
  // whatever folder it was started from.
  if (::chdir(folder.c_str()) != 0) {
    std::fprintf(stderr, "Error: cannot enter the program folder %s: %s\n", folder.c_str(), std::strerror(errno));
    return 1;
  }
  SingleInstance instance;
  if (!instance.Acquired()) {
    std::fprintf(stderr, "Quorvix: The launcher is already running.\n");
    return 1;
  }
  ConsoleDesktop desktop;
  Installer installer(desktop, folder, line, DefaultTemplate(), Transfer());
  ProgressPrinter printer(installer.board, desktop);
  installer.board.overallProgress.SetView(&printer);
  installer.Start();
  while (!installer.downloader.WaitIdle(std::chrono::milliseconds(400))) printer.Tick();
  printer.Tick();
  printer.Finish();
  installer.board.overallProgress.SetView(nullptr);
  if (!installer.InstallReady()) return 1;
  std::printf("%s\n", installer.board.messageLabel.text.c_str());
  std::fflush(stdout);
  if (!line.install) return 0;
  bool started = false;
  installer.run.OnInstallClicked([&] { started = true; });
  return started ? 0 : 1;
}

}  // namespace
}  // namespace quorvix

int main(int argc, char** argv) {
  const quorvix::CommandLine line = quorvix::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (line.help) {
    std::fputs(quorvix::kUsage, stdout);
    return 0;
  }
  return quorvix::Run(line);
}

#pragma once
// Downloads one remote file at a time over HTTP on a worker thread of its own,
// trying the mirror templates from the front; a template that fails is
// dropped for good. A file that arrives with response 200 is handed to the
// update run on the same worker thread; the hand-off may start the next
// download before it returns, so the run is a chain of workers and transfers
// never overlap.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/status_board.h"
#include "transfer/mirror_list.h"

namespace quorvix {

inline constexpr char kConnectFailedText[] =
    "Unable to connect to the server.\nCheck your internet connection.\n"
    "Make sure you have the latest downloader from the website.";
inline constexpr char kNoWritePermissionText[] = "No write permission to directory.";

// Receives a downloaded file (its local path with forward slashes) on the
// worker thread; sets `failed` to have the same file fetched from the next
// template.
using HandOff = std::function<void(const std::string& localPath, bool& failed)>;

struct TransferSettings {
  long connectTimeoutSeconds = 3;
  // A transfer slower than one byte per second for this long fails over to
  // the next template, like any failed transfer.
  long stallSeconds = 30;
  // A redirect chain longer than this fails the attempt (a loop never ends).
  long maxRedirects = 10;
  // A body larger than this fails the attempt: a server that sends forever
  // must not fill the disk. Far above any file of a game installation.
  uint64_t maxFileBytes = uint64_t{16} << 30;
};

// The only way a download begins.
class DownloadStarter {
 public:
  virtual ~DownloadStarter() = default;
  // Starts fetching `remoteName` into `localPath` and returns at once.
  virtual void StartDownload(const std::string& remoteName, const std::string& localPath) = 0;
};

class Downloader : public DownloadStarter {
 public:
  // `board` and `mirrors` must outlive the downloader. Initialises libcurl's
  // globals once per process.
  Downloader(StatusBoard& board, MirrorList& mirrors, TransferSettings settings = {});
  // Stops: a running transfer is aborted and ends unprocessed, as after
  // `closingRequested`, then every worker is joined. Must not run on a worker
  // thread.
  ~Downloader();
  Downloader(const Downloader&) = delete;
  Downloader& operator=(const Downloader&) = delete;

  // Set once, before the first download.
  void SetHandOff(HandOff handOff) { handOff_ = std::move(handOff); }

  // Shows and empties fileProgress unless quietTransfer is set, then starts a
  // worker for this file and returns at once. Any thread.
  void StartDownload(const std::string& remoteName, const std::string& localPath) override;

  // Aborts a running transfer (it ends unprocessed), starts nothing more and
  // waits until every worker has ended. Idempotent; the destructor calls it.
  // Not on a worker thread.
  void Stop();

  // Waits until no worker runs, at most `limit`. True when idle.
  bool WaitIdle(std::chrono::milliseconds limit);

 private:
  void Run(std::string remoteName, std::string localPath);
  enum class Attempt { Delivered, Failed, Stop };
  Attempt TryFirstTemplate(const std::string& remoteName, const std::string& localPath);
  [[nodiscard]] bool Closing() const;

  StatusBoard& board_;
  MirrorList& mirrors_;
  TransferSettings settings_;
  HandOff handOff_;
  struct Shared;  // the connection cache kept across transfers
  std::unique_ptr<Shared> shared_;
  std::atomic<bool> stopping_{false};

  std::mutex workersLock_;
  std::condition_variable idle_;
  int running_ = 0;  // workers that have not ended yet
};

// Turns every backslash of `path` into "/" and creates each folder on the way
// to its file, outermost first; failures are passed over. Folder prefixes
// longer than 254 characters are not created.
void CreateParentDirectories(std::string& path);

}  // namespace quorvix

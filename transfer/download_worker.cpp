/*
 * Runs each download on a detached worker thread. StartDownload counts the worker in; Run then
 * walks the mirror templates through TryFirstTemplate, which performs one libcurl transfer into
 * the local file, and passes a delivered file to the hand-off. Both libcurl callbacks reach the
 * attempt's file, byte budget, status board and stop flag through one AttemptState on the worker's
 * stack. A failed attempt, or a hand-off that reports failure, drops the front template from the
 * shared MirrorList before the next try. All transfers share connections, DNS and TLS sessions
 * through one share object. Stop and WaitIdle wait on the running count.
 */
#include "transfer/download_worker.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_io.h"
#include "transfer/transfer_progress.h"

namespace quorvix {
namespace {

// CreateParentDirectories skips slashes beyond this position, so no folder whose prefix is longer
// than 254 characters is ever created.
constexpr size_t kMaxFolderPrefix = 254;
// Passed as CURLOPT_BUFFERSIZE, so WriteBody is handed larger chunks per call.
constexpr long kReceiveBuffer = 512 * 1024;

// What libcurl's callbacks reach through their user-data pointers: the one
// attempt that is running.
struct AttemptState {
  CURL* easy = nullptr;
  int file = -1;
  // Bytes that reached the file so far; WriteBody keeps it at or below limit.
  uint64_t written = 0;
  uint64_t limit = 0;
  StatusBoard* board = nullptr;
  const std::atomic<bool>* stopping = nullptr;
};

// Returning less than count makes libcurl end the transfer with a write error, which
// TryFirstTemplate reports as Failed.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* attempt = static_cast<AttemptState*>(user);
  // Comparing with the remaining budget cannot overflow, because written never exceeds limit: with
  // limit 100 and written 90, a 20-byte chunk returns 0.
  if (size * count > attempt->limit - attempt->written) return 0;  // too large: a failed attempt
  const size_t written = WriteFully(attempt->file, data, size * count);
  attempt->written += written;
  // A short count ends the transfer with an error: a failed attempt.
  return written == size * count ? count : written / (size ? size : 1);
}

// A nonzero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK, which TryFirstTemplate
// turns into Stop while closing.
int Progress(void* user, curl_off_t total, curl_off_t done, curl_off_t, curl_off_t) {
  auto* attempt = static_cast<AttemptState*>(user);
  StatusBoard& board = *attempt->board;
  // A closing window never waits for a transfer, however stalled.
  if (board.closingRequested || *attempt->stopping) return 1;
  // In quiet mode the board is left alone, but the closing check above still runs.
  if (board.quietTransfer) return 0;
  curl_off_t speed = 0;
  curl_easy_getinfo(attempt->easy, CURLINFO_SPEED_DOWNLOAD_T, &speed);
  UpdateTransferProgress(board, static_cast<double>(total), static_cast<double>(done),
                         static_cast<double>(speed));
  return 0;
}

// The handle is null when curl_easy_init fails; TryFirstTemplate checks it before use.
struct Easy {
  CURL* handle = curl_easy_init();
  ~Easy() {
    if (handle) curl_easy_cleanup(handle);
  }
};

// Constructed once per process, through the function-local static in the Downloader constructor.
struct GlobalInit {
  GlobalInit() { curl_global_init(CURL_GLOBAL_ALL); }
};

}  // namespace

struct Downloader::Shared {
  CURLSH* share = curl_share_init();
  // One mutex per kind of shared data, indexed by the curl_lock_data value libcurl passes to Lock
  // and Unlock.
  std::mutex locks[CURL_LOCK_DATA_LAST];
  Shared() {
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Unlock);
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  ~Shared() { curl_share_cleanup(share); }
  // libcurl calls Lock and Unlock from any worker around the shared data; user is this Shared
  // object, set as CURLSHOPT_USERDATA.
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Shared*>(user)->locks[data].lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Shared*>(user)->locks[data].unlock();
  }
};

Downloader::Downloader(StatusBoard& board, MirrorList& mirrors, TransferSettings settings)
    : board_(board), mirrors_(mirrors), settings_(settings) {
  static GlobalInit once;
  shared_ = std::make_unique<Shared>();
}

Downloader::~Downloader() { Stop(); }

void Downloader::Stop() {
  // Set before waiting, so StartDownload refuses new workers from here on.
  stopping_ = true;
  // Every worker ends soon: a running transfer is aborted by its progress
  // function, and no worker starts another once stopping.
  std::unique_lock lock(workersLock_);
  // A worker calling this would wait for its own count to drop, which never happens.
  idle_.wait(lock, [this] { return running_ == 0; });
}

void Downloader::StartDownload(const std::string& remoteName, const std::string& localPath) {
  if (!board_.quietTransfer) {
    board_.fileProgress.Show();
    board_.fileProgress.SetRange(0, 1);
    board_.fileProgress.SetStep(1);
    board_.fileProgress.SetPos(0);
  }
  {
    std::lock_guard lock(workersLock_);
    // The check and the increment share the lock that Stop's wait uses, so no worker can start
    // once Stop has seen zero running.
    if (stopping_) return;
    ++running_;
  }
  // The worker owns itself, as a thread that deletes itself when it ends; the
  // count of running workers is what Stop and WaitIdle wait on.
  std::thread([this, remoteName, localPath] {
    // A hand-off may start the next download inside Run; that worker is counted before this one
    // decrements, so running_ never touches zero between chained files.
    Run(remoteName, localPath);
    std::lock_guard done(workersLock_);
    --running_;
    idle_.notify_all();
  }).detach();
}

// False on timeout while workers still run.
bool Downloader::WaitIdle(std::chrono::milliseconds limit) {
  std::unique_lock lock(workersLock_);
  return idle_.wait_for(lock, limit, [this] { return running_ == 0; });
}

void Downloader::Run(std::string remoteName, std::string localPath) {
  // localPath is this worker's own copy, so the slashes are changed here and not in the caller's
  // string.
  CreateParentDirectories(localPath);  // from here on, forward slashes only
  for (;;) {
    if (mirrors_.Empty()) {
      board_.ShowMessage(kConnectFailedText, "Error", MessageStyle::PlainTopmost);
      return;
    }
    // Each pass tries the front template; Run ends when a file is delivered and handed off, when
    // stopped, or when no template is left.
    switch (TryFirstTemplate(remoteName, localPath)) {
      case Attempt::Stop:
        return;
      case Attempt::Failed:
        mirrors_.RemoveFirst();
        continue;
      case Attempt::Delivered:
        break;
    }
    // The window closed meanwhile: the file stays on disk, unprocessed.
    if (Closing()) return;
    bool failed = false;
    // Without a hand-off, a delivered file counts as done.
    if (handOff_) handOff_(localPath, failed);
    if (!failed) return;
    // The template that delivered a rejected file is dropped, and the same file is fetched from
    // the next one.
    mirrors_.RemoveFirst();
  }
}

Downloader::Attempt Downloader::TryFirstTemplate(const std::string& remoteName,
                                                 const std::string& localPath) {
  // With no template left, BuildUrl gets an empty template, which has no "%s", so the attempt
  // counts as Failed.
  const auto url = BuildUrl(mirrors_.First().value_or(""), remoteName);
  if (!url) return Attempt::Failed;
  ::unlink(localPath.c_str());
  AttemptState attempt;
  attempt.board = &board_;
  attempt.stopping = &stopping_;
  attempt.limit = settings_.maxFileBytes;
  // The earlier unlink and O_TRUNC keep any previous or partial file from carrying over. An open
  // failure stops Run with a message instead of trying other mirrors.
  attempt.file = ::open(localPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (attempt.file < 0) {
    board_.ShowMessage(kNoWritePermissionText, "Error", MessageStyle::PlainTopmost);
    return Attempt::Stop;
  }
  Easy easy;
  attempt.easy = easy.handle;
  CURL* h = easy.handle;
  CURLcode result = CURLE_FAILED_INIT;
  if (h) {
    curl_easy_setopt(h, CURLOPT_SHARE, shared_->share);
    curl_easy_setopt(h, CURLOPT_URL, url->c_str());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, settings_.connectTimeoutSeconds);
    // A transfer under 1 byte per second for stallSeconds fails and falls over to the next
    // template.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, settings_.stallSeconds);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, settings_.maxRedirects);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for timeouts, which matters when several threads use it.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &attempt);
    // Progress must be enabled for the progress function, and so for aborting on close.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &attempt);
    result = curl_easy_perform(h);
  }
  long code = 0;
  // The code stays 0 unless the transfer succeeded; after redirects it belongs to the last
  // response.
  if (result == CURLE_OK) curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
  // A failed close is treated as a failed write and fails the attempt.
  const bool closed = ::close(attempt.file) == 0;
  if (Closing() && result == CURLE_ABORTED_BY_CALLBACK) return Attempt::Stop;
  // Any response but 200, such as 404, fails the attempt and drops the template.
  return result == CURLE_OK && code == 200 && closed ? Attempt::Delivered : Attempt::Failed;
}

bool Downloader::Closing() const { return board_.closingRequested || stopping_; }

// "a\\b/c.dat" becomes "a/b/c.dat", then mkdir runs for "a" and "a/b"; a slash at position 0 is
// skipped, so the root is never made.
void CreateParentDirectories(std::string& path) {
  for (char& c : path) c = c == '\\' ? '/' : c;
  for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    if (slash == 0 || slash > kMaxFolderPrefix) continue;
    ::mkdir(path.substr(0, slash).c_str(), 0777);
  }
}

}  // namespace quorvix

#pragma once
#include <string>

namespace quorvix {

// Holds the installer's single-instance lock ("QuorvixGlobalMutex") for the
// life of the process: an exclusive flock on a file of that name in the
// user's runtime folder ($XDG_RUNTIME_DIR, else the temp folder).
class SingleInstance {
 public:
  SingleInstance();
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // False when another copy holds the lock (or it could not be taken).
  [[nodiscard]] bool Acquired() const { return acquired_; }

 private:
  int fd_ = -1;
  bool acquired_ = false;
};

}  // namespace quorvix

/*
 * Takes a non-blocking exclusive flock on a per-user file and keeps the descriptor open, so the
 * lock lasts until destruction or process end.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/single_instance.h"

namespace quorvix {

SingleInstance::SingleInstance() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::filesystem::path folder =
      runtime && *runtime ? std::filesystem::path(runtime) : std::filesystem::temp_directory_path();
  const std::string path = (folder / "QuorvixGlobalMutex").string();
  // O_NOFOLLOW refuses a symbolic link at that name.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  acquired_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
}

SingleInstance::~SingleInstance() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace quorvix

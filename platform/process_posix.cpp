/*
 * Starts programs without a shell and inspects files, each helper a thin wrapper over a few system
 * calls.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "platform/process.h"

extern char** environ;

namespace quorvix {

bool SpawnProgram(const std::string& path, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // argv borrows the caller's strings, starts with the path itself and ends with the null entry
  // exec needs.
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  return posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
}

std::string ExeFolder() {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  const std::string exe(path, static_cast<size_t>(length));
  const size_t slash = exe.rfind('/');
  // readlink adds no terminator, so the string is built from the length: "/opt/q/app" gives
  // "/opt/q" and "/app" gives "/".
  return slash == std::string::npos ? exe : exe.substr(0, slash == 0 ? 1 : slash);
}

bool FileExists(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // A directory opens read-only too, but it is not regular, so it gives false.
  const bool file = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return file;
}

void MakeOwnerExecutable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !(st.st_mode & S_IXUSR)) ::chmod(path.c_str(), st.st_mode | S_IXUSR);
}

}  // namespace quorvix

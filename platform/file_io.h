#pragma once
// Small POSIX file helpers shared by the readers and writers of the core.

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace quorvix {

// Owns a file descriptor; -1 when none.
struct UniqueFd {
  int fd = -1;
  explicit UniqueFd(int f) : fd(f) {}
  ~UniqueFd() {
    if (fd >= 0) ::close(fd);
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
};

// Writes all `size` bytes, going on after interrupted or partial writes.
// Returns how many were written: `size` unless the file refused more.
inline size_t WriteFully(int fd, const void* data, size_t size) {
  const char* at = static_cast<const char*>(data);
  size_t left = size;
  while (left > 0) {
    const ssize_t n = ::write(fd, at, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    at += n;
    left -= static_cast<size_t>(n);
  }
  return size - left;
}

}  // namespace quorvix

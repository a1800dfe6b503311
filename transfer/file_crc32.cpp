#include "transfer/file_crc32.h"

#include "platform/file_io.h"

#include <fcntl.h>
#include <isa-l/crc.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace quorvix {
namespace {

// Large blocks keep the system calls from dominating: ISA-L sums far faster
// than the page cache can hand bytes over (1 MiB measured fastest here).
constexpr size_t kBlockSize = 1024 * 1024;

unsigned char* ThreadBlock() {
  // One block per thread, kept: the version step sums thousands of files and
  // a fresh 1 MiB allocation each time would cost page faults every time.
  thread_local std::unique_ptr<unsigned char[]> block(new unsigned char[kBlockSize]);
  return block.get();
}

}  // namespace

uint32_t Crc32(uint32_t crc, const void* data, size_t size) {
  return crc32_gzip_refl(crc, static_cast<const unsigned char*>(data), size);
}

uint32_t FileCrc32(const std::string& path) {
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.fd < 0) return 0;
  ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  unsigned char* block = ThreadBlock();
  uint32_t crc = 0;
  for (;;) {
    const ssize_t got = ::read(file.fd, block, kBlockSize);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    crc = Crc32(crc, block, static_cast<size_t>(got));
  }
  return crc;
}

}  // namespace quorvix

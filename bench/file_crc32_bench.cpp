// FileCrc32 on a warm file (1 GiB by default), next to zlib's crc32 reading
// the same file in 64 KiB blocks. The file is made once in the temp folder and
// read once before timing so that it is in the page cache.
//   QUORVIX_BENCH_FILE=/path  use that file instead
//   QUORVIX_BENCH_MIB=N       size of the file made (default 1024)

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "transfer/file_crc32.h"

namespace {

std::string BenchFile() {
  if (const char* given = std::getenv("QUORVIX_BENCH_FILE")) return given;
  const char* mib = std::getenv("QUORVIX_BENCH_MIB");
  const size_t size = size_t(mib ? std::atoi(mib) : 1024) << 20;
  const auto path = std::filesystem::temp_directory_path() / "quorvix-crc-bench.bin";
  std::error_code ec;
  if (std::filesystem::file_size(path, ec) != size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::mt19937_64 gen(1);
    std::vector<uint64_t> block(1 << 17);
    for (size_t done = 0; done < size; done += block.size() * 8) {
      for (auto& word : block) word = gen();
      out.write(reinterpret_cast<const char*>(block.data()),
                static_cast<std::streamsize>(std::min(block.size() * 8, size - done)));
    }
  }
  return path.string();
}

const std::string& File() {
  static const std::string path = [] {
    std::string p = BenchFile();
    (void)quorvix::FileCrc32(p);  // warm the page cache
    return p;
  }();
  return path;
}

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(int64_t(state.iterations()) *
                          int64_t(std::filesystem::file_size(File())));
}

void BM_FileCrc32(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(quorvix::FileCrc32(File()));
  SetBytes(state);
}

void BM_ZlibCrc32_64KiB(benchmark::State& state) {
  std::vector<unsigned char> block(64 * 1024);
  for (auto _ : state) {
    int fd = ::open(File().c_str(), O_RDONLY);
    uLong crc = 0;
    ssize_t got;
    while ((got = ::read(fd, block.data(), block.size())) > 0)
      crc = crc32(crc, block.data(), static_cast<uInt>(got));
    ::close(fd);
    benchmark::DoNotOptimize(crc);
  }
  SetBytes(state);
}

// What `cat FILE > /dev/null` does: read(2) in 128 KiB blocks, nothing else.
void BM_ReadOnly_128KiB(benchmark::State& state) {
  std::vector<unsigned char> block(128 * 1024);
  for (auto _ : state) {
    int fd = ::open(File().c_str(), O_RDONLY);
    while (::read(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
  }
  SetBytes(state);
}

}  // namespace

BENCHMARK(BM_FileCrc32)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ZlibCrc32_64KiB)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ReadOnly_128KiB)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK_MAIN();

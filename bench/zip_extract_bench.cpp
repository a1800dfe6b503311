// ExtractZipFirstEntry on one large deflated entry. The archive is named by
// QUORVIX_BENCH_ZIP (bench/zip_vs_tools.sh makes one); the entry is written
// next to it.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "archive/zip_reader.h"

namespace {

void BM_ExtractZipFirstEntry(benchmark::State& state) {
  const char* archive = std::getenv("QUORVIX_BENCH_ZIP");
  if (!archive) {
    state.SkipWithError("set QUORVIX_BENCH_ZIP to a ZIP archive");
    return;
  }
  const auto folder = std::filesystem::path(archive).parent_path();
  std::string name;
  for (auto _ : state) {
    name = quorvix::ExtractZipFirstEntry(archive);
    // Removing the output is not part of extracting (the tools compared start
    // from an empty folder too).
    state.PauseTiming();
    std::filesystem::remove(folder / name);
    state.ResumeTiming();
  }
  name = quorvix::ExtractZipFirstEntry(archive);
  const auto entry = folder / name;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(entry)));
}

}  // namespace

BENCHMARK(BM_ExtractZipFirstEntry)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();

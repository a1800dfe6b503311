// Downloads through Downloader::StartDownload and prints wall time, throughput
// and the process's peak memory.
//   bench_download big URL FILE          one file
//   bench_download many TEMPLATE N DIR   N files one after another (TEMPLATE
//                                        has one %s; files are f0 .. fN-1)

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/status_board.h"
#include "platform/recording_desktop.h"
#include "transfer/download_worker.h"

using namespace quorvix;

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_download big URL FILE | many TEMPLATE N DIR\n");
    return 2;
  }
  const std::string mode = argv[1];
  RecordingDesktop desktop;
  StatusBoard board(desktop);
  MirrorList mirrors;
  Downloader downloader(board, mirrors);
  const auto start = std::chrono::steady_clock::now();
  int count = 1;
  if (mode == "big") {
    // The URL is the template: escape its percent signs.
    std::string url;
    for (char c : std::string(argv[2])) url += c == '%' ? std::string("%%") : std::string(1, c);
    mirrors.Append(url + "%s");
    downloader.StartDownload("", argv[3]);
  } else {
    mirrors.Append(argv[2]);
    count = std::atoi(argv[3]);
    const std::string dir = argv[4];
    auto next = std::make_shared<int>(0);
    downloader.SetHandOff([&downloader, count, dir, next](const std::string&, bool&) {
      if (++*next < count)
        downloader.StartDownload("f" + std::to_string(*next), dir + "/f" + std::to_string(*next));
    });
    downloader.StartDownload("f0", dir + "/f0");
  }
  downloader.WaitIdle(std::chrono::hours(1));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  if (mode == "big") {
    const double bytes = static_cast<double>(std::filesystem::file_size(argv[3]));
    std::printf("StartDownload: %.3f s, %.0f MB/s, peak RSS %.1f MiB\n", seconds, bytes / seconds / 1e6,
                usage.ru_maxrss / 1024.0);
  } else {
    std::printf("StartDownload: %d files in %.3f s, %.3f ms per file, peak RSS %.1f MiB\n", count,
                seconds, seconds * 1000 / count, usage.ru_maxrss / 1024.0);
  }
  for (const auto& m : desktop.Messages()) std::fprintf(stderr, "%s: %s\n", m.caption.c_str(), m.text.c_str());
  return desktop.Messages().empty() ? 0 : 1;
}

// The transfer text on arbitrary figures: always short, never a crash.
#include <cstdlib>
#include <cstring>

#include "transfer/transfer_progress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  double figures[3] = {0, 0, 0};
  std::memcpy(figures, data, std::min(size, sizeof figures));
  const std::string text = quorvix::TransferRateText(figures[0], figures[1], figures[2]);
  if (text.size() > 90 || text.rfind("Downloading: ", 0) != 0) std::abort();
  return 0;
}

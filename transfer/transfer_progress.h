#pragma once
// The transfer text ("Downloading: 1.50 MB remaining @ 512.00 KB/s") and the
// per-file bar, from libcurl's progress figures.

#include <string>

#include "engine/status_board.h"

namespace quorvix {

// The remaining amount and the speed, e.g.
// "Downloading: 2.00 GB remaining @ 2.00 MB/s". Units of 1024; a unit is used
// only when the figure in it is strictly greater than 1; no GB rate. At most
// about 80 characters for any finite input.
[[nodiscard]] std::string TransferRateText(double total, double done, double speed);

// From the worker's progress function (never while quietTransfer is set):
// writes the transfer text on every call ("Download completed.\n" once when
// total equals done) and moves fileProgress only when the whole percentage
// changes. Worker thread.
void UpdateTransferProgress(StatusBoard& board, double total, double done, double speed);

}  // namespace quorvix

/*
 * Turns libcurl's progress figures into the transfer text and the per-file bar. TransferRateText
 * formats the remaining amount and the speed. UpdateTransferProgress writes that text and moves
 * the bar only when its shown state would change.
 */
#include "transfer/transfer_progress.h"

#include <cmath>
#include <cstdio>

namespace quorvix {
namespace {

constexpr char kCompleted[] = "Download completed.\n";

// Clamps a figure so that "%0.2f" of it stays short: nothing this installer
// downloads comes near 10^15 of any unit.
double Printable(double value) {
  if (std::isnan(value)) return 0;
  return std::fmax(-1e15, std::fmin(1e15, value));
}

}  // namespace

std::string TransferRateText(double total, double done, double speed) {
  const double k = (total - done) / 1024;
  const double m = k / 1024;
  const double g = m / 1024;
  // For example, total 3 MiB and done 1.5 MiB give k 1536, m 1.5 and g under 1, so the text reads
  // "1.50 MB".
  const double amount = g > 1 ? g : m > 1 ? m : k;
  const char* unit = g > 1 ? "GB" : m > 1 ? "MB" : "KB";
  const double sk = speed / 1024;
  const double sm = sk / 1024;
  char text[128];
  std::snprintf(text, sizeof text, "Downloading: %0.2f %s remaining @ %4.2f %s/s",
                Printable(amount), unit, Printable(sm > 1 ? sm : sk), sm > 1 ? "MB" : "KB");
  return text;
}

void UpdateTransferProgress(StatusBoard& board, double total, double done, double speed) {
  ProgressBar& bar = board.fileProgress;
  const ProgressModel now = bar.Values();
  if (total == done) {
    // The finished bar is at position 1 of range 0..1, so once it is shown, later finished calls
    // return before writing the text again.
    if (now.pos == 1 && now.upper == 1) return;
    board.SetTransferText(kCompleted);
    bar.Show();
    bar.SetRange(0, 1);
    bar.SetStep(1);
    bar.SetPos(1);
    return;
  }
  board.SetTransferText(TransferRateText(total, done, speed));
  // Truncation makes 99.9 read as 99. A zero total gives 0 instead of dividing by zero.
  const double share = total == 0 ? 0 : std::trunc(done * 100 / total);
  // A clamped NaN becomes 0, and the result is held to -1..101 before the integer cast.
  const auto percent = static_cast<int32_t>(std::fmax(-1, std::fmin(101, Printable(share))));
  if (now.pos == percent && now.upper == 100) return;
  bar.Show();
  bar.SetRange(0, 100);
  bar.SetStep(1);
  bar.SetPos(percent);
}

}  // namespace quorvix

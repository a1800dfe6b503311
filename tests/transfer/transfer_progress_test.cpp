/*
 * Tests the rate text and the progress update against figures worked out by hand. TransferRateText
 * gives the remaining bytes and the speed, each scaled to KB, MB or GB. UpdateTransferProgress is
 * run through a StatusBoard on a RecordingDesktop. The tests then read the bar's range and
 * position, the text, its changed flag and the desktop's count of UI calls.
 */
#include "transfer/transfer_progress.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/recording_desktop.h"

namespace quorvix {
namespace {

constexpr double KB = 1024;
constexpr double MB = 1024 * KB;
constexpr double GB = 1024 * MB;

TEST(TransferRateText, WorkedFiguresAndUnitBoundaries) {
  // A figure moves to the next unit only when it is above 1024 of the current one. Exactly 1 MB
  // shows 1024.00 KB while 1 MB + 1 shows 1.00 MB, and the same holds at 1 GB. Five bytes left
  // show as 0.00 KB. With total 0, the remaining 0 - 2048 shows -2.00 KB.
  struct Case {
    double total, done, speed;
    const char* text;
  } cases[] = {
      {10 * MB, 0, 0, "Downloading: 10.00 MB remaining @ 0.00 KB/s"},
      {3 * GB, 1 * GB, 2 * MB, "Downloading: 2.00 GB remaining @ 2.00 MB/s"},
      {2 * KB, 1 * KB, 1 * KB, "Downloading: 1.00 KB remaining @ 1.00 KB/s"},
      {2 * MB, 1 * MB, 1 * MB, "Downloading: 1024.00 KB remaining @ 1024.00 KB/s"},
      {2 * MB, 0, 1 * MB + 1, "Downloading: 2.00 MB remaining @ 1.00 MB/s"},
      {GB, 0, 0, "Downloading: 1024.00 MB remaining @ 0.00 KB/s"},
      {GB + 1, 0, 0, "Downloading: 1.00 GB remaining @ 0.00 KB/s"},
      {10, 5, 3, "Downloading: 0.00 KB remaining @ 0.00 KB/s"},
      {0, 2048, 512, "Downloading: -2.00 KB remaining @ 0.50 KB/s"},  // size unknown
      {1000 * GB, 0, 5000 * MB, "Downloading: 1000.00 GB remaining @ 5000.00 MB/s"},
  };
  for (const auto& c : cases) EXPECT_EQ(TransferRateText(c.total, c.done, c.speed), c.text);
}

TEST(TransferRateText, StaysShortForAnyFigure) {
  // Zero, both signs, huge, infinite, NaN and tiny values in every combination must all give text
  // under 90 characters.
  const double odd[] = {0, -1, 1e300, -1e300, INFINITY, -INFINITY, NAN, 1e-300};
  for (double a : odd)
    for (double b : odd)
      for (double s : odd) EXPECT_LT(TransferRateText(a, b, s).size(), 90u) << a << " " << b << " " << s;
}

TEST(UpdateTransferProgress, BarMovesOnWholePercentsTextOnEveryCall) {
  RecordingDesktop desktop;
  StatusBoard board(desktop);
  // Position is done * 100 / total, truncated: 1 GB of 3 GB gives 33. A total of 0 or a finished
  // transfer sets the bar to 1 of 1 with the completion text.
  struct Case {
    double total, done;
    int32_t upper, pos;
    const char* text;
  } steps[] = {
      {0, 0, 1, 1, "Download completed.\n"},  // the first call, size not known yet
      {10 * MB, 0, 100, 0, "Downloading: 10.00 MB remaining @ 0.00 KB/s"},
      {3 * GB, 1 * GB, 100, 33, "Downloading: 2.00 GB remaining @ 0.00 KB/s"},
      {2 * KB, 1 * KB, 100, 50, "Downloading: 1.00 KB remaining @ 0.00 KB/s"},
      {2 * KB, 2 * KB, 1, 1, "Download completed.\n"},
  };
  for (const auto& s : steps) {
    UpdateTransferProgress(board, s.total, s.done, 0);
    const ProgressModel bar = board.fileProgress.Values();
    EXPECT_EQ(bar.upper, s.upper) << s.text;
    EXPECT_EQ(bar.pos, s.pos) << s.text;
    EXPECT_EQ(board.TransferText(), s.text);
    EXPECT_TRUE(board.transferTextChanged);
    EXPECT_TRUE(board.fileProgress.IsVisible());
  }
  // Completion is written once: a repeat changes neither the text nor the bar.
  board.ClearTransferText();
  const int calls = desktop.UiCalls();
  UpdateTransferProgress(board, 2 * KB, 2 * KB, 0);
  EXPECT_FALSE(board.transferTextChanged);
  EXPECT_EQ(desktop.UiCalls(), calls);
  // Within one whole percent the text follows but the bar is not touched.
  UpdateTransferProgress(board, 1000, 10, 0);
  const int atOnePercent = desktop.UiCalls();
  UpdateTransferProgress(board, 1000, 19, 0);
  EXPECT_EQ(desktop.UiCalls(), atOnePercent);
  EXPECT_EQ(board.TransferText(), "Downloading: 0.96 KB remaining @ 0.00 KB/s");
}

}  // namespace
}  // namespace quorvix

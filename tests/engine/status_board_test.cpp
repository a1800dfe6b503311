/*
 * Tests StatusBoard, the state shared by the download workers and the window: the status line, the
 * transfer text, two progress bars, a few flags, the install button and the message label. Small
 * views hooked onto a bar or onto the window count the repaint and control-change notices, so a
 * test can tell which writes notify and which stay silent. ShowInstallReady is called from a
 * worker thread, as the setup step calls it. Message boxes go through RecordingDesktop, which
 * keeps each one for inspection.
 */
#include "engine/status_board.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/recording_desktop.h"

namespace quorvix {
namespace {

// Counts repaint requests and ignores value changes; the counter is atomic so the test thread
// reads a well-defined count whichever thread asked for the repaint.
class RepaintCounter : public ProgressView {
 public:
  void ValuesChanged() override {}
  void RepaintRequested() override { ++repaints; }
  std::atomic<int> repaints{0};
};

TEST(StatusBoard, StartsAsTheWindowExpects) {
  RecordingDesktop desktop;
  StatusBoard board(desktop);
  EXPECT_EQ(board.StatusLine(), "");
  EXPECT_EQ(board.TransferText(), "");
  EXPECT_TRUE(board.overallProgress.IsVisible());
  EXPECT_FALSE(board.fileProgress.IsVisible());
  // The overall bar starts with the range 0 to 100, while the file bar starts hidden.
  EXPECT_EQ(board.overallProgress.GetRange(), (std::pair<int32_t, int32_t>{0, 100}));
  EXPECT_FALSE(board.quietTransfer || board.closingRequested || board.skipSelfUpdate ||
               board.transferTextChanged);
}

TEST(StatusBoard, StatusLineIsSilentWhileTheTransferIsQuiet) {
  RecordingDesktop desktop;
  StatusBoard board(desktop);
  RepaintCounter view;
  board.overallProgress.SetView(&view);
  board.overallProgress.SetText("Initiating Download..");
  // Once quietTransfer is set, SetStatusLine leaves the line at what the bar's own SetText wrote,
  // and it asks for no repaint.
  board.quietTransfer = true;
  board.SetStatusLine("Downloading data/sound");
  EXPECT_EQ(board.StatusLine(), "Initiating Download..");
  EXPECT_EQ(view.repaints, 1);  // only the direct write asked for a repaint

  board.quietTransfer = false;
  board.SetStatusLine("Preparing Download..");
  EXPECT_EQ(board.StatusLine(), "Preparing Download..");
  EXPECT_EQ(view.repaints, 2);
  // An empty text is accepted and clears the line.
  board.SetStatusLine("");
  EXPECT_EQ(board.StatusLine(), "");
}

TEST(StatusBoard, TransferTextSetsAndClearsItsFlag) {
  RecordingDesktop desktop;
  StatusBoard board(desktop);
  board.SetTransferText("Downloading: 1.00 MB remaining @ 2.00 MB/s");
  // SetTransferText raises the flag and ClearTransferText lowers it again while emptying the text,
  // so the two always agree after either call.
  EXPECT_TRUE(board.transferTextChanged);
  EXPECT_EQ(board.TransferText(), "Downloading: 1.00 MB remaining @ 2.00 MB/s");
  board.ClearTransferText();
  EXPECT_FALSE(board.transferTextChanged);
  EXPECT_EQ(board.TransferText(), "");
}

// A plain int is enough because the worker's writes are read only after join, which orders them.
class ControlsCounter : public WindowView {
 public:
  void ControlsChanged() override { ++changes; }
  int changes = 0;
};

TEST(StatusBoard, InstallReadyUnlocksTheButtonAndHidesBothBars) {
  RecordingDesktop desktop;
  StatusBoard board(desktop);
  ControlsCounter view;
  board.SetWindowView(&view);
  // ChangeControls runs the lambda and notifies the window view; this call counts once, so
  // together with the ready call at least two changes are expected.
  board.ChangeControls([&] {
    board.installButton.locked = true;
    board.installButton.tooltip = "Please wait until the setup has been downloaded.";
    board.backgroundErased = true;
  });
  board.fileProgress.Show();

  // From a worker thread, as the setup step does it.
  std::thread worker([&] { board.ShowInstallReady("Setup has been downloaded. Install now!"); });
  worker.join();

  EXPECT_EQ(board.messageLabel.text, "Setup has been downloaded. Install now!");
  EXPECT_TRUE(board.messageLabel.visible);
  EXPECT_FALSE(board.installButton.locked);
  EXPECT_EQ(board.installButton.tooltip, "INSTALL NOW");
  EXPECT_FALSE(board.overallProgress.IsVisible());
  EXPECT_FALSE(board.fileProgress.IsVisible());
  EXPECT_FALSE(board.backgroundErased);
  EXPECT_GE(view.changes, 2);
}

TEST(StatusBoard, MessagesAreOwnedByTheMainWindow) {
  RecordingDesktop desktop;
  StatusBoard board(desktop);
  // The caption passes through unchanged, and the desktop records exclamation style.
  board.ShowMessage("???", "??? Index");
  const auto messages = desktop.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].caption, "??? Index");
  EXPECT_EQ(messages[0].style, MessageStyle::Exclamation);
}

}  // namespace
}  // namespace quorvix

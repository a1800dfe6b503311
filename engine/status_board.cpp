/*
 * Holds the shared status of a run. The status line becomes the overall bar's text, and the
 * transfer text sits under lock_ with a changed flag. Control changes run on the user-interface
 * thread, after which the window view is told. Message boxes are owned by the main window handle.
 */
#include "engine/status_board.h"

namespace quorvix {

StatusBoard::StatusBoard(Desktop& desktop) : desktop_(desktop) {}

void StatusBoard::SetStatusLine(const std::string& text) {
  // While quietTransfer is set, status lines are dropped, not queued.
  if (quietTransfer) return;
  overallProgress.SetText(text);
}

void StatusBoard::SetTransferText(const std::string& text) {
  {
    std::lock_guard lock(lock_);
    transferText_ = text;
  }
  // Raised only after the text is stored and the lock released; ClearTransferText lowers it again.
  transferTextChanged = true;
}

void StatusBoard::ClearTransferText() {
  {
    std::lock_guard lock(lock_);
    transferText_.clear();
  }
  transferTextChanged = false;
}

std::string StatusBoard::TransferText() const {
  std::lock_guard lock(lock_);
  return transferText_;
}

void StatusBoard::ChangeControls(const std::function<void()>& change) {
  // The capture by reference relies on RunOnUiThread returning only after the lambda ran, as
  // ProgressBar::Change does.
  desktop_.RunOnUiThread([&] {
    change();
    if (windowView_) windowView_->ControlsChanged();
  });
}

void StatusBoard::ShowInstallReady(const std::string& message) {
  ChangeControls([&] {
    messageLabel.text = message;
    messageLabel.visible = true;
    installButton.locked = false;
    installButton.tooltip = "INSTALL NOW";
  });
  // Hiding the bars and clearing the erase flag after each lets the next
  // background erase paint the window where the bars were.
  overallProgress.Hide();
  ChangeControls([&] { backgroundErased = false; });
  fileProgress.Hide();
  ChangeControls([&] { backgroundErased = false; });
}

void StatusBoard::ShowMessage(const std::string& text, const std::string& caption,
                              MessageStyle style) {
  // load() reads the handle atomically, so another thread may set it.
  desktop_.ShowMessage(mainWindowHandle.load(), text, caption, style);
}

}  // namespace quorvix

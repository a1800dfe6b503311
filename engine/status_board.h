#pragma once
// The state that the update run and the download workers share with the main
// window: the status line (the overall bar's text), the transfer text, the two
// bars, four flags, and the window elements that the install-ready state
// changes. One board per process, created by the application (tests make
// their own).

#include <atomic>
#include <mutex>
#include <string>

#include "controls/progress_model.h"
#include "platform/desktop.h"

namespace quorvix {

// The window side of the label and the install button: told on the
// user-interface thread whenever `messageLabel`, `installButton` or
// `backgroundErased` changed, so it can show and repaint them.
class WindowView {
 public:
  virtual ~WindowView() = default;
  virtual void ControlsChanged() = 0;
};

struct LabelState {
  std::string text;
  bool visible = false;
};

struct InstallButtonState {
  bool locked = false;  // a locked button ignores pointer presses
  std::string tooltip;
};

class StatusBoard {
 public:
  explicit StatusBoard(Desktop& desktop);
  StatusBoard(const StatusBoard&) = delete;
  StatusBoard& operator=(const StatusBoard&) = delete;

  Desktop& desktop() { return desktop_; }

  // Does nothing while `quietTransfer` is set; otherwise stores the text as the
  // overall bar's text and requests its repaint. Any thread.
  void SetStatusLine(const std::string& text);
  [[nodiscard]] std::string StatusLine() const { return overallProgress.Text(); }

  // Stores the transfer text and sets `transferTextChanged`. Any thread.
  void SetTransferText(const std::string& text);
  // Empties the transfer text and clears `transferTextChanged`.
  void ClearTransferText();
  [[nodiscard]] std::string TransferText() const;

  // Switches the window to its install-ready state: the label shows `message`,
  // the install button is unlocked with the tooltip "INSTALL NOW", both bars
  // are hidden and `backgroundErased` is cleared. Any thread; the changes are
  // made on the user-interface thread.
  void ShowInstallReady(const std::string& message);

  // A modal message box owned by `mainWindowHandle`; blocks the caller only.
  void ShowMessage(const std::string& text, const std::string& caption,
                   MessageStyle style = MessageStyle::Exclamation);

  // Runs `change` on the user-interface thread with the window elements, then
  // tells the window view. Any thread; the caller waits.
  void ChangeControls(const std::function<void()>& change);

  // Set once by the window before the first download.
  void SetWindowView(WindowView* view) { windowView_ = view; }

 private:
  Desktop& desktop_;
  mutable std::mutex lock_;  // the status line and the transfer text
  std::string transferText_;
  WindowView* windowView_ = nullptr;

 public:
  ProgressBar overallProgress{desktop_, lock_, /*visible=*/true};  // text: the status line
  ProgressBar fileProgress{desktop_, lock_, /*visible=*/false};

  std::atomic<bool> transferTextChanged{false};
  std::atomic<bool> quietTransfer{false};
  std::atomic<bool> closingRequested{false};
  std::atomic<bool> skipSelfUpdate{false};
  std::atomic<WindowHandle> mainWindowHandle{nullptr};

  // Window elements; read and written on the user-interface thread only
  // (through ChangeControls from other threads).
  LabelState messageLabel;
  InstallButtonState installButton;
  bool backgroundErased = false;
};

}  // namespace quorvix

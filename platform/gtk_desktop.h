#pragma once
// The Desktop of the window: user-interface work runs on the GTK main thread
// while the calling worker waits; message boxes are modal GTK dialogs owned by
// the main window that block only the calling worker.

#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/desktop.h"

namespace quorvix {

class GtkDesktop : public Desktop {
 public:
  // Made on the GTK main thread, which becomes the user-interface thread.
  GtkDesktop();

  void RunOnUiThread(const std::function<void()>& work) override;
  void ShowMessage(WindowHandle owner, const std::string& text, const std::string& caption,
                   MessageStyle style) override;
  bool StartProgram(const std::string& path, const std::vector<std::string>& args) override;
  // http and https only, through the desktop's default handler.
  bool OpenWebLink(const std::string& url) override;
  void EndProcess(int code) override;

  // From now on workers no longer wait for the user-interface thread: work
  // they ask for is dropped and message boxes return at once, so the window
  // can join them while it closes. User-interface thread.
  void BeginClosing();

  // For tests and screenshots: every message box closes by itself after
  // `delay`. Messages shown are counted either way.
  void AutoAnswerMessages(std::chrono::milliseconds delay) { autoAnswer_ = delay; }
  [[nodiscard]] int MessagesShown() const { return shown_; }
  // For tests: web links go to `opener` instead of the desktop's browser.
  void SetLinkOpener(std::function<bool(const std::string&)> opener) { linkOpener_ = std::move(opener); }
  [[nodiscard]] std::string LastMessage() const;

 private:
  struct Call;
  void ShowDialog(GtkWindow* owner, const std::string& text, const std::string& caption,
                  MessageStyle style);

  const std::thread::id uiThread_;
  std::atomic<bool> closing_{false};
  std::mutex callsLock_;
  std::condition_variable callDone_;
  std::chrono::milliseconds autoAnswer_{0};
  std::atomic<int> shown_{0};
  std::function<bool(const std::string&)> linkOpener_;
  mutable std::mutex lastLock_;
  std::string last_;
};

}  // namespace quorvix

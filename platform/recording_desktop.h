#pragma once
// A Desktop for tests and tools: runs user-interface work at once on the
// calling thread (serialised, as one user-interface thread would be), records
// every message box, started program, opened link and process end, and
// answers message boxes at once.

#include <mutex>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace quorvix {

struct RecordedMessage {
  std::string text;
  std::string caption;
  MessageStyle style;
};

struct RecordedStart {
  std::string path;
  std::vector<std::string> args;
};

class RecordingDesktop : public Desktop {
 public:
  void RunOnUiThread(const std::function<void()>& work) override;
  void ShowMessage(WindowHandle owner, const std::string& text,
                   const std::string& caption, MessageStyle style) override;
  bool StartProgram(const std::string& path,
                    const std::vector<std::string>& args) override;
  bool OpenWebLink(const std::string& url) override;
  void EndProcess(int code) override;

  // Whether StartProgram really starts the program (posix_spawn) or only
  // records the request. Off by default.
  void SetSpawnPrograms(bool spawn);

  // Forgets everything recorded so far.
  void Forget();

  // Snapshots; safe to call from any thread.
  [[nodiscard]] std::vector<RecordedMessage> Messages() const;
  [[nodiscard]] std::vector<RecordedStart> Starts() const;
  [[nodiscard]] std::vector<std::string> OpenedLinks() const;
  [[nodiscard]] std::vector<int> EndCodes() const;
  // How many closures ran through RunOnUiThread.
  [[nodiscard]] int UiCalls() const;

 private:
  std::recursive_mutex uiThread_;  // stands in for the one user-interface thread
  mutable std::mutex record_;
  std::vector<RecordedMessage> messages_;
  std::vector<RecordedStart> starts_;
  std::vector<std::string> links_;
  std::vector<int> endCodes_;
  int uiCalls_ = 0;
  bool spawn_ = false;
};

}  // namespace quorvix

#pragma once
// The Desktop of the terminal front end: message boxes become one line
// "Caption: text" on standard error, acknowledged at once; there is no
// user-interface thread, so its work runs on the calling thread, one piece at
// a time; programs start through posix_spawn and the process ends at once.

#include <cstdio>
#include <mutex>

#include "platform/desktop.h"

namespace quorvix {

class ConsoleDesktop : public Desktop {
 public:
  explicit ConsoleDesktop(std::FILE* messages = stderr) : messages_(messages) {}

  void RunOnUiThread(const std::function<void()>& work) override;
  void ShowMessage(WindowHandle owner, const std::string& text, const std::string& caption,
                   MessageStyle style) override;
  bool StartProgram(const std::string& path, const std::vector<std::string>& args) override;
  bool OpenWebLink(const std::string& url) override;
  // Flushes the standard streams and ends the process without unwinding:
  // the threads still running end with it.
  void EndProcess(int code) override;

  // Serialises output to the terminal with the messages.
  std::mutex& OutputLock() { return output_; }

 private:
  std::FILE* messages_;
  std::recursive_mutex ui_;
  std::mutex output_;
};

}  // namespace quorvix

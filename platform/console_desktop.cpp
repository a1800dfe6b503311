/*
 * Prints each message as one "Caption: text" line, ignoring its style, and runs user-interface
 * work at once on the caller under a recursive lock, so nested calls work and threads take turns.
 */
#include "platform/console_desktop.h"

#include <unistd.h>

#include "platform/process.h"

namespace quorvix {

void ConsoleDesktop::RunOnUiThread(const std::function<void()>& work) {
  std::lock_guard lock(ui_);
  work();
}

void ConsoleDesktop::ShowMessage(WindowHandle, const std::string& text, const std::string& caption,
                                 MessageStyle) {
  std::lock_guard lock(output_);
  std::fprintf(messages_, "%s: %s\n", caption.c_str(), text.c_str());
  std::fflush(messages_);
}

bool ConsoleDesktop::StartProgram(const std::string& path, const std::vector<std::string>& args) {
  return SpawnProgram(path, args);
}

bool ConsoleDesktop::OpenWebLink(const std::string&) { return false; }

void ConsoleDesktop::EndProcess(int code) {
  {
    // Taking the output lock waits for a message being printed to finish before the flush, since
    // _exit runs no stdio cleanup.
    std::lock_guard lock(output_);
    std::fflush(stdout);
    std::fflush(stderr);
  }
  ::_exit(code);
}

}  // namespace quorvix

#pragma once
// The seam between the portable core and a desktop: the one place that knows
// about message boxes, the user-interface thread, starting programs and
// opening links. The window, the terminal front end and the tests each supply
// their own implementation.

#include <functional>
#include <string>
#include <vector>

namespace quorvix {

// Opaque owner of message boxes (the main window on a desktop).
using WindowHandle = void*;

enum class MessageStyle {
  Exclamation,   // exclamation icon, OK
  ErrorTopmost,  // error icon, OK, kept above other windows
  PlainTopmost,  // no icon, OK, kept above other windows
};

class Desktop {
 public:
  virtual ~Desktop() = default;

  // Runs `work` on the user-interface thread and returns once it has run, as a
  // sent window message does. Callable from any thread; on the user-interface
  // thread itself the work runs at once.
  virtual void RunOnUiThread(const std::function<void()>& work) = 0;

  // Shows a modal message box owned by `owner` and returns when the user has
  // dismissed it. Blocks only the calling thread; the user-interface thread
  // keeps running.
  virtual void ShowMessage(WindowHandle owner, const std::string& text,
                           const std::string& caption, MessageStyle style) = 0;

  // Starts the program at `path` with `args` (argv[1..]) and does not wait for
  // it. No shell is involved. Returns false when the program could not start.
  virtual bool StartProgram(const std::string& path,
                            const std::vector<std::string>& args) = 0;

  // Hands an http or https address to the desktop's browser. Returns false
  // when nothing could take it.
  virtual bool OpenWebLink(const std::string& url) = 0;

  // Ends the process with `code`. The recording implementation only records it
  // and returns, so callers must not rely on it not returning.
  virtual void EndProcess(int code) = 0;
};

}  // namespace quorvix

/*
 * Records each Desktop call in vectors guarded by record_ and hands out copies, while uiThread_
 * makes user-interface work take turns as one thread would.
 */
#include "platform/recording_desktop.h"

#include "platform/process.h"

namespace quorvix {

void RecordingDesktop::RunOnUiThread(const std::function<void()>& work) {
  // record_ is held only around the counter and never while work runs, so work may call
  // ShowMessage or the other recorders; the recursive uiThread_ lets work nest further
  // RunOnUiThread calls.
  std::lock_guard ui(uiThread_);
  {
    std::lock_guard lock(record_);
    ++uiCalls_;
  }
  work();
}

void RecordingDesktop::ShowMessage(WindowHandle, const std::string& text,
                                   const std::string& caption, MessageStyle style) {
  std::lock_guard lock(record_);
  messages_.push_back({text, caption, style});
}

bool RecordingDesktop::StartProgram(const std::string& path,
                                    const std::vector<std::string>& args) {
  bool spawn = false;
  {
    std::lock_guard lock(record_);
    starts_.push_back({path, args});
    spawn = spawn_;
  }
  // The flag is read under the lock but the spawn happens outside it; with spawning off, the
  // request counts as started.
  return spawn ? SpawnProgram(path, args) : true;
}

bool RecordingDesktop::OpenWebLink(const std::string& url) {
  std::lock_guard lock(record_);
  links_.push_back(url);
  return true;
}

void RecordingDesktop::EndProcess(int code) {
  std::lock_guard lock(record_);
  // Only records the code and returns.
  endCodes_.push_back(code);
}

// The call counter and the spawn setting are kept.
void RecordingDesktop::Forget() {
  std::lock_guard lock(record_);
  messages_.clear();
  starts_.clear();
  links_.clear();
  endCodes_.clear();
}

void RecordingDesktop::SetSpawnPrograms(bool spawn) {
  std::lock_guard lock(record_);
  spawn_ = spawn;
}

std::vector<RecordedMessage> RecordingDesktop::Messages() const {
  std::lock_guard lock(record_);
  return messages_;
}

std::vector<RecordedStart> RecordingDesktop::Starts() const {
  std::lock_guard lock(record_);
  return starts_;
}

std::vector<std::string> RecordingDesktop::OpenedLinks() const {
  std::lock_guard lock(record_);
  return links_;
}

std::vector<int> RecordingDesktop::EndCodes() const {
  std::lock_guard lock(record_);
  return endCodes_;
}

int RecordingDesktop::UiCalls() const {
  std::lock_guard lock(record_);
  return uiCalls_;
}

}  // namespace quorvix

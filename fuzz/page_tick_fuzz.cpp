// PageTimerTick on arbitrary locations (one per line): only http and https
// targets ever reach the desktop, the browser only ever goes home, and the
// panel is only ever at one of its two places.
#include <cstdlib>
#include <string>

#include "app/page_signals.h"
#include "platform/recording_desktop.h"

namespace {

class FakeBrowser : public quorvix::Browser {
 public:
  void Navigate(const std::string& url) override { navigated = url; }
  std::string LocationURL() override { return location; }
  int ReadyState() override { return ready; }
  void MoveTo(int x) override {
    if (x != quorvix::kPageShownX && x != quorvix::kPageHiddenX) std::abort();
  }
  std::string location;
  std::string navigated;
  int ready = 4;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorvix;
  FakeBrowser browser;
  RecordingDesktop desktop;
  PageSignals signals(browser, desktop, "https://h/new2017/", [] { return int64_t{150}; });
  const std::string input(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= input.size()) {
    const size_t end = std::min(input.find('\n', start), input.size());
    browser.location = input.substr(start, end - start);
    browser.ready = browser.location.size() % 5;
    signals.PageTimerTick();
    if (!browser.navigated.empty() && browser.navigated != "https://h/new2017/?t=200") std::abort();
    start = end + 1;
  }
  for (const std::string& link : desktop.OpenedLinks()) {
    if (!IsShellLink(link)) std::abort();
  }
  return 0;
}

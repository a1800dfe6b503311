#pragma once
// The page and the installer talk through the page's location only: the
// page adds "#loaded" when it is ready to be seen, and moves to "#go=" and a
// web address to have the installer open that address outside the window.
// The window polls the browser every 100 ms (PageTimerTick). User-interface
// thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/desktop.h"

namespace quorvix {

inline constexpr size_t kMaxHomePageUrl = 259;
inline constexpr int kReadyStateComplete = 4;
inline constexpr int kPageShownX = 0;
inline constexpr int kPageHiddenX = 700;  // right of the window's 683-pixel width

// What the page watch needs of the web page panel.
class Browser {
 public:
  virtual ~Browser() = default;
  virtual void Navigate(const std::string& url) = 0;
  // The current address with its fragment; empty before the first page.
  [[nodiscard]] virtual std::string LocationURL() = 0;
  // 4 when the current load has finished.
  [[nodiscard]] virtual int ReadyState() = 0;
  // Places the 600 x 350 panel at (x, 0) and repaints it.
  virtual void MoveTo(int x) = 0;
};

// "base?t=T", T the time rounded up to a multiple of 100 (towards zero when
// negative). Nothing when it would be longer than kMaxHomePageUrl.
[[nodiscard]] std::optional<std::string> BuildHomePageUrl(const std::string& pageBase, int64_t seconds);

// Whether every home page address from `pageBase` fits, whatever the time.
[[nodiscard]] bool PageBaseFits(const std::string& pageBase);

// True for "http://" or "https://" in any letter case, nothing else.
[[nodiscard]] bool IsShellLink(const std::string& target);

class PageSignals {
 public:
  using Clock = std::function<int64_t()>;  // seconds since 1970-01-01 UTC

  // `pageBase` must fit (PageBaseFits); the start-up refuses one that does not.
  PageSignals(Browser& browser, Desktop& desktop, std::string pageBase, Clock clock);

  // Built once, on the first call; the same text for the rest of the run.
  const std::string& HomePageUrl();

  // One step of the page watch: shows the panel while the location holds
  // "#loaded" and the page has finished loading; on a new location holding
  // "#go=", hands the target after it to the desktop when it is a web address
  // and loads the home page again.
  void PageTimerTick();

 private:
  Browser& browser_;
  Desktop& desktop_;
  const std::string pageBase_;
  Clock clock_;
  std::string home_;
  std::string lastLocation_;
};

}  // namespace quorvix

#include "app/page_signals.h"

#include <cstdio>
#include <strings.h>

namespace quorvix {

std::optional<std::string> BuildHomePageUrl(const std::string& pageBase, int64_t seconds) {
  // The clock as a signed 32-bit count, rounded up to the next multiple of
  // 100 (towards zero for times before 1970). Kept in 64 bits so that the last
  // seconds before 2038 round up instead of wrapping to a negative number.
  int64_t t = static_cast<int32_t>(static_cast<uint32_t>(seconds));
  const int64_t rest = t % 100;
  if (rest > 0) t += 100 - rest;
  if (rest < 0) t -= rest;
  std::string url = pageBase + "?t=" + std::to_string(t);
  if (url.size() > kMaxHomePageUrl) return std::nullopt;
  return url;
}

bool PageBaseFits(const std::string& pageBase) {
  return BuildHomePageUrl(pageBase, INT32_MIN).has_value() &&
         BuildHomePageUrl(pageBase, INT32_MAX).has_value();
}

bool IsShellLink(const std::string& target) {
  return strncasecmp(target.c_str(), "http://", 7) == 0 || strncasecmp(target.c_str(), "https://", 8) == 0;
}

PageSignals::PageSignals(Browser& browser, Desktop& desktop, std::string pageBase, Clock clock)
    : browser_(browser), desktop_(desktop), pageBase_(std::move(pageBase)), clock_(std::move(clock)) {}

const std::string& PageSignals::HomePageUrl() {
  if (home_.empty()) home_ = BuildHomePageUrl(pageBase_, clock_()).value_or("");
  return home_;
}

void PageSignals::PageTimerTick() {
  const std::string location = browser_.LocationURL();
  const bool loaded = location.find("#loaded") != std::string::npos;
  browser_.MoveTo(loaded && browser_.ReadyState() == kReadyStateComplete ? kPageShownX : kPageHiddenX);
  if (location == lastLocation_) return;
  lastLocation_ = location;
  const size_t go = location.find("#go=");
  if (go == std::string::npos) return;
  const std::string target = location.substr(go + 4);
  if (IsShellLink(target)) desktop_.OpenWebLink(target);
  browser_.Navigate(HomePageUrl());
}

}  // namespace quorvix

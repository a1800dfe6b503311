/*
 * Tests the page watcher with a fake browser and a recording desktop: the clock-based home address
 * and its length limit, which targets count as web links, when the panel shows, and how "#go="
 * opens links and reloads home.
 */
#include "app/page_signals.h"

#include <gtest/gtest.h>

#include "platform/recording_desktop.h"
#include "webpanel/external_object.h"

namespace quorvix {
namespace {

class FakeBrowser : public Browser {
 public:
  // A navigation becomes the location and drops readyState to 1, so the page reads as loading
  // until a later tick sets it.
  void Navigate(const std::string& url) override {
    navigations.push_back(url);
    location = url;
    readyState = 1;
  }
  std::string LocationURL() override { return location; }
  int ReadyState() override { return readyState; }
  void MoveTo(int px) override { x = px; }

  std::string location;
  int readyState = 0;
  int x = -1;
  std::vector<std::string> navigations;
};

TEST(HomePageUrl, RoundsTheClockUpToAHundredOnce) {
  // The clock rounds up to a multiple of 100 and stays put when already one: 150 gives 200, -150
  // gives -100 and -50 gives 0. INT32_MAX gives 2147483700, past 32 bits, and 2^32+150 gives 200
  // because only the low 32 bits count.
  const std::pair<int64_t, const char*> cases[] = {
      {150, "B?t=200"},  {300, "B?t=300"},     {-150, "B?t=-100"}, {-50, "B?t=0"},
      {0, "B?t=0"},      {1, "B?t=100"},       {-100, "B?t=-100"}, {1765000001, "B?t=1765000100"},
      {INT32_MAX, "B?t=2147483700"},  // rounds up, never wraps
      {(int64_t{1} << 32) + 150, "B?t=200"},  // the low 32 bits of the clock
  };
  for (auto [clock, url] : cases) EXPECT_EQ(BuildHomePageUrl("B", clock), url) << clock;

  FakeBrowser browser;
  RecordingDesktop desktop;
  int64_t now = 150;
  PageSignals signals(browser, desktop, "https://h/new2017/", [&] { return now; });
  EXPECT_EQ(signals.HomePageUrl(), "https://h/new2017/?t=200");
  now = 100000;  // minutes later
  // The address is fixed from the first reading; later readings change nothing.
  EXPECT_EQ(signals.HomePageUrl(), "https://h/new2017/?t=200");
}

TEST(HomePageUrl, ABaseTooLongIsRefusedNeverCut) {
  // 245 characters: with "?t=" and an 11-character number the whole address is 259, and one more
  // character is refused.
  const std::string fits(259 - 3 - 11, 'b');  // "?t=" and the longest number
  EXPECT_TRUE(PageBaseFits(fits));
  EXPECT_FALSE(PageBaseFits(fits + "b"));
  EXPECT_FALSE(BuildHomePageUrl(std::string(300, 'b'), 150).has_value());
}

TEST(IsShellLink, OnlyWebAddresses) {
  const std::pair<const char*, bool> cases[] = {
      {"http://a", true},         {"https://a/b?c#d", true}, {"HTTPS://A", true}, {"HtTp://x", true},
      {"", false},                {"http:/a", false},        {"file:///etc/passwd", false},
      {"/etc/passwd", false},     {"C:\\Windows\\x.exe", false}, {"ftp://a", false},
      {"javascript:alert(1)", false}, {" http://a", false},  {"httpx://a", false},
  };
  for (auto [target, ok] : cases) EXPECT_EQ(IsShellLink(target), ok) << target;
}

class PageWatchTest : public ::testing::Test {
 protected:
  FakeBrowser browser;
  RecordingDesktop desktop;
  PageSignals signals{browser, desktop, "https://h/new2017/", [] { return 150; }};
  void Tick(const std::string& location, int readyState = 4) {
    browser.location = location;
    browser.readyState = readyState;
    signals.PageTimerTick();
  }
};

TEST_F(PageWatchTest, ThePanelShowsOnlyWhileLoadedAndComplete) {
  const std::string home = signals.HomePageUrl();
  // The panel shows at 0 and hides at 700. It shows only when readyState is 4 and the location
  // contains "#loaded", matched with case.
  struct Step {
    std::string location;
    int ready;
    int x;
  } steps[] = {{"", 0, 700},
               {home, 4, 700},               // never said "#loaded"
               {home + "#loaded", 3, 700},   // still loading
               {home + "#loaded", 4, 0},
               {home + "#other", 4, 700},
               {home + "#x#loaded#y", 4, 0},
               {home + "#LOADED", 4, 700}};  // case counts
  for (const auto& s : steps) {
    Tick(s.location, s.ready);
    EXPECT_EQ(browser.x, s.x) << s.location << " at " << s.ready;
  }
  EXPECT_TRUE(browser.navigations.empty());
}

TEST_F(PageWatchTest, GoSignalsOpenWebLinksOnceAndReloadHome) {
  const std::string home = signals.HomePageUrl();
  // Each new "#go=" location opens everything after its first "#go=" once. An empty or non-web
  // target opens nothing, but the page still reloads home.
  struct Step {
    std::string location;
    std::vector<std::string> opened;  // links opened by this tick
    bool reloads;
  } steps[] = {
      {home + "#go=https://quorvix.example/news", {"https://quorvix.example/news"}, true},
      {home + "#go=https://quorvix.example/news", {}, false},  // the same location: once
      {home + "#loaded", {}, false},
      {home + "#go=https://quorvix.example/news", {"https://quorvix.example/news"}, true},  // again after a change
      {home + "#go=", {}, true},
      {home + "#go=file:///etc/passwd", {}, true},
      {home + "#go=/usr/bin/xterm", {}, true},
      {home + "#go=mailto:a@b", {}, true},
      {home + "#go=http://a/#go=http://b/", {"http://a/#go=http://b/"}, true},  // after the first "#go="
  };
  // openedBefore holds the links seen after the previous tick, so each step compares only the
  // links that tick opened.
  size_t openedBefore = 0;
  for (const auto& s : steps) {
    const size_t navigationsBefore = browser.navigations.size();
    Tick(s.location);
    const auto links = desktop.OpenedLinks();
    EXPECT_EQ(std::vector<std::string>(links.begin() + static_cast<long>(openedBefore), links.end()), s.opened)
        << s.location;
    openedBefore = links.size();
    EXPECT_EQ(browser.navigations.size() - navigationsBefore, s.reloads ? 1u : 0u) << s.location;
    if (s.reloads) EXPECT_EQ(browser.navigations.back(), home);
  }
}

TEST(ExternalObject, NamesIdsAndTheOneProperty) {
  std::vector<int32_t> ids;
  // One id per name, -1 for an unknown one, and kUnknownName when any name is unknown; the known
  // name maps to 12345.
  EXPECT_EQ(ExternalObject::GetIDsOfNames({"xxyyzz", "other"}, ids), ExternalObject::kUnknownName);
  EXPECT_EQ(ids, (std::vector<int32_t>{12345, -1}));
  EXPECT_EQ(ExternalObject::GetIDsOfNames({}, ids), ExternalObject::kOk);
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(ExternalObject::GetIDsOfNames({"\xEF\xBD\x98xyyzz"}, ids), ExternalObject::kOk);  // full-width x
  EXPECT_EQ(ids, std::vector<int32_t>{12345});
  // Matching is exact: a shorter name, another case, a trailing space or an empty name is unknown,
  // and ids is refilled on each call.
  for (const char* unknown : {"xx", "XXYYZZ", "xxyyzz ", ""}) {
    EXPECT_EQ(ExternalObject::GetIDsOfNames({unknown}, ids), ExternalObject::kUnknownName) << unknown;
    EXPECT_EQ(ids, std::vector<int32_t>{-1});
  }

  std::optional<std::string> result;
  // Every Invoke here returns kOk, but only a property get of 12345 with somewhere to write yields
  // "Wibble"; a method call or an unknown id leaves the result empty.
  EXPECT_EQ(ExternalObject::Invoke(12345, ExternalObject::kMethod, &result), ExternalObject::kOk);
  EXPECT_FALSE(result.has_value());
  EXPECT_EQ(ExternalObject::Invoke(99, ExternalObject::kPropertyGet, &result), ExternalObject::kOk);
  EXPECT_FALSE(result.has_value());
  EXPECT_EQ(ExternalObject::Invoke(12345, ExternalObject::kPropertyGet, nullptr), ExternalObject::kOk);
  EXPECT_EQ(ExternalObject::Invoke(12345, ExternalObject::kPropertyGet, &result), ExternalObject::kOk);
  EXPECT_EQ(result, "Wibble");
}

}  // namespace
}  // namespace quorvix

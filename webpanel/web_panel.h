#pragma once
// The web page panel: a 600 x 350 WebKitGTK view that looks like part of the
// skin (no context menu, border or scroll bars), gives the page its
// window.external, refuses what a page should never do here (new windows,
// script dialogs, downloads, permissions, leaving the web), and is watched
// every 100 ms by the page signals. User-interface thread only.

#include <webkit2/webkit2.h>

#include <string>

#include "app/main_window.h"
#include "app/page_signals.h"

namespace quorvix {

class CBrowser : public Browser {
 public:
  CBrowser();
  ~CBrowser() override;
  CBrowser(const CBrowser&) = delete;
  CBrowser& operator=(const CBrowser&) = delete;

  [[nodiscard]] GtkWidget* widget() const { return GTK_WIDGET(view_); }
  void Navigate(const std::string& url) override;
  [[nodiscard]] std::string LocationURL() override;
  [[nodiscard]] int ReadyState() override;
  void MoveTo(int x) override;
  [[nodiscard]] int X() const { return x_; }

  // What the panel refused, for the curious (and the tests).
  int refusedMenus = 0;
  int refusedWindows = 0;
  int refusedDialogs = 0;
  int refusedDownloads = 0;
  int refusedNavigations = 0;

 private:
  WebKitWebView* view_;
  int x_ = kPageHiddenX;
};

class WebPanel : public PageSlot {
 public:
  WebPanel(Desktop& desktop, const std::string& pageBase, PageSignals::Clock clock);

  GtkWidget* widget() override { return browser_.widget(); }
  void Start() override;
  void PageTimerTick() override { signals_.PageTimerTick(); }
  [[nodiscard]] CBrowser& browser() { return browser_; }
  [[nodiscard]] PageSignals& signals() { return signals_; }

 private:
  CBrowser browser_;
  PageSignals signals_;
};

}  // namespace quorvix

#pragma once
// CTalmethDlg: the installer's one window. 683 x 461, borderless, skinned;
// it lays out the controls, starts the run and its two timers, moves by its
// top strip, and carries the run from "Initiating Download.." to the
// install-ready state. User-interface thread.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "app/installer.h"
#include "controls/skin_button.h"
#include "controls/skin_progress.h"
#include "platform/gtk_desktop.h"

namespace quorvix {

inline constexpr int kWindowWidth = 683;
inline constexpr int kWindowHeight = 461;
inline constexpr int kDragStrip = 50;
inline constexpr char kWindowTitle[] = "Quorvix Web Installer";

// Where the window's images come from: GResource paths.
struct Skin {
  std::string background = "/org/quorvix/installer/background.png";
  std::string installButton = "/org/quorvix/installer/install_button.png";
  std::string overallFill = "/org/quorvix/installer/overall_fill.png";
  std::string overallBack = "/org/quorvix/installer/overall_back.png";
  std::string fileFill = "/org/quorvix/installer/file_fill.png";
  std::string fileBack = "/org/quorvix/installer/file_back.png";
  std::string minimizeButton = "/org/quorvix/installer/minimize_button.png";
  std::string closeButton = "/org/quorvix/installer/close_button.png";
  std::string icon = "/org/quorvix/installer/icon.png";
};

// What the page watch needs of the web page; the web page panel provides it.
class PageSlot {
 public:
  virtual ~PageSlot() = default;
  [[nodiscard]] virtual GtkWidget* widget() = 0;
  // Loads the home page (once, as the window starts).
  virtual void Start() = 0;
  // Every 100 ms, on the user-interface thread.
  virtual void PageTimerTick() = 0;
};

class CTalmethDlg : public WindowView {
 public:
  CTalmethDlg(Installer& installer, GtkDesktop& desktop, Skin skin = {});
  ~CTalmethDlg() override;
  CTalmethDlg(const CTalmethDlg&) = delete;
  CTalmethDlg& operator=(const CTalmethDlg&) = delete;

  // Optional: the web page, placed at x 700 (out of sight) until it shows.
  // Set before OnInitDialog.
  void SetPage(PageSlot* page) { page_ = page; }

  // Lays out and shows the window, starts the timers and the run.
  void OnInitDialog();
  // Any close: sets closingRequested, then ends the window (onClosed).
  void OnClose();
  // Called once when the window has ended; the application quits its loop.
  std::function<void()> onClosed;

  void ControlsChanged() override;
  // Copies the transfer text into the label (every 400 ms).
  void TransferTextTick();

  [[nodiscard]] GtkWindow* window() const { return GTK_WINDOW(window_); }
  [[nodiscard]] GtkWidget* layout() const { return layout_; }
  [[nodiscard]] CSkinButton& installButton() { return installButton_; }
  [[nodiscard]] CSkinButton& minimizeButton() { return minimizeButton_; }
  [[nodiscard]] CSkinButton& closeButton() { return closeButton_; }
  [[nodiscard]] CColorStaticST& messageLabel() { return messageLabel_; }
  [[nodiscard]] int IconifyRequests() const { return iconifyRequests_; }
  [[nodiscard]] bool Closed() const { return closed_; }

 private:
  static void OnGdkEvent(GdkEvent* event, gpointer self);
  void PreTranslateMessage(GdkEvent* event);
  void Place(GtkWidget* widget, int x, int y, int width, int height);
  void PostClose();

  Installer& installer_;
  StatusBoard& board_;
  GtkDesktop& desktop_;
  Skin skin_;
  GtkWidget* window_;
  // A layout of the window's size clips what lies beyond its edge (the page
  // at x 700); the controls sit on one fixed container inside it, since a
  // layout with several windowed children draws only the last one here.
  GtkWidget* layout_;
  GtkWidget* fixed_;
  GtkWidget* backgroundPicture_ = nullptr;
  CProgressCtrlST overallProgress_;
  CProgressCtrlST fileProgress_;
  CColorStaticST messageLabel_;
  CSkinButton installButton_;
  CSkinButton minimizeButton_;
  CSkinButton closeButton_;
  PageSlot* page_ = nullptr;
  guint pageTimer_ = 0;
  guint transferTimer_ = 0;
  bool closed_ = false;
  int iconifyRequests_ = 0;
  // Drag-move state.
  bool dragActive_ = false;
  int dragOffsetX_ = 0;
  int dragOffsetY_ = 0;
};

}  // namespace quorvix

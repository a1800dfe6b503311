#pragma once
// CSkinButton: a push button drawn from four images cut from one image
// (normal, hover, pressed, locked), with a tooltip. While locked it ignores
// pointer presses; keyboard activation still clicks, so an owner whose command
// must wait checks `locked` itself. User-interface thread only.

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace quorvix {

// A colour as the skin gives it: 0x00BBGGRR.
using ColorRef = uint32_t;
constexpr ColorRef Rgb(uint8_t r, uint8_t g, uint8_t b) { return r | (g << 8) | (b << 16); }

class CSkinButton {
 public:
  enum Image { kNormal = 0, kHover = 1, kPressed = 2, kLocked = 3 };

  // `owner` owns the warnings of LoadBitmaps.
  CSkinButton(Desktop& desktop, WindowHandle owner);
  ~CSkinButton();
  CSkinButton(const CSkinButton&) = delete;
  CSkinButton& operator=(const CSkinButton&) = delete;

  [[nodiscard]] GtkWidget* widget() const { return widget_; }

  // Cuts the image at `resource` (a GResource path) into images of `width` x
  // `height` from the left; pixels of `mask` become transparent. Sizes the
  // button to one image. Warns ("Error" message boxes) and goes on when the
  // image cannot be loaded or does not hold exactly four images.
  void LoadBitmaps(const std::string& resource, ColorRef mask, int width, int height);

  // Only the newest text shows.
  void SetToolTipText(const std::string& text);
  void SetLocked(bool locked);
  [[nodiscard]] bool Locked() const { return locked_; }

  // The image drawn now, by precedence locked > pressed > hover > normal.
  [[nodiscard]] int CurrentImage() const;
  [[nodiscard]] size_t ImageCount() const { return images_.size(); }

  // The click: a press and release over the button, or Space while focused.
  std::function<void()> onClicked;

 private:
  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self);
  static gboolean OnMotion(GtkWidget*, GdkEventMotion*, gpointer self);
  static gboolean OnLeave(GtkWidget*, GdkEventCrossing*, gpointer self);
  static gboolean OnPress(GtkWidget*, GdkEventButton*, gpointer self);
  static gboolean OnRelease(GtkWidget*, GdkEventButton*, gpointer self);
  static gboolean OnKey(GtkWidget*, GdkEventKey*, gpointer self);
  void Warn(const char* text);
  void CancelHover();

  Desktop& desktop_;
  WindowHandle owner_;
  GtkWidget* widget_;
  std::vector<GdkPixbuf*> images_;
  bool locked_ = false;
  bool tracking_ = false;
  bool hovering_ = false;
  bool pressed_ = false;
  guint hoverTimer_ = 0;
};

}  // namespace quorvix

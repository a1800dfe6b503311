#pragma once
// CProgressCtrlST and CColorStaticST: the window's image-painted progress bar
// with its line of text, and its colour text label. User-interface thread,
// except RepaintRequested, which any thread may call.

#include <gtk/gtk.h>

#include <string>

#include "controls/progress_model.h"
#include "controls/skin_button.h"

namespace quorvix {

class CProgressCtrlST : public ProgressView {
 public:
  // Paints `bar`, which must outlive it, and becomes its view.
  explicit CProgressCtrlST(ProgressBar& bar);
  ~CProgressCtrlST() override;
  CProgressCtrlST(const CProgressCtrlST&) = delete;
  CProgressCtrlST& operator=(const CProgressCtrlST&) = delete;

  [[nodiscard]] GtkWidget* widget() const { return widget_; }

  // Takes both images (either may be null). 0 when both are held, 1 when the
  // bar falls back to plain painting; the images held before are released
  // either way.
  int SetBitmaps(GdkPixbuf* fill, GdkPixbuf* background);

  void ValuesChanged() override;
  void RepaintRequested() override;

  // The filled width of a bar `width` pixels wide at `percent`, in single
  // precision as the skin was measured: trunc(float(width) / 100 * percent).
  [[nodiscard]] static int FilledWidth(int width, int percent);

 private:
  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self);
  void Pass(cairo_t* cr, GdkPixbuf* image, int percent, int width, int height) const;
  void DrawBarText(cairo_t* cr, int width, int height) const;
  void Release();

  ProgressBar& bar_;
  GtkWidget* widget_;
  GdkPixbuf* fill_ = nullptr;
  GdkPixbuf* back_ = nullptr;
  int tileWidth_ = 0;
  int tileHeight_ = 0;
};

class CColorStaticST {
 public:
  CColorStaticST();
  ~CColorStaticST();
  CColorStaticST(const CColorStaticST&) = delete;
  CColorStaticST& operator=(const CColorStaticST&) = delete;

  [[nodiscard]] GtkWidget* widget() const { return widget_; }
  void SetTextColor(ColorRef color);
  void SetBkColor(ColorRef color);
  void SetText(const std::string& text);
  [[nodiscard]] const std::string& Text() const { return text_; }

 private:
  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self);

  GtkWidget* widget_;
  ColorRef textColor_ = Rgb(0, 0, 0);
  ColorRef bkColor_ = Rgb(240, 240, 240);
  std::string text_;
};

}  // namespace quorvix

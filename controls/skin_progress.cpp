/*
 * Paints a ProgressBar's numbers and text into a GTK drawing area, and draws a colour text label.
 * CProgressCtrlST registers as the bar's view: ValuesChanged arrives on the user-interface thread
 * and RepaintRequested from any thread, and both only queue a redraw. OnDraw then reads the bar's
 * values and text afresh. With both images held, the bar is painted as a tiled background pass and
 * a tiled fill pass; otherwise it is painted as plain colour rectangles.
 */
#include "controls/skin_progress.h"

#include <cmath>

namespace quorvix {
namespace {

void SetSource(cairo_t* cr, ColorRef color) {
  // Decodes 0x00BBGGRR: red comes from the low byte and blue from the third.
  cairo_set_source_rgb(cr, (color & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0, ((color >> 16) & 0xFF) / 255.0);
}

// The label's and the bar's text: Verdana (or what fontconfig offers for
// it) at the dialog font's 8 points.
PangoLayout* TextLayout(cairo_t* cr, const std::string& text, PangoWeight weight) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Verdana 8");
  pango_font_description_set_weight(font, weight);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  return layout;
}

}  // namespace

CProgressCtrlST::CProgressCtrlST(ProgressBar& bar) : bar_(bar), widget_(gtk_drawing_area_new()) {
  g_object_ref_sink(widget_);
  gtk_widget_add_events(widget_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
  g_signal_connect(widget_, "draw", G_CALLBACK(OnDraw), this);
  // no_show_all keeps a show-all on the window from revealing a bar that the ProgressBar holds
  // hidden. Visibility comes only from IsVisible, here and in ValuesChanged.
  gtk_widget_set_no_show_all(widget_, TRUE);
  gtk_widget_set_visible(widget_, bar_.IsVisible());
  bar_.SetView(this);
}

CProgressCtrlST::~CProgressCtrlST() {
  // The view is cleared first, so the bar stops calling into this object before its images and
  // widget are released.
  bar_.SetView(nullptr);
  Release();
  g_signal_handlers_disconnect_by_data(widget_, this);
  g_object_unref(widget_);
}

void CProgressCtrlST::Release() {
  if (fill_) g_object_unref(fill_);
  if (back_) g_object_unref(back_);
  fill_ = back_ = nullptr;
  tileWidth_ = tileHeight_ = 0;
}

int CProgressCtrlST::SetBitmaps(GdkPixbuf* fill, GdkPixbuf* background) {
  Release();
  // The images are owned even on failure: each non-null one is unreferenced here, and drawing
  // falls back to plain painting.
  if (!fill || !background || gdk_pixbuf_get_width(fill) <= 0 || gdk_pixbuf_get_height(fill) <= 0) {
    if (fill) g_object_unref(fill);
    if (background) g_object_unref(background);
    gtk_widget_queue_draw(widget_);
    return 1;
  }
  fill_ = fill;
  back_ = background;
  // The tile size comes from the fill image alone, and the background is tiled on the same grid.
  tileWidth_ = gdk_pixbuf_get_width(fill);
  tileHeight_ = gdk_pixbuf_get_height(fill);
  gtk_widget_queue_draw(widget_);
  return 0;
}

void CProgressCtrlST::ValuesChanged() {
  gtk_widget_set_visible(widget_, bar_.IsVisible());
  gtk_widget_queue_draw(widget_);
}

void CProgressCtrlST::RepaintRequested() {
  // May come from a worker: the drawing is asked for on the main loop.
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer w) -> gboolean {
    // The reference taken with g_object_ref, and dropped by g_object_unref after this runs, keeps
    // the widget alive even if the control is destroyed before the main loop gets here.
    gtk_widget_queue_draw(GTK_WIDGET(w));
    return G_SOURCE_REMOVE;
  }, g_object_ref(widget_), g_object_unref);
}

int CProgressCtrlST::FilledWidth(int width, int percent) {
  // Example: width 200 at 37 percent gives 200 / 100 = 2.0, times 37 = 74.0, so 74 pixels.
  const float filled = static_cast<float>(width) / 100.0f * static_cast<float>(percent);
  return static_cast<int>(filled);
}

// One pass: the image tiled from the top-left corner into an off-screen
// surface, then its filled part copied to the screen at once.
void CProgressCtrlST::Pass(cairo_t* cr, GdkPixbuf* image, int percent, int width, int height) const {
  int filled = FilledWidth(width, percent);
  if (filled > width) filled = width - 1;
  if (filled <= 0) return;
  // The surface spans the whole bar, but only enough tiles to cover the filled part are drawn into
  // it. The copy below takes just 0..filled, so a tile crossing that edge is clipped rather than
  // scaled.
  cairo_surface_t* off = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* tiles = cairo_create(off);
  // Rounds up to whole tiles: filled 74 with 16-pixel tiles needs 5 columns, which cover 80
  // pixels.
  const int columns = (filled + tileWidth_ - 1) / tileWidth_;
  const int rows = (height + tileHeight_ - 1) / tileHeight_;
  for (int i = 0; i < columns; ++i) {
    for (int j = 0; j < rows; ++j) {
      gdk_cairo_set_source_pixbuf(tiles, image, i * tileWidth_, j * tileHeight_);
      cairo_rectangle(tiles, i * tileWidth_, j * tileHeight_, tileWidth_, tileHeight_);
      cairo_fill(tiles);
    }
  }
  cairo_destroy(tiles);
  cairo_set_source_surface(cr, off, 0, 0);
  cairo_rectangle(cr, 0, 0, filled, height);
  cairo_fill(cr);
  cairo_surface_destroy(off);
}

void CProgressCtrlST::DrawBarText(cairo_t* cr, int width, int height) const {
  const std::string text = bar_.Text();  // copied under the board's lock
  if (text.empty()) return;
  PangoLayout* layout = TextLayout(cr, text, PANGO_WEIGHT_SEMIBOLD);
  // Limits the text to the bar less its 10-pixel left inset, ending it in an ellipsis when it is
  // longer.
  pango_layout_set_width(layout, (width - 10) * PANGO_SCALE);
  pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  int textWidth = 0, textHeight = 0;
  pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
  // Left edge 10 pixels in, top edge 1 down, centred vertically in what is left.
  cairo_set_source_rgb(cr, 1, 1, 1);
  // Example: height 20 and a 12-pixel line give 1 + (19 - 12) / 2 = 4.
  cairo_move_to(cr, 10, 1 + (height - 1 - textHeight) / 2);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

gboolean CProgressCtrlST::OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* self = static_cast<CProgressCtrlST*>(data);
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  // Read once per paint through Values, which copies under the lock without waiting on the
  // user-interface thread.
  const int percent = self->bar_.Values().FillPercent();
  if (!self->fill_ || !self->back_) {
    // Plain painting: a dark trough with a blue fill.
    SetSource(cr, Rgb(26, 26, 38));
    cairo_paint(cr);
    SetSource(cr, Rgb(51, 128, 230));
    cairo_rectangle(cr, 0, 0, std::min(width, FilledWidth(width, percent)), height);
    cairo_fill(cr);
  } else {
    // The background at 100 percent covers the whole width, and the fill is painted over its
    // share; the text then goes on top of both.
    self->Pass(cr, self->back_, 100, width, height);
    self->Pass(cr, self->fill_, percent, width, height);
  }
  self->DrawBarText(cr, width, height);
  return TRUE;
}

CColorStaticST::CColorStaticST() : widget_(gtk_drawing_area_new()) {
  g_object_ref_sink(widget_);
  gtk_widget_add_events(widget_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
  g_signal_connect(widget_, "draw", G_CALLBACK(OnDraw), this);
}

CColorStaticST::~CColorStaticST() {
  g_signal_handlers_disconnect_by_data(widget_, this);
  g_object_unref(widget_);
}

void CColorStaticST::SetTextColor(ColorRef color) {
  textColor_ = color;
  gtk_widget_queue_draw(widget_);
}

void CColorStaticST::SetBkColor(ColorRef color) {
  bkColor_ = color;
  gtk_widget_queue_draw(widget_);
}

void CColorStaticST::SetText(const std::string& text) {
  // An identical text queues no redraw.
  if (text == text_) return;
  text_ = text;
  gtk_widget_queue_draw(widget_);
}

gboolean CColorStaticST::OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* self = static_cast<CColorStaticST*>(data);
  SetSource(cr, self->bkColor_);
  cairo_paint(cr);
  if (self->text_.empty()) return TRUE;
  // Left-aligned and wrapped like a static text control; a trailing line
  // break ("Download completed.\n") adds nothing visible.
  PangoLayout* layout = TextLayout(cr, self->text_, PANGO_WEIGHT_NORMAL);
  // Wraps at the widget's current width, so a narrower label gets more lines, all drawn from the
  // top-left.
  pango_layout_set_width(layout, gtk_widget_get_allocated_width(widget) * PANGO_SCALE);
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  SetSource(cr, self->textColor_);
  cairo_move_to(cr, 0, 0);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  return TRUE;
}

}  // namespace quorvix

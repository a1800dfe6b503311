/*
 * Draws a push button from a row of equal-sized images and turns GTK pointer and key events into a
 * state and a click. LoadBitmaps fills images_. The event handlers set locked_, pressed_ and
 * hovering_, and CurrentImage picks the image from those flags for OnDraw. A press only arms
 * pressed_; the click fires on a release inside the widget or on Space.
 */
#include "controls/skin_button.h"

namespace quorvix {
namespace {

// A copy of `source` with an alpha channel in which pixels of `mask` are clear.
GdkPixbuf* Masked(GdkPixbuf* source, ColorRef mask) {
  // ColorRef is 0x00BBGGRR, so red is the low byte. With substitute_color TRUE, every pixel of
  // exactly that colour gets alpha 0.
  GdkPixbuf* rgba = gdk_pixbuf_add_alpha(source, TRUE, mask & 0xFF, (mask >> 8) & 0xFF, (mask >> 16) & 0xFF);
  return rgba;
}

}  // namespace

CSkinButton::CSkinButton(Desktop& desktop, WindowHandle owner)
    : desktop_(desktop), owner_(owner), widget_(gtk_drawing_area_new()) {
  // Takes over the floating reference, so the widget lives until the destructor's unref whether or
  // not a container also holds it.
  g_object_ref_sink(widget_);
  gtk_widget_set_can_focus(widget_, TRUE);
  gtk_widget_add_events(widget_, GDK_POINTER_MOTION_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_ENTER_NOTIFY_MASK |
                                     GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_KEY_PRESS_MASK);
  g_signal_connect(widget_, "draw", G_CALLBACK(OnDraw), this);
  g_signal_connect(widget_, "motion-notify-event", G_CALLBACK(OnMotion), this);
  g_signal_connect(widget_, "leave-notify-event", G_CALLBACK(OnLeave), this);
  g_signal_connect(widget_, "button-press-event", G_CALLBACK(OnPress), this);
  g_signal_connect(widget_, "button-release-event", G_CALLBACK(OnRelease), this);
  g_signal_connect(widget_, "key-press-event", G_CALLBACK(OnKey), this);
}

CSkinButton::~CSkinButton() {
  // The pending hover timer goes first, since its callback would otherwise run with a pointer to
  // this destroyed button.
  CancelHover();
  for (GdkPixbuf* image : images_) g_object_unref(image);
  // Disconnected before the unref because a container may keep the widget alive, and its later
  // signals must not reach this object.
  g_signal_handlers_disconnect_by_data(widget_, this);
  g_object_unref(widget_);
}

void CSkinButton::Warn(const char* text) { desktop_.ShowMessage(owner_, text, "Error", MessageStyle::Exclamation); }

void CSkinButton::LoadBitmaps(const std::string& resource, ColorRef mask, int width, int height) {
  // Earlier images are released first, so a failed load leaves no images and OnDraw then paints
  // nothing.
  for (GdkPixbuf* image : images_) g_object_unref(image);
  images_.clear();
  GdkPixbuf* bitmap = gdk_pixbuf_new_from_resource(resource.c_str(), nullptr);
  if (!bitmap) Warn("bm.LoadBitmapA(uiResource)");
  if (width <= 0 || height <= 0) Warn("ImageList.Create(Width,Height,TRUE,1,1)");
  if (!bitmap || width <= 0 || height <= 0 || gdk_pixbuf_get_width(bitmap) < width ||
      gdk_pixbuf_get_height(bitmap) < height) {
    Warn("ImageList.Add(&bm,nMask)");
  } else {
    GdkPixbuf* masked = Masked(bitmap, mask);
    // Cuts from the left while a whole image still fits. An 80-pixel strip with width 20 gives
    // images at x 0, 20, 40 and 60; a leftover narrower than width is dropped.
    for (int x = 0; x + width <= gdk_pixbuf_get_width(masked); x += width)
      images_.push_back(gdk_pixbuf_new_subpixbuf(masked, x, 0, width, height));
    g_object_unref(masked);
  }
  if (images_.size() != 4) Warn("ImageList.GetImageCount() != 4");
  if (bitmap) g_object_unref(bitmap);
  gtk_widget_set_size_request(widget_, width, height);
  gtk_widget_queue_draw(widget_);
}

void CSkinButton::SetToolTipText(const std::string& text) { gtk_widget_set_tooltip_text(widget_, text.c_str()); }

void CSkinButton::SetLocked(bool locked) {
  locked_ = locked;
  if (locked) pressed_ = false;
  gtk_widget_queue_draw(widget_);
}

int CSkinButton::CurrentImage() const {
  return locked_ ? kLocked : pressed_ ? kPressed : hovering_ ? kHover : kNormal;
}

gboolean CSkinButton::OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* self = static_cast<CSkinButton*>(data);
  const auto index = static_cast<size_t>(self->CurrentImage());
  if (index < self->images_.size()) {  // an image the list lacks draws nothing
    gdk_cairo_set_source_pixbuf(cr, self->images_[index], 0, 0);
    cairo_paint(cr);
  }
  return TRUE;
}

void CSkinButton::CancelHover() {
  if (hoverTimer_) g_source_remove(hoverTimer_);
  hoverTimer_ = 0;
}

gboolean CSkinButton::OnMotion(GtkWidget*, GdkEventMotion*, gpointer data) {
  auto* self = static_cast<CSkinButton*>(data);
  // tracking_ limits this to one timer per entry into the widget. OnLeave resets it, so the first
  // motion after re-entering arms a fresh timer.
  if (!self->tracking_) {
    // The hover state follows after the pointer rests for a millisecond.
    self->tracking_ = true;
    self->hoverTimer_ = g_timeout_add(1, [](gpointer d) -> gboolean {
      auto* button = static_cast<CSkinButton*>(d);
      button->hoverTimer_ = 0;
      button->hovering_ = true;
      gtk_widget_queue_draw(button->widget_);
      return G_SOURCE_REMOVE;
    }, self);
  }
  return FALSE;
}

gboolean CSkinButton::OnLeave(GtkWidget*, GdkEventCrossing* event, gpointer data) {
  auto* self = static_cast<CSkinButton*>(data);
  // Crossings caused by a grab (the button's own press) are not a leave.
  if (event->mode != GDK_CROSSING_NORMAL) return FALSE;
  // Leaving removes a hover timer that has not fired yet and clears tracking_ and hovering_.
  self->CancelHover();
  self->tracking_ = false;
  self->hovering_ = false;
  gtk_widget_queue_draw(self->widget_);
  return FALSE;
}

gboolean CSkinButton::OnPress(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<CSkinButton*>(data);
  // Only a single press of the primary button arms the button; double-click events fall through
  // unhandled.
  if (event->button != 1 || event->type != GDK_BUTTON_PRESS) return FALSE;
  if (self->locked_) return TRUE;  // swallowed: no pressed image, no click
  // Focus is taken so that a later Space, handled by OnKey, reaches this button.
  gtk_widget_grab_focus(self->widget_);
  self->pressed_ = true;
  gtk_widget_queue_draw(self->widget_);
  return TRUE;
}

gboolean CSkinButton::OnRelease(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<CSkinButton*>(data);
  // pressed_ is set only by an unlocked press, and SetLocked(true) clears it, so a release without
  // such a press is passed on.
  if (event->button != 1 || !self->pressed_) return FALSE;
  self->pressed_ = false;
  gtk_widget_queue_draw(widget);
  // The coordinates are relative to the widget. Releasing after dragging off the allocation
  // restores the image but fires no click.
  const bool over = event->x >= 0 && event->y >= 0 && event->x < gtk_widget_get_allocated_width(widget) &&
                    event->y < gtk_widget_get_allocated_height(widget);
  if (over && self->onClicked) self->onClicked();
  return TRUE;
}

gboolean CSkinButton::OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<CSkinButton*>(data);
  // Unlike OnPress, this does not check locked_.
  if (event->keyval != GDK_KEY_space) return FALSE;
  if (self->onClicked) self->onClicked();
  return TRUE;
}

}  // namespace quorvix

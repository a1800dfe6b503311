/*
 * Builds the installer's borderless window on GTK and drives it. The constructor makes the window,
 * a clipping layout and a fixed container, and wires the close keys and button clicks.
 * OnInitDialog then loads the skin, places each control at fixed pixels, registers with the status
 * board, filters every GDK event for the drag-move, and starts two timers and the run.
 * ControlsChanged copies the board's label and install-button state into the widgets, and every
 * close path ends in OnClose.
 */
#include "app/main_window.h"

namespace quorvix {
namespace {

// The erase handler paints the same colour as 0, 3/255, 30/255, and the label uses it as its
// background, so the label blends into the window.
constexpr ColorRef kWindowColor = Rgb(0, 3, 30);
// Colours handed to LoadBitmaps as each button image's mask colour: black for the install button,
// green for the two small buttons.
constexpr ColorRef kMaskBlack = Rgb(0, 0, 0);
constexpr ColorRef kMaskGreen = Rgb(0, 255, 0);

struct Rect {
  int x, y, width, height;
  // Left and top edges in, right and bottom edges out.
  [[nodiscard]] bool Contains(int px, int py) const {
    // A 20-pixel rect at x 655 holds x 655 to 674; a point at x 675 is outside.
    return px >= x && py >= y && px < x + width && py < y + height;
  }
};

constexpr Rect kMinimizeRect{629, 5, 20, 20};
constexpr Rect kCloseRect{655, 5, 20, 20};

}  // namespace

CTalmethDlg::CTalmethDlg(Installer& installer, GtkDesktop& desktop, Skin skin)
    : installer_(installer),
      board_(installer.board),
      desktop_(desktop),
      skin_(std::move(skin)),
      window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)),
      layout_(gtk_layout_new(nullptr, nullptr)),
      fixed_(gtk_fixed_new()),
      overallProgress_(installer.board.overallProgress),
      fileProgress_(installer.board.fileProgress),
      installButton_(desktop, window_),
      minimizeButton_(desktop, window_),
      closeButton_(desktop, window_) {
  gtk_window_set_title(window(), kWindowTitle);
  gtk_window_set_decorated(window(), FALSE);
  gtk_window_set_resizable(window(), FALSE);
  gtk_widget_set_size_request(window_, kWindowWidth, kWindowHeight);
  gtk_window_set_default_size(window(), kWindowWidth, kWindowHeight);
  gtk_window_set_position(window(), GTK_WIN_POS_CENTER);
  gtk_layout_set_size(GTK_LAYOUT(layout_), kWindowWidth, kWindowHeight);
  gtk_container_add(GTK_CONTAINER(window_), layout_);
  gtk_layout_put(GTK_LAYOUT(layout_), fixed_, 0, 0);
  // Press, release and motion must reach the window and the layout so that the event filter sees
  // them for the drag-move.
  gtk_widget_add_events(window_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
  gtk_widget_add_events(layout_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);

  // The window's own background where nothing covers it (the erase).
  g_signal_connect(fixed_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer self) -> gboolean {
    auto* dlg = static_cast<CTalmethDlg*>(self);
    cairo_set_source_rgb(cr, 0, 3 / 255.0, 30 / 255.0);
    cairo_paint(cr);
    // Sets the board's flag each time the fixed container paints; returning FALSE lets its
    // children draw on top.
    dlg->board_.backgroundErased = true;
    return FALSE;
  }), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
    static_cast<CTalmethDlg*>(self)->OnClose();
    // Returning TRUE stops GTK from destroying the window; OnClose only hides it, and the
    // destructor destroys it.
    return TRUE;
  }), this);
  // Enter and Escape end the window like a close; other keys go on to the
  // focused button (Space clicks it).
  g_signal_connect(window_, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* key, gpointer self) -> gboolean {
    const guint k = key->keyval;
    if (k != GDK_KEY_Escape && k != GDK_KEY_Return && k != GDK_KEY_KP_Enter) return FALSE;
    static_cast<CTalmethDlg*>(self)->OnClose();
    return TRUE;
  }), this);

  installButton_.onClicked = [this] {
    // The callback given to the run closes the window through PostClose.
    installer_.run.OnInstallClicked([this] { PostClose(); });
  };
  minimizeButton_.onClicked = [this] {
    ++iconifyRequests_;
    gtk_window_iconify(window());
  };
  closeButton_.onClicked = [this] { PostClose(); };
}

CTalmethDlg::~CTalmethDlg() {
  // The timer callbacks hold this pointer, so they are removed before the object goes away.
  if (pageTimer_) g_source_remove(pageTimer_);
  if (transferTimer_) g_source_remove(transferTimer_);
  // Puts back plain GTK dispatch, since OnGdkEvent casts its data to this window.
  gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr, nullptr);
  board_.SetWindowView(nullptr);
  board_.mainWindowHandle = nullptr;
  g_signal_handlers_disconnect_by_data(fixed_, this);
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(window_);
}

void CTalmethDlg::Place(GtkWidget* widget, int x, int y, int width, int height) {
  gtk_widget_set_size_request(widget, width, height);
  gtk_fixed_put(GTK_FIXED(fixed_), widget, x, y);
}

void CTalmethDlg::OnInitDialog() {
  if (GdkPixbuf* icon = gdk_pixbuf_new_from_resource(skin_.icon.c_str(), nullptr)) {
    gtk_window_set_icon(window(), icon);
    // gtk_window_set_icon takes its own reference, so this one is released.
    g_object_unref(icon);
  }
  GdkPixbuf* background = gdk_pixbuf_new_from_resource(skin_.background.c_str(), nullptr);
  // A missing background is reported but not fatal: an empty image keeps the layout going.
  if (!background) desktop_.ShowMessage(window_, "IDC_BACKGROUND NULL", "Error", MessageStyle::Exclamation);
  backgroundPicture_ = background ? gtk_image_new_from_pixbuf(background) : gtk_image_new();
  if (background) g_object_unref(background);
  Place(backgroundPicture_, 0, 0, kWindowWidth, kWindowHeight);
  if (page_) {
    page_->Start();
    Place(page_->widget(), 700, 0, 600, 350);  // out of sight until the page says it has loaded
  }

  installButton_.SetToolTipText(kWaitTooltip);
  overallProgress_.SetBitmaps(gdk_pixbuf_new_from_resource(skin_.overallFill.c_str(), nullptr),
                              gdk_pixbuf_new_from_resource(skin_.overallBack.c_str(), nullptr));
  Place(overallProgress_.widget(), 270, 372, 363, 29);
  fileProgress_.SetBitmaps(gdk_pixbuf_new_from_resource(skin_.fileFill.c_str(), nullptr),
                           gdk_pixbuf_new_from_resource(skin_.fileBack.c_str(), nullptr));
  Place(fileProgress_.widget(), 270, 401, 363, 20);
  minimizeButton_.LoadBitmaps(skin_.minimizeButton, kMaskGreen, 20, 20);
  Place(minimizeButton_.widget(), 629, 5, 20, 20);
  closeButton_.LoadBitmaps(skin_.closeButton, kMaskGreen, 20, 20);
  Place(closeButton_.widget(), 655, 5, 20, 20);
  installButton_.SetLocked(true);
  installButton_.LoadBitmaps(skin_.installButton, kMaskBlack, 229, 68);
  Place(installButton_.widget(), 23, 370, 229, 68);
  Place(messageLabel_.widget(), 274, 423, 300, 20);
  messageLabel_.SetTextColor(Rgb(120, 120, 120));
  messageLabel_.SetBkColor(kWindowColor);

  // The board's view and handle are set before the run starts, so the run's first changes can
  // reach this window.
  board_.SetWindowView(this);
  board_.mainWindowHandle = window_;
  // From here on, every GDK event of the process passes through PreTranslateMessage before normal
  // dispatch.
  gdk_event_handler_set(&OnGdkEvent, this, nullptr);
  gtk_widget_show_all(window_);
  gtk_widget_grab_focus(installButton_.widget());  // the first tab stop

  // Both timers keep running until the destructor removes them; the page timer does nothing when
  // no page was set.
  pageTimer_ = g_timeout_add(100, [](gpointer self) -> gboolean {
    auto* dlg = static_cast<CTalmethDlg*>(self);
    if (dlg->page_) dlg->page_->PageTimerTick();
    return G_SOURCE_CONTINUE;
  }, this);
  transferTimer_ = g_timeout_add(400, [](gpointer self) -> gboolean {
    static_cast<CTalmethDlg*>(self)->TransferTextTick();
    return G_SOURCE_CONTINUE;
  }, this);
  // Locks the install button, writes "Initiating Download.." and starts the
  // quiet fetch of the version list.
  installer_.Start();
}

void CTalmethDlg::TransferTextTick() {
  // Quiet transfers, such as the version list fetch that Start begins, never reach the label.
  if (!board_.transferTextChanged || board_.quietTransfer) return;
  const std::string text = board_.TransferText();  // copied under the board's lock
  board_.messageLabel.text = text;
  board_.messageLabel.visible = true;
  ControlsChanged();
}

void CTalmethDlg::ControlsChanged() {
  messageLabel_.SetText(board_.messageLabel.text);
  installButton_.SetLocked(board_.installButton.locked);
  installButton_.SetToolTipText(board_.installButton.tooltip);
}

void CTalmethDlg::PostClose() {
  // Runs OnClose from an idle callback on a later pass of the main loop, after the clicking
  // handler has returned.
  g_idle_add([](gpointer self) -> gboolean {
    static_cast<CTalmethDlg*>(self)->OnClose();
    return G_SOURCE_REMOVE;
  }, this);
}

void CTalmethDlg::OnClose() {
  // This flag is set on every call, even repeated ones; closed_ makes the rest run once, so
  // onClosed fires only once.
  board_.closingRequested = true;
  if (closed_) return;
  closed_ = true;
  desktop_.BeginClosing();
  gtk_widget_hide(window_);
  if (onClosed) onClosed();
}

void CTalmethDlg::OnGdkEvent(GdkEvent* event, gpointer self) {
  static_cast<CTalmethDlg*>(self)->PreTranslateMessage(event);
  gtk_main_do_event(event);
}

// Seen for every event of the window and the widgets inside it, before they
// get it: the top strip drags the window, except over the two small buttons.
void CTalmethDlg::PreTranslateMessage(GdkEvent* event) {
  GdkWindow* top = gtk_widget_get_window(window_);
  // Ignores events that arrive before the window is realised and events that belong to other
  // top-level windows.
  if (!top || !event->any.window || gdk_window_get_toplevel(event->any.window) != top) return;
  int windowX = 0, windowY = 0;
  gtk_window_get_position(window(), &windowX, &windowY);
  if (event->type == GDK_BUTTON_PRESS && event->button.button == 1) {
    // Root coordinates minus the window's position give window-relative ones: a press at root
    // (510, 230) with the window at (500, 200) gives (10, 30), inside the 50-pixel strip, so a
    // drag starts.
    const int x = static_cast<int>(event->button.x_root) - windowX;
    const int y = static_cast<int>(event->button.y_root) - windowY;
    dragOffsetX_ = x;
    dragOffsetY_ = y;
    const bool inStrip = Rect{0, 0, kWindowWidth, kDragStrip}.Contains(x, y);
    dragActive_ = inStrip && !kMinimizeRect.Contains(x, y) && !kCloseRect.Contains(x, y);
  } else if (event->type == GDK_MOTION_NOTIFY && dragActive_) {
    // Keeps the pressed point under the pointer: with offset (10, 30), moving to root (600, 300)
    // puts the window at (590, 270).
    gtk_window_move(window(), static_cast<int>(event->motion.x_root) - dragOffsetX_,
                    static_cast<int>(event->motion.y_root) - dragOffsetY_);
  } else if (event->type == GDK_BUTTON_RELEASE && event->button.button == 1) {
    dragActive_ = false;
  }
}

}  // namespace quorvix

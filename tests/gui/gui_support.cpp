/*
 * Test support for a real GTK window. SetUp starts a private Xvfb, learns its display number
 * through a pipe, points the environment at it and initialises GTK. TearDown stops the server.
 * WaitUntil and Pump drive the default GLib main context so events are handled. Snapshot renders a
 * widget into a cairo RGB24 surface for pixel reads, and ScreenPixel reads the X server's root
 * window. The input helpers send XTest events and then pump, so GTK has seen the event before the
 * caller checks anything.
 */
#include "gui/gui_support.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

extern char** environ;

namespace quorvix::test {

void XvfbEnvironment::SetUp() {
  int fds[2];
  // Xvfb writes its display number and a newline to the descriptor named by -displayfd, so it
  // picks a free display instead of being given one.
  ASSERT_EQ(::pipe(fds), 0);
  const std::string displayFd = std::to_string(fds[1]);
  std::vector<std::string> args = {"/usr/bin/Xvfb", "-displayfd", displayFd, "-screen", "0", "1280x800x24",
                                   "-nolisten", "tcp", "-noreset"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child drops its copy of the read end and sends its error output to /dev/null.
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  pid_ = pid;
  ::close(fds[1]);
  // The write end was closed in this process just above. If Xvfb exits without writing, read
  // returns 0 and number stays empty instead of the read blocking.
  std::string number;
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  ASSERT_FALSE(number.empty()) << "Xvfb did not start";
  ::setenv("DISPLAY", (":" + number).c_str(), 1);
  ::unsetenv("WAYLAND_DISPLAY");
  ::setenv("GDK_BACKEND", "x11", 1);
  ::setenv("NO_AT_BRIDGE", "1", 1);
  // The environment is set first so GTK opens the Xvfb display over X11 rather than any Wayland
  // session, with the accessibility bridge turned off.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
}

void XvfbEnvironment::TearDown() {
  // SIGTERM and then waitpid, so the server is reaped before the test program exits.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

// done is tested before the deadline, so a condition that is already true succeeds even with a
// zero limit. Each round dispatches at most one ready main-loop source without blocking, and
// sleeps 2 ms only when nothing was ready.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void Pump(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  // The extra second keeps WaitUntil's own limit from ending the pump early.
  WaitUntil([&] { return std::chrono::steady_clock::now() > end; }, time + std::chrono::seconds(1));
}

std::ostream& operator<<(std::ostream& out, const Pixel& p) {
  return out << "RGB(" << p.r << "," << p.g << "," << p.b << ")";
}

Snapshot::Snapshot(GtkWidget* window) {
  const int w = gtk_widget_get_allocated_width(window);
  const int h = gtk_widget_get_allocated_height(window);
  // RGB24 keeps each pixel in a native 32-bit word whose top byte is unused.
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(surface_);
  gtk_widget_draw(window, cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface_);
}

Snapshot::~Snapshot() { cairo_surface_destroy(surface_); }

Pixel Snapshot::At(int x, int y) const {
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  // Red is in bits 16-23, green in 8-15 and blue in 0-7. x * 4 steps whole words along a row that
  // is stride bytes long.
  const auto word = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
  return {static_cast<int>((word >> 16) & 0xFF), static_cast<int>((word >> 8) & 0xFF), static_cast<int>(word & 0xFF)};
}

// Scans row by row and returns at the first match. A rectangle with zero width or height gives
// false.
bool Snapshot::Any(int x, int y, int w, int h, const std::function<bool(Pixel)>& test) const {
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i)
      if (test(At(i, j))) return true;
  return false;
}

void Snapshot::Save(const std::string& path) const { cairo_surface_write_to_png(surface_, path.c_str()); }

namespace {
Display* XDisplay() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }
}  // namespace

Pixel ScreenPixel(int x, int y) {
  GdkWindow* root = gdk_get_default_root_window();
  // A 1x1 capture of the root window, whose pixel bytes come in R, G, B order.
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, x, y, 1, 1);
  const guchar* p = gdk_pixbuf_get_pixels(shot);
  Pixel pixel{p[0], p[1], p[2]};
  g_object_unref(shot);
  return pixel;
}

// Each input helper flushes its XTest request and pumps for 30 ms, so GTK has handled the event
// before the caller looks. Screen -1 means the current screen.
void PointerMove(int x, int y) {
  XTestFakeMotionEvent(XDisplay(), -1, x, y, CurrentTime);
  XFlush(XDisplay());
  Pump(std::chrono::milliseconds(30));
}

void PointerButton(bool press) {
  // Button 1 is the primary button. press true sends a press and false a release.
  XTestFakeButtonEvent(XDisplay(), 1, press, CurrentTime);
  XFlush(XDisplay());
  Pump(std::chrono::milliseconds(30));
}

void Key(const char* keysym) {
  // The keysym name is mapped to this server's keycode, and a press and a release are sent
  // together.
  const KeyCode code = XKeysymToKeycode(XDisplay(), XStringToKeysym(keysym));
  XTestFakeKeyEvent(XDisplay(), code, True, CurrentTime);
  XTestFakeKeyEvent(XDisplay(), code, False, CurrentTime);
  XFlush(XDisplay());
  Pump(std::chrono::milliseconds(30));
}

}  // namespace quorvix::test

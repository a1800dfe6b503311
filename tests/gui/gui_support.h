#pragma once
// A real window under Xvfb: the test environment starts an X server of its
// own on a free display number, the fixture makes the installer's window, and
// the helpers read its pixels and send real pointer and key events (XTest).

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/main_window.h"

namespace quorvix::test {

// Starts Xvfb for the test program and GTK on it; stops it afterwards.
class XvfbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;

 private:
  int pid_ = 0;
};

// Runs the main loop until `done` says so or `limit` passes; false on time-out.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));
// Runs the main loop for a while (events in flight settle).
void Pump(std::chrono::milliseconds time);

struct Pixel {
  int r, g, b;
  bool operator==(const Pixel& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& out, const Pixel& p);

// The window as it draws itself (every child included).
class Snapshot {
 public:
  explicit Snapshot(GtkWidget* window);
  ~Snapshot();
  [[nodiscard]] Pixel At(int x, int y) const;
  // Whether any pixel of the rectangle satisfies `test`.
  [[nodiscard]] bool Any(int x, int y, int w, int h, const std::function<bool(Pixel)>& test) const;
  void Save(const std::string& path) const;

 private:
  cairo_surface_t* surface_;
};

// The X server's own pixels at screen coordinates.
Pixel ScreenPixel(int x, int y);

// Real input through XTest, at screen coordinates.
void PointerMove(int x, int y);
void PointerButton(bool press);
void Key(const char* keysym);

}  // namespace quorvix::test

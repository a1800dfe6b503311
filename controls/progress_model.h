#pragma once
// The numeric state and text of one skinned progress bar, apart from any
// painting. `ProgressModel` is the plain arithmetic; `ProgressBar` is what the
// run and the window share: every numeric change is carried out on the
// user-interface thread (the caller waits), the text is guarded by a lock.

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/desktop.h"

namespace quorvix {

struct ProgressModel {
  int32_t lower = 0;
  int32_t upper = 100;
  int32_t range = 100;  // |upper - lower|, or 1 when they are equal; never 0
  int32_t step = 10;
  int32_t pos = 0;

  void SetRange(int32_t newLower, int32_t newUpper);
  void SetStep(int32_t newStep) { step = newStep; }
  // Clamps from below to lower, then from above to upper.
  void SetPos(int32_t n);
  // pos + step; past upper the overshoot continues from lower.
  void StepIt();
  // Whole percent of the bar to fill: (|lower| + pos) * 100 / range, truncated
  // toward zero and exact (a full bar is always 100).
  [[nodiscard]] int FillPercent() const;
};

// What the window puts behind a bar: told of every change so it can repaint.
class ProgressView {
 public:
  virtual ~ProgressView() = default;
  // On the user-interface thread, after the numbers or the visibility changed.
  virtual void ValuesChanged() = 0;
  // The whole bar must be repainted with its background erased (the text
  // changed). Called on the writing thread, which may be a worker.
  virtual void RepaintRequested() = 0;
};

class ProgressBar {
 public:
  // `textLock` guards the text; the status board passes its own lock so that
  // the overall bar's text (the status line) shares it with the transfer text.
  ProgressBar(Desktop& desktop, std::mutex& textLock, bool visible);
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // Any thread; each runs on the user-interface thread while the caller waits.
  void SetRange(int32_t lower, int32_t upper);
  void SetStep(int32_t step);
  void SetPos(int32_t n);
  void StepIt();
  void Show();
  void Hide();
  [[nodiscard]] int32_t GetPos() const;
  [[nodiscard]] std::pair<int32_t, int32_t> GetRange() const;
  [[nodiscard]] bool IsVisible() const;
  // A copy of the whole numeric state. Reads never wait for the
  // user-interface thread: the progress function asks on every call.
  [[nodiscard]] ProgressModel Values() const;

  // Replaces the text and requests a repaint of the whole bar. Any thread.
  void SetText(const std::string& text);
  [[nodiscard]] std::string Text() const;

  // The view is set once by the window, before any worker starts.
  void SetView(ProgressView* view) { view_ = view; }

 private:
  void Change(const std::function<void(ProgressModel&)>& change);

  Desktop& desktop_;
  std::mutex& textLock_;
  mutable std::mutex valuesLock_;  // model_ and visible_: written on the UI thread, read anywhere
  ProgressModel model_;
  bool visible_;
  std::string text_;
  ProgressView* view_ = nullptr;
};

}  // namespace quorvix

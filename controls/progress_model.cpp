/*
 * Keeps a progress bar's arithmetic apart from its threading. ProgressModel clamps, steps and
 * turns its numbers into a fill percent. ProgressBar sends every numeric or visibility change
 * through Change, which applies it on the user-interface thread under valuesLock_ and then tells
 * the view. Reads copy the model under the same lock from any thread, and the text sits behind the
 * lock passed in by the owner.
 */
#include "controls/progress_model.h"

#include <algorithm>
#include <cstdlib>

namespace quorvix {

void ProgressModel::SetRange(int32_t newLower, int32_t newUpper) {
  lower = newLower;
  upper = newUpper;
  // Widened to 64 bits so that lower INT32_MIN and upper INT32_MAX give 4294967295 instead of
  // overflowing; that is then capped at INT32_MAX. Equal bounds give 1, so FillPercent never
  // divides by zero.
  const int64_t width = std::llabs(int64_t{upper} - lower);
  range = width == 0 ? 1 : static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX));
}

// The order matters when lower is above upper: lower 100, upper 0 and n 50 give max(100, 50) =
// 100, then min(0, 100) = 0.
void ProgressModel::SetPos(int32_t n) { pos = std::min(upper, std::max(lower, n)); }

void ProgressModel::StepIt() {
  int64_t next = int64_t{pos} + step;
  // Example: lower 0, upper 100, step 10, pos 95 gives 105, which wraps to 5. Step 250 from 0
  // gives 250, then 150, and the clamp below leaves 100.
  if (next > upper) next += int64_t{lower} - upper;
  // A step wider than the range would still overshoot after the wrap; the
  // native control never holds a position outside its range, so neither do we.
  pos = static_cast<int32_t>(std::clamp<int64_t>(next, std::min(lower, upper), upper));
}

int ProgressModel::FillPercent() const {
  // Multiplying before dividing keeps the exact quotient: 100.0 / range first
  // would leave a full bar of 97 or 161 steps at 99 percent.
  const int64_t filled = (std::llabs(int64_t{lower}) + pos) * 100 / range;
  return static_cast<int>(filled);
}

ProgressBar::ProgressBar(Desktop& desktop, std::mutex& textLock, bool visible)
    : desktop_(desktop), textLock_(textLock), visible_(visible) {}

void ProgressBar::Change(const std::function<void(ProgressModel&)>& change) {
  desktop_.RunOnUiThread([&] {
    {
      std::lock_guard lock(valuesLock_);
      change(model_);
    }
    // Called after the lock is released, because the view's ValuesChanged calls IsVisible, which
    // takes the non-recursive valuesLock_ again.
    if (view_) view_->ValuesChanged();
  });
}

void ProgressBar::SetRange(int32_t lower, int32_t upper) {
  Change([&](ProgressModel& m) { m.SetRange(lower, upper); });
}
void ProgressBar::SetStep(int32_t step) {
  Change([&](ProgressModel& m) { m.SetStep(step); });
}
void ProgressBar::SetPos(int32_t n) {
  Change([&](ProgressModel& m) { m.SetPos(n); });
}
void ProgressBar::StepIt() {
  Change([](ProgressModel& m) { m.StepIt(); });
}
void ProgressBar::Show() {
  // Visibility also goes through Change, so visible_ is written on the user-interface thread under
  // valuesLock_ and the view can show or hide the widget.
  Change([this](ProgressModel&) { visible_ = true; });
}
void ProgressBar::Hide() {
  Change([this](ProgressModel&) { visible_ = false; });
}

ProgressModel ProgressBar::Values() const {
  std::lock_guard lock(valuesLock_);
  return model_;
}

int32_t ProgressBar::GetPos() const { return Values().pos; }

std::pair<int32_t, int32_t> ProgressBar::GetRange() const {
  const ProgressModel m = Values();
  return {m.lower, m.upper};
}

bool ProgressBar::IsVisible() const {
  std::lock_guard lock(valuesLock_);
  return visible_;
}

void ProgressBar::SetText(const std::string& text) {
  {
    std::lock_guard lock(textLock_);
    text_ = text;
  }
  // Requested outside textLock_, from whichever thread wrote the text.
  if (view_) view_->RepaintRequested();
}

std::string ProgressBar::Text() const {
  std::lock_guard lock(textLock_);
  return text_;
}

}  // namespace quorvix

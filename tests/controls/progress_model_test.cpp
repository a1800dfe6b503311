/*
 * Tests ProgressModel's arithmetic and ProgressBar's wiring to a desktop and a view. The model
 * keeps lower, upper, a range width, a step and a position: SetRange keeps the width at least 1 as
 * the absolute difference, SetPos clamps into the bounds, StepIt wraps by the width, and
 * FillPercent truncates. ProgressBar takes a RecordingDesktop and a mutex; its setters go through
 * desktop UI calls and tell a ProgressView about value changes and repaints.
 */
#include "controls/progress_model.h"

#include <gtest/gtest.h>

#include "platform/recording_desktop.h"

namespace quorvix {
namespace {

TEST(ProgressModel, StartsAtZeroOfHundredStepTen) {
  ProgressModel m;
  EXPECT_EQ(m.lower, 0);
  EXPECT_EQ(m.upper, 100);
  EXPECT_EQ(m.range, 100);
  EXPECT_EQ(m.step, 10);
  EXPECT_EQ(m.pos, 0);
}

// SetRange(0, 0) gives width 1, not 0, so FillPercent never divides by zero; SetPos(5) is then
// clamped to the upper bound 0.
TEST(ProgressModel, RangeNeverZeroAndPositionClamped) {
  ProgressModel m;
  m.SetRange(0, 0);
  EXPECT_EQ(m.range, 1);
  m.SetPos(5);
  EXPECT_EQ(m.pos, 0);
  EXPECT_EQ(m.FillPercent(), 0);

  m.SetRange(10, 3);  // reversed bounds: range is the absolute width
  EXPECT_EQ(m.range, 7);

  m.SetRange(-5, 5);
  const std::pair<int32_t, int32_t> clamps[] = {{-9, -5}, {-5, -5}, {0, 0}, {5, 5}, {6, 5},
                                                {INT32_MIN, -5}, {INT32_MAX, 5}};
  for (auto [in, out] : clamps) {
    m.SetPos(in);
    EXPECT_EQ(m.pos, out) << in;
  }
  m.SetRange(INT32_MIN, INT32_MAX);  // wider than 32 bits can say
  EXPECT_GT(m.range, 0);
}

// From 9 with step 1 the value 10 passes upper 9, so a width of 9 is taken off, giving 1.
TEST(ProgressModel, StepItWrapsByTheRangeWidth) {
  ProgressModel m;
  m.SetRange(0, 9);
  m.SetStep(1);
  m.SetPos(9);
  m.StepIt();
  EXPECT_EQ(m.pos, 1);  // 10 + 0 - 9
  m.StepIt();
  EXPECT_EQ(m.pos, 2);

  m.SetRange(0, 3);
  m.SetStep(1);
  m.SetPos(0);
  for (int i = 1; i <= 3; ++i) {
    m.StepIt();
    EXPECT_EQ(m.pos, i);
  }
  m.SetStep(100);  // a step wider than the range stays inside it
  m.StepIt();
  EXPECT_GE(m.pos, 0);
  EXPECT_LE(m.pos, 3);
  m.SetStep(INT32_MAX);  // and never overflows
  m.StepIt();
  EXPECT_LE(m.pos, 3);
}

// Percent is truncated, not rounded: 1 of 3 gives 33, 2 of 3 gives 66, 999 of 1000 gives 99, and
// position 0 in -10..10 is 10 of 20, giving 50.
TEST(ProgressModel, FillPercentTruncates) {
  struct Case {
    int32_t lower, upper, pos, percent;
  } cases[] = {{0, 3, 1, 33},   {0, 3, 2, 66},   {0, 3, 3, 100},  {0, 1, 1, 100},
               {0, 1, 0, 0},    {0, 100, 33, 33}, {0, 7, 7, 100}, {0, 49, 49, 100},
               {0, 1000, 999, 99}, {-10, 10, 0, 50}};
  for (const auto& c : cases) {
    ProgressModel m;
    m.SetRange(c.lower, c.upper);
    m.SetPos(c.pos);
    EXPECT_EQ(m.FillPercent(), c.percent) << c.lower << ".." << c.upper << " at " << c.pos;
  }
  // Every whole range up to 500 reaches exactly 100 at its upper end.
  for (int32_t upper = 1; upper <= 500; ++upper) {
    ProgressModel m;
    m.SetRange(0, upper);
    m.SetPos(upper);
    EXPECT_EQ(m.FillPercent(), 100) << upper;
  }
}

// Counts the callbacks so the test can tell value notifications apart from repaint requests.
class CountingView : public ProgressView {
 public:
  void ValuesChanged() override { ++values; }
  void RepaintRequested() override { ++repaints; }
  int values = 0;
  int repaints = 0;
};

TEST(ProgressBar, ChangesRunOnTheUiThreadAndTellTheView) {
  RecordingDesktop desktop;
  std::mutex lock;
  ProgressBar bar(desktop, lock, /*visible=*/false);
  CountingView view;
  bar.SetView(&view);
  bar.SetRange(0, 4);
  bar.SetStep(1);
  bar.SetPos(3);
  bar.StepIt();
  bar.Show();
  EXPECT_EQ(bar.GetPos(), 4);
  EXPECT_EQ(bar.GetRange(), (std::pair<int32_t, int32_t>{0, 4}));
  EXPECT_TRUE(bar.IsVisible());
  // The five calls before SetText produce five ValuesChanged notifications, and each one uses at
  // least one desktop UI call.
  EXPECT_EQ(view.values, 5);
  EXPECT_GE(desktop.UiCalls(), 5);
  bar.SetText("Preparing Download..");
  EXPECT_EQ(bar.Text(), "Preparing Download..");
  // SetText requests a repaint rather than reporting a value change.
  EXPECT_EQ(view.repaints, 1);
}

}  // namespace
}  // namespace quorvix

// The pages' chart offscreen: what each series holds, the axes' ranges and the ticks it places.
#include <gtest/gtest.h>

#include <QDateTime>
#include <cmath>
#include <memory>

#include "pages/PlotWidget.h"
#include "tests/support/GuiTestSupport.h"

namespace naru::pages {
namespace {

using Axis = PlotWidget::Axis;
using Order = PlotWidget::Order;

// The fixture gives each test a fresh widget with a fixed 480x320 size. The pixel padding and
// plot-area width checks below are measured against that size.
class PlotWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    naru::test::EnsureApplication();  // before the first widget
    plot_ = std::make_unique<PlotWidget>();
    plot_->resize(480, 320);
    plot_->show();
  }
  std::unique_ptr<PlotWidget> plot_;
};

// Lines sorted by ascending x, lines kept in the given order, and markers all report their runs
// through Runs(). The cases show that none of them reorders points, and empty runs are dropped.
TEST_F(PlotWidgetTest, EachKindOfSeriesGivesBackItsRunsAsGiven) {
  const int rising = plot_->AddLine(QPen(Qt::blue), Order::AscendingX);
  const int table = plot_->AddLine(QPen(Qt::red), Order::AsGiven);
  const int markers = plot_->AddMarkers(PlotWidget::Marker::Triangle, 10, Qt::black);
  ASSERT_EQ(plot_->SeriesCount(), 3);

  // Two runs with an empty one between them: two strokes, nothing joined across the gap.
  const std::vector<PlotRun> split = {{{0, 1}, {1, 2}}, {}, {{3, 4}, {5, 0}}};
  // The empty middle run is gone, so the expected result is the two non-empty runs only.
  const std::vector<PlotRun> expected = {{{0, 1}, {1, 2}}, {{3, 4}, {5, 0}}};
  // Out of order in x: a table's curve and markers are kept in the order given, not sorted.
  const PlotRun zigzag = {{5, 1}, {2, 2}, {9, 0}, {2, 3}};
  // A series index, the runs handed to SetRuns, and the runs Runs() must report afterwards.
  struct Case {
    int series;
    std::vector<PlotRun> runs;
    std::vector<PlotRun> held;
  };
  // The last two cases show that no runs and a single empty run both leave the series holding
  // nothing.
  const Case cases[] = {
      {rising, split, expected},     {table, split, expected}, {table, {zigzag}, {zigzag}},
      {markers, {zigzag}, {zigzag}}, {rising, {}, {}},         {table, {{}}, {}},
  };
  // Several cases reuse the same series, so each check depends on SetRuns replacing what the
  // series held before.
  for (const Case& c : cases) {
    plot_->SetRuns(c.series, c.runs);
    EXPECT_EQ(plot_->Runs(c.series), c.held) << "series " << c.series << ", " << c.runs.size() << " runs";
  }

  // New points replace the old ones entirely.
  plot_->SetPoints(rising, {{10, 1}, {11, 1}, {12, 1}});
  plot_->SetPoints(rising, {{20, 2}});
  // After the second call only the single point {20, 2} is left, as one run.
  EXPECT_EQ(plot_->Runs(rising), (std::vector<PlotRun>{{{20, 2}}}));

  // ClearSeries removes the series themselves, not only their points, so the count drops to zero.
  plot_->ClearSeries();
  EXPECT_EQ(plot_->SeriesCount(), 0);
}

TEST_F(PlotWidgetTest, ZoomToDataSpansEveryPointOfEverySeries) {
  // This range is set before any series exists, so the next ZoomToData has no point to span.
  plot_->SetAxisRange(Axis::X, 100, 200);
  plot_->ZoomToData();  // nothing to show: the axes stay
  EXPECT_EQ(plot_->AxisRange(Axis::X), (PlotWidget::Range{100, 200}));

  const int line = plot_->AddLine(QPen(Qt::blue), Order::AsGiven);
  const int markers = plot_->AddMarkers(PlotWidget::Marker::Triangle, 10, Qt::black);
  // The line spans x 1 to 4 and y 3 to 8 across its two runs, and the markers add x 0.5 and y -2.
  // So x becomes 0.5..4 and y becomes -2..8, with each bound taken from whichever series reaches
  // furthest.
  plot_->SetRuns(line, {{{1, 3}, {2, 8}}, {{4, 5}}});
  plot_->SetPoints(markers, {{0.5, 4}, {3, -2}});
  plot_->ZoomToData();
  EXPECT_EQ(plot_->AxisRange(Axis::X), (PlotWidget::Range{0.5, 4}));
  EXPECT_EQ(plot_->AxisRange(Axis::Y), (PlotWidget::Range{-2, 8}));
}

TEST_F(PlotWidgetTest, RoundAxisRangeWidensToRoundSteps) {
  struct Case {
    double low, high;
    double roundLow, roundHigh;
  };
  // Each end moves outward to a multiple of a step picked from the span. For 95..109 the span is
  // 14 and the step 5, so 95 stays and 109 rises to 110.
  const Case cases[] = {
      {95, 109, 95, 110},                // span 14: steps of 5
      {0, 1, 0, 1},                      // steps of 0.2, already on them
      {30094.5, 30205.5, 30050, 30250},  // steps of 50
      {-3.2, 7.9, -5, 10},               // across zero
      {0.0012, 0.0019, 0.0012, 0.002},   // small values: steps of 0.0002, the low end on one
  };
  // All cases reuse the Y axis; each SetAxisRange replaces the previous case's range before it is
  // rounded.
  for (const Case& c : cases) {
    plot_->SetAxisRange(Axis::Y, c.low, c.high);
    plot_->RoundAxisRange(Axis::Y);
    const PlotWidget::Range r = plot_->AxisRange(Axis::Y);
    // The tolerance scales with the expected value, plus a tiny absolute term so that an expected
    // end of 0 still compares.
    EXPECT_NEAR(r.low, c.roundLow, 1e-9 * std::abs(c.roundLow) + 1e-12) << c.low << ".." << c.high;
    EXPECT_NEAR(r.high, c.roundHigh, 1e-9 * std::abs(c.roundHigh) + 1e-12) << c.low << ".." << c.high;
  }
}

// After padding, the old ends must lie the requested number of pixels inside the new ends. This is
// checked on both axes, on a wide range, and on a range around zero.
TEST_F(PlotWidgetTest, PadAxisRangeLeavesThePixelsAskedForPastEachEnd) {
  struct Case {
    Axis axis;
    double low, high, pixels;
  };
  const Case cases[] = {{Axis::X, 0, 110, 6}, {Axis::Y, 100, 4400, 6}, {Axis::Y, -5, 5, 20}};
  for (const Case& c : cases) {
    plot_->SetAxisRange(c.axis, c.low, c.high);
    plot_->PadAxisRange(c.axis, c.pixels);
    const PlotWidget::Range range = plot_->AxisRange(c.axis);
    // The helper maps a value on the axis under test to its pixel coordinate, with the other
    // coordinate held at 0.
    const auto pixel = [&](double value) {
      const QPointF at = plot_->PixelOf(c.axis == Axis::X ? QPointF(value, 0) : QPointF(0, value));
      return c.axis == Axis::X ? at.x() : at.y();
    };
    // Absolute differences keep the check independent of which way the axis' pixels run. A 1-pixel
    // tolerance absorbs rounding.
    EXPECT_NEAR(std::abs(pixel(c.low) - pixel(range.low)), c.pixels, 1) << c.low << ".." << c.high;
    EXPECT_NEAR(std::abs(pixel(range.high) - pixel(c.high)), c.pixels, 1) << c.low << ".." << c.high;
  }
}

TEST_F(PlotWidgetTest, TimeAxisTicksFallOnWholeMinutesLabelledInLocalTime) {
  plot_->SetTimeAxis(QStringLiteral("HH:mm"), 6);
  const QDateTime start = QDateTime::currentDateTime().addSecs(-3600);
  const double from = static_cast<double>(start.toMSecsSinceEpoch());
  // X values are milliseconds since the epoch, and the range is ten minutes wide.
  plot_->SetAxisRange(Axis::X, from, from + 10 * 60 * 1000);
  // The ticks are read after a forced redraw.
  plot_->RedrawNow();

  const std::vector<PlotWidget::Tick> ticks = plot_->Ticks(Axis::X);
  // Ten minutes must give at least 3 ticks and at most 11, so at most one tick per minute.
  ASSERT_GE(ticks.size(), 3u);
  EXPECT_LE(ticks.size(), 11u);
  for (const PlotWidget::Tick& tick : ticks) {
    // Rounding to whole milliseconds first keeps a value just under a minute from being truncated
    // into the previous second.
    const auto ms = static_cast<qint64>(std::llround(tick.value));
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms);
    EXPECT_EQ(at.time().second(), 0) << at.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(tick.label, at.toString(QStringLiteral("HH:mm")));
    // A tick may lie up to one minute beyond either end of the range.
    EXPECT_GE(tick.value, from - 60000);
    EXPECT_LE(tick.value, from + 11 * 60000);
  }
}

TEST_F(PlotWidgetTest, WholeNumberTicksHaveNoFractions) {
  plot_->SetWholeNumberTicks(Axis::Y);
  plot_->SetAxisTitle(Axis::Y, QStringLiteral("Data (0-4095)"));
  // Each tick must have a whole value, and its label must print that integer with no decimal
  // point.
  plot_->SetAxisRange(Axis::Y, 0, 3);
  plot_->RedrawNow();
  const std::vector<PlotWidget::Tick> ticks = plot_->Ticks(Axis::Y);
  ASSERT_FALSE(ticks.empty());
  for (const PlotWidget::Tick& tick : ticks) {
    EXPECT_EQ(tick.value, std::round(tick.value));
    EXPECT_EQ(tick.label, QString::number(static_cast<long long>(std::llround(tick.value))));
  }
}

// The width is read without RedrawNow or any other drawing. It must be known at once and be
// narrower than the widget yet more than half of it.
TEST_F(PlotWidgetTest, ThePlotAreaIsKnownBeforeTheFirstDrawing) {
  // A page thins its lines to this width before anything has been drawn.
  const int width = plot_->PlotAreaWidth();
  EXPECT_GT(width, 240);
  EXPECT_LT(width, 480);
}

}  // namespace
}  // namespace naru::pages

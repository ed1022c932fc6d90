#include "pages/PlotWidget.h"

#include <qcustomplot.h>

#include <QResizeEvent>
#include <cmath>
#include <limits>

namespace naru::pages {
namespace {

/// Dates and times on an axis whose values are milliseconds (the library's date ticker counts in
/// seconds): the ticker's own choice of steps (whole minutes, hours, days), scaled both ways.
class MillisecondTimeTicker final : public QCPAxisTickerDateTime {
 protected:
  double getTickStep(const QCPRange& range) override {
    return 1000 * QCPAxisTickerDateTime::getTickStep(Seconds(range));
  }
  int getSubTickCount(double tickStep) override { return QCPAxisTickerDateTime::getSubTickCount(tickStep / 1000); }
  QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override {
    return QCPAxisTickerDateTime::getTickLabel(tick / 1000, locale, formatChar, precision);
  }
  QVector<double> createTickVector(double tickStep, const QCPRange& range) override {
    QVector<double> ticks = QCPAxisTickerDateTime::createTickVector(tickStep / 1000, Seconds(range));
    for (double& tick : ticks) tick *= 1000;
    return ticks;
  }

 private:
  static QCPRange Seconds(const QCPRange& range) { return QCPRange(range.lower / 1000, range.upper / 1000); }
};

/// 1, 2, 5 or 10 times the power of ten of `x`: the next one up (`up`), or the nearest.
double NiceNumber(double x, bool up) {
  const double power = std::pow(10.0, std::floor(std::log10(x)));
  const double mantissa = x / power;
  double nice = 10;
  if (up) nice = mantissa <= 1 ? 1 : mantissa <= 2 ? 2 : mantissa <= 5 ? 5 : 10;
  else nice = mantissa < 1.5 ? 1 : mantissa < 3 ? 2 : mantissa < 7 ? 5 : 10;
  return nice * power;
}

/// A gap between two runs: the library ends a stroke at a point without a value.
constexpr double kGap = std::numeric_limits<double>::quiet_NaN();

/// The points of a data container, split into runs at the gaps.
template <typename Container>
std::vector<PlotRun> RunsOf(const Container& data) {
  std::vector<PlotRun> runs;
  bool open = false;
  for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
    if (std::isnan(it->value)) {
      open = false;
      continue;
    }
    if (!open) runs.emplace_back();
    open = true;
    runs.back().emplace_back(it->key, it->value);
  }
  return runs;
}

}  // namespace

/// The library's plot, with its layout pass reachable: the page asks for the plot area's width
/// before the first drawing has laid it out.
class PlotWidget::Surface final : public QCustomPlot {
 public:
  using QCustomPlot::QCustomPlot;
  /// Places the axes for the widget's size now, also while it is hidden and has had no resize
  /// event yet.
  void LayOut() {
    setViewport(rect());
    updateLayout();
  }
};

/// One series: an AscendingX line is a graph (sorted keys, drawn from the visible part only); a
/// line in any order and the markers are a curve (drawn in the order of its points).
struct PlotWidget::Series {
  QCPGraph* graph = nullptr;
  QCPCurve* curve = nullptr;
  [[nodiscard]] QCPAbstractPlottable* plottable() const {
    return graph != nullptr ? static_cast<QCPAbstractPlottable*>(graph) : curve;
  }
};

PlotWidget::PlotWidget(QWidget* parent) : QWidget(parent), surface_(new Surface(this)) {
  surface_->legend->setVisible(false);
  // Lines are drawn plain (no antialiasing), as one polyline each: a chart redrawn on every
  // reading must cost little.
  surface_->setNotAntialiasedElements(QCP::aeAll);
  surface_->setPlottingHints(QCP::phCacheLabels | QCP::phFastPolylines);
  surface_->setGeometry(rect());
}

PlotWidget::~PlotWidget() = default;

void PlotWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  surface_->setGeometry(rect());
}

namespace {
QCPScatterStyle::ScatterShape ShapeOf(PlotWidget::Marker shape) {
  switch (shape) {
    case PlotWidget::Marker::Triangle: return QCPScatterStyle::ssTriangle;
  }
  return QCPScatterStyle::ssTriangle;
}

QCPAxis* AxisOf(QCustomPlot& plot, PlotWidget::Axis axis) {
  return axis == PlotWidget::Axis::X ? plot.xAxis : plot.yAxis;
}
}  // namespace

void PlotWidget::SetTimeAxis(const QString& format, int ticks) {
  auto ticker = QSharedPointer<MillisecondTimeTicker>::create();
  ticker->setDateTimeFormat(format);
  ticker->setTickCount(ticks);
  surface_->xAxis->setTicker(ticker);
}

void PlotWidget::SetAxisTitle(Axis axis, const QString& title) { AxisOf(*surface_, axis)->setLabel(title); }

QString PlotWidget::AxisTitle(Axis axis) const { return AxisOf(*surface_, axis)->label(); }

void PlotWidget::SetWholeNumberTicks(Axis axis) {
  auto ticker = QSharedPointer<QCPAxisTickerFixed>::create();
  ticker->setTickStep(1);
  ticker->setScaleStrategy(QCPAxisTickerFixed::ssMultiples);
  QCPAxis* a = AxisOf(*surface_, axis);
  a->setTicker(ticker);
  a->setNumberFormat(QStringLiteral("f"));
  a->setNumberPrecision(0);
}

void PlotWidget::SetTickStep(Axis axis, double step) {
  auto ticker = QSharedPointer<QCPAxisTickerFixed>::create();
  ticker->setTickStep(step);
  ticker->setScaleStrategy(QCPAxisTickerFixed::ssNone);
  QCPAxis* a = AxisOf(*surface_, axis);
  a->setTicker(ticker);
  a->setNumberFormat(QStringLiteral("f"));
  a->setNumberPrecision(0);
}

void PlotWidget::SetAxisRange(Axis axis, double low, double high) { AxisOf(*surface_, axis)->setRange(low, high); }

void PlotWidget::RoundAxisRange(Axis axis) {
  const Range range = AxisRange(axis);
  const double span = range.high - range.low;
  if (!(span > 0) || !std::isfinite(span)) return;
  // About five ticks across: the span rounded up, cut in four, to a round step.
  const double step = NiceNumber(NiceNumber(span, true) / 4, false);
  // An end already on a step stays there, whatever the rounding of the division.
  auto steps = [step](double value, double (*toWhole)(double)) {
    const double q = value / step;
    const double nearest = std::round(q);
    return (std::abs(q - nearest) < 1e-9 ? nearest : toWhole(q)) * step;
  };
  SetAxisRange(axis, steps(range.low, std::floor), steps(range.high, std::ceil));
}

void PlotWidget::PadAxisRange(Axis axis, double pixels) {
  surface_->setGeometry(rect());
  surface_->LayOut();  // the axis's length for the tick labels of the range as it is now
  const QCPAxisRect* area = surface_->axisRect();
  const double length = axis == Axis::X ? area->width() : area->height();
  QCPAxis* a = AxisOf(*surface_, axis);
  const QCPRange range = a->range();
  if (!(pixels > 0) || !(length > 2 * pixels) || !(range.size() > 0)) return;
  // The old span takes the length less both margins: each margin is worth this much of the axis.
  const double pad = range.size() * pixels / (length - 2 * pixels);
  a->setRange(range.lower - pad, range.upper + pad);
}

PlotWidget::Range PlotWidget::AxisRange(Axis axis) const {
  const QCPRange range = AxisOf(*surface_, axis)->range();
  return {range.lower, range.upper};
}

std::vector<PlotWidget::Tick> PlotWidget::Ticks(Axis axis) const {
  const QCPAxis* a = AxisOf(*surface_, axis);
  const QVector<double> values = a->tickVector();
  const QVector<QString> labels = a->tickVectorLabels();
  std::vector<Tick> ticks;
  for (qsizetype i = 0; i < values.size(); ++i) ticks.push_back({values[i], labels.value(i)});
  return ticks;
}

void PlotWidget::ZoomToData() { surface_->rescaleAxes(); }

int PlotWidget::AddLine(const QPen& pen, Order order) {
  auto series = std::make_unique<Series>();
  if (order == Order::AscendingX) {
    series->graph = surface_->addGraph();
    // The points given are what is drawn: the callers thin long series themselves, keeping
    // every spike, which the library's own sampling does not promise.
    series->graph->setAdaptiveSampling(false);
  } else {
    series->curve = new QCPCurve(surface_->xAxis, surface_->yAxis);
  }
  series->plottable()->setPen(pen);
  series_.push_back(std::move(series));
  return static_cast<int>(series_.size()) - 1;
}

int PlotWidget::AddMarkers(Marker shape, double size, const QColor& colour) {
  auto series = std::make_unique<Series>();
  series->curve = new QCPCurve(surface_->xAxis, surface_->yAxis);
  series->curve->setLineStyle(QCPCurve::lsNone);
  series->curve->setScatterStyle(QCPScatterStyle(ShapeOf(shape), QPen(colour), QBrush(colour), size));
  series_.push_back(std::move(series));
  return static_cast<int>(series_.size()) - 1;
}

void PlotWidget::SetPen(int series, const QPen& pen) {
  series_.at(static_cast<std::size_t>(series))->plottable()->setPen(pen);
}

QPen PlotWidget::Pen(int series) const { return series_.at(static_cast<std::size_t>(series))->plottable()->pen(); }

void PlotWidget::SetRuns(int series, const std::vector<PlotRun>& runs) {
  const Series& s = *series_.at(static_cast<std::size_t>(series));
  std::size_t total = 0;
  for (const PlotRun& run : runs) total += run.size() + 1;
  if (s.graph != nullptr) {
    QVector<QCPGraphData> points;
    points.reserve(static_cast<qsizetype>(total));
    for (const PlotRun& run : runs) {
      if (run.empty()) continue;
      if (!points.isEmpty()) points.append(QCPGraphData(points.back().key, kGap));
      for (const QPointF& p : run) points.append(QCPGraphData(p.x(), p.y()));
    }
    s.graph->data()->set(points, true);
  } else {
    QVector<QCPCurveData> points;
    points.reserve(static_cast<qsizetype>(total));
    for (const PlotRun& run : runs) {
      if (run.empty()) continue;
      if (!points.isEmpty()) points.append(QCPCurveData(static_cast<double>(points.size()), points.back().key, kGap));
      for (const QPointF& p : run) points.append(QCPCurveData(static_cast<double>(points.size()), p.x(), p.y()));
    }
    s.curve->data()->set(points, true);
  }
}

std::vector<PlotRun> PlotWidget::Runs(int series) const {
  const Series& s = *series_.at(static_cast<std::size_t>(series));
  return s.graph != nullptr ? RunsOf(*s.graph->data()) : RunsOf(*s.curve->data());
}

int PlotWidget::SeriesCount() const { return static_cast<int>(series_.size()); }

void PlotWidget::ClearSeries() {
  surface_->clearPlottables();
  series_.clear();
}

int PlotWidget::PlotAreaWidth() const {
  QCPAxisRect* area = surface_->axisRect();
  if (area->width() <= 0) surface_->LayOut();
  return area->width();
}

QPointF PlotWidget::PixelOf(QPointF value) const {
  if (surface_->axisRect()->width() <= 0) surface_->LayOut();  // not drawn yet: lay it out first
  return {surface_->xAxis->coordToPixel(value.x()), surface_->yAxis->coordToPixel(value.y())};
}

double PlotWidget::MarkerSize(int series) const {
  const Series& s = *series_.at(static_cast<std::size_t>(series));
  return s.curve != nullptr ? s.curve->scatterStyle().size() : s.graph->scatterStyle().size();
}

void PlotWidget::Redraw() { surface_->replot(QCustomPlot::rpQueuedReplot); }

void PlotWidget::RedrawNow() { surface_->replot(QCustomPlot::rpImmediateRefresh); }

QWidget* PlotWidget::Canvas() const { return surface_; }

}  // namespace naru::pages

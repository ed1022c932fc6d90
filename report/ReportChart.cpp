/*
 * RoundTicks chooses a step of 1, 2, 5 or 10 times a power of ten no smaller than the raw step and
 * widens the range outward to multiples of it. DrawCalibrationChart takes the axis ranges from the
 * points with zero included at the low end, reserves room at the left and bottom for tick labels
 * and titles, maps values into the plot through the tick range, then draws grid, frame, labels,
 * titles, and the line with triangle markers. The painter's state is saved at the start and
 * restored at the end.
 */
#include "report/ReportChart.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

#include "report/PageFlow.h"

namespace naru::report {

AxisTicks RoundTicks(double low, double high, int count) {
  // An empty or inverted range becomes one unit wide, so raw is positive and log10 is defined.
  if (!(high > low)) high = low + 1;
  const double raw = (high - low) / std::max(count, 1);
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  double step = power;
  // E.g. 0 to 730 in 8 steps: raw 91.25, power 10; 10, 20 and 50 are too small, so the step is
  // 100.
  for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
    step = factor * power;
    if (step >= raw) break;
  }
  // Continuing that example: first 0, last 800.
  return {std::floor(low / step) * step, step, std::ceil(high / step) * step};
}

void DrawCalibrationChart(QPainter& painter, const QRectF& frame, std::span<const CalibPoint> points,
                          double unitsPerMm) {
  const QFont tickFont = ReportFont(7);
  const QFont titleFont = ReportFont(8, true);
  const QFontMetricsF tickMetrics(tickFont, painter.device());
  const QFontMetricsF titleMetrics(titleFont, painter.device());

  // With no points the axes still show a volume of 0 to 1 and the full level range.
  double xLow = 0, xHigh = 1, yLow = 0, yHigh = 4095;
  if (!points.empty()) {
    const auto [xMin, xMax] = std::minmax_element(
        points.begin(), points.end(), [](const CalibPoint& a, const CalibPoint& b) { return a.liters < b.liters; });
    const auto [yMin, yMax] = std::minmax_element(
        points.begin(), points.end(), [](const CalibPoint& a, const CalibPoint& b) { return a.data < b.data; });
    // Axes start at zero unless a value is negative.
    xLow = std::min(0.0, double(xMin->liters));
    xHigh = xMax->liters;
    yLow = std::min(0.0, double(yMin->data));
    yHigh = yMax->data;
  }
  const AxisTicks xTicks = RoundTicks(xLow, xHigh, 8);
  const AxisTicks yTicks = RoundTicks(yLow, yHigh, 6);

  const double gap = unitsPerMm * 1.5;
  // Room for the label of the last y tick, the rotated title and two gaps.
  const double leftSpace =
      tickMetrics.horizontalAdvance(QString::number(yTicks.last)) + titleMetrics.height() + 2 * gap;
  const double bottomSpace = tickMetrics.height() + titleMetrics.height() + 2 * gap;
  const QRectF plot(frame.left() + leftSpace, frame.top() + gap, frame.width() - leftSpace - gap,
                    frame.height() - bottomSpace - gap);
  const auto toX = [&](double x) {
    // The first tick lands on the plot's left edge and the last on its right.
    return plot.left() + (x - xTicks.first) / (xTicks.last - xTicks.first) * plot.width();
  };
  const auto toY = [&](double y) {
    // Values rise upward, so they are measured up from the plot's bottom.
    return plot.bottom() - (y - yTicks.first) / (yTicks.last - yTicks.first) * plot.height();
  };

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const double thin = unitsPerMm * 0.15;
  painter.setFont(tickFont);
  painter.setPen(QPen(QColor(220, 220, 220), thin));
  // Rounded so a quotient such as 7.9999 still counts 8 intervals, giving 9 grid lines.
  const int xCount = static_cast<int>(std::lround((xTicks.last - xTicks.first) / xTicks.step));
  const int yCount = static_cast<int>(std::lround((yTicks.last - yTicks.first) / yTicks.step));
  for (int i = 0; i <= xCount; ++i) {
    const double x = toX(xTicks.first + i * xTicks.step);
    painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
  }
  for (int i = 0; i <= yCount; ++i) {
    const double y = toY(yTicks.first + i * yTicks.step);
    painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
  }

  painter.setPen(QPen(Qt::black, thin * 2));
  painter.drawRect(plot);
  for (int i = 0; i <= xCount; ++i) {
    const double value = xTicks.first + i * xTicks.step;
    const QString text = QString::number(value);
    const double x = toX(value);
    // A box as wide as the plot centred on x, so any label is centred under its tick.
    painter.drawText(QRectF(x - plot.width() / 2, plot.bottom() + gap / 2, plot.width(), tickMetrics.height()),
                     Qt::AlignHCenter | Qt::AlignTop, text);
  }
  for (int i = 0; i <= yCount; ++i) {
    const double value = yTicks.first + i * yTicks.step;
    const double y = toY(value);
    painter.drawText(QRectF(frame.left(), y - tickMetrics.height() / 2, leftSpace - gap, tickMetrics.height()),
                     Qt::AlignRight | Qt::AlignVCenter, QString::number(value));
  }

  painter.setFont(titleFont);
  painter.drawText(QRectF(plot.left(), frame.bottom() - titleMetrics.height(), plot.width(), titleMetrics.height()),
                   Qt::AlignHCenter, QStringLiteral("Volume (litres)"));
  painter.save();
  // Turned a quarter anticlockwise about the frame's left edge at the plot's middle height, the
  // title's box, centred on that point along its length, runs upward beside the plot.
  painter.translate(frame.left(), plot.center().y());
  painter.rotate(-90);
  painter.drawText(QRectF(-plot.height() / 2, 0, plot.height(), titleMetrics.height()), Qt::AlignHCenter,
                   QStringLiteral("Level reading (0-4095)"));
  painter.restore();

  // Fewer than two points: axes only, no line or markers.
  if (points.size() >= 2) {
    QPolygonF line;
    for (const CalibPoint& p : points) line << QPointF(toX(p.liters), toY(p.data));
    painter.setPen(QPen(QColor(0, 90, 170), thin * 3));
    painter.drawPolyline(line);
    // Triangles, as the page marks its points.
    const double half = unitsPerMm * 1.2;
    painter.setBrush(QColor(0, 90, 170));
    painter.setPen(Qt::NoPen);
    for (const QPointF& at : line) {
      // An upward triangle 2.4 mm wide and tall at one unit per mm: the apex half above the point,
      // the base half below.
      const QPointF triangle[] = {
          {at.x(), at.y() - half}, {at.x() - half, at.y() + half}, {at.x() + half, at.y() + half}};
      painter.drawPolygon(triangle, 3);
    }
  }
  painter.restore();
}

}  // namespace naru::report

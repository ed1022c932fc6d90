#pragma once
// The calibration table's curve, drawn with a painter as the Calibration Table page draws it:
// litres along the bottom, the level reading up the side, the points joined in table order and
// marked with triangles.
#include <QRectF>
#include <span>

#include "link/Records.h"

class QPainter;

namespace naru::report {

/// Draws the chart of `points` into `frame`: axes with round ticks, their titles, a light grid,
/// the line and the markers. Fewer than two points draw the axes alone.
void DrawCalibrationChart(QPainter& painter, const QRectF& frame, std::span<const CalibPoint> points,
                          double unitsPerMm);

/// Round tick values that cover [low, high] in about `count` steps: 1, 2 or 5 times a power of 10.
struct AxisTicks {
  double first = 0;
  double step = 1;
  double last = 1;
};
[[nodiscard]] AxisTicks RoundTicks(double low, double high, int count);

}  // namespace naru::report

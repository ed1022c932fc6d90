/*
 * Checks a run of calibration points before it goes to the sensor and returns the first fault as a
 * point counted from 1 and one sentence, or an empty message.
 */
#include "pages/core/CalibrationTableCheck.h"

#include <algorithm>

namespace naru::pages {

TableFault CheckTableForSensor(std::span<const CalibPoint> points) {
  TableFault fault;
  if (points.empty()) {
    fault.message = "the table has no points; it needs at least 2";
    return fault;
  }
  if (points.size() == 1) {
    fault.message = "the table has 1 point; it needs at least 2";
    return fault;
  }
  for (std::size_t i = 1; i < points.size(); ++i) {
    // Names are counted from 1, so at i = 2 point 3 is compared with point 2.
    const std::string point = "point " + std::to_string(i + 1);
    const std::string before = "point " + std::to_string(i);
    // The volume is tested first, so a point that fails on both is reported for its volume.
    if (points[i].liters <= points[i - 1].liters)
      fault.message = point + " (" + std::to_string(points[i].liters) + " L) does not rise above " + before + " (" +
                      std::to_string(points[i - 1].liters) + " L); the volumes must rise from point to point";
    else if (points[i].data <= points[i - 1].data)
      fault.message = point + " (data " + std::to_string(points[i].data) + ") does not rise above " + before +
                      " (data " + std::to_string(points[i - 1].data) + "); the levels must rise from point to point";
    if (!fault.ok()) {
      fault.point = i + 1;
      return fault;
    }
  }
  return fault;
}

TableFault CheckTableForSensor(const CalibTable& table) {
  // A pointCount of 40 is read as 30, so the span never runs past the points array.
  const auto count = static_cast<std::size_t>(std::min<int>(table.pointCount, kCalibPointsMax));
  return CheckTableForSensor(std::span(table.points, count));
}

}  // namespace naru::pages

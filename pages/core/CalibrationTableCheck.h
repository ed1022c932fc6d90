#pragma once
// What a calibration table must be before it is written to the sensor: at least two points, the
// volumes and the levels rising from point to point, so that the sensor finds one volume for
// every level between the first point and the last. naructl and the window refuse the same tables
// with the same words.
#include <cstddef>
#include <span>
#include <string>

#include "link/Records.h"

namespace naru::pages {

/// The first fault of a table, or none.
struct TableFault {
  /// The point at fault, counted from 1; 0 when the number of points is at fault (or none is).
  std::size_t point = 0;
  /// Empty when the table may be written; otherwise one sentence without a capital or a full
  /// stop, e.g. "point 3 (55 L) does not rise above point 2 (60 L); the volumes must rise from
  /// point to point".
  std::string message;
  [[nodiscard]] bool ok() const noexcept { return message.empty(); }
};

/// The first thing that keeps `points` from being the sensor's table: fewer than 2 points, else
/// the first point whose volume or level does not rise above its predecessor's.
[[nodiscard]] TableFault CheckTableForSensor(std::span<const CalibPoint> points);
/// The same for the table's points in use (at most 30).
[[nodiscard]] TableFault CheckTableForSensor(const CalibTable& table);

}  // namespace naru::pages

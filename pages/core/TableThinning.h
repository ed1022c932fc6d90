#pragma once
// Thinning a long calibration capture to the sensor's table: the kept points, first and last
// included, are those whose linear interpolation comes closest to every captured point, in the
// sense of the smallest largest error. Exact, by dynamic programming over the points.
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "link/Records.h"

namespace naru::pages {

/// The points of the sensor's table, which a thinned capture is made for.
inline constexpr std::size_t kThinnedPointsDefault = static_cast<std::size_t>(kCalibPointsMax);
/// The longest capture that is thinned: the work grows with the cube of its length, and this
/// many points still take well under a second.
inline constexpr std::size_t kCapturePointsMax = 1000;

struct ThinningResult {
  /// Indices into the capture, rising, the first and last point always among them.
  std::vector<std::size_t> kept;
  /// The largest |volume - interpolated volume| over every captured point, in litres.
  double largestError = 0;
  /// Empty on success; otherwise one sentence saying what is wrong with the capture or the count.
  std::string error;
  [[nodiscard]] bool ok() const noexcept { return error.empty(); }
};

/// Keeps at most `maxPoints` (at least 2) of `capture`, whose levels must rise strictly: two
/// points at one level give no single volume there, so they are refused as unsorted ones are.
/// Of the choices with the smallest largest error the one with the most points is returned, so
/// that a table uses the sensor's rows where they cost nothing (a straight line keeps
/// `maxPoints` of its points); fewer points only when they are strictly better. A capture of at
/// most `maxPoints` points is kept whole.
[[nodiscard]] ThinningResult ThinCapture(std::span<const CalibPoint> capture,
                                         std::size_t maxPoints = kThinnedPointsDefault);

}  // namespace naru::pages

#include "pages/core/TableThinning.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace naru::pages {
namespace {

/// The largest error of the captured points strictly between `first` and `last` when the table
/// goes straight from the one to the other. Integer arithmetic up to one division per point, so
/// that points on the line give exactly zero.
double SegmentError(std::span<const CalibPoint> capture, std::size_t first, std::size_t last) {
  const std::int64_t d0 = capture[first].data;
  const std::int64_t v0 = capture[first].liters;
  const std::int64_t span = static_cast<std::int64_t>(capture[last].data) - d0;
  const std::int64_t rise = static_cast<std::int64_t>(capture[last].liters) - v0;
  std::int64_t worst = 0;  // in litres times `span`
  for (std::size_t k = first + 1; k < last; ++k) {
    const std::int64_t off = (static_cast<std::int64_t>(capture[k].liters) - v0) * span -
                             rise * (static_cast<std::int64_t>(capture[k].data) - d0);
    worst = std::max(worst, off < 0 ? -off : off);
  }
  return static_cast<double>(worst) / static_cast<double>(span);
}

std::string CheckCapture(std::span<const CalibPoint> capture, std::size_t maxPoints) {
  if (maxPoints < 2)
    return "a table needs at least 2 points, its first and last; asked for " + std::to_string(maxPoints);
  if (capture.size() > kCapturePointsMax)
    return "the capture holds " + std::to_string(capture.size()) + " points; at most " +
           std::to_string(kCapturePointsMax) + " are thinned";
  for (std::size_t i = 1; i < capture.size(); ++i)
    if (capture[i].data <= capture[i - 1].data)
      return "the levels must rise from point to point: point " + std::to_string(i + 1) + " (data " +
             std::to_string(capture[i].data) + ") does not rise above point " + std::to_string(i) + " (data " +
             std::to_string(capture[i - 1].data) + ")";
  return {};
}

}  // namespace

ThinningResult ThinCapture(std::span<const CalibPoint> capture, std::size_t maxPoints) {
  ThinningResult result;
  result.error = CheckCapture(capture, maxPoints);
  if (!result.ok()) return result;
  const std::size_t n = capture.size();
  if (n <= maxPoints) {
    for (std::size_t i = 0; i < n; ++i) result.kept.push_back(i);
    return result;
  }

  // segment[i * n + j]: the largest error between kept neighbours i < j.
  std::vector<double> segment(n * n, 0.0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 2; j < n; ++j) segment[i * n + j] = SegmentError(capture, i, j);

  // best[j]: the smallest largest error over the points up to j with j kept, using `count`
  // points from point 0; from[count][j]: the kept point before j in that choice.
  constexpr double kNone = std::numeric_limits<double>::infinity();
  constexpr std::size_t kNoPoint = std::numeric_limits<std::size_t>::max();
  std::vector<double> best(n, kNone);
  best[0] = 0;
  std::vector<std::vector<std::size_t>> from(maxPoints + 1, std::vector<std::size_t>(n, kNoPoint));
  double bestLargest = kNone;
  std::size_t bestCount = 0;
  for (std::size_t count = 2; count <= maxPoints; ++count) {
    std::vector<double> next(n, kNone);
    for (std::size_t j = count - 1; j < n; ++j)
      for (std::size_t i = count - 2; i < j; ++i) {
        if (best[i] == kNone) continue;
        const double largest = std::max(best[i], segment[i * n + j]);
        if (largest < next[j]) {
          next[j] = largest;
          from[count][j] = i;
        }
      }
    best = std::move(next);
    // Not strictly: more points win a tie, so the table uses the rows the sensor has where they
    // cost nothing. Equal errors compare equal: each is one correctly rounded quotient.
    if (best[n - 1] <= bestLargest) {
      bestLargest = best[n - 1];
      bestCount = count;
    }
  }

  result.largestError = bestLargest;
  result.kept.resize(bestCount);
  std::size_t point = n - 1;
  for (std::size_t count = bestCount; count >= 1; --count) {
    result.kept[count - 1] = point;
    if (count > 1) point = from[count][point];
  }
  return result;
}

}  // namespace naru::pages

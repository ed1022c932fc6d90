#pragma once
// Where a chart's value axis puts its ticks: at round numbers (1, 2 or 5 times a power of ten)
// from zero, whatever the axis's range, so that a maximum of 4504 reads 0, 1000, ... 4000 rather
// than fifths of the range.

namespace naru::pages {

/// The distance between ticks for an axis from `min` to `max`: the smallest of 1, 2 or 5 times a
/// power of ten that gives at most `maxTicks` intervals over the range. At least 1 (the axes
/// count whole litres and data steps); 1 for an empty or reversed range.
[[nodiscard]] double RoundTickInterval(double min, double max, int maxTicks = 6) noexcept;

}  // namespace naru::pages

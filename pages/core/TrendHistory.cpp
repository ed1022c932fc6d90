/*
 * Keeps samples in a fixed vector used as a ring: start_ is the slot of the oldest, count_ how
 * many are held, and at(i) turns a position in time order into a slot. Add and AddGap never let a
 * time fall below the newest, so time order holds and LowerBound can binary-search it. Visible
 * finds its window with two searches, widens it by one sample each side, and walks only those
 * samples, ending lines at gaps and, when thinning, keeping each column's lowest and highest
 * reading.
 */
#include "pages/core/TrendHistory.h"

#include <algorithm>

namespace naru::pages {

// A capacity of 0 becomes 1, so the modulo in at() and Push never divides by zero.
TrendHistory::TrendHistory(std::size_t capacity) : ring_(std::max<std::size_t>(capacity, 1)) {}

void TrendHistory::Push(const TrendSample& sample) {
  if (count_ < ring_.size()) {
    // Not yet full: the slot after the newest, e.g. capacity 4, start 2, count 1 gives slot 3.
    ring_[(start_ + count_) % ring_.size()] = sample;
    ++count_;
    return;
  }
  // Full: the newest takes the oldest's place.
  ring_[start_] = sample;
  // E.g. capacity 3, full, start 0: slot 0 is overwritten and start becomes 1, so at(0) is slot 1
  // and at(2) is the new sample.
  start_ = (start_ + 1) % ring_.size();
}

void TrendHistory::Add(std::int64_t timeMs, const TrendValues& values) {
  if (count_ > 0) timeMs = std::max(timeMs, at(count_ - 1).timeMs);
  Push(TrendSample{timeMs, values, false});
}

void TrendHistory::AddGap(std::int64_t timeMs) {
  // Before the first reading there is no line to break.
  if (count_ == 0 || at(count_ - 1).gap) return;
  Push(TrendSample{std::max(timeMs, at(count_ - 1).timeMs), TrendValues{}, true});
}

void TrendHistory::Clear() noexcept {
  // The storage is kept; old samples stay in place until later pushes overwrite them.
  start_ = 0;
  count_ = 0;
}

std::optional<std::int64_t> TrendHistory::FirstTimeMs() const noexcept {
  if (count_ == 0) return std::nullopt;
  return at(0).timeMs;
}

std::optional<std::int64_t> TrendHistory::LastTimeMs() const noexcept {
  if (count_ == 0) return std::nullopt;
  return at(count_ - 1).timeMs;
}

std::size_t TrendHistory::LowerBound(std::int64_t timeMs) const noexcept {
  std::size_t low = 0;
  std::size_t high = count_;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (at(middle).timeMs < timeMs) low = middle + 1;
    else high = middle;
  }
  return low;
}

std::vector<TrendLine> TrendHistory::Visible(TrendQuantity quantity, std::int64_t fromMs, std::int64_t toMs,
                                             int columns) const {
  std::vector<TrendLine> lines;
  if (count_ == 0 || toMs < fromMs) return lines;
  // One reading beyond each edge, so that the lines run to the chart's borders.
  std::size_t first = LowerBound(fromMs);
  if (first > 0) --first;
  // toMs + 1 would overflow at INT64_MAX, so that case takes everything; otherwise the first
  // sample after toMs ends the range, which keeps samples at exactly toMs.
  std::size_t last = toMs == INT64_MAX ? count_ : LowerBound(toMs + 1);
  if (last < count_) ++last;

  const auto q = static_cast<std::size_t>(quantity);
  // E.g. 100 columns and 250 readings thin; 200 readings are drawn as they are.
  const bool thin = columns > 0 && last - first > 2 * static_cast<std::size_t>(columns);
  // At least 1 so that fromMs == toMs does not divide by zero.
  const std::int64_t span = std::max<std::int64_t>(toMs - fromMs, 1);
  auto columnOf = [&](std::int64_t timeMs) -> std::int64_t {
    if (timeMs < fromMs) return -1;
    if (timeMs > toMs) return columns;
    // The edge readings outside the window fall in columns -1 and `columns`, so they are never
    // merged into a visible column; a time of exactly toMs is clamped into the last column
    // (0..1000 over 10 columns: 1000 gives 9).
    return std::min<std::int64_t>((timeMs - fromMs) * columns / span, columns - 1);
  };

  TrendLine line;
  auto endLine = [&] {
    if (!line.empty()) lines.push_back(std::move(line));
    line = TrendLine();
  };
  // The column being thinned: its lowest and highest reading so far.
  bool columnOpen = false;
  std::int64_t column = 0;
  TrendPoint low;
  TrendPoint high;
  auto endColumn = [&] {
    if (!columnOpen) return;
    columnOpen = false;
    const bool lowFirst = low.timeMs <= high.timeMs;
    line.push_back(lowFirst ? low : high);
    if (!(low == high)) line.push_back(lowFirst ? high : low);
  };

  for (std::size_t i = first; i < last; ++i) {
    const TrendSample& sample = at(i);
    if (sample.gap) {
      // The open column is flushed into the current line first, so no line crosses a gap.
      endColumn();
      endLine();
      continue;
    }
    const TrendPoint point{sample.timeMs, sample.values[q]};
    if (!thin) {
      line.push_back(point);
      continue;
    }
    const std::int64_t c = columnOf(sample.timeMs);
    if (columnOpen && c != column) endColumn();
    if (!columnOpen) {
      columnOpen = true;
      column = c;
      low = high = point;
      continue;
    }
    if (point.value < low.value) low = point;
    if (point.value > high.value) high = point;
  }
  endColumn();
  endLine();
  return lines;
}

}  // namespace naru::pages

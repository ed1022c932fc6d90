#pragma once
// The readings of a session for the trend chart: a ring of the newest samples, and the part of it
// that a chart shows, thinned to the chart's width. No widgets: the chart is given only what it
// draws, so that a new reading never costs work in proportion to the whole history.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace naru::pages {

/// The quantities the chart can show, in the order of its list.
enum class TrendQuantity : int { Level, Volume, Temperature, Frequency };
inline constexpr int kTrendQuantities = 4;

using TrendValues = std::array<double, kTrendQuantities>;

/// One entry of the history: a reading, or the moment the sensor was lost (`gap`: no values).
struct TrendSample {
  std::int64_t timeMs = 0;  ///< milliseconds since the epoch
  TrendValues values{};
  bool gap = false;
};

struct TrendPoint {
  std::int64_t timeMs = 0;
  double value = 0;
  friend bool operator==(const TrendPoint&, const TrendPoint&) = default;
};

/// Points joined by a line; a gap in the history ends one line and the next reading starts another.
using TrendLine = std::vector<TrendPoint>;

class TrendHistory {
 public:
  /// 24 hours at one reading every 2 seconds.
  static constexpr std::size_t kDefaultCapacity = 43200;

  /// `capacity` (at least 1) samples are kept; the oldest go first.
  explicit TrendHistory(std::size_t capacity = kDefaultCapacity);

  /// Adds a reading. Times never go back: one earlier than the newest sample (the clock was set
  /// back) is taken as the newest's time, so that the history stays ordered for the searches.
  void Add(std::int64_t timeMs, const TrendValues& values);
  /// Marks that no readings came from `timeMs` on, until the next Add. A second gap in a row
  /// adds nothing.
  void AddGap(std::int64_t timeMs);
  void Clear() noexcept;

  [[nodiscard]] std::size_t size() const noexcept { return count_; }
  [[nodiscard]] std::size_t capacity() const noexcept { return ring_.size(); }
  [[nodiscard]] bool empty() const noexcept { return count_ == 0; }
  /// The `i`-th sample, 0 the oldest; `i` < size().
  [[nodiscard]] const TrendSample& at(std::size_t i) const noexcept { return ring_[(start_ + i) % ring_.size()]; }
  [[nodiscard]] std::optional<std::int64_t> FirstTimeMs() const noexcept;
  [[nodiscard]] std::optional<std::int64_t> LastTimeMs() const noexcept;

  /// The lines of `quantity` from `fromMs` to `toMs`, each reaching one reading beyond either
  /// edge so that it runs to the chart's border. When the window holds more readings than two
  /// per column of `columns`, each column keeps only its lowest and its highest reading (in
  /// their order), so a spike is never thinned away. Costs a search plus the readings in the
  /// window, whatever the size of the history.
  [[nodiscard]] std::vector<TrendLine> Visible(TrendQuantity quantity, std::int64_t fromMs, std::int64_t toMs,
                                               int columns) const;

 private:
  /// The first sample whose time is not before `timeMs`.
  [[nodiscard]] std::size_t LowerBound(std::int64_t timeMs) const noexcept;
  void Push(const TrendSample& sample);

  std::vector<TrendSample> ring_;
  std::size_t start_ = 0;  ///< ring position of the oldest sample
  std::size_t count_ = 0;
};

}  // namespace naru::pages

#pragma once
// Capturing a calibration point by point: the technician pours (or drains) a known step of fuel,
// asks for a point, and the point is taken with the next level that is stable over readings that
// arrived after the request. The capture may run longer than the sensor's table; the table is then
// its best points (TableThinning). No widgets: the page feeds it readings and shows what it holds.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/Records.h"
#include "pages/core/CalibrationTableModel.h"
#include "pages/core/LevelStability.h"
#include "pages/core/TableThinning.h"

namespace naru::pages {

enum class CaptureDirection { Fill, Drain };

struct CaptureSettings {
  int startVolume = 0;  ///< litres of the first point
  int step = 10;        ///< litres between points; above 0
  CaptureDirection direction = CaptureDirection::Fill;
};

/// What a request for the next point led to.
enum class CaptureRequest {
  Waiting,           ///< the point is taken with the next stable, new level
  BadStep,           ///< the step is not above 0
  VolumeOutOfRange,  ///< the next volume would leave 0 to 65535 litres
  Full,              ///< the capture already holds kCapturePointsMax points
  WrongDirection,    ///< the capture's points run the other way: the next volume would not follow them
};

/// What a fresh reading did to a capture waiting for its point.
enum class CaptureStep {
  None,     ///< nothing taken: no request, not yet stable, or still at an old level
  Taken,    ///< the point was taken
  Refused,  ///< the stable level does not follow the capture's direction: the request is dropped
};

struct CaptureReading {
  CaptureStep step = CaptureStep::None;
  /// The point taken, or the one refused.
  CalibPoint point{};
  /// For a refusal: the last kept point the level was compared with.
  CalibPoint last{};
};

/// The table a capture gives: its points in rising order of level, thinned to the sensor's table
/// when there are more.
struct CaptureTable {
  std::vector<CalibPoint> points;
  /// The largest error of the thinned table over the captured points, in litres (0 unthinned).
  double largestError = 0;
  bool thinned = false;
  /// Why a loaded capture gives no table (its levels do not rise); empty otherwise.
  std::string error;
};

class CaptureSession {
 public:
  /// Asks for the next point: `settings` say its volume (the start volume first, then the last
  /// captured one plus or minus the step). Only readings fed after this call count towards it.
  /// Anything but Waiting leaves the session as it was.
  CaptureRequest Request(const CaptureSettings& settings);
  /// Drops a point asked for and not yet taken.
  void Cancel() noexcept;
  /// A fresh reading from the sensor; feed nothing else (a failed refresh, a redraw). The point asked
  /// for is taken once kSamples readings in a row since the request show one level that is neither
  /// the last kept point's nor the one of a point undone since: the level a point was taken at is
  /// the one the sensor still shows until the poured fuel reaches it. A stable level on the wrong
  /// side of the last kept point is refused and the request dropped.
  CaptureReading OnReading(std::uint16_t level);
  /// Forgets the readings counted towards the point asked for: the readings have a gap (the page
  /// was hidden, a transfer ran), and a level seen on both sides of it need not have held between.
  void RestartReadings() noexcept { run_ = 0; }
  /// Removes the point captured last; false when there is none. Its level stays old (no point is
  /// taken at it again) unless no point is left.
  bool Undo() noexcept;
  /// Replaces the capture by `points` (in capture order); no request stays pending.
  void Load(std::span<const CalibPoint> points);
  void Clear() noexcept;

  [[nodiscard]] bool waiting() const noexcept { return pending_.has_value(); }
  /// Equal readings in a row counted towards the point asked for.
  [[nodiscard]] int steadyReadings() const noexcept { return run_; }
  /// The volume of the point asked for, while waiting.
  [[nodiscard]] std::optional<std::uint16_t> pendingVolume() const noexcept { return pending_; }
  [[nodiscard]] bool empty() const noexcept { return captured_.empty(); }
  /// The captured points in the order they were taken.
  [[nodiscard]] const std::vector<CalibPoint>& captured() const noexcept { return captured_; }
  /// The captured points in rising order of level, as the sensor's table needs them.
  [[nodiscard]] std::vector<CalibPoint> ByLevel() const;
  /// The table for the sensor: ByLevel, thinned to `maxPoints` when longer.
  [[nodiscard]] CaptureTable Table(std::size_t maxPoints = kThinnedPointsDefault) const;

 private:
  /// True when `volume` continues the kept points' direction (any volume with fewer than two).
  [[nodiscard]] bool FollowsDirection(std::int64_t volume) const noexcept;

  /// Equal readings that make a level stable: as many as the stability indicator's ring holds.
  static constexpr int kSteadyReadings = LevelStabilityWindow::kSamples;

  std::vector<CalibPoint> captured_;
  std::optional<std::uint16_t> pending_;
  /// The run of equal readings since the request: its level and length.
  std::uint16_t runLevel_ = 0;
  int run_ = 0;
  /// The level of the point taken last, kept or undone since.
  std::optional<std::uint16_t> lastTaken_;
};

/// The chart's axes for a capture: as CalibrationChart for a table (maxima widened by 1.1 and
/// truncated), over all its points, which come in rising order of level. One point is shown on
/// axes from 0 to a little above it; nothing for none.
[[nodiscard]] std::optional<ChartPlot> CaptureChart(std::span<const CalibPoint> byLevel);

/// A capture as CSV in the calibration table's format ("liters,data", one "L,D" row per point),
/// which CSV import and `naructl table thin` read back.
[[nodiscard]] std::string FormatCaptureCsv(std::span<const CalibPoint> points);

}  // namespace naru::pages

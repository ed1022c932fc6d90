#include "pages/core/CaptureSession.h"

#include <algorithm>
#include <limits>

namespace naru::pages {

CaptureRequest CaptureSession::Request(const CaptureSettings& settings) {
  if (captured_.size() >= kCapturePointsMax) return CaptureRequest::Full;
  if (settings.step <= 0) return CaptureRequest::BadStep;
  std::int64_t volume = settings.startVolume;
  if (!captured_.empty()) {
    const std::int64_t step = settings.direction == CaptureDirection::Fill ? settings.step : -settings.step;
    volume = std::int64_t{captured_.back().liters} + step;
  }
  if (volume < 0 || volume > std::numeric_limits<std::uint16_t>::max()) return CaptureRequest::VolumeOutOfRange;
  if (!FollowsDirection(volume)) return CaptureRequest::WrongDirection;
  pending_ = static_cast<std::uint16_t>(volume);
  run_ = 0;  // a level seen before the request proves nothing about the fuel poured for it
  return CaptureRequest::Waiting;
}

void CaptureSession::Cancel() noexcept {
  pending_.reset();
  run_ = 0;
}

bool CaptureSession::FollowsDirection(std::int64_t volume) const noexcept {
  if (captured_.size() < 2) return true;
  const bool filling = captured_.back().liters > captured_.front().liters;
  return filling ? volume > captured_.back().liters : volume < captured_.back().liters;
}

CaptureReading CaptureSession::OnReading(std::uint16_t level) {
  if (!pending_) return {};
  if (run_ > 0 && level == runLevel_) {
    run_ = std::min(run_ + 1, kSteadyReadings);
  } else {
    runLevel_ = level;
    run_ = 1;
  }
  if (run_ < kSteadyReadings) return {};
  // Still the level of the last point taken (kept or undone): the fuel has not arrived yet.
  if (lastTaken_ == level) return {};
  const CalibPoint point{*pending_, level};
  if (!captured_.empty()) {
    const CalibPoint last = captured_.back();
    if (level == last.data) return {};
    // Volume and level rise together in a calibration table, so the level must move the way the
    // volume does.
    const bool rising = point.liters > last.liters;
    if (rising != (level > last.data)) {
      Cancel();
      return {CaptureStep::Refused, point, last};
    }
  }
  captured_.push_back(point);
  lastTaken_ = level;
  Cancel();
  return {CaptureStep::Taken, point, {}};
}

bool CaptureSession::Undo() noexcept {
  if (captured_.empty()) return false;
  captured_.pop_back();
  // Undone to nothing, the capture starts over at a start volume the technician types for the
  // tank as it stands: its level is the one to take.
  if (captured_.empty()) lastTaken_.reset();
  return true;
}

void CaptureSession::Load(std::span<const CalibPoint> points) {
  captured_.assign(points.begin(), points.end());
  Cancel();
  lastTaken_.reset();
}

void CaptureSession::Clear() noexcept {
  captured_.clear();
  Cancel();
  lastTaken_.reset();
}

std::vector<CalibPoint> CaptureSession::ByLevel() const {
  std::vector<CalibPoint> points = captured_;
  std::stable_sort(points.begin(), points.end(),
                   [](const CalibPoint& a, const CalibPoint& b) { return a.data < b.data; });
  return points;
}

CaptureTable CaptureSession::Table(std::size_t maxPoints) const {
  CaptureTable table;
  std::vector<CalibPoint> points = ByLevel();
  if (points.size() <= maxPoints) {
    table.points = std::move(points);
    return table;
  }
  // OnReading takes levels in the capture's direction only, so only a loaded capture can be
  // refused here.
  const ThinningResult thinned = ThinCapture(points, maxPoints);
  if (!thinned.ok()) {
    table.error = thinned.error;
    return table;
  }
  for (const std::size_t k : thinned.kept) table.points.push_back(points[k]);
  table.largestError = thinned.largestError;
  table.thinned = true;
  return table;
}

std::optional<ChartPlot> CaptureChart(std::span<const CalibPoint> byLevel) {
  if (byLevel.size() != 1) return PointsChart(byLevel);
  // One point has no extent of its own: the axes run from 0 to a little above it.
  const CalibPoint p = byLevel.front();
  ChartPlot plot;
  plot.points.emplace_back(p.liters, p.data);
  plot.xMax = std::max(static_cast<double>(static_cast<long long>(p.liters * 1.1)), p.liters + 1.0);
  plot.yMax = std::max(static_cast<double>(static_cast<long long>(p.data * 1.1)), p.data + 1.0);
  return plot;
}

std::string FormatCaptureCsv(std::span<const CalibPoint> points) {
  std::string text = "liters,data\n";
  for (const CalibPoint& p : points) text += std::to_string(p.liters) + "," + std::to_string(p.data) + "\n";
  return text;
}

}  // namespace naru::pages

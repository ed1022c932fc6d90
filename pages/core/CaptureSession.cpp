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
  pending_ = static_cast<std::uint16_t>(volume);
  return CaptureRequest::Waiting;
}

std::optional<CalibPoint> CaptureSession::OnReading(std::uint16_t level, bool stable) {
  if (!pending_ || !stable) return std::nullopt;
  const bool seen =
      std::any_of(captured_.begin(), captured_.end(), [level](const CalibPoint& p) { return p.data == level; });
  if (seen) return std::nullopt;
  const CalibPoint point{*pending_, level};
  captured_.push_back(point);
  pending_.reset();
  return point;
}

bool CaptureSession::Undo() noexcept {
  if (captured_.empty()) return false;
  captured_.pop_back();
  return true;
}

void CaptureSession::Load(std::span<const CalibPoint> points) {
  captured_.assign(points.begin(), points.end());
  pending_.reset();
}

void CaptureSession::Clear() noexcept {
  captured_.clear();
  pending_.reset();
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
  // OnReading takes no level twice, so only a loaded capture can be refused here.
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

std::optional<ChartPlot> CaptureChart(std::span<const CalibPoint> byLevel) { return PointsChart(byLevel); }

std::string FormatCaptureCsv(std::span<const CalibPoint> points) {
  std::string text = "liters,data\n";
  for (const CalibPoint& p : points) text += std::to_string(p.liters) + "," + std::to_string(p.data) + "\n";
  return text;
}

}  // namespace naru::pages

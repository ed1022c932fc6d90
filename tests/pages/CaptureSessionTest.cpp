// Capturing a calibration without widgets: the session is fed level readings and stability as
// the page would feed it, point by point.
#include <gtest/gtest.h>

#include <vector>

#include "pages/core/CalibrationCsv.h"
#include "pages/core/CaptureSession.h"

namespace naru {
// Found by argument lookup, so it must sit beside CalibPoint.
bool operator==(const CalibPoint& a, const CalibPoint& b) { return a.liters == b.liters && a.data == b.data; }
}  // namespace naru

namespace naru::pages {
namespace {

using Points = std::vector<CalibPoint>;

/// Asks for a point and feeds the readings (level, stable) until one is taken; returns it.
std::optional<CalibPoint> CaptureAt(CaptureSession& session, const CaptureSettings& settings,
                                    const std::vector<std::pair<int, bool>>& readings) {
  EXPECT_EQ(session.Request(settings), CaptureRequest::Waiting);
  for (const auto& [level, stable] : readings)
    if (auto point = session.OnReading(static_cast<std::uint16_t>(level), stable)) return point;
  return std::nullopt;
}

TEST(CaptureSession, WaitsForAStableNewLevelThenTakesThePoint) {
  CaptureSession session;
  const CaptureSettings fill{.startVolume = 20, .step = 50, .direction = CaptureDirection::Fill};
  EXPECT_FALSE(session.OnReading(100, true)) << "nothing asked for";

  // The first point: unstable readings wait, the first stable one is taken at the start volume.
  EXPECT_EQ(session.Request(fill), CaptureRequest::Waiting);
  EXPECT_EQ(session.pendingVolume(), std::optional<std::uint16_t>(20));
  EXPECT_FALSE(session.OnReading(90, false));
  EXPECT_TRUE(session.waiting());
  EXPECT_EQ(session.OnReading(100, true), (CalibPoint{20, 100}));
  EXPECT_FALSE(session.waiting());

  // The next: a stable reading still at the level of the last point is the fuel not yet arrived.
  EXPECT_EQ(CaptureAt(session, fill, {{100, true}, {400, false}, {700, false}, {700, true}}), (CalibPoint{70, 700}));
  EXPECT_EQ(CaptureAt(session, fill, {{1300, true}}), (CalibPoint{120, 1300}));
  EXPECT_EQ(session.captured(), (Points{{20, 100}, {70, 700}, {120, 1300}}));

  // A request cancelled takes nothing.
  EXPECT_EQ(session.Request(fill), CaptureRequest::Waiting);
  session.Cancel();
  EXPECT_FALSE(session.OnReading(2000, true));

  // Undo removes the last point; the next volume follows the one before it.
  EXPECT_TRUE(session.Undo());
  EXPECT_EQ(CaptureAt(session, fill, {{1250, true}}), (CalibPoint{120, 1250}));
}

TEST(CaptureSession, ADrainedCaptureGivesATableInRisingOrderOfLevel) {
  CaptureSession session;
  const CaptureSettings drain{.startVolume = 300, .step = 100, .direction = CaptureDirection::Drain};
  for (const int level : {3900, 2600, 1300, 40}) ASSERT_TRUE(CaptureAt(session, drain, {{level, true}}));
  EXPECT_EQ(session.captured(), (Points{{300, 3900}, {200, 2600}, {100, 1300}, {0, 40}}));
  const CaptureTable table = session.Table();
  EXPECT_EQ(table.points, (Points{{0, 40}, {100, 1300}, {200, 2600}, {300, 3900}}));
  EXPECT_FALSE(table.thinned);

  // Below 0 L there is no next point, and the session stays as it was.
  EXPECT_EQ(session.Request(drain), CaptureRequest::VolumeOutOfRange);
  EXPECT_FALSE(session.waiting());
  EXPECT_TRUE(session.Undo());
  EXPECT_EQ(session.Table().points, (Points{{100, 1300}, {200, 2600}, {300, 3900}}));
}

TEST(CaptureSession, RefusesRequestsItCannotServe) {
  const struct {
    const char* name;
    CaptureSettings settings;
    CaptureRequest expected;
  } cases[] = {
      {"no step", {.step = 0}, CaptureRequest::BadStep},
      {"a negative step", {.step = -5}, CaptureRequest::BadStep},
      {"a start below 0 L", {.startVolume = -1}, CaptureRequest::VolumeOutOfRange},
      {"a start above 65535 L", {.startVolume = 65536}, CaptureRequest::VolumeOutOfRange},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureSession session;
    EXPECT_EQ(session.Request(c.settings), c.expected);
    EXPECT_FALSE(session.waiting());
  }
  CaptureSession full;
  full.Load(Points(kCapturePointsMax, CalibPoint{}));
  EXPECT_EQ(full.Request({}), CaptureRequest::Full);
}

TEST(CaptureSession, ALongCaptureIsThinnedToTheTableWithItsLargestError) {
  // 60 points of a tank that widens upwards: each step of fuel raises the level less.
  CaptureSession session;
  const CaptureSettings fill{.startVolume = 0, .step = 10, .direction = CaptureDirection::Fill};
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(CaptureAt(session, fill, {{(i * 4000) / 59 - i * i / 2 + i * 30, true}}));
  const CaptureTable table = session.Table();
  ASSERT_TRUE(table.thinned);
  EXPECT_EQ(table.points.size(), 30u);
  EXPECT_EQ(table.points.front(), session.ByLevel().front());
  EXPECT_EQ(table.points.back(), session.ByLevel().back());
  const ThinningResult direct = ThinCapture(session.ByLevel());
  EXPECT_EQ(table.largestError, direct.largestError);
  EXPECT_GT(table.largestError, 0.0);
}

}  // namespace
}  // namespace naru::pages

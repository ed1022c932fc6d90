// The tables that may be written to the sensor: at least two points, volumes and levels rising;
// the first point at fault is named.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pages/core/CalibrationCsv.h"
#include "pages/core/CalibrationTableCheck.h"

namespace naru::pages {
namespace {

TEST(CalibrationTableCheck, RefusesTooFewPointsAndTheFirstPointThatDoesNotRise) {
  // `point` is the 1-based number of the first faulty point, or 0 when the table is sound or has
  // too few points.
  const struct {
    const char* name;
    std::vector<CalibPoint> points;
    std::size_t point;
    std::string message;
  } cases[] = {
      {"sound", {{0, 100}, {50, 2000}, {100, 4000}}, 0, ""},
      {"two points, the limits", {{0, 0}, {65535, 4095}}, 0, ""},
      {"no points", {}, 0, "the table has no points; it needs at least 2"},
      {"one point", {{0, 100}}, 0, "the table has 1 point; it needs at least 2"},
      {"volumes falling",
       {{0, 100}, {60, 2000}, {55, 2100}, {70, 2200}},
       3,
       "point 3 (55 L) does not rise above point 2 (60 L); the volumes must rise from point to point"},
      {"a volume repeated",
       {{0, 100}, {50, 2000}, {50, 3000}},
       3,
       "point 3 (50 L) does not rise above point 2 (50 L); the volumes must rise from point to point"},
      {"levels falling throughout",
       {{0, 4000}, {50, 2000}, {100, 100}},
       2,
       "point 2 (data 2000) does not rise above point 1 (data 4000); the levels must rise from point to point"},
      {"a level repeated",
       {{0, 100}, {10, 200}, {20, 200}},
       3,
       "point 3 (data 200) does not rise above point 2 (data 200); the levels must rise from point to point"},
      {"the first fault wins: a level before a volume",
       {{0, 100}, {10, 90}, {5, 300}},
       2,
       "point 2 (data 90) does not rise above point 1 (data 100); the levels must rise from point to point"},
      {"both at one point: the volume is named",
       {{100, 100}, {50, 100}},
       2,
       "point 2 (50 L) does not rise above point 1 (100 L); the volumes must rise from point to point"},
      // The German file read as 1, 2, 3 litres would have failed here already.
      {"points that read as one litre",
       {{0, 310}, {500, 1020}, {1, 1750}},
       3,
       "point 3 (1 L) does not rise above point 2 (500 L); the volumes must rise from point to point"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A falling volume is named before a falling level at the same point, and only the first
    // faulty point is reported.
    const TableFault fault = CheckTableForSensor(c.points);
    EXPECT_EQ(fault.message, c.message);
    EXPECT_EQ(fault.point, c.point);
    // A fault counts as ok exactly when its message is empty.
    EXPECT_EQ(fault.ok(), c.message.empty());

    // The table record gives the same answer over its points in use.
    CalibTable table{};
    SetCalibrationPoints(table, c.points);
    // Slot 29 lies past every case's count of at most four points, so the check must ignore it.
    table.points[29] = {1, 1};  // beyond the count: not a point
    EXPECT_EQ(CheckTableForSensor(table).message, c.message);
  }
}

// A count of 200 exceeds the 30 slots; the check reads only the 30 slots that exist.
TEST(CalibrationTableCheck, ACountAboveTheTableChecksItsThirtyPoints) {
  CalibTable table{};
  std::vector<CalibPoint> points;
  // Volumes 0, 10, ..., 290 and levels 0, 100, ..., 2900 rise at every step, so the table is
  // sound.
  for (std::uint16_t i = 0; i < 30; ++i)
    points.push_back({static_cast<std::uint16_t>(i * 10), static_cast<std::uint16_t>(i * 100)});
  SetCalibrationPoints(table, points);
  // Set after SetCalibrationPoints so that it overrides whatever count that call stored.
  table.pointCount = 200;
  EXPECT_TRUE(CheckTableForSensor(table).ok());
}

}  // namespace
}  // namespace naru::pages

// Thinning a capture: the result is checked against an interpolation of the test's own and, for
// short captures, against every possible choice of points.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <numbers>
#include <random>
#include <vector>

#include "pages/core/TableThinning.h"

namespace naru::pages {
namespace {

using Capture = std::vector<CalibPoint>;
using Indices = std::vector<std::size_t>;

/// The largest |volume - interpolated volume| when only `kept` (rising, ends included) are kept.
double LargestError(const Capture& capture, const Indices& kept) {
  // One pass over the capture, advancing the segment so that kept[segment] and kept[segment + 1]
  // bracket each point, then interpolating linearly in data. For volumes {0, 10, 0, 10} at levels
  // 0 to 300 with kept {0, 3}, points 1 and 2 interpolate to 3.33 and 6.67, so the largest error
  // is 6.67.
  double largest = 0;
  std::size_t segment = 0;
  for (std::size_t k = 0; k < capture.size(); ++k) {
    while (segment + 2 < kept.size() && kept[segment + 1] < k) ++segment;
    const CalibPoint& a = capture[kept[segment]];
    const CalibPoint& b = capture[kept[segment + 1]];
    // Kept levels rise strictly, so b.data - a.data is never zero.
    const double t = double(capture[k].data - a.data) / double(b.data - a.data);
    const double interpolated = a.liters + t * (double(b.liters) - double(a.liters));
    largest = std::max(largest, std::abs(capture[k].liters - interpolated));
  }
  return largest;
}

/// The best of every choice of at most `maxPoints` points, ends included: the smallest largest
/// error, and the most points that reach it (the tie rule of the thinning).
struct Best {
  // The error starts at infinity so that the first choice examined always becomes the best.
  double error = INFINITY;
  std::size_t points = 0;
};
// Each bit of the mask keeps one inner point, so all 2^(n-2) choices are tried. This needs at
// least 2 points and fewer than 34; the tests use at most 12.
Best BruteForceBest(const Capture& capture, std::size_t maxPoints) {
  const std::size_t inner = capture.size() - 2;
  Best best;
  for (std::uint32_t mask = 0; mask < (1u << inner); ++mask) {
    const std::size_t points = static_cast<std::size_t>(std::popcount(mask)) + 2;
    if (points > maxPoints) continue;
    Indices kept = {0};
    for (std::size_t i = 0; i < inner; ++i)
      if (mask & (1u << i)) kept.push_back(i + 1);
    kept.push_back(capture.size() - 1);
    const double error = LargestError(capture, kept);
    // Errors within 1e-9 of the best count as a tie. A tie keeps the larger point count, matching
    // the thinning's rule.
    if (error < best.error - 1e-9) best = {error, points};
    else if (error <= best.error + 1e-9) best.points = std::max(best.points, points);
  }
  return best;
}

/// `count` points whose levels rise by 100 and whose volumes are the given ones.
Capture AtEvenLevels(const std::vector<int>& volumes) {
  Capture capture;
  for (std::size_t i = 0; i < volumes.size(); ++i)
    capture.push_back({static_cast<std::uint16_t>(volumes[i]), static_cast<std::uint16_t>(i * 100)});
  return capture;
}

/// Checks what holds for every thinning: ends kept, indices rising, the count, and an error that
/// the kept points really give.
void ExpectSound(const Capture& capture, std::size_t maxPoints, const ThinningResult& result) {
  // An ASSERT here returns from this helper only; the test goes on with its other checks.
  ASSERT_TRUE(result.ok()) << result.error;
  ASSERT_GE(result.kept.size(), std::min<std::size_t>(2, capture.size()));
  EXPECT_LE(result.kept.size(), maxPoints);
  EXPECT_EQ(result.kept.front(), 0u);
  EXPECT_EQ(result.kept.back(), capture.size() - 1);
  // Sorted with no equal neighbours means the kept indices rise strictly.
  EXPECT_TRUE(std::is_sorted(result.kept.begin(), result.kept.end()) &&
              std::adjacent_find(result.kept.begin(), result.kept.end()) == result.kept.end());
  // The error the thinning reports must match the one its kept points actually give.
  EXPECT_NEAR(result.largestError, LargestError(capture, result.kept), 1e-9);
}

// Cases with an expected list pin the exact choice; every case is also compared with brute force.
// In the zigzag, {0, 3} errs by 6.67, while any third point leaves a 10 error, so two points win.
TEST(TableThinning, KeepsTheBestPointsOfShortCaptures) {
  const struct {
    const char* name;
    Capture capture;
    std::size_t maxPoints;
    Indices kept;  // empty: only the error is pinned (by brute force)
  } cases[] = {
      {"a kink is kept where uniform picks miss it", AtEvenLevels({0, 10, 20, 30, 40, 50, 100}), 3, {0, 5, 6}},
      {"a zigzag where two points beat three", AtEvenLevels({0, 10, 0, 10}), 3, {0, 3}},
      {"a capture that fits is kept whole", AtEvenLevels({0, 7, 9, 30}), 4, {0, 1, 2, 3}},
      {"two points", AtEvenLevels({5, 9}), 2, {0, 1}},
      {"uneven levels", {{0, 0}, {3, 10}, {50, 700}, {52, 720}, {90, 1500}, {200, 4095}}, 3, {}},
      {"an S curve", AtEvenLevels({0, 2, 8, 20, 40, 60, 72, 78, 80, 81, 90, 130}), 4, {}},
      {"an S curve, five points", AtEvenLevels({0, 2, 8, 20, 40, 60, 72, 78, 80, 81, 90, 130}), 5, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ThinningResult result = ThinCapture(c.capture, c.maxPoints);
    ExpectSound(c.capture, c.maxPoints, result);
    if (!c.kept.empty()) {
      EXPECT_EQ(result.kept, c.kept);
    }
    const Best best = BruteForceBest(c.capture, c.maxPoints);
    EXPECT_NEAR(result.largestError, best.error, 1e-9);
    // The point count must equal the brute force's largest count among the choices with the best
    // error.
    EXPECT_EQ(result.kept.size(), best.points);
  }
}

// An exact fit is already possible with fewer points, so the tie rule makes the thinning fill up
// to maxPoints.
TEST(TableThinning, TiesGoToMorePointsUpToTheTable) {
  const struct {
    const char* name;
    Capture capture;
    std::size_t maxPoints;
  } cases[] = {
      {"a straight line", AtEvenLevels({0, 20, 40, 60, 80, 100, 120}), 4},
      {"two straight stretches, exact with three points", AtEvenLevels({0, 10, 20, 30, 40, 50, 100}), 5},
      {"a straight line of 60 points to the table", AtEvenLevels(std::vector<int>(60, 0)), 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ThinningResult result = ThinCapture(c.capture, c.maxPoints);
    ExpectSound(c.capture, c.maxPoints, result);
    EXPECT_EQ(result.largestError, 0.0);
    EXPECT_EQ(result.kept.size(), c.maxPoints);
  }
}

TEST(TableThinning, BeatsUniformPicksWhereTheCurveBends) {
  const Capture capture = AtEvenLevels({0, 10, 20, 30, 40, 50, 100});
  // With uniform picks {0, 3, 6}, the line from 0 to 100 over levels 0 to 600 puts 83.3 at level
  // 500 where the volume is 50, an error of 33.3.
  EXPECT_GT(LargestError(capture, {0, 3, 6}), 20.0);
  EXPECT_EQ(ThinCapture(capture, 3).largestError, 0.0);
}

TEST(TableThinning, MatchesBruteForceOnRandomCaptures) {
  std::mt19937 random(1234);  // fixed: a failure reproduces
  for (int trial = 0; trial < 60; ++trial) {
    // Captures of 5 to 12 points keep the brute force at no more than 2^10 choices.
    const std::size_t n = 5 + static_cast<std::size_t>(trial % 8);  // 5 to 12 points
    Capture capture;
    int level = 0;
    int volume = 0;
    for (std::size_t i = 0; i < n; ++i) {
      // Each level rises by 1 to 300, so levels rise strictly and stay below 3600. Volumes never
      // fall.
      level += 1 + static_cast<int>(random() % 300);
      volume += static_cast<int>(random() % 80);
      capture.push_back({static_cast<std::uint16_t>(volume), static_cast<std::uint16_t>(level)});
    }
    // The point limits cycle from 2 to 5.
    const std::size_t maxPoints = 2 + static_cast<std::size_t>(trial % 4);
    SCOPED_TRACE(::testing::Message() << "trial " << trial << ", " << n << " points, at most " << maxPoints);
    const ThinningResult result = ThinCapture(capture, maxPoints);
    ExpectSound(capture, maxPoints, result);
    const Best best = BruteForceBest(capture, maxPoints);
    EXPECT_NEAR(result.largestError, best.error, 1e-9);
    EXPECT_EQ(result.kept.size(), best.points);
  }
}

TEST(TableThinning, AHorizontalCylinderOfSixtyPointsToThirty) {
  // 1.2 m across and 2.5 m long: 2827 L full; 60 levels over the sensor's range.
  constexpr double radius = 6.0;  // dm, so that dm^3 are litres
  constexpr double length = 25.0;
  Capture capture;
  for (int i = 0; i < 60; ++i) {
    const double h = 2 * radius * i / 59.0;
    // This is the cross-section area of the segment filled to height h. Multiplied by the length
    // in dm it gives litres, and a full tank gives pi*36*25, about 2827.
    const double area =
        radius * radius * std::acos((radius - h) / radius) - (radius - h) * std::sqrt(2 * radius * h - h * h);
    capture.push_back({static_cast<std::uint16_t>(std::lround(area * length)),
                       static_cast<std::uint16_t>(std::lround(4095.0 * i / 59.0))});
  }
  // The default point limit is held to at most 30 through ExpectSound.
  const ThinningResult result = ThinCapture(capture);
  ExpectSound(capture, 30, result);
  Indices everyOther;
  // The even indices 0 to 58 give 30 points.
  for (std::size_t i = 0; i < 59; i += 2) everyOther.push_back(i);
  everyOther.push_back(59);  // 31 points, one more than the table may hold
  EXPECT_LT(result.largestError, LargestError(capture, everyOther));
  // The figures are printed for information only; the checks above decide the test.
  std::cout << "horizontal cylinder, 60 points to " << result.kept.size() << ": largest error " << result.largestError
            << " L (every other point: " << LargestError(capture, everyOther) << " L)\n";
}

TEST(TableThinning, RefusesWhatCannotBeThinned) {
  // One point over the limit; with a limit of 1000, the expected message names 1001 points.
  const Capture tooLong(kCapturePointsMax + 1, CalibPoint{});
  const struct {
    const char* name;
    Capture capture;
    std::size_t maxPoints;
    const char* message;
  } cases[] = {
      {"falling level",
       {{0, 100}, {10, 300}, {20, 200}},
       30,
       "the levels must rise from point to point: point 3 (data 200) does not rise above point 2 (data 300)"},
      {"the same level twice",
       {{0, 100}, {10, 100}},
       30,
       "the levels must rise from point to point: point 2 (data 100) does not rise above point 1 (data 100)"},
      {"one point", AtEvenLevels({0, 1, 2}), 1, "a table needs at least 2 points, its first and last; asked for 1"},
      {"no point", AtEvenLevels({0, 1, 2}), 0, "a table needs at least 2 points, its first and last; asked for 0"},
      {"too long", tooLong, 30, "the capture holds 1001 points; at most 1000 are thinned"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ThinningResult result = ThinCapture(c.capture, c.maxPoints);
    EXPECT_EQ(result.error, c.message);
    // A refused capture keeps no points at all.
    EXPECT_TRUE(result.kept.empty());
  }
}

}  // namespace
}  // namespace naru::pages

// The trend's store: a ring of the newest samples, and what a chart window of it shows.
#include <gtest/gtest.h>

#include <algorithm>

#include "pages/core/TrendHistory.h"

namespace naru::pages {
namespace {

TrendValues Level(double level) { return TrendValues{level, level / 10, 20, 30000}; }

std::vector<TrendPoint> Flat(const std::vector<TrendLine>& lines) {
  std::vector<TrendPoint> all;
  for (const TrendLine& line : lines) all.insert(all.end(), line.begin(), line.end());
  return all;
}

TEST(TrendHistory, KeepsTheNewestSamplesWhenFull) {
  TrendHistory history(5);
  for (int i = 0; i < 12; ++i) history.Add(i * 2000, Level(i));
  ASSERT_EQ(history.size(), 5u);
  for (std::size_t i = 0; i < history.size(); ++i) EXPECT_EQ(history.at(i).values[0], 7.0 + static_cast<double>(i));
  EXPECT_EQ(history.FirstTimeMs(), 14000);
  EXPECT_EQ(history.LastTimeMs(), 22000);
  // The search works across the ring's seam: from 16 s to 20 s, with one reading beyond each edge.
  const auto lines = history.Visible(TrendQuantity::Level, 16000, 20000, 100);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], (TrendLine{{14000, 7}, {16000, 8}, {18000, 9}, {20000, 10}, {22000, 11}}));

  // The default holds 24 hours at one reading every 2 s.
  EXPECT_EQ(TrendHistory().capacity(), 43200u);
}

TEST(TrendHistory, VisibleWindowTakesTheChosenQuantityAndOneReadingBeyondEachEdge) {
  TrendHistory history;
  for (int i = 0; i < 100; ++i) history.Add(1'000'000 + i * 2000, Level(i));
  const struct {
    std::int64_t from, to;
    std::vector<std::int64_t> times;
  } cases[] = {
      {1'010'000, 1'014'000, {1'008'000, 1'010'000, 1'012'000, 1'014'000, 1'016'000}},
      {1'010'001, 1'013'999, {1'010'000, 1'012'000, 1'014'000}},  // edges between readings
      {0, 1'000'000, {1'000'000, 1'002'000}},                     // before the first reading
      {1'198'000, 9'000'000, {1'196'000, 1'198'000}},             // after the last
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    std::vector<std::int64_t> times;
    for (const TrendPoint& p : Flat(history.Visible(TrendQuantity::Volume, c.from, c.to, 1000))) {
      times.push_back(p.timeMs);
      EXPECT_DOUBLE_EQ(p.value, static_cast<double>((p.timeMs - 1'000'000) / 2000) / 10);
    }
    EXPECT_EQ(times, c.times);
  }
  EXPECT_TRUE(TrendHistory().Visible(TrendQuantity::Level, 0, 1000, 10).empty());
  EXPECT_TRUE(history.Visible(TrendQuantity::Level, 2000, 1000, 10).empty());
}

TEST(TrendHistory, ThinningKeepsEachColumnsLowestAndHighestInTheirOrder) {
  // 24 hours of a slow wave with two one-reading spikes; 10 columns over the whole day.
  TrendHistory history;
  const std::int64_t day = 24LL * 3600 * 1000;
  for (std::int64_t t = 0; t < day; t += 2000) {
    double level = 1000 + static_cast<double>(t % 600'000) / 1000;
    if (t == 3'600'000) level = 4095;  // in column 0
    if (t == 50'000'000) level = 3;    // in column 5
    history.Add(t, Level(level));
  }
  ASSERT_EQ(history.size(), 43200u);
  const auto lines = history.Visible(TrendQuantity::Level, 0, day, 10);
  ASSERT_EQ(lines.size(), 1u);
  const TrendLine& line = lines[0];
  EXPECT_LE(line.size(), 20u);
  EXPECT_TRUE(std::is_sorted(line.begin(), line.end(), [](auto& a, auto& b) { return a.timeMs < b.timeMs; }));
  EXPECT_NE(std::find(line.begin(), line.end(), TrendPoint{3'600'000, 4095}), line.end());
  EXPECT_NE(std::find(line.begin(), line.end(), TrendPoint{50'000'000, 3}), line.end());
  // Each other column keeps the wave's low and high.
  EXPECT_NE(std::find(line.begin(), line.end(), TrendPoint{9'000'000, 1000}), line.end());
  EXPECT_NE(std::find(line.begin(), line.end(), TrendPoint{8'998'000, 1598}), line.end());
}

TEST(TrendHistory, AGapBreaksTheLines) {
  TrendHistory history;
  history.AddGap(0);  // before any reading: nothing to break
  EXPECT_TRUE(history.empty());
  history.Add(0, Level(1));
  history.Add(2000, Level(2));
  history.AddGap(3000);
  history.AddGap(4000);  // a second gap in a row adds nothing
  history.Add(9000, Level(3));
  history.Add(11000, Level(4));
  EXPECT_EQ(history.size(), 5u);
  for (const int columns : {100, 1}) {  // as they are, and thinned
    SCOPED_TRACE(columns);
    const auto lines = history.Visible(TrendQuantity::Level, 0, 11000, columns);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (TrendLine{{0, 1}, {2000, 2}}));
    EXPECT_EQ(lines[1], (TrendLine{{9000, 3}, {11000, 4}}));
  }
}

TEST(TrendHistory, AClockSetBackKeepsTheHistoryInOrder) {
  TrendHistory history;
  history.Add(10000, Level(1));
  history.Add(4000, Level(2));  // the clock went back 6 s
  history.Add(12000, Level(3));
  EXPECT_EQ(history.at(1).timeMs, 10000);
  const auto all = Flat(history.Visible(TrendQuantity::Level, 10000, 12000, 100));
  EXPECT_EQ(all.size(), 3u);
}

}  // namespace
}  // namespace naru::pages

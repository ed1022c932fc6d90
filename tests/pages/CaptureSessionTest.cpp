// Capturing a calibration without widgets: the session is fed level readings as the page would
// feed it, point by point.
#include <gtest/gtest.h>

#include <vector>

#include "pages/core/CalibrationCsv.h"
#include "pages/core/CaptureSession.h"
#include "pages/core/ChartTicks.h"

namespace naru {
// Found by argument lookup, so it must sit beside CalibPoint.
bool operator==(const CalibPoint& a, const CalibPoint& b) { return a.liters == b.liters && a.data == b.data; }
}  // namespace naru

namespace naru::pages {
namespace {

using Points = std::vector<CalibPoint>;

// The cases below are written for this being five: four equal readings after a request leave the
// session waiting, and five take the point.
constexpr int kSteady = LevelStabilityWindow::kSamples;

/// Feeds `level` `times` times; returns the last reading that did something.
CaptureReading Feed(CaptureSession& session, int level, int times = kSteady) {
  // Readings whose step is None do not overwrite this, so a point taken part-way through the run
  // is still what comes back if the later readings do nothing.
  CaptureReading last;
  for (int i = 0; i < times; ++i) {
    // The level is narrowed to the 16 bits a reading carries; every level fed here fits.
    const CaptureReading reading = session.OnReading(static_cast<std::uint16_t>(level));
    if (reading.step != CaptureStep::None) last = reading;
  }
  return last;
}

/// Asks for a point and feeds each level until it is steady; returns the point taken, if any.
std::optional<CalibPoint> CaptureAt(CaptureSession& session, const CaptureSettings& settings,
                                    std::initializer_list<int> levels) {
  // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning void and
  // this one returns the point.
  EXPECT_EQ(session.Request(settings), CaptureRequest::Waiting);
  for (const int level : levels) {
    // Each level gets kSteady readings, and the first level that yields a point ends the loop, so
    // later levels in the list are never fed.
    const CaptureReading reading = Feed(session, level);
    if (reading.step == CaptureStep::Taken) return reading.point;
  }
  return std::nullopt;
}

/// One thing that happens to a session in a scripted case.
struct Event {
  // Ask is a Request with the case's settings, Read a run of equal readings through Feed, and Gap
  // a RestartReadings call.
  enum Kind { Ask, Read, Undo, Cancel, Gap } kind;
  int level = 0;
  int times = 1;
};
constexpr Event kAsk{Event::Ask};
constexpr Event kUndo{Event::Undo};
constexpr Event kCancel{Event::Cancel};
constexpr Event kGap{Event::Gap};
// With times left at 1, Read(301) is a single odd reading, enough to restart a count of 300s.
constexpr Event Read(int level, int times = 1) { return {Event::Read, level, times}; }

TEST(CaptureSession, TakesOnlyANewLevelStableOverReadingsAfterTheRequest) {
  // Fill points rise by 50 L from 20 L, so a second point is at 70 L; drain points fall by 10 L,
  // so a second one is at 10 L.
  const CaptureSettings fill{.startVolume = 20, .step = 50, .direction = CaptureDirection::Fill};
  const CaptureSettings drain{.startVolume = 20, .step = 10, .direction = CaptureDirection::Drain};
  const struct {
    const char* name;
    CaptureSettings settings;
    std::vector<Event> events;
    Points captured;
    bool waiting;
    CaptureStep lastStep;  ///< of the last reading that did something
  } cases[] = {
      {"readings before any request", fill, {Read(300, 9)}, {}, false, CaptureStep::None},
      {"stable before the request, four readings after",
       fill,
       {Read(300, 5), kAsk, Read(300, 4)},
       {},
       true,
       CaptureStep::None},
      {"stable before the request, five after",
       fill,
       {Read(300, 5), kAsk, Read(300, 5)},
       {{20, 300}},
       false,
       CaptureStep::Taken},
      {"a different reading starts the count again",
       fill,
       {kAsk, Read(300, 3), Read(301), Read(300, 4)},
       {},
       true,
       CaptureStep::None},
      {"a gap in the readings starts the count again",
       fill,
       {kAsk, Read(300, 4), kGap, Read(300, 4)},
       {},
       true,
       CaptureStep::None},
      {"a new request counts afresh",
       fill,
       {kAsk, Read(300, 3), kCancel, kAsk, Read(300, 4)},
       {},
       true,
       CaptureStep::None},
      {"still at the last point's level, then the poured level",
       fill,
       {kAsk, Read(100, 5), kAsk, Read(100, 9), Read(700, 5)},
       {{20, 100}, {70, 700}},
       false,
       CaptureStep::Taken},
      {"undo then pour: the undone level is not new",
       fill,
       {kAsk, Read(100, 5), kAsk, Read(700, 5), kUndo, kAsk, Read(700, 9)},
       {{20, 100}},
       true,
       CaptureStep::Taken},
      {"undo then pour: the level the fuel reaches is taken",
       fill,
       {kAsk, Read(100, 5), kAsk, Read(700, 5), kUndo, kAsk, Read(700, 3), Read(760, 5)},
       {{20, 100}, {70, 760}},
       false,
       CaptureStep::Taken},
      {"undone to nothing, the start level may be taken again",
       fill,
       {kAsk, Read(100, 5), kUndo, kAsk, Read(100, 5)},
       {{20, 100}},
       false,
       CaptureStep::Taken},
      {"a fill whose level falls is refused and the request dropped",
       fill,
       {kAsk, Read(1000, 5), kAsk, Read(800, 5)},
       {{20, 1000}},
       false,
       CaptureStep::Refused},
      {"a drain whose level rises is refused",
       drain,
       {kAsk, Read(398, 5), kAsk, Read(526, 5)},
       {{20, 398}},
       false,
       CaptureStep::Refused},
      {"a drain whose level falls is taken",
       drain,
       {kAsk, Read(398, 5), kAsk, Read(270, 5)},
       {{20, 398}, {10, 270}},
       false,
       CaptureStep::Taken},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureSession session;
    // Only readings that did something update this, so in the first undo-then-pour case it stays
    // Taken from the capture later undone, while the nine readings of 700 after the undo do
    // nothing.
    CaptureStep lastStep = CaptureStep::None;
    for (const Event& e : c.events) {
      switch (e.kind) {
        case Event::Ask: ASSERT_EQ(session.Request(c.settings), CaptureRequest::Waiting); break;
        // Every scripted Undo follows at least one captured point, so each must succeed.
        case Event::Undo: EXPECT_TRUE(session.Undo()); break;
        case Event::Cancel: session.Cancel(); break;
        // A gap clears the count of equal readings but keeps the request, as the waiting field of
        // the gap case shows.
        case Event::Gap: session.RestartReadings(); break;
        case Event::Read: {
          const CaptureReading reading = Feed(session, e.level, e.times);
          if (reading.step != CaptureStep::None) lastStep = reading.step;
          break;
        }
      }
    }
    EXPECT_EQ(session.captured(), c.captured);
    EXPECT_EQ(session.waiting(), c.waiting);
    EXPECT_EQ(lastStep, c.lastStep);
  }
}

TEST(CaptureSession, ARefusalNamesThePointAndTheLastKeptOne) {
  CaptureSession session;
  const CaptureSettings drain{.startVolume = 20, .step = 10, .direction = CaptureDirection::Drain};
  ASSERT_TRUE(CaptureAt(session, drain, {398}));
  ASSERT_EQ(session.Request(drain), CaptureRequest::Waiting);
  // Five readings of 526 on a drain from 398: the level rose, so the step is Refused rather than
  // Taken.
  const CaptureReading refused = Feed(session, 526);
  EXPECT_EQ(refused.step, CaptureStep::Refused);
  // The refused point carries the volume it would have had, 20 less the step of 10, with the level
  // read.
  EXPECT_EQ(refused.point, (CalibPoint{10, 526}));
  EXPECT_EQ(refused.last, (CalibPoint{20, 398}));
}

TEST(CaptureSession, ADrainedCaptureGivesATableInRisingOrderOfLevel) {
  CaptureSession session;
  // Starting at 300 L and falling by 100 L, the four captures are at 300, 200, 100 and 0 L.
  const CaptureSettings drain{.startVolume = 300, .step = 100, .direction = CaptureDirection::Drain};
  for (const int level : {3900, 2600, 1300, 40}) ASSERT_TRUE(CaptureAt(session, drain, {level}));
  EXPECT_EQ(session.captured(), (Points{{300, 3900}, {200, 2600}, {100, 1300}, {0, 40}}));
  const CaptureTable table = session.Table();
  // captured() keeps the order of capture while Table() orders by level, so a drain's falling
  // levels come out reversed.
  EXPECT_EQ(table.points, (Points{{0, 40}, {100, 1300}, {200, 2600}, {300, 3900}}));
  EXPECT_FALSE(table.thinned);

  // Below 0 L there is no next point, and the session stays as it was.
  EXPECT_EQ(session.Request(drain), CaptureRequest::VolumeOutOfRange);
  EXPECT_FALSE(session.waiting());
  // Undo removes the most recent capture, the 0 L point at level 40, and the table keeps the other
  // three, still by level.
  EXPECT_TRUE(session.Undo());
  EXPECT_EQ(session.Table().points, (Points{{100, 1300}, {200, 2600}, {300, 3900}}));
}

TEST(CaptureSession, RefusesRequestsItCannotServe) {
  // Each case sets one field and leaves the rest at their defaults; 65536 is one past the largest
  // volume a 16-bit field holds.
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
  // kCapturePointsMax points fill the session, and Full is the answer even to default settings.
  full.Load(Points(kCapturePointsMax, CalibPoint{}));
  EXPECT_EQ(full.Request({}), CaptureRequest::Full);

  // Two points set the capture's direction; one does not yet.
  const CaptureSettings fill{.startVolume = 100, .step = 10, .direction = CaptureDirection::Fill};
  const CaptureSettings drain{.startVolume = 100, .step = 10, .direction = CaptureDirection::Drain};
  CaptureSession session;
  ASSERT_TRUE(CaptureAt(session, fill, {500}));
  // With one point the direction is still open, so a drain request after a fill point is accepted.
  EXPECT_EQ(session.Request(drain), CaptureRequest::Waiting);
  session.Cancel();
  // The second fill point is at 110 L with the level rising from 500 to 900; from here the capture
  // is a fill.
  ASSERT_TRUE(CaptureAt(session, fill, {900}));
  EXPECT_EQ(session.Request(drain), CaptureRequest::WrongDirection);
  EXPECT_FALSE(session.waiting());
  // The refusal left the points and the direction as they were, so a fill request is still served.
  EXPECT_EQ(session.Request(fill), CaptureRequest::Waiting);
}

TEST(CaptureSession, TheChartShowsOnePointOnAxesFromZero) {
  EXPECT_FALSE(CaptureChart({}));
  const struct {
    CalibPoint point;
    double xMax, yMax;
  } cases[] = {{{20, 300}, 22, 330}, {{0, 0}, 1, 1}, {{5, 7}, 6, 8}};
  for (const auto& c : cases) {
    const std::optional<ChartPlot> plot = CaptureChart(std::span(&c.point, 1));
    ASSERT_TRUE(plot);
    EXPECT_EQ(plot->points, (std::vector<std::pair<double, double>>{{c.point.liters, c.point.data}}));
    EXPECT_EQ(plot->xMin, 0);
    EXPECT_EQ(plot->yMin, 0);
    EXPECT_EQ(plot->xMax, c.xMax) << c.point.liters;
    EXPECT_EQ(plot->yMax, c.yMax) << c.point.data;
  }
}

TEST(ChartTicks, TicksFallOnRoundNumbers) {
  const struct {
    double min, max, interval;
  } cases[] = {
      {0, 4504, 1000},                                     // a table up to 4095, widened by 1.1
      {100, 4400, 1000}, {0, 110, 20}, {0, 72088, 20000},  // 65535 L widened
      {0, 6, 1},         {0, 1, 1},                        // never below one litre or data step
      {0, 0, 1},                                           // an empty range
      {5, 3, 1},                                           // a reversed one
  };
  // Spans of about 4,400 or 4,500 give 1000, 110 gives 20 and 72,088 gives 20000; small, empty and
  // reversed ranges all give 1.
  for (const auto& c : cases) EXPECT_EQ(RoundTickInterval(c.min, c.max), c.interval) << c.min << ".." << c.max;
}

TEST(CaptureSession, ALongCaptureIsThinnedToTheTableWithItsLargestError) {
  // 60 points of a tank that widens upwards: each step of fuel raises the level less.
  CaptureSession session;
  const CaptureSettings fill{.startVolume = 0, .step = 10, .direction = CaptureDirection::Fill};
  // Point i is at 10*i L and level i*4000/59 - i*i/2 + 30*i in integer arithmetic: 0 at i=0, 97 at
  // i=1 and 4030 at i=59, the rise per step shrinking from 97 to 40, so each level is new and
  // rising as a fill needs.
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(CaptureAt(session, fill, {(i * 4000) / 59 - i * i / 2 + i * 30}));
  const CaptureTable table = session.Table();
  ASSERT_TRUE(table.thinned);
  // Sixty points come down to thirty, keeping the lowest and the highest by level.
  EXPECT_EQ(table.points.size(), 30u);
  EXPECT_EQ(table.points.front(), session.ByLevel().front());
  EXPECT_EQ(table.points.back(), session.ByLevel().back());
  // Thinning the by-level points directly gives the same largest error, so Table thins ByLevel().
  const ThinningResult direct = ThinCapture(session.ByLevel());
  EXPECT_EQ(table.largestError, direct.largestError);
  // The levels do not lie on one straight line, so dropping points must cost some error.
  EXPECT_GT(table.largestError, 0.0);
}

}  // namespace
}  // namespace naru::pages

// Capturing a calibration on the Calibration Table page offscreen: the page is fed level readings
// as the window feeds it every refresh, and driven through its controls by their ids.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "pages/CalibrationTablePage.h"
#include "pages/PlotWidget.h"
#include "pages/core/CalibrationCsv.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/Typing.h"

namespace naru::pages {
namespace {

using naru::test::ControlAs;
using naru::test::RetypeInto;

class CalibrationCapturePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    naru::test::EnsureApplication();
    naru::test::ClearUserSettings();  // the separator of Export CSV as on a first run
    page_ = std::make_unique<CCalibrationTablePage>(records_, messages_, files_, nullptr, stability_);
    page_->show();
    page_->SetTransferRequest([this](TableTransferKind kind) { requests_.push_back(kind); });
  }

  /// A new page on new records and a new stability ring, as on a new start.
  void Restart() {
    page_.reset();
    stability_ = LevelStabilityWindow{};
    records_.Edit([](RecordData& d) { d = RecordData{}; });
    messages_.shown.clear();
    messages_.answers.clear();
    SetUp();
  }
  /// One refresh of the live readings at `level`.
  void Reading(int level, bool fresh = true) {
    records_.Edit([level](RecordData& d) { d.working.level = static_cast<std::uint16_t>(level); });
    page_->UpdateLevelIndicator(fresh);
  }
  /// Refreshes at `level` until the ring holds it five times (stable).
  void SteadyAt(int level, bool fresh = true) {
    for (int i = 0; i < LevelStabilityWindow::kSamples; ++i) Reading(level, fresh);
  }
  /// Asks for a point and lets the level settle at `level`.
  void CaptureAt(int level) {
    Click(IDC_CAPTURE);
    SteadyAt(level);
  }
  void SetCapture(int start, int step, bool drain = false) {
    RetypeInto(ControlAs<QLineEdit>(*page_, IDC_CAPTURE_START), QString::number(start));
    RetypeInto(ControlAs<QLineEdit>(*page_, IDC_CAPTURE_STEP), QString::number(step));
    ControlAs<QComboBox>(*page_, IDC_CAPTURE_DIRECTION)->setCurrentIndex(drain ? 1 : 0);
  }
  void SetTable(std::initializer_list<CalibPoint> points) {
    records_.Edit([&](RecordData& d) { SetCalibrationPoints(d.params.calib, std::vector<CalibPoint>(points)); });
    page_->OnSetActive();
  }
  /// The table's points in use as (liters, data).
  std::vector<std::pair<int, int>> Table() const {
    const CalibTable table = records_.Snapshot().params.calib;
    std::vector<std::pair<int, int>> points;
    for (int i = 0; i < table.pointCount; ++i) points.emplace_back(table.points[i].liters, table.points[i].data);
    return points;
  }
  /// The points a series of the chart holds, all runs together (none without the series).
  std::vector<QPointF> Drawn(std::optional<int> series) const {
    std::vector<QPointF> points;
    if (!series) return points;
    for (const PlotRun& run : page_->chart()->Runs(*series)) points.insert(points.end(), run.begin(), run.end());
    return points;
  }
  void Click(int id) { ControlAs<QPushButton>(*page_, id)->click(); }
  QString Text(int id) const {
    if (auto* button = ControlAs<QPushButton>(*page_, id)) return button->text();
    return ControlAs<QLabel>(*page_, id)->text();
  }

  SensorRecords records_;
  naru::test::ScriptedMessageBoxes messages_;
  naru::test::ScriptedFileDialogs files_;
  LevelStabilityWindow stability_;
  std::unique_ptr<CCalibrationTablePage> page_;
  std::vector<TableTransferKind> requests_;
  naru::test::TempDir dir_;
};

TEST_F(CalibrationCapturePageTest, CaptureWaitsForAStableLevelAndTheChartGrows) {
  SetCapture(20, 50);
  EXPECT_EQ(Text(IDC_CAPTURE), QStringLiteral("Capture (F9)"));
  EXPECT_FALSE(page_->Control(IDC_UNDO_CAPTURE)->isEnabled());

  // Stable before the request proves nothing about the fuel poured for it: the point waits for
  // readings that arrive after the request, and is taken at the start volume.
  SteadyAt(300);
  Click(IDC_CAPTURE);
  EXPECT_TRUE(Table().empty());
  SteadyAt(300);
  EXPECT_EQ(Table(), (std::vector<std::pair<int, int>>{{20, 300}}));
  EXPECT_TRUE(page_->Control(IDC_UNDO_CAPTURE)->isEnabled());
  EXPECT_EQ(Text(IDC_CAPTURE_STATUS), QStringLiteral("Captured 1 point"));

  // The next waits while the level moves, and while it still shows the last point's level.
  Click(IDC_CAPTURE);
  EXPECT_EQ(Text(IDC_CAPTURE), QStringLiteral("Waiting for stable\u2026 (F9)"));
  auto* button = ControlAs<QPushButton>(*page_, IDC_CAPTURE);
  EXPECT_LE(button->sizeHint().width(), button->width()) << "the waiting caption fits its button";
  Reading(300);
  Reading(800);
  Reading(1000);
  EXPECT_EQ(Table().size(), 1u);
  SteadyAt(1000);
  EXPECT_EQ(Table(), (std::vector<std::pair<int, int>>{{20, 300}, {70, 1000}}));
  EXPECT_EQ(Text(IDC_CAPTURE), QStringLiteral("Capture (F9)"));
  EXPECT_EQ(Drawn(page_->lineSeries()).size(), 2u);

  // Readings of a failed refresh never complete a capture, however steady they look.
  Click(IDC_CAPTURE);
  SteadyAt(1700, /*fresh=*/false);
  EXPECT_EQ(Table().size(), 2u);
  for (int i = 1; i < LevelStabilityWindow::kSamples; ++i) Reading(1700);
  EXPECT_EQ(Table().size(), 2u);
  Reading(1700);
  EXPECT_EQ(Table().back(), (std::pair<int, int>{120, 1700}));
  EXPECT_EQ(Drawn(page_->lineSeries()).size(), 3u);
  EXPECT_EQ(Text(IDC_CAPTURE_STATUS), QStringLiteral("Captured 3 points"));

  // Undo removes the last point captured; the next follows on from the one before.
  Click(IDC_UNDO_CAPTURE);
  EXPECT_EQ(Table(), (std::vector<std::pair<int, int>>{{20, 300}, {70, 1000}}));
  Reading(1650);
  CaptureAt(1600);
  EXPECT_EQ(Table().back(), (std::pair<int, int>{120, 1600}));
}

/// One thing the technician or the window does to the page in a scripted capture.
struct PageEvent {
  enum Kind { Capture, Read, Undo, TabSwitch } kind;
  int level = 0;
  int times = 1;
};
constexpr PageEvent kF9{PageEvent::Capture};
constexpr PageEvent kUndo{PageEvent::Undo};
constexpr PageEvent kTab{PageEvent::TabSwitch};
constexpr PageEvent Read(int level, int times = 1) { return {PageEvent::Read, level, times}; }

TEST_F(CalibrationCapturePageTest, APointIsTakenOnlyFromFreshReadingsAfterItsRequest) {
  constexpr int n = LevelStabilityWindow::kSamples;
  using Table_ = std::vector<std::pair<int, int>>;
  const struct {
    const char* name;
    bool drain;
    std::vector<PageEvent> events;
    Table_ table;
    bool waiting;
    QString message;  ///< the last message shown; empty for none
  } cases[] = {
      {"a level seen once and four tab switches", false, {kF9, Read(500), kTab, kTab, kTab, kTab}, {}, true, {}},
      {"a level stable before the request, four readings after",
       false,
       {Read(500, n), kF9, Read(500, n - 1)},
       {},
       true,
       {}},
      {"tab switches between the readings", false, {kF9, Read(500, n - 1), kTab, Read(500, n - 1)}, {}, true, {}},
      {"a level stable after the request", false, {Read(500, n), kF9, Read(500, n)}, {{0, 500}}, false, {}},
      {"undo, a pour and F9 while the level is still the undone one",
       false,
       {kF9, Read(100, n), kF9, Read(700, n), kUndo, kF9, Read(700, 3 * n)},
       {{0, 100}},
       true,
       {}},
      {"undo, a pour and F9: the level the fuel reaches",
       false,
       {kF9, Read(100, n), kF9, Read(700, n), kUndo, kF9, Read(700, 2), Read(730), Read(760, n)},
       {{0, 100}, {10, 760}},
       false,
       {}},
      {"a fill whose level falls",
       false,
       {kF9, Read(1000, n), kF9, Read(800, n)},
       {{0, 1000}},
       false,
       QStringLiteral("The point 10 L is not taken: its level 800 is not above the level 1000 of the last point "
                      "(0 L), and a fill must raise it. Check the tank and the sensor, then capture it again.")},
      {"a drain whose level rises",
       true,
       {kF9, Read(398, n), kF9, Read(526, n)},
       {{20, 398}},
       false,
       QStringLiteral("The point 10 L is not taken: its level 526 is not below the level 398 of the last point "
                      "(20 L), and a drain must lower it. Check the tank and the sensor, then capture it again.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    SetCapture(c.drain ? 20 : 0, 10, c.drain);
    for (const PageEvent& e : c.events) {
      switch (e.kind) {
        case PageEvent::Capture: Click(IDC_CAPTURE); break;
        case PageEvent::Undo: Click(IDC_UNDO_CAPTURE); break;
        case PageEvent::TabSwitch: page_->OnSetActive(); break;  // as the window does on a tab switch
        case PageEvent::Read:
          for (int i = 0; i < e.times; ++i) Reading(e.level);
          break;
      }
    }
    EXPECT_EQ(Table(), c.table);
    EXPECT_EQ(page_->capture().waiting(), c.waiting);
    EXPECT_EQ(Text(IDC_CAPTURE),
              c.waiting ? QStringLiteral("Waiting for stable\u2026 (F9)") : QStringLiteral("Capture (F9)"));
    if (c.message.isEmpty()) {
      EXPECT_TRUE(messages_.shown.empty()) << messages_.shown.back().text.toStdString();
    } else {
      ASSERT_FALSE(messages_.shown.empty());
      EXPECT_EQ(messages_.shown.back().text, c.message);
      EXPECT_EQ(messages_.shown.back().icon, gui::MsgIcon::Warning);
    }
  }
}

TEST_F(CalibrationCapturePageTest, TabSwitchesAddNoSampleToTheStabilityRing) {
  auto* indicator = ControlAs<QLabel>(*page_, IDC_STABILITY);
  Reading(1234);
  for (int i = 0; i < 2 * LevelStabilityWindow::kSamples; ++i) page_->OnSetActive();
  EXPECT_EQ(indicator->text(), QStringLiteral("Unstable"));  // the zeros it started with are still in
  EXPECT_EQ(ControlAs<QLabel>(*page_, IDC_CURRENT_LEVEL)->text(), QStringLiteral("1234"));
  for (int i = 1; i < LevelStabilityWindow::kSamples; ++i) Reading(1234);
  EXPECT_EQ(indicator->text(), QStringLiteral("Stable"));
}

TEST_F(CalibrationCapturePageTest, TheCaptureKeepsItsDirection) {
  SetCapture(0, 10);
  CaptureAt(100);
  CaptureAt(200);
  SetCapture(0, 10, /*drain=*/true);
  Click(IDC_CAPTURE);
  EXPECT_FALSE(page_->capture().waiting());
  ASSERT_FALSE(messages_.shown.empty());
  EXPECT_EQ(messages_.shown.back().text,
            QStringLiteral("The capture is a fill: its volumes rise to 10 L so far, and the next point must follow "
                           "them. Choose Fill to go on."));
  EXPECT_EQ(Table(), (std::vector<std::pair<int, int>>{{0, 100}, {10, 200}}));
}

TEST_F(CalibrationCapturePageTest, TheChartShowsTheCaptureAsItStands) {
  SetTable({{0, 100}, {50, 2000}, {100, 4000}});
  const auto drawn = [this] {
    std::vector<std::pair<double, double>> points;
    for (const QPointF& p : Drawn(page_->lineSeries())) points.emplace_back(p.x(), p.y());
    EXPECT_EQ(Drawn(page_->markerSeries()).size(), points.size());
    return points;
  };
  using Drawn = std::vector<std::pair<double, double>>;
  EXPECT_EQ(drawn().size(), 3u);
  SetCapture(5, 10);
  messages_.answers = {gui::MsgAnswer::Yes};
  CaptureAt(300);
  EXPECT_EQ(drawn(), (Drawn{{5, 300}})) << "one captured point, not the table before it";
  // The axes run from 0 (the first tick, a margin of a few pixels before it) past the point.
  for (PlotWidget::Axis axis : {PlotWidget::Axis::X, PlotWidget::Axis::Y}) {
    const PlotWidget::Range range = page_->chart()->AxisRange(axis);
    EXPECT_LT(range.low, 0);
    EXPECT_GT(range.low, -0.1 * range.high);
    ASSERT_FALSE(page_->chart()->Ticks(axis).empty());
    EXPECT_EQ(page_->chart()->Ticks(axis).front().value, 0);
  }
  EXPECT_GT(page_->chart()->AxisRange(PlotWidget::Axis::X).high, 5);
  EXPECT_GT(page_->chart()->AxisRange(PlotWidget::Axis::Y).high, 300);
  CaptureAt(900);
  EXPECT_EQ(drawn(), (Drawn{{5, 300}, {15, 900}}));
  Click(IDC_UNDO_CAPTURE);
  EXPECT_EQ(drawn(), (Drawn{{5, 300}}));
  page_->OnSetActive();  // a tab switch keeps what the capture shows
  EXPECT_EQ(drawn(), (Drawn{{5, 300}}));
  Click(IDC_UNDO_CAPTURE);
  EXPECT_EQ(page_->chart()->SeriesCount(), 0) << "undone to none";
  EXPECT_FALSE(page_->lineSeries().has_value());
  EXPECT_TRUE(Table().empty());
}

TEST_F(CalibrationCapturePageTest, TheTableLineIsDrawnOverTheMarkersOfALongCaptureAndTicksAreRound) {
  SetCapture(0, 10);
  for (int i = 0; i < 41; ++i) CaptureAt(100 + i * 97);  // 3980 at the top: the axis runs to 4378
  ASSERT_EQ(page_->capture().captured().size(), 41u);
  ASSERT_TRUE(page_->lineSeries().has_value());
  ASSERT_TRUE(page_->markerSeries().has_value());
  PlotWidget& chart = *page_->chart();

  for (PlotWidget::Axis axis : {PlotWidget::Axis::X, PlotWidget::Axis::Y}) {
    SCOPED_TRACE(chart.AxisTitle(axis).toStdString());
    const std::vector<PlotWidget::Tick> ticks = chart.Ticks(axis);
    ASSERT_GE(ticks.size(), 3u);
    const double interval = ticks[1].value - ticks[0].value;
    double power = 1;
    while (power * 10 <= interval) power *= 10;
    EXPECT_TRUE(interval == power || interval == 2 * power || interval == 5 * power) << interval;
    EXPECT_LE(chart.AxisRange(axis).high / interval, 10) << "a readable number of ticks";
    for (const PlotWidget::Tick& tick : ticks) {
      // Counted from 0, whatever the axis's lower end; whole numbers, labelled without decimals.
      EXPECT_EQ(std::fmod(tick.value, interval), 0) << tick.value;
      EXPECT_EQ(tick.label, QString::number(static_cast<long long>(tick.value)));
    }
  }
  EXPECT_EQ(chart.Ticks(PlotWidget::Axis::Y)[1].value - chart.Ticks(PlotWidget::Axis::Y)[0].value, 1000);

  // At the centre of a marker the table's line shows, not the marker under it; around it, the
  // marker shows (it is drawn at all).
  const QImage image = chart.Canvas()->grab().toImage();
  const QColor lineColour = chart.Pen(*page_->lineSeries()).color();
  const auto distance = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
  };
  const auto seenAround = [&](QPoint centre, int reach, auto&& shows) {
    for (int dx = -reach; dx <= reach; ++dx)
      for (int dy = -reach; dy <= reach; ++dy)
        if (shows(image.pixelColor(centre + QPoint(dx, dy)))) return true;
    return false;
  };
  int lineOnTop = 0;
  int markersSeen = 0;
  const std::vector<QPointF> points = Drawn(page_->markerSeries());
  for (const QPointF& point : points) {
    const QPoint pixel = chart.PixelOf(point).toPoint();
    ASSERT_TRUE(image.rect().adjusted(4, 4, -4, -4).contains(pixel));
    // The line is two pixels wide: a pixel at or next to the centre shows its colour.
    if (seenAround(pixel, 1, [&](QColor c) { return distance(c, lineColour) < 60; })) ++lineOnTop;
    // The markers are green: not the line's blue, the grid's grey, the background's white.
    if (seenAround(pixel, 4, [](QColor c) { return c.green() > c.blue() + 40; })) ++markersSeen;
  }
  EXPECT_EQ(lineOnTop, static_cast<int>(points.size()));
  EXPECT_EQ(markersSeen, static_cast<int>(points.size()));

  // The first and last markers show whole: half a marker (5 pixels) fits between each and the
  // edges of the plot.
  const QPointF corner =
      chart.PixelOf({chart.AxisRange(PlotWidget::Axis::X).low, chart.AxisRange(PlotWidget::Axis::Y).low});
  const QPointF farCorner =
      chart.PixelOf({chart.AxisRange(PlotWidget::Axis::X).high, chart.AxisRange(PlotWidget::Axis::Y).high});
  const QPointF first = chart.PixelOf(points.front());
  const QPointF last = chart.PixelOf(points.back());
  EXPECT_GE(first.x() - corner.x(), 5);
  EXPECT_GE(corner.y() - first.y(), 5);  // pixels count downwards
  EXPECT_GE(farCorner.x() - last.x(), 5);
  EXPECT_GE(last.y() - farCorner.y(), 5);
}

TEST_F(CalibrationCapturePageTest, ReplacingTheTableAsksWhileEditsOrACaptureWouldBeLost) {
  const QString tablePath = QString::fromStdString(dir_.path() + "/table.kctf");
  files_.nextSave = tablePath;
  SetTable({{0, 100}, {50, 2000}});
  Click(IDC_SAVE_TABLE);
  const QString csvPath = QString::fromStdString(dir_.path() + "/table.csv");
  files_.nextSave = csvPath;
  Click(IDC_EXPORT_CSV);
  bool unsaved = false;
  page_->SetUnsavedTableQuery([&unsaved] { return unsaved; });

  struct Command {
    const char* name;
    int button;
    QString subject;
    QString verb;
    std::function<bool()> ran;  ///< true once the command went past its question
  };
  const Command commands[] = {
      {"Read table", IDC_READ_TABLE, QStringLiteral("Reading the table from the sensor"), QStringLiteral("Read"),
       [&] { return !requests_.empty(); }},
      {"Load from file", IDC_LOAD_TABLE, QStringLiteral("Loading a table from a file"), QStringLiteral("Load"),
       [&] { return !files_.nextOpen; }},
      {"Import CSV", IDC_IMPORT_CSV, QStringLiteral("Importing a CSV file"), QStringLiteral("Import"),
       [&] { return !files_.nextOpen; }},
  };
  const struct {
    const char* name;
    bool edits;
    int capturePoints;
    QString question;  ///< with %1 for the command's subject and %2 for its verb
  } states[] = {
      {"clean", false, 0, {}},
      {"unsaved edits", true, 0,
       QStringLiteral("There are changes that have not been written to the sensor or a file. %1 replaces them. %2 "
                      "anyway?")},
      {"a capture of one point", false, 1,
       QStringLiteral("The capture of 1 point is kept only in memory. %1 ends it. %2 anyway?")},
      {"edits and a capture", true, 2,
       QStringLiteral("There are changes that have not been written to the sensor or a file, and the capture of 2 "
                      "points is kept only in memory. %1 replaces them and ends the capture. %2 anyway?")},
  };
  for (const Command& command : commands) {
    for (const auto& state : states) {
      SCOPED_TRACE(std::string(command.name) + ", " + state.name);
      SetTable({{0, 100}, {50, 2000}});
      if (state.capturePoints > 0) {
        messages_.answers = {gui::MsgAnswer::Yes};  // the new capture replaces the table
        for (int i = 0; i < state.capturePoints; ++i) CaptureAt(300 + 100 * i);
        ASSERT_EQ(page_->capture().captured().size(), static_cast<std::size_t>(state.capturePoints));
      }
      unsaved = state.edits;
      const auto before = Table();
      const auto arm = [&] {
        requests_.clear();
        files_.nextOpen = command.button == IDC_IMPORT_CSV ? csvPath : tablePath;
        messages_.shown.clear();
      };
      arm();
      messages_.answers = {gui::MsgAnswer::No};
      Click(command.button);
      if (state.question.isEmpty()) {
        EXPECT_TRUE(command.ran());
        EXPECT_TRUE(messages_.shown.empty() || messages_.shown.front().caption != QStringLiteral("Unsaved changes"));
        continue;
      }
      ASSERT_FALSE(messages_.shown.empty());
      EXPECT_EQ(messages_.shown.front().caption, QStringLiteral("Unsaved changes"));
      EXPECT_EQ(messages_.shown.front().text, state.question.arg(command.subject, command.verb));
      EXPECT_EQ(messages_.shown.front().buttons, gui::MsgButtons::YesNoDefaultNo);
      // No: nothing runs, and the table and the capture stay.
      EXPECT_FALSE(command.ran());
      EXPECT_EQ(Table(), before);
      EXPECT_EQ(page_->capture().captured().size(), static_cast<std::size_t>(state.capturePoints));

      arm();
      messages_.answers = {gui::MsgAnswer::Yes};
      Click(command.button);
      EXPECT_TRUE(command.ran());
      if (command.button != IDC_READ_TABLE) {
        EXPECT_TRUE(page_->capture().empty());
        EXPECT_EQ(Table(), (std::vector<std::pair<int, int>>{{0, 100}, {50, 2000}}));
      }
    }
  }
}

TEST_F(CalibrationCapturePageTest, ATableLoadedFromElsewhereEndsTheCapture) {
  SetCapture(0, 10);
  for (const int level : {100, 400}) CaptureAt(level);
  page_->OnSetActive();  // a tab switch leaves the capture alone
  EXPECT_EQ(page_->capture().captured().size(), 2u);
  // The window loads a profile: its table replaces the capture's, and the next point starts a
  // new capture (after asking) instead of putting the old one back.
  SetTable({{5, 50}, {15, 150}, {25, 250}});
  EXPECT_TRUE(page_->capture().empty());
  messages_.answers = {gui::MsgAnswer::No};
  Click(IDC_CAPTURE);
  EXPECT_EQ(Table().size(), 3u);
}

TEST_F(CalibrationCapturePageTest, TheShortcutCapturesAndCancels) {
  page_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(page_.get()));
  EXPECT_EQ(ControlAs<QPushButton>(*page_, IDC_CAPTURE)->shortcut(), QKeySequence(Qt::Key_F9));
  // A shortcut clicks its button as the mouse would, a moment later.
  QTest::keyClick(page_->windowHandle(), Qt::Key_F9);
  EXPECT_TRUE(naru::test::WaitFor([&] { return page_->capture().waiting(); }));
  EXPECT_EQ(ControlAs<QPushButton>(*page_, IDC_CAPTURE)->shortcut(), QKeySequence(Qt::Key_F9));
  QTest::keyClick(page_->windowHandle(), Qt::Key_F9);
  EXPECT_TRUE(naru::test::WaitFor([&] { return !page_->capture().waiting(); }));
  SteadyAt(500);
  EXPECT_TRUE(Table().empty());
}

TEST_F(CalibrationCapturePageTest, ADrainedCaptureFillsTheTableInRisingLevelOrder) {
  SetCapture(100, 40, /*drain=*/true);
  for (const int level : {3000, 2000, 900}) CaptureAt(level);
  EXPECT_EQ(Table(), (std::vector<std::pair<int, int>>{{20, 900}, {60, 2000}, {100, 3000}}));
  Click(IDC_UNDO_CAPTURE);
  EXPECT_EQ(Table(), (std::vector<std::pair<int, int>>{{60, 2000}, {100, 3000}}));
}

TEST_F(CalibrationCapturePageTest, ACaptureReplacesATableOnlyWhenTheUserAgrees) {
  SetTable({{0, 100}, {50, 2000}});
  SteadyAt(700);
  messages_.answers = {gui::MsgAnswer::No};
  Click(IDC_CAPTURE);
  EXPECT_FALSE(page_->capture().waiting());
  EXPECT_EQ(Table().size(), 2u);
  messages_.answers = {gui::MsgAnswer::Yes};
  Click(IDC_CAPTURE);
  EXPECT_EQ(Table().size(), 2u);  // until the first point is taken
  SteadyAt(700);
  EXPECT_EQ(Table(), (std::vector<std::pair<int, int>>{{0, 700}}));
}

TEST_F(CalibrationCapturePageTest, ALongCaptureIsThinnedShownWithBothCurvesAndRoundTripsAsCsv) {
  // 45 points of a tank that widens upwards: each 10 L raises the level less.
  SetCapture(0, 10);
  for (int i = 0; i < 45; ++i) CaptureAt(100 + i * 90 - i * i);
  EXPECT_EQ(page_->capture().captured().size(), 45u);
  const auto table = Table();
  ASSERT_EQ(table.size(), 30u);
  EXPECT_EQ(table.front(), (std::pair<int, int>{0, 100}));
  EXPECT_EQ(table.back(), (std::pair<int, int>{440, 100 + 44 * 90 - 44 * 44}));
  const ThinningResult thinned = ThinCapture(page_->capture().ByLevel());
  EXPECT_EQ(Text(IDC_CAPTURE_STATUS), QStringLiteral("Captured 45 points; the table keeps 30, largest error %1 L")
                                          .arg(thinned.largestError, 0, 'f', 2));
  ASSERT_TRUE(page_->captureSeries().has_value());
  EXPECT_EQ(Drawn(page_->captureSeries()).size(), 45u);
  EXPECT_EQ(Drawn(page_->lineSeries()).size(), 30u);
  EXPECT_EQ(page_->chart()->Pen(*page_->captureSeries()).style(), Qt::DashLine);

  // Exported, the whole capture; imported into another page, the same capture and table.
  files_.nextSave = QString::fromStdString(dir_.path() + "/capture");
  Click(IDC_EXPORT_CSV);
  std::stringstream text;
  text << std::ifstream(dir_.path() + "/capture.csv").rdbuf();
  EXPECT_EQ(text.str(), FormatCaptureCsv(page_->capture().ByLevel()));

  SensorRecords otherRecords;
  CCalibrationTablePage other(otherRecords, messages_, files_, nullptr, stability_);
  files_.nextOpen = QString::fromStdString(dir_.path() + "/capture.csv");
  ControlAs<QPushButton>(other, IDC_IMPORT_CSV)->click();
  EXPECT_EQ(FormatCaptureCsv(other.capture().captured()), text.str());
  const CalibTable imported = otherRecords.Snapshot().params.calib;
  const CalibTable captured = records_.Snapshot().params.calib;
  EXPECT_EQ(std::memcmp(&imported, &captured, sizeof(CalibTable)), 0);

  // A hand edit ends the capture; the table keeps its points.
  Click(IDC_DELETE_ROW);
  EXPECT_TRUE(page_->capture().empty());
  EXPECT_EQ(Table().size(), 29u);
  EXPECT_FALSE(page_->captureSeries().has_value());
}

TEST_F(CalibrationCapturePageTest, AShortTableRoundTripsAsCsvAndABadFileChangesNothing) {
  SetTable({{0, 100}, {50, 2000}, {80, 3500}});
  files_.nextSave = QString::fromStdString(dir_.path() + "/table.csv");
  Click(IDC_EXPORT_CSV);
  SetTable({{1, 1}});
  files_.nextOpen = QString::fromStdString(dir_.path() + "/table.csv");
  Click(IDC_IMPORT_CSV);
  EXPECT_EQ(Table(), (std::vector<std::pair<int, int>>{{0, 100}, {50, 2000}, {80, 3500}}));
  EXPECT_TRUE(page_->capture().empty());

  std::ofstream(dir_.path() + "/bad.csv") << "liters,data\n0,100\n5,x\n";
  files_.nextOpen = QString::fromStdString(dir_.path() + "/bad.csv");
  Click(IDC_IMPORT_CSV);
  ASSERT_FALSE(messages_.shown.empty());
  EXPECT_TRUE(messages_.shown.back().text.endsWith(QStringLiteral("line 3, column 2: \"x\" is not a number")))
      << messages_.shown.back().text.toStdString();
  EXPECT_EQ(Table().size(), 3u);
}

TEST_F(CalibrationCapturePageTest, WriteRefusesATableThatDoesNotRiseAndAsksBeforeClearing) {
  const struct {
    const char* name;
    std::initializer_list<CalibPoint> points;
    QString refusal;
  } refused[] = {
      {"volumes falling",
       {{0, 100}, {60, 2000}, {55, 2100}},
       QStringLiteral("The table is not written: point 3 (55 L) does not rise above point 2 (60 L); the volumes must "
                      "rise from point to point.")},
      {"levels falling",
       {{0, 4000}, {50, 2000}},
       QStringLiteral("The table is not written: point 2 (data 2000) does not rise above point 1 (data 4000); the "
                      "levels must rise from point to point.")},
      {"one point",
       {{0, 100}},
       QStringLiteral("The table is not written: the table has 1 point; it needs at least 2.")},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    SetTable(c.points);
    messages_.answers = {gui::MsgAnswer::Yes};  // a refusal is no question: a yes changes nothing
    const std::size_t shown = messages_.shown.size();
    Click(IDC_WRITE_TABLE);
    ASSERT_EQ(messages_.shown.size(), shown + 1);
    EXPECT_EQ(messages_.shown.back().text, c.refusal);
    EXPECT_EQ(messages_.shown.back().buttons, gui::MsgButtons::Ok);
    EXPECT_TRUE(requests_.empty());
  }

  // Every row deleted: the sensor's table is cleared, once the user says so.
  SetTable({{0, 100}});
  Click(IDC_DELETE_ROW);
  messages_.answers = {gui::MsgAnswer::No};
  Click(IDC_WRITE_TABLE);
  EXPECT_EQ(messages_.shown.back().text,
            QStringLiteral("The table has no points: writing it clears the calibration table of the sensor.\n\n"
                           "Clear the sensor's table?"));
  EXPECT_EQ(messages_.shown.back().buttons, gui::MsgButtons::YesNoDefaultNo);
  EXPECT_TRUE(requests_.empty());
  messages_.answers = {gui::MsgAnswer::Yes};
  Click(IDC_WRITE_TABLE);
  EXPECT_EQ(requests_, std::vector<TableTransferKind>{TableTransferKind::Write});

  // A sound table is written without a word; a read needs none either.
  SetTable({{0, 100}, {50, 2000}});
  const std::size_t shown = messages_.shown.size();
  Click(IDC_WRITE_TABLE);
  Click(IDC_READ_TABLE);
  EXPECT_EQ(messages_.shown.size(), shown);
  EXPECT_EQ(requests_, (std::vector<TableTransferKind>{TableTransferKind::Write, TableTransferKind::Write,
                                                       TableTransferKind::Read}));

  // While a transfer runs the table cannot change.
  page_->SetTransferRunning(true);
  for (const int id : {IDC_CAPTURE, IDC_ADD_ROW, IDC_DELETE_ROW, IDC_WRITE_TABLE, IDC_READ_TABLE, IDC_IMPORT_CSV})
    EXPECT_FALSE(page_->Control(id)->isEnabled()) << id;
  EXPECT_FALSE(page_->Cell(LitersCellId(1))->isEnabled());
  page_->SetTransferRunning(false);
  EXPECT_TRUE(page_->Control(IDC_WRITE_TABLE)->isEnabled());
}

TEST_F(CalibrationCapturePageTest, ExportWritesSemicolonsWhenChosenAndTheChoiceIsRemembered) {
  SetTable({{0, 100}, {1000, 2000}});
  auto* separator = ControlAs<QComboBox>(*page_, IDC_CSV_SEPARATOR);
  ASSERT_NE(separator, nullptr);
  EXPECT_EQ(separator->currentIndex(), 0);  // commas unless chosen
  const std::string path = dir_.path() + "/table.csv";
  files_.nextSave = QString::fromStdString(path);
  Click(IDC_EXPORT_CSV);
  std::stringstream commas;
  commas << std::ifstream(path).rdbuf();
  EXPECT_EQ(commas.str(), "liters,data\n0,100\n1000,2000\n");

  separator->setCurrentIndex(1);
  files_.nextSave = QString::fromStdString(path);
  Click(IDC_EXPORT_CSV);
  std::stringstream semicolons;
  semicolons << std::ifstream(path).rdbuf();
  EXPECT_EQ(semicolons.str(), "liters;data\n0;100\n1000;2000\n");

  // The next page (the next run) starts with semicolons, and imports the file as written.
  SensorRecords otherRecords;
  CCalibrationTablePage other(otherRecords, messages_, files_, nullptr, stability_);
  EXPECT_EQ(ControlAs<QComboBox>(other, IDC_CSV_SEPARATOR)->currentIndex(), 1);
  files_.nextOpen = QString::fromStdString(path);
  ControlAs<QPushButton>(other, IDC_IMPORT_CSV)->click();
  EXPECT_EQ(otherRecords.Snapshot().params.calib.pointCount, 2);
  EXPECT_EQ(otherRecords.Snapshot().params.calib.points[1].liters, 1000);
}

TEST_F(CalibrationCapturePageTest, ImportOfAFileWithoutPointsLeavesTheTable) {
  SetTable({{0, 100}, {50, 2000}});
  std::ofstream(dir_.path() + "/header.csv") << "Liter;Daten\r\n";
  files_.nextOpen = QString::fromStdString(dir_.path() + "/header.csv");
  Click(IDC_IMPORT_CSV);
  ASSERT_FALSE(messages_.shown.empty());
  EXPECT_TRUE(
      messages_.shown.back().text.endsWith(QStringLiteral("The file holds no points; the table is left as it was.")))
      << messages_.shown.back().text.toStdString();
  EXPECT_EQ(Table(), (std::vector<std::pair<int, int>>{{0, 100}, {50, 2000}}));
}

TEST_F(CalibrationCapturePageTest, DeleteRemovesTheSelectedRowElseTheLast) {
  SetTable({{0, 100}, {10, 200}, {20, 300}, {30, 400}});
  page_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(page_.get()));
  page_->Cell(DataCellId(2))->setFocus();
  Click(IDC_DELETE_ROW);
  EXPECT_EQ(Table(), (std::vector<std::pair<int, int>>{{0, 100}, {20, 300}, {30, 400}}));
  EXPECT_EQ(page_->Cell(LitersCellId(2))->text(), QStringLiteral("20"));
  // The selection went with its row: the next delete takes the last.
  Click(IDC_DELETE_ROW);
  EXPECT_EQ(Table(), (std::vector<std::pair<int, int>>{{0, 100}, {20, 300}}));
  const CalibTable table = records_.Snapshot().params.calib;
  EXPECT_EQ(table.points[2].liters, 0);  // the freed slots are cleared, as before
  EXPECT_EQ(table.points[3].data, 0);
}

}  // namespace
}  // namespace naru::pages

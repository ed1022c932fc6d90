// Capturing a calibration on the Calibration Table page offscreen: the page is fed level readings
// as the window feeds it every refresh, and driven through its controls by their ids.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QTest>
#include <cstring>
#include <fstream>
#include <sstream>

#include "pages/CalibrationTablePage.h"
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

  // Stable now: the point is taken at once, at the start volume.
  SteadyAt(300);
  Click(IDC_CAPTURE);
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
  ASSERT_NE(page_->lineSeries(), nullptr);
  EXPECT_EQ(page_->lineSeries()->count(), 2);

  // Readings of a failed refresh never complete a capture, however steady they look.
  Click(IDC_CAPTURE);
  SteadyAt(1700, /*fresh=*/false);
  EXPECT_EQ(Table().size(), 2u);
  Reading(1700);
  EXPECT_EQ(Table().back(), (std::pair<int, int>{120, 1700}));
  EXPECT_EQ(page_->lineSeries()->count(), 3);
  EXPECT_EQ(Text(IDC_CAPTURE_STATUS), QStringLiteral("Captured 3 points"));

  // Undo removes the last point captured; the next follows on from the one before.
  Click(IDC_UNDO_CAPTURE);
  EXPECT_EQ(Table(), (std::vector<std::pair<int, int>>{{20, 300}, {70, 1000}}));
  Reading(1650);
  CaptureAt(1600);
  EXPECT_EQ(Table().back(), (std::pair<int, int>{120, 1600}));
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
  ASSERT_NE(page_->captureSeries(), nullptr);
  EXPECT_EQ(page_->captureSeries()->count(), 45);
  EXPECT_EQ(page_->lineSeries()->count(), 30);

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
  EXPECT_EQ(page_->captureSeries(), nullptr);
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

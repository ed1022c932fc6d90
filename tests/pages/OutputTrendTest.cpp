// The Output page's trend chart and recording, offscreen, fed readings as the window feeds them.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <cmath>
#include <fstream>

#include "pages/SensorOutputPage.h"
#include "tests/support/Files.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/TempDir.h"

namespace naru::pages {
namespace {

using naru::test::ControlAs;
using Clock = CSensorOutputPage::Clock;
using namespace std::chrono_literals;

class OutputTrendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    naru::test::EnsureApplication();
    page_ = std::make_unique<CSensorOutputPage>(records_, files_);
    page_->show();
    // One click makes the trend panel visible, as the first check expects; a second click hides it
    // again.
    ControlAs<QCheckBox>(*page_, IDC_TREND_TOGGLE)->click();
  }
  QPushButton* Button(int id) const { return ControlAs<QPushButton>(*page_, id); }
  // Null if the control is not a PlotWidget, which the first case asserts against.
  PlotWidget* Chart() const { return dynamic_cast<PlotWidget*>(page_->Control(IDC_TREND_CHART)); }
  /// The time axis's ends, as the chart holds them (milliseconds since the epoch).
  QDateTime TimeAxisMin() const { return TimeAt(Chart()->AxisRange(PlotWidget::Axis::X).low); }
  QDateTime TimeAxisMax() const { return TimeAt(Chart()->AxisRange(PlotWidget::Axis::X).high); }
  // The axis ends are doubles of milliseconds; the cast drops any fraction.
  static QDateTime TimeAt(double ms) { return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms)); }
  /// A reading as the window hands it over: the records after a refresh, and the time.
  void Feed(std::uint16_t level, Clock::time_point at) {
    RecordData d{};
    d.working.level = level;
    // Volume in tenths is ten times the level, so the volume read is the level itself, and the
    // frequency is 30000 plus the level: 1000 gives 31000.
    d.working.volumeTenths = static_cast<std::uint16_t>(level * 10);
    d.working.heightTenths = 5;
    d.working.oscFrequency = 30000u + level;
    page_->AddReading(d, at);
  }
  // One size per unbroken run of the chart, so {5, 3} means two runs split by one gap.
  static std::vector<std::size_t> LineSizes(const std::vector<PlotRun>& lines) {
    std::vector<std::size_t> sizes;
    for (const PlotRun& line : lines) sizes.push_back(line.size());
    return sizes;
  }

  SensorRecords records_;
  naru::test::ScriptedFileDialogs files_;
  // Declared after the records and dialogs it is built on, so it is destroyed before them.
  std::unique_ptr<CSensorOutputPage> page_;
};

TEST_F(OutputTrendTest, TheChartGrowsWithTheReadingsAndBreaksWhereTheSensorWasLost) {
  ASSERT_TRUE(ControlAs<QWidget>(*page_, IDC_TREND_PANEL)->isVisible());
  ASSERT_NE(Chart(), nullptr);
  const Clock::time_point start = Clock::now() - 60s;
  // Levels 100 to 104 at 0, 2, 4, 6 and 8 s after start; the fifth point is (start + 8 s in
  // milliseconds, 104).
  for (int i = 0; i < 5; ++i) Feed(static_cast<std::uint16_t>(100 + i), start + i * 2s);
  EXPECT_EQ(LineSizes(page_->TrendLines()), std::vector<std::size_t>{5});
  EXPECT_EQ(page_->TrendLines()[0].at(4),
            QPointF(static_cast<double>(
                        std::chrono::duration_cast<std::chrono::milliseconds>((start + 8s).time_since_epoch()).count()),
                    104));

  page_->ShowLinkState(LinkState::Lost, "COM3");
  page_->ShowLinkState(LinkState::Lost, "COM3");  // said again while searching: still one gap
  // Out of view, readings still go into the trend; the chart catches up when it shows again.
  ControlAs<QCheckBox>(*page_, IDC_TREND_TOGGLE)->click();
  for (int i = 0; i < 3; ++i) Feed(200, Clock::now() + i * 2s);
  ControlAs<QCheckBox>(*page_, IDC_TREND_TOGGLE)->click();
  EXPECT_EQ(LineSizes(page_->TrendLines()), (std::vector<std::size_t>{5, 3}));
  // Nine entries: the five readings, one gap for the lost sensor and the three later readings.
  EXPECT_EQ(page_->trend().size(), 9u);

  // The quantity shown first is the level, drawn as one series.
  EXPECT_EQ(Chart()->AxisTitle(PlotWidget::Axis::Y), QStringLiteral("Level (0-4095)"));
  ASSERT_EQ(Chart()->SeriesCount(), 1);
  const QColor levelColour = Chart()->Pen(0).color();

  // Another quantity: the same lines with its values, under its own title and in its own colour.
  ControlAs<QComboBox>(*page_, IDC_TREND_QUANTITY)->setCurrentIndex(static_cast<int>(TrendQuantity::Frequency));
  EXPECT_EQ(Chart()->AxisTitle(PlotWidget::Axis::Y), QStringLiteral("OSC frequency (Hz)"));
  EXPECT_NE(Chart()->Pen(0).color(), levelColour);
  ASSERT_EQ(page_->TrendLines().size(), 2u);
  // 30000 + 200 for the readings after the gap.
  EXPECT_EQ(page_->TrendLines()[1].at(0).y(), 30200);
  // The value axis spans the readings with room to spare, from round values.
  const PlotWidget::Range values = Chart()->AxisRange(PlotWidget::Axis::Y);
  EXPECT_LT(values.low, 30100);
  EXPECT_GT(values.high, 30200);
  // Both ends are multiples of 10.
  EXPECT_EQ(values.low, std::round(values.low / 10) * 10) << values.low;
  EXPECT_EQ(values.high, std::round(values.high / 10) * 10) << values.high;
}

TEST_F(OutputTrendTest, ScrollingBackHoldsTheWindowUntilLive) {
  // Two hours of readings, 2 s apart.
  const Clock::time_point start = Clock::now() - 2h;
  // 3600 readings 2 s apart, the newest 7198 s after the first.
  for (int i = 0; i < 3600; ++i) Feed(static_cast<std::uint16_t>(i % 4096), start + i * 2s);
  const QDateTime newest = QDateTime::fromMSecsSinceEpoch(
      std::chrono::duration_cast<std::chrono::milliseconds>((start + 3599 * 2s).time_since_epoch()).count());
  EXPECT_EQ(TimeAxisMax(), newest);
  // The live window shows the last 600 s.
  EXPECT_EQ(TimeAxisMin(), newest.addSecs(-600));

  auto* scroll = ControlAs<QScrollBar>(*page_, IDC_TREND_SCROLL);
  // The maximum equals the 7198 s from the oldest to the newest reading, so one step is a second
  // and 3600 steps back is an hour.
  ASSERT_EQ(scroll->maximum(), 7198);
  scroll->setValue(scroll->maximum() - 3600);  // an hour back
  EXPECT_EQ(TimeAxisMax(), newest.addSecs(-3600));
  ASSERT_FALSE(page_->TrendLines().empty());
  // The window now ends an hour back and is still 600 s wide, and the lines drawn start at or
  // before its left edge, newest minus 4200 s.
  EXPECT_LE(page_->TrendLines().back().at(0).x(), static_cast<double>(newest.addSecs(-4200).toMSecsSinceEpoch()));

  Feed(7, start + 3600 * 2s);  // a new reading does not move a window scrolled back
  EXPECT_EQ(TimeAxisMax(), newest.addSecs(-3600));
  Button(IDC_TREND_LIVE)->click();
  // Going live takes in the reading fed while scrolled back, 2 s after the old newest one, and
  // puts the bar at its end.
  EXPECT_EQ(TimeAxisMax(), newest.addSecs(2));
  EXPECT_EQ(scroll->value(), scroll->maximum());
}

TEST_F(OutputTrendTest, RecordWritesEveryReadingAndMarksTheGapUntilStop) {
  const test::TempDir dir;
  const std::string path = dir / "tank.csv";
  // The next save dialog answers with this path.
  files_.nextSave = QString::fromStdString(path);
  Button(IDC_RECORD)->click();
  EXPECT_EQ(files_.lastFilter, QStringLiteral("CSV files (*.csv)"));
  EXPECT_FALSE(Button(IDC_RECORD)->isEnabled());
  EXPECT_TRUE(Button(IDC_RECORD_STOP)->isEnabled());
  // Starting writes the header line at once.
  EXPECT_EQ(test::ReadLines(path), std::vector<std::string>{kRecordingHeader});

  Feed(1000, Clock::now());
  ASSERT_EQ(test::ReadLines(path).size(), 2u);
  // The fields after the status fit the fed reading: level 1000, volume 1000, height 0.5 and
  // frequency 31000.
  EXPECT_NE(test::ReadLines(path)[1].find(",ok,1000,1000,0.5,0,0,31000,0"), std::string::npos)
      << test::ReadLines(path)[1];
  page_->ShowLinkState(LinkState::Lost, "COM3");
  page_->ShowLinkState(LinkState::Found, "COM5");
  Feed(1001, Clock::now());
  auto lines = test::ReadLines(path);
  // The header, the first reading, a line each for the loss and the return, and the reading after.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_NE(lines[2].find(",sensor lost,"), std::string::npos) << lines[2];
  EXPECT_NE(lines[3].find(",sensor back,"), std::string::npos) << lines[3];
  EXPECT_NE(lines[4].find(",ok,1001,"), std::string::npos) << lines[4];

  Button(IDC_RECORD_STOP)->click();
  EXPECT_TRUE(Button(IDC_RECORD)->isEnabled());
  EXPECT_FALSE(Button(IDC_RECORD_STOP)->isEnabled());
  const QString status = ControlAs<QLabel>(*page_, IDC_RECORD_STATUS)->toolTip();
  // The count of 4 leaves out the header.
  EXPECT_EQ(status, QStringLiteral("Recorded to %1 (lines: 4)").arg(QString::fromStdString(path)));
  Feed(1002, Clock::now());
  // After stop, readings no longer reach the file.
  EXPECT_EQ(test::ReadLines(path).size(), 5u);
}

TEST_F(OutputTrendTest, ARecordingThatCannotStartSaysWhy) {
  Button(IDC_RECORD)->click();  // cancelled: nothing changes
  EXPECT_TRUE(Button(IDC_RECORD)->isEnabled());
  EXPECT_TRUE(ControlAs<QLabel>(*page_, IDC_RECORD_STATUS)->toolTip().isEmpty());

  const test::TempDir dir;
  // The directory does not exist, so the file cannot be opened.
  files_.nextSave = QString::fromStdString(dir / "missing/tank.csv");
  Button(IDC_RECORD)->click();
  EXPECT_FALSE(page_->recorder().IsOpen());
  EXPECT_TRUE(Button(IDC_RECORD)->isEnabled());
  EXPECT_FALSE(Button(IDC_RECORD_STOP)->isEnabled());
  const QString status = ControlAs<QLabel>(*page_, IDC_RECORD_STATUS)->toolTip();
  // The tooltip carries the system's reason for the failure.
  EXPECT_TRUE(status.contains(QStringLiteral("No such file or directory"))) << status.toStdString();
}

}  // namespace
}  // namespace naru::pages

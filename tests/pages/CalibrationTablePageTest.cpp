// The Calibration Table page offscreen: row editors by their ids, the scrollbar, the chart, the
// level indicator and the table file, on records of its own.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <iterator>

#include "pages/CalibrationTablePage.h"
#include "pages/PlotWidget.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/Typing.h"

namespace naru::pages {
namespace {

using naru::test::ControlAs;
using naru::test::RetypeInto;
using naru::test::ScriptedFileDialogs;
using naru::test::ScriptedMessageBoxes;

class CalibrationTablePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    naru::test::EnsureApplication();
    page_ = std::make_unique<CCalibrationTablePage>(records_, messages_, files_, nullptr, stability_);
    page_->show();
    last_ = page_->model().lastEditorRow();
  }

  void SetTable(std::initializer_list<CalibPoint> points) {
    records_.Edit([&](RecordData& d) {
      d.params.calib = CalibTable{};
      int k = 0;
      for (const CalibPoint& p : points) d.params.calib.points[k++] = p;
      d.params.calib.pointCount = static_cast<std::uint8_t>(k);
    });
  }
  /// A table of `count` points (10 k liters, 100 k data).
  void SetRisingTable(int count) {
    records_.Edit([&](RecordData& d) {
      d.params.calib = CalibTable{};
      for (int k = 0; k < count; ++k)
        d.params.calib.points[k] = {static_cast<std::uint16_t>(10 * (k + 1)),
                                    static_cast<std::uint16_t>(100 * (k + 1))};
      d.params.calib.pointCount = static_cast<std::uint8_t>(count);
    });
  }
  CalibTable Table() const { return records_.Snapshot().params.calib; }

  QLineEdit* Cell(int id) const { return page_->Cell(id); }
  static int NumberCell(int row) { return NumberCellId(row); }
  static int LitersCell(int row) { return LitersCellId(row); }
  static int DataCell(int row) { return DataCellId(row); }
  QScrollBar* Scroll() const { return ControlAs<QScrollBar>(*page_, IDC_TABLE_SCROLL); }
  void Click(int id) { ControlAs<QPushButton>(*page_, id)->click(); }

  /// The point numbers in the visible data rows, top to bottom.
  std::vector<int> ShownNumbers() const {
    std::vector<int> numbers;
    for (int row = 1; row <= last_; ++row)
      if (Cell(NumberCell(row))->isVisible()) numbers.push_back(Cell(NumberCell(row))->text().toInt());
    return numbers;
  }
  static std::vector<int> Range(int first, int last) {
    std::vector<int> numbers;
    for (int n = first; n <= last; ++n) numbers.push_back(n);
    return numbers;
  }
  /// The points of a series of the chart, drawn as one stroke (none without the series).
  std::vector<QPointF> Points(std::optional<int> series) const {
    if (!series) return {};
    const std::vector<PlotRun> runs = page_->chart()->Runs(*series);
    EXPECT_LE(runs.size(), 1u) << "one unbroken curve";
    return runs.empty() ? std::vector<QPointF>{} : runs.front();
  }
  std::vector<QPointF> LinePoints() const { return Points(page_->lineSeries()); }
  PlotWidget::Range AxisRange(PlotWidget::Axis axis) const { return page_->chart()->AxisRange(axis); }
  /// The axis shows `low` to `high` with a margin past each end of a few pixels, no more.
  void ExpectAxisSpans(PlotWidget::Axis axis, double low, double high) const {
    const PlotWidget::Range range = AxisRange(axis);
    const double slack = (high - low) / 10;
    EXPECT_LT(range.low, low);
    EXPECT_GT(range.low, low - slack);
    EXPECT_GT(range.high, high);
    EXPECT_LT(range.high, high + slack);
  }

  /// Replaces the text of a cell as the user would: select all, then type.
  void Type(int id, const QString& text) { RetypeInto(Cell(id), text); }

  SensorRecords records_;
  ScriptedMessageBoxes messages_;
  ScriptedFileDialogs files_;
  LevelStabilityWindow stability_;
  std::unique_ptr<CCalibrationTablePage> page_;
  int last_ = 0;
};

TEST_F(CalibrationTablePageTest, RowEditorsByTheirIds) {
  ASSERT_GE(last_, 3);
  ASSERT_LT(last_, EDITOR_ROWS);
  // As many rows as fit the group box in the window's font (ten with the 8-point dialog font of
  // 13-pixel lines, nine with 12-pixel lines), and no more.
  const QRect group = page_->Control(IDC_EDITOR_GROUP)->geometry();
  EXPECT_EQ(last_, LastEditorRow(group.top(), group.top() + group.height()));
  const char* headers[3] = {"No", "Liter", "Data"};
  for (int c = 0; c < 3; ++c) {
    QLineEdit* cell = Cell(NumberCellId(0) + c);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text(), QString::fromUtf8(headers[c]));
    EXPECT_TRUE(cell->isReadOnly());
    EXPECT_TRUE(cell->isVisible());
    EXPECT_EQ(cell->palette().color(QPalette::Base), QColor(224, 224, 224));
  }
  for (int row = 1; row <= last_; ++row) {
    EXPECT_TRUE(Cell(NumberCell(row))->isReadOnly());
    EXPECT_EQ(Cell(NumberCell(row))->palette().color(QPalette::Base), QColor(224, 224, 224));
    EXPECT_FALSE(Cell(LitersCell(row))->isReadOnly());
    EXPECT_NE(Cell(DataCell(row))->palette().color(QPalette::Base), QColor(224, 224, 224));
  }
  // Rows that do not fit are never created; the group box holds the last one.
  EXPECT_EQ(Cell(NumberCell(last_ + 1)), nullptr);
  EXPECT_LE(Cell(DataCell(last_))->geometry().bottom(), group.bottom());
  for (int id : {IDC_ADD_ROW, IDC_DELETE_ROW, IDC_SAVE_TABLE, IDC_LOAD_TABLE, IDC_CURRENT_LEVEL, IDC_STABILITY,
                 IDC_TABLE_SCROLL, IDC_CALIB_CHART})
    EXPECT_NE(page_->Control(id), nullptr) << id;
}

TEST_F(CalibrationTablePageTest, EmptyTableShowsNoRowsAndNoCurve) {
  page_->OnSetActive();
  EXPECT_TRUE(ShownNumbers().empty());
  EXPECT_FALSE(Scroll()->isVisible());
  EXPECT_EQ(page_->chart()->SeriesCount(), 0);
  EXPECT_FALSE(page_->lineSeries().has_value());
}

TEST_F(CalibrationTablePageTest, ThreePointsChartWithTrianglesInTableOrder) {
  SetTable({{0, 100}, {50, 2000}, {100, 4000}});
  page_->OnSetActive();
  EXPECT_EQ(ShownNumbers(), Range(1, 3));
  EXPECT_EQ(Cell(LitersCell(2))->text(), QStringLiteral("50"));
  EXPECT_EQ(Cell(DataCell(3))->text(), QStringLiteral("4000"));
  ExpectAxisSpans(PlotWidget::Axis::X, 0, 110);
  ExpectAxisSpans(PlotWidget::Axis::Y, 100, 4400);
  EXPECT_EQ(page_->chart()->AxisTitle(PlotWidget::Axis::X), QStringLiteral("Volume(Liter)"));
  EXPECT_EQ(page_->chart()->AxisTitle(PlotWidget::Axis::Y), QStringLiteral("Data (0-4095)"));
  ASSERT_EQ(page_->chart()->SeriesCount(), 2);
  const std::vector<QPointF> expected{{0, 100}, {50, 2000}, {100, 4000}};
  EXPECT_EQ(LinePoints(), expected);
  ASSERT_TRUE(page_->markerSeries().has_value());
  EXPECT_EQ(Points(page_->markerSeries()), expected);
  EXPECT_EQ(page_->chart()->MarkerSize(*page_->markerSeries()), 10);

  // Entered the other way round: the line runs from (100, 4000) to (0, 100).
  SetTable({{100, 4000}, {0, 100}});
  page_->OnSetActive();
  EXPECT_EQ(LinePoints(), (std::vector<QPointF>{{100, 4000}, {0, 100}}));
}

TEST_F(CalibrationTablePageTest, TypingFiveThousandWarnsOnceAndWidensTheAxis) {
  SetTable({{0, 100}, {50, 2000}, {100, 4000}});
  page_->OnSetActive();
  Type(DataCell(2), QStringLiteral("5000"));
  EXPECT_EQ(messages_.Count(QStringLiteral("Data value must be less than 4095")), 1);
  EXPECT_EQ(messages_.shown.back().caption, QStringLiteral("Warning"));
  EXPECT_EQ(Table().points[1].data, 5000);
  EXPECT_EQ(Table().points[1].liters, 50);
  ExpectAxisSpans(PlotWidget::Axis::Y, 100, 5500);
  EXPECT_EQ(LinePoints()[1], QPointF(50, 5000));  // drawn as it stands

  Type(LitersCell(3), QStringLiteral("-1"));
  EXPECT_EQ(Table().points[2].liters, 65535);
  EXPECT_EQ(Table().points[2].data, 4000);
  // Only the edited row is stored: the 5000 of row 2 raises no new warning.
  EXPECT_EQ(messages_.Count(QStringLiteral("Data value must be less than 4095")), 1);
}

TEST_F(CalibrationTablePageTest, ThirtyFirstPointIsRefused) {
  SetRisingTable(30);
  page_->OnSetActive();
  Click(IDC_ADD_ROW);
  EXPECT_TRUE(messages_.Saw(QStringLiteral("Too much rowes in table calibration")));
  EXPECT_EQ(messages_.shown.back().caption, QStringLiteral("Warning"));
  EXPECT_EQ(Table().pointCount, 30);
  EXPECT_EQ(page_->model().scrollOffset(), 1);  // the view moved down one row
  EXPECT_EQ(ShownNumbers(), Range(2, last_ + 1));
}

TEST_F(CalibrationTablePageTest, ScrollingTwoMorePointsThanRowsThenDelete) {
  const int count = last_ + 2;  // 12 points with 10 rows
  SetRisingTable(count);
  page_->OnSetActive();
  QScrollBar* bar = Scroll();
  ASSERT_TRUE(bar->isVisible());
  // Range 0..count with a page of last + 1 rows: the thumb's last position is 2.
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 2);
  EXPECT_EQ(bar->pageStep(), last_ + 1);
  EXPECT_EQ(ShownNumbers(), Range(1, last_));

  // Dragging the thumb to the end.
  bar->setSliderDown(true);
  bar->setSliderPosition(bar->maximum());
  bar->setSliderDown(false);
  EXPECT_EQ(ShownNumbers(), Range(3, count));
  EXPECT_EQ(Cell(DataCell(last_))->text(), QString::number(100 * count));

  Click(IDC_DELETE_ROW);
  EXPECT_EQ(Table().pointCount, count - 1);
  EXPECT_EQ(Table().points[count - 1].liters, 0);
  EXPECT_EQ(ShownNumbers(), Range(2, count - 1));
  EXPECT_EQ(bar->value(), 1);

  // Line and page steps move one row each.
  bar->triggerAction(QAbstractSlider::SliderPageStepSub);
  EXPECT_EQ(ShownNumbers(), Range(1, last_));
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(page_->model().scrollOffset(), 1);
  EXPECT_EQ(bar->value(), 1);
}

TEST_F(CalibrationTablePageTest, EnterWalksDownTheColumnScrollingThenOnToTheDataColumn) {
  const int count = last_ + 2;
  SetRisingTable(count);
  page_->OnSetActive();
  Cell(LitersCell(1))->setFocus();
  // From point 1 down to the last point: the view follows one row at a time past the last row.
  for (int point = 2; point <= count; ++point) {
    SCOPED_TRACE(point);
    QTest::keyClick(page_->focusWidget(), Qt::Key_Return);
    const int row = std::min(point, last_);
    EXPECT_EQ(page_->focusWidget(), Cell(LitersCell(row)));
    EXPECT_EQ(Cell(NumberCell(row))->text(), QString::number(point));
    EXPECT_EQ(Cell(LitersCell(row))->selectedText(), QString::number(10 * point));
  }
  EXPECT_EQ(ShownNumbers(), Range(3, count));
  EXPECT_EQ(Scroll()->value(), 2);
  // The last liters cell goes on to the first data cell, at the top again.
  QTest::keyClick(page_->focusWidget(), Qt::Key_Return);
  EXPECT_EQ(page_->focusWidget(), Cell(DataCell(1)));
  EXPECT_EQ(ShownNumbers(), Range(1, last_));
  EXPECT_EQ(Scroll()->value(), 0);
  // Enter changes no value.
  EXPECT_EQ(Table().points[count - 1].liters, 10 * count);
}

TEST_F(CalibrationTablePageTest, DeleteThenAddShowsZeros) {
  SetTable({{5, 500}, {6, 600}, {7, 700}});
  page_->OnSetActive();
  Click(IDC_DELETE_ROW);
  EXPECT_FALSE(Cell(NumberCell(3))->isVisible());
  Click(IDC_ADD_ROW);
  EXPECT_TRUE(Cell(NumberCell(3))->isVisible());
  EXPECT_EQ(Cell(NumberCell(3))->text(), QStringLiteral("3"));
  EXPECT_EQ(Cell(LitersCell(3))->text(), QStringLiteral("0"));
  EXPECT_EQ(Cell(DataCell(3))->text(), QStringLiteral("0"));
  EXPECT_EQ(Table().pointCount, 3);
}

TEST_F(CalibrationTablePageTest, DeletingToOnePointKeepsTheLastCurve) {
  SetTable({{5, 500}, {6, 600}, {7, 700}});
  page_->OnSetActive();
  Click(IDC_DELETE_ROW);
  EXPECT_EQ(LinePoints(), (std::vector<QPointF>{{5, 500}, {6, 600}}));
  Click(IDC_DELETE_ROW);
  EXPECT_EQ(Table().pointCount, 1);
  EXPECT_EQ(LinePoints(), (std::vector<QPointF>{{5, 500}, {6, 600}}));
  ExpectAxisSpans(PlotWidget::Axis::X, 5, 6);  // 6.6 truncated
  Click(IDC_DELETE_ROW);
  Click(IDC_DELETE_ROW);  // on an empty table: nothing, no message
  EXPECT_EQ(Table().pointCount, 0);
  EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(CalibrationTablePageTest, StabilityAfterFiveEqualReadings) {
  auto indicator = [&] { return qobject_cast<QLabel*>(page_->Control(IDC_STABILITY)); };
  records_.Edit([](RecordData& d) { d.working.level = 1234; });
  for (int i = 0; i < 4; ++i) page_->UpdateLevelIndicator();
  EXPECT_EQ(indicator()->text(), QStringLiteral("Unstable"));  // a starting zero is still in the ring
  page_->UpdateLevelIndicator();
  EXPECT_EQ(indicator()->text(), QStringLiteral("Stable"));
  EXPECT_EQ(indicator()->palette().color(QPalette::Window), QColor(0, 204, 0));
  EXPECT_EQ(qobject_cast<QLabel*>(page_->Control(IDC_CURRENT_LEVEL))->text(), QStringLiteral("1234"));

  records_.Edit([](RecordData& d) { d.working.level = 1240; });
  page_->UpdateLevelIndicator();
  EXPECT_EQ(indicator()->text(), QStringLiteral("Unstable"));
  EXPECT_EQ(indicator()->palette().color(QPalette::Window), QColor(255, 255, 0));
  EXPECT_EQ(qobject_cast<QLabel*>(page_->Control(IDC_CURRENT_LEVEL))->text(), QStringLiteral("1240"));
  // An activation (a tab switch) shows the ring as the refreshes left it: it is no reading.
  for (int i = 0; i < 4; ++i) page_->OnSetActive();
  EXPECT_EQ(indicator()->text(), QStringLiteral("Unstable"));
}

TEST_F(CalibrationTablePageTest, CountAboveThirtyIsCutWithAWarning) {
  SetRisingTable(30);
  records_.Edit([](RecordData& d) { d.params.calib.pointCount = 200; });
  page_->OnSetActive();
  EXPECT_EQ(Table().pointCount, 30);
  ASSERT_FALSE(messages_.shown.empty());
  EXPECT_EQ(messages_.shown.back().caption, QStringLiteral("Warning"));
  EXPECT_TRUE(messages_.shown.back().text.contains(QStringLiteral("200")));
  EXPECT_EQ(LinePoints().size(), 30u);
  page_->OnOK();
  EXPECT_EQ(Table().pointCount, 30);
}

TEST_F(CalibrationTablePageTest, TableFileSaveAndLoad) {
  test::TempDir dir;
  SetTable({{0, 120}, {60, 3900}});
  records_.Edit([](RecordData& d) { d.params.calib.reserved0 = 0x5A; });
  page_->OnSetActive();
  std::vector<TableEvent> heard;  // what the window learns about unsaved edits
  page_->SetTableListener([&heard](TableEvent event) { heard.push_back(event); });

  Click(IDC_SAVE_TABLE);  // cancelled
  EXPECT_EQ(messages_.shown.back().text, QStringLiteral("Pls select the Calib Table file"));
  EXPECT_EQ(messages_.shown.back().caption, QStringLiteral("Inform"));
  EXPECT_EQ(messages_.shown.back().icon, gui::MsgIcon::Warning);

  files_.nextSave = QString::fromStdString(dir.path() + "/table");
  Click(IDC_SAVE_TABLE);
  EXPECT_EQ(messages_.shown.back().text, QStringLiteral("Save Calib Table is done"));
  EXPECT_EQ(messages_.shown.back().icon, gui::MsgIcon::Information);
  EXPECT_EQ(files_.lastFilter, QStringLiteral("KEVO Calib Table File (*.kctf);;All Files (*)"));
  std::ifstream in(dir.path() + "/table.kctf", std::ios::binary);
  const std::vector<char> bytes(std::istreambuf_iterator<char>(in), {});
  ASSERT_EQ(bytes.size(), 124u);
  EXPECT_EQ(bytes[0], 0x5A);
  EXPECT_EQ(bytes[10], 0x3C);

  // Edited in the page, then loaded back: the file's table and its rows and curve return.
  Type(DataCell(2), QStringLiteral("1"));
  Click(IDC_ADD_ROW);
  Click(IDC_LOAD_TABLE);  // cancelled
  EXPECT_EQ(messages_.shown.back().text, QStringLiteral("Please select KEVO Calib Table File"));
  files_.nextOpen = QString::fromStdString(dir.path() + "/table.kctf");
  Click(IDC_LOAD_TABLE);
  EXPECT_EQ(messages_.shown.back().text, QStringLiteral("Load config from file is done"));
  EXPECT_EQ(Table().pointCount, 2);
  EXPECT_EQ(Table().points[1].data, 3900);
  EXPECT_EQ(Table().reserved0, 0x5A);
  EXPECT_EQ(ShownNumbers(), Range(1, 2));
  EXPECT_EQ(Cell(DataCell(2))->text(), QStringLiteral("3900"));
  EXPECT_EQ(LinePoints(), (std::vector<QPointF>{{0, 120}, {60, 3900}}));

  // A file that cannot be read changes nothing and says nothing.
  const std::size_t shown = messages_.shown.size();
  files_.nextOpen = QString::fromStdString(dir.path() + "/missing.kctf");
  Click(IDC_LOAD_TABLE);
  EXPECT_EQ(messages_.shown.size(), shown);
  EXPECT_EQ(Table().points[1].data, 3900);

  // Each keystroke (the Delete and the "1") and the added row are edits; only the files that
  // were written or read count as saves.
  using E = TableEvent;
  EXPECT_EQ(heard, (std::vector<E>{E::SavedToFile, E::Edited, E::Edited, E::Edited, E::LoadedFromFile}));
}

}  // namespace
}  // namespace naru::pages

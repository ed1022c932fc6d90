// The calibration table's editing rules, scrollbar and chart, on a table without widgets.
#include <gtest/gtest.h>

#include <cstring>

#include "pages/core/CalibrationTableModel.h"
#include "pages/core/LevelStability.h"

namespace naru::pages {
namespace {

// The layout of the page in the window's font: ten data rows fit in the group box.
constexpr int kTenRows = 10;

CalibTable TableOf(std::initializer_list<CalibPoint> points) {
  CalibTable table{};
  int k = 0;
  for (const CalibPoint& point : points) table.points[k++] = point;
  table.pointCount = static_cast<std::uint8_t>(k);
  return table;
}

/// The point numbers shown in the visible data rows.
std::vector<std::string> ShownNumbers(CalibrationTableModel& model, const CalibTable& table) {
  model.ShowScrollBar();
  std::vector<std::string> numbers;
  for (const EditorRowText& row : model.Rows(table))
    if (row.visible) numbers.push_back(row.number);
  return numbers;
}

std::vector<std::string> Numbers(int first, int last) {
  std::vector<std::string> numbers;
  for (int n = first; n <= last; ++n) numbers.push_back(std::to_string(n));
  return numbers;
}

/// The id of the liters cell of data row `row`.
constexpr int LitersCell(int row) { return LitersCellId(row); }
constexpr int DataCell(int row) { return DataCellId(row); }

TEST(EditorLayout, RowsThatFitTheGroupBox) {
  struct Case {
    int top, bottom, last;
  } cases[] = {
      {0, 284, 10},    // row 10 ends at 10 + 250 + 24 = 284
      {0, 283, 9},     // one pixel less and it is left out
      {80, 385, 10},   // only the distance counts
      {0, 10000, 19},  // all twenty rows fit
      {0, 34, 0},      // only the header
      {0, 33, -1},     // not even the header
  };
  for (const Case& c : cases) EXPECT_EQ(LastEditorRow(c.top, c.bottom), c.last) << c.top << ".." << c.bottom;
  EXPECT_EQ(EditorRowTop(80, 0), 90);
  EXPECT_EQ(EditorRowTop(80, 3), 165);
}

TEST(ParseCellValue, ReadsLikeAtoiCutTo16Bits) {
  struct Case {
    const char* text;
    std::uint16_t value;
  } cases[] = {
      {"", 0},
      {"abc", 0},
      {"0", 0},
      {"4095", 4095},
      {"  12", 12},
      {"\t7", 7},
      {"12abc", 12},
      {"+7", 7},
      {"-1", 65535},
      {"-", 0},
      {"65536", 0},
      {"70000", 4464},
      {"99999999999", 65535},  // saturates at INT_MAX, whose low 16 bits are all ones
      {"-99999999999", 0},     // saturates at INT_MIN
      {"1 2", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseCellValue(c.text), c.value) << '"' << c.text << '"';
}

TEST(CalibrationChart, ThreePointsWidenTheMaximaOnly) {
  const auto plot = CalibrationChart(TableOf({{0, 100}, {50, 2000}, {100, 4000}}));
  ASSERT_TRUE(plot.has_value());
  EXPECT_EQ(plot->xMin, 0);
  EXPECT_EQ(plot->xMax, 110);
  EXPECT_EQ(plot->yMin, 100);
  EXPECT_EQ(plot->yMax, 4400);
  const std::vector<std::pair<double, double>> points{{0, 100}, {50, 2000}, {100, 4000}};
  EXPECT_EQ(plot->points, points);
}

TEST(CalibrationChart, KeepsTableOrderAndTruncates) {
  const auto plot = CalibrationChart(TableOf({{100, 4000}, {0, 100}}));
  ASSERT_TRUE(plot.has_value());
  const std::vector<std::pair<double, double>> points{{100, 4000}, {0, 100}};
  EXPECT_EQ(plot->points, points);

  const auto full = CalibrationChart(TableOf({{7, 4095}, {3, 0}}));
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->yMax, 4504);  // 4504.5 truncated
  EXPECT_EQ(full->xMax, 7);     // 7.7 truncated
  EXPECT_EQ(full->xMin, 3);
  // Values are unsigned: 65535 stays the largest, not -1.
  const auto high = CalibrationChart(TableOf({{65535, 0}, {1, 65535}}));
  ASSERT_TRUE(high.has_value());
  EXPECT_EQ(high->xMin, 1);
  EXPECT_EQ(high->xMax, 72088);
  EXPECT_EQ(high->yMax, 72088);
}

TEST(CalibrationChart, FewerThanTwoPointsChangeNothing) {
  EXPECT_FALSE(CalibrationChart(CalibTable{}).has_value());
  EXPECT_FALSE(CalibrationChart(TableOf({{10, 10}})).has_value());
}

TEST(CalibrationChart, CountAboveThirtyReadsOnlyTheTable) {
  CalibTable table = TableOf({});
  for (int k = 0; k < kCalibPointsMax; ++k)
    table.points[k] = {static_cast<std::uint16_t>(k), static_cast<std::uint16_t>(k * 100)};
  table.pointCount = 255;
  const auto plot = CalibrationChart(table);
  ASSERT_TRUE(plot.has_value());
  EXPECT_EQ(plot->points.size(), 30u);
  EXPECT_EQ(plot->xMax, 31);  // 29 x 1.1 = 31.9
}

TEST(CalibrationTableModel, EmptyTableShowsNothing) {
  CalibTable table{};
  CalibrationTableModel model(kTenRows);
  EXPECT_FALSE(model.Reload(table).has_value());
  EXPECT_FALSE(model.ShowScrollBar().visible);
  const auto rows = model.Rows(table);
  ASSERT_EQ(rows.size(), 10u);
  for (const EditorRowText& row : rows) EXPECT_FALSE(row.visible);
}

TEST(CalibrationTableModel, EditStoresBothCellsOfTheRow) {
  CalibTable table = TableOf({{0, 100}, {50, 2000}, {100, 4000}});
  CalibrationTableModel model(kTenRows);
  model.Reload(table);
  EXPECT_EQ(model.OnRowEdited(table, LitersCell(2), "60", "2100"), CalibWarning::None);
  EXPECT_EQ(table.points[1].liters, 60);
  EXPECT_EQ(table.points[1].data, 2100);
  // Either cell raises the edit: the data cell's id reaches the same point.
  EXPECT_EQ(model.OnRowEdited(table, DataCell(3), "-1", "17"), CalibWarning::None);
  EXPECT_EQ(table.points[2].liters, 65535);
  EXPECT_EQ(table.points[2].data, 17);
  EXPECT_EQ(model.Rows(table)[2].liters, "65535");
}

TEST(CalibrationTableModel, DataAbove4095IsWarnedAndKept) {
  CalibTable table = TableOf({{0, 100}, {50, 2000}, {100, 4000}});
  CalibrationTableModel model(kTenRows);
  model.Reload(table);
  // Typed one key at a time: only the text 5000 is above the limit.
  for (const char* text : {"5", "50", "500"})
    EXPECT_EQ(model.OnRowEdited(table, DataCell(2), "50", text), CalibWarning::None);
  EXPECT_EQ(model.OnRowEdited(table, DataCell(2), "50", "5000"), CalibWarning::DataAboveLimit);
  EXPECT_EQ(table.points[1].data, 5000);
  EXPECT_EQ(model.OnRowEdited(table, DataCell(2), "50", "4095"), CalibWarning::None);
  EXPECT_EQ(model.OnRowEdited(table, DataCell(2), "50", "-1"), CalibWarning::DataAboveLimit);  // 65535
  EXPECT_EQ(model.OnRowEdited(table, DataCell(2), "50", "5000"), CalibWarning::DataAboveLimit);
  EXPECT_EQ(CalibrationChart(table)->yMax, 5500);
}

TEST(CalibrationTableModel, EditsOutsideTheShownPointsChangeNothing) {
  CalibTable table = TableOf({{1, 1}, {2, 2}});
  const CalibTable before = table;
  CalibrationTableModel model(kTenRows);
  model.Reload(table);
  // The header row, a hidden row, a row below the last editor, and ids outside the pool.
  for (int id : {NumberCellId(0), LitersCellId(0), DataCellId(0), LitersCell(3), DataCell(5), LitersCell(11),
                 IDC_CELL_FIRST - 1, IDC_CELL_LAST + 1, -5})
    EXPECT_EQ(model.OnRowEdited(table, id, "9", "9"), CalibWarning::None) << id;
  EXPECT_EQ(std::memcmp(&table, &before, sizeof table), 0);
}

TEST(CalibrationTableModel, TwelvePointsScrollDragAndDelete) {
  CalibTable table{};
  for (int k = 0; k < 12; ++k)
    table.points[k] = {static_cast<std::uint16_t>(10 * k), static_cast<std::uint16_t>(300 * k)};
  table.pointCount = 12;
  CalibrationTableModel model(kTenRows);
  model.Reload(table);
  EXPECT_EQ(model.ShowScrollBar(), (ScrollBarState{true, 0, 12, 11, 0}));
  EXPECT_EQ(ShownNumbers(model, table), Numbers(1, 10));

  // The thumb dragged to the end: the offset follows it, clamped to the last full view.
  model.OnTableScroll(ScrollCode::ThumbTrack, 2);
  EXPECT_EQ(model.scrollOffset(), 2);
  EXPECT_EQ(ShownNumbers(model, table), Numbers(3, 12));
  model.OnTableScroll(ScrollCode::ThumbTrack, 40);
  EXPECT_EQ(model.scrollOffset(), 2);
  EXPECT_EQ(model.ShowScrollBar().position, 2);

  // An edit in the view reaches the point shown there, not the point of the row's number.
  model.OnRowEdited(table, LitersCell(1), "77", "88");
  EXPECT_EQ(table.points[2].liters, 77);

  model.OnDeleteRow(table);
  EXPECT_EQ(table.pointCount, 11);
  EXPECT_EQ(model.scrollOffset(), 1);
  EXPECT_EQ(table.points[11].liters, 0);
  EXPECT_EQ(table.points[11].data, 0);
  EXPECT_EQ(ShownNumbers(model, table), Numbers(2, 11));
  EXPECT_EQ(model.ShowScrollBar(), (ScrollBarState{true, 0, 11, 11, 1}));

  model.OnDeleteRow(table);  // ten points fit: the scrollbar goes
  EXPECT_FALSE(model.ShowScrollBar().visible);
  EXPECT_EQ(ShownNumbers(model, table), Numbers(1, 10));
}

TEST(CalibrationTableModel, EnterMovesDownTheColumnThenToTheDataColumn) {
  CalibTable table{};
  table.pointCount = 12;
  CalibrationTableModel model(kTenRows);
  model.Reload(table);
  constexpr CellColumn L = CellColumn::Liters;
  constexpr CellColumn D = CellColumn::Data;
  const struct {
    TableCell from;
    bool backwards;
    std::optional<TableCell> to;
  } moves[] = {
      {{0, L}, false, TableCell{1, L}},  {{10, D}, false, TableCell{11, D}},
      {{11, L}, false, TableCell{0, D}},  // the last liters cell goes on to the data column
      {{11, D}, false, std::nullopt},     // the last cell of the table: the cursor stays
      {{5, D}, true, TableCell{4, D}},   {{0, D}, true, TableCell{11, L}},
      {{0, L}, true, std::nullopt},      {{12, L}, false, std::nullopt},  // no such point
      {{-1, L}, true, std::nullopt},
  };
  for (const auto& m : moves) {
    SCOPED_TRACE(std::to_string(m.from.point) + (m.from.column == L ? " liters" : " data") +
                 (m.backwards ? " back" : ""));
    EXPECT_EQ(model.NextCell(m.from, m.backwards), m.to);
  }

  // Moving below the last editor row scrolls one row; going back to the top scrolls back.
  EXPECT_EQ(model.CellAt(LitersCell(10)), (TableCell{9, L}));
  EXPECT_EQ(model.Reveal({10, L}), LitersCell(10));
  EXPECT_EQ(model.scrollOffset(), 1);
  EXPECT_EQ(ShownNumbers(model, table), Numbers(2, 11));
  EXPECT_EQ(model.CellAt(LitersCell(10)), (TableCell{10, L}));
  EXPECT_EQ(model.Reveal({11, D}), DataCell(10));
  EXPECT_EQ(model.scrollOffset(), 2);
  EXPECT_EQ(model.Reveal({0, D}), DataCell(1));
  EXPECT_EQ(model.scrollOffset(), 0);
  EXPECT_EQ(model.Reveal({4, L}), LitersCell(5));  // in view: no scrolling
  EXPECT_EQ(model.scrollOffset(), 0);
  // Only the liters and data cells of shown points are cells to move between.
  EXPECT_EQ(model.CellAt(NumberCellId(2)), std::nullopt);
  EXPECT_EQ(model.CellAt(LitersCell(0)), std::nullopt);
}

TEST(CalibrationTableModel, ArrowKeysMoveToTheNeighbourCellAndStopAtTheEdges) {
  CalibTable table{};
  table.pointCount = 12;
  CalibrationTableModel model(kTenRows);
  model.Reload(table);
  constexpr CellColumn L = CellColumn::Liters;
  constexpr CellColumn D = CellColumn::Data;
  const struct {
    TableCell from;
    CellMove move;
    std::optional<TableCell> to;
  } moves[] = {
      {{0, L}, CellMove::Down, TableCell{1, L}},  {{10, D}, CellMove::Down, TableCell{11, D}},
      {{11, L}, CellMove::Down, std::nullopt},  // the last point: no wrap to the data column
      {{5, D}, CellMove::Up, TableCell{4, D}},    {{0, D}, CellMove::Up, std::nullopt},
      {{3, L}, CellMove::Right, TableCell{3, D}}, {{3, D}, CellMove::Right, std::nullopt},
      {{7, D}, CellMove::Left, TableCell{7, L}},  {{7, L}, CellMove::Left, std::nullopt},
      {{12, L}, CellMove::Up, std::nullopt},      {{-1, D}, CellMove::Left, std::nullopt},  // no such point
  };
  for (const auto& m : moves) {
    SCOPED_TRACE(std::to_string(m.from.point) + (m.from.column == L ? " liters " : " data ") +
                 std::to_string(static_cast<int>(m.move)));
    EXPECT_EQ(model.Neighbour(m.from, m.move), m.to);
  }
}

TEST(CalibrationTableModel, ScrollCodesMoveOneRow) {
  CalibTable table{};
  table.pointCount = 20;
  CalibrationTableModel model(kTenRows);
  model.Reload(table);
  struct Step {
    ScrollCode code;
    int thumb;
    int offset;
  } steps[] = {
      {ScrollCode::LineUp, 0, 0},  // clamped at the top
      {ScrollCode::PageDown, 0, 1},      {ScrollCode::Bottom, 0, 2},    {ScrollCode::LineDown, 0, 3},
      {ScrollCode::PageUp, 0, 2},        {ScrollCode::Top, 0, 1},       {ScrollCode::ThumbTrack, 9, 9},
      {ScrollCode::ThumbPosition, 0, 9}, {ScrollCode::EndScroll, 0, 9}, {ScrollCode::Other, 3, 9},
      {ScrollCode::ThumbTrack, 10, 10},  {ScrollCode::LineDown, 0, 10},  // the last full view
      {ScrollCode::ThumbTrack, -4, 0},
  };
  for (const Step& step : steps) {
    model.OnTableScroll(step.code, step.thumb);
    EXPECT_EQ(model.scrollOffset(), step.offset) << static_cast<int>(step.code);
  }
}

TEST(CalibrationTableModel, ThirtyFirstPointIsRefusedAndTheViewMovesDown) {
  CalibTable table{};
  table.pointCount = 30;
  CalibrationTableModel model(kTenRows);
  model.Reload(table);
  EXPECT_EQ(model.OnAddRow(table), CalibWarning::TooManyRows);
  EXPECT_EQ(model.rowCount(), 30);
  EXPECT_EQ(table.pointCount, 30);
  EXPECT_EQ(model.scrollOffset(), 1);
  model.OnTableScroll(ScrollCode::ThumbTrack, 20);
  EXPECT_EQ(model.OnAddRow(table), CalibWarning::TooManyRows);
  model.ShowScrollBar();
  EXPECT_EQ(model.scrollOffset(), 20);  // already at the end
  EXPECT_EQ(ShownNumbers(model, table), Numbers(21, 30));
}

TEST(CalibrationTableModel, AddFollowsTheNewRowAndDeleteClearsIt) {
  CalibTable table = TableOf({{5, 5}, {6, 6}});
  CalibrationTableModel model(kTenRows);
  model.Reload(table);
  model.OnDeleteRow(table);
  EXPECT_EQ(table.pointCount, 1);
  EXPECT_EQ(model.OnAddRow(table), CalibWarning::None);
  EXPECT_EQ(table.pointCount, 2);
  EXPECT_EQ(model.Rows(table)[1], (EditorRowText{true, "2", "0", "0"}));
  // A slot never cleared shows what it holds.
  table.points[2] = {9, 99};
  model.OnAddRow(table);
  EXPECT_EQ(model.Rows(table)[2], (EditorRowText{true, "3", "9", "99"}));
  // Beyond ten rows each addition moves the view to keep the new row in sight.
  for (int i = 0; i < 9; ++i) model.OnAddRow(table);
  EXPECT_EQ(model.rowCount(), 12);
  EXPECT_EQ(ShownNumbers(model, table), Numbers(3, 12));

  CalibTable empty{};
  model.Reload(empty);
  model.OnDeleteRow(empty);
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(empty.pointCount, 0);
}

TEST(CalibrationTableModel, CountAboveThirtyIsCutWhenLoaded) {
  CalibTable table{};
  table.pointCount = 200;
  CalibrationTableModel model(kTenRows);
  EXPECT_EQ(model.Reload(table), 200);
  EXPECT_EQ(table.pointCount, 30);
  EXPECT_EQ(model.rowCount(), 30);
  model.OnTableScroll(ScrollCode::ThumbTrack, 100);
  EXPECT_EQ(ShownNumbers(model, table), Numbers(21, 30));
  EXPECT_FALSE(model.Reload(table).has_value());  // said once
}

TEST(CalibrationTableModel, StoreWritesTheRowCount) {
  CalibTable table = TableOf({{1, 1}, {2, 2}, {3, 3}});
  CalibrationTableModel model(kTenRows);
  model.Reload(table);
  table.pointCount = 0;  // changed behind the page, for example by a load still to be shown
  model.Store(table);
  EXPECT_EQ(table.pointCount, 3);
}

TEST(LevelStabilityWindow, FiveEqualSamplesAreStable) {
  LevelStabilityWindow window;
  EXPECT_FALSE(window.Add(1200));  // the four starting zeros differ
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(window.Add(1200));
  EXPECT_TRUE(window.Add(1200));
  EXPECT_EQ(window.Text(), std::string("Stable"));
  EXPECT_EQ(window.Colour(), (Rgb{0, 204, 0}));

  EXPECT_FALSE(window.Add(1201));
  EXPECT_EQ(window.Text(), std::string("Unstable"));
  EXPECT_EQ(window.Colour(), (Rgb{255, 255, 0}));
  // The odd sample stays in the ring for four more refreshes.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(window.Add(1200)) << i;
  EXPECT_TRUE(window.Add(1200));

  LevelStabilityWindow fresh;
  EXPECT_TRUE(fresh.Add(0));  // zeros all round right after start
}

}  // namespace
}  // namespace naru::pages

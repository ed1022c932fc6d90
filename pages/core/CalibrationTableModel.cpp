/*
 * Keeps the view state of the calibration table editor, while every edit is written straight into
 * the CalibTable the caller passes in. rowCount_ follows the table's pointCount, scrollOffset_ is
 * the index of the point on editor row 1, and lastEditorRow_ is fixed at construction. A cell id
 * maps to row (id - 100) / 3, column (id - 100) % 3 and point scrollOffset_ + row - 1, where row 0
 * is the header and column 0 the number cell. Reload runs on activation, ShowScrollBar runs before
 * Rows, and Reveal needs the rows shown again afterwards.
 */
#include "pages/core/CalibrationTableModel.h"

#include <algorithm>
#include <climits>

namespace naru::pages {
namespace {

// Caps the count at the 30 slots so that spans over the points stay inside the array.
int UsedPoints(const CalibTable& table) noexcept { return std::min<int>(table.pointCount, MAX_CALIB_POINTS); }

}  // namespace

// With groupTop 0 and groupBottom 100, row 3 would end at 85 + 24 = 109, so 2 is returned; if row
// 0 already overflows, the result is -1.
int LastEditorRow(int groupTop, int groupBottom) noexcept {
  for (int i = 0; i < EDITOR_ROWS; ++i)
    if (EditorRowTop(groupTop, i) + kEditorRowHeight > groupBottom) return i - 1;
  return EDITOR_ROWS - 1;
}

std::uint16_t ParseCellValue(std::string_view text) noexcept {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Stops once the value is past INT_MAX + 1, so long long never overflows; the clamp below
    // saturates.
    if (value > static_cast<long long>(INT_MAX) + 1) break;  // saturates below
  }
  if (negative) value = -value;
  value = std::clamp<long long>(value, INT_MIN, INT_MAX);
  // "70000" gives 70000 & 0xFFFF = 4464 and "-1" gives 65535.
  return static_cast<std::uint16_t>(static_cast<unsigned long long>(value) & 0xFFFFu);
}

std::optional<ChartPlot> CalibrationChart(const CalibTable& table) {
  return PointsChart(std::span<const CalibPoint>(table.points, static_cast<std::size_t>(UsedPoints(table))));
}

std::optional<ChartPlot> PointsChart(std::span<const CalibPoint> points) {
  if (points.size() < 2) return std::nullopt;
  // Seeds the extremes from the first point, so the ranges cover every point whatever their order;
  // the points themselves stay in table order.
  unsigned minLiters = points.front().liters, maxLiters = minLiters;
  unsigned minData = points.front().data, maxData = minData;
  ChartPlot plot;
  plot.points.reserve(points.size());
  for (const CalibPoint& point : points) {
    minLiters = std::min<unsigned>(minLiters, point.liters);
    maxLiters = std::max<unsigned>(maxLiters, point.liters);
    minData = std::min<unsigned>(minData, point.data);
    maxData = std::max<unsigned>(maxData, point.data);
    plot.points.emplace_back(point.liters, point.data);
  }
  // Room above the highest point: 1.1 times the maximum, truncated (4095 gives 4504).
  plot.xMin = minLiters;
  plot.xMax = static_cast<double>(static_cast<long long>(maxLiters * 1.1));
  plot.yMin = minData;
  plot.yMax = static_cast<double>(static_cast<long long>(maxData * 1.1));
  return plot;
}

// A negative count, where not even the header fits, becomes 0, so no data row can be addressed.
CalibrationTableModel::CalibrationTableModel(int lastEditorRow) noexcept : lastEditorRow_(std::max(0, lastEditorRow)) {}

// With 25 rows and lastEditorRow 19 this gives 6, which shows points 7 to 25 on rows 1 to 19.
int CalibrationTableModel::MaxScrollOffset() const noexcept { return std::max(0, rowCount_ - lastEditorRow_); }

std::optional<int> CalibrationTableModel::Reload(CalibTable& table) noexcept {
  std::optional<int> cut;
  if (table.pointCount > MAX_CALIB_POINTS) {
    // A larger count would take the editors and the chart past the 30 slots of the table.
    cut = table.pointCount;
    table.pointCount = MAX_CALIB_POINTS;
  }
  rowCount_ = table.pointCount;
  scrollOffset_ = 0;
  return cut;
}

void CalibrationTableModel::Store(CalibTable& table) const noexcept {
  table.pointCount = static_cast<std::uint8_t>(rowCount_);
}

CalibWarning CalibrationTableModel::OnRowEdited(CalibTable& table, int cellId, std::string_view litersText,
                                                std::string_view dataText) noexcept {
  if (cellId < IDC_CELL_FIRST || cellId > IDC_CELL_LAST) return CalibWarning::None;
  // With id 107, row = 2 and the column is liters; at offset 3 this is point 4.
  const int row = (cellId - IDC_CELL_FIRST) / 3;
  const int point = scrollOffset_ + row - 1;
  // Only the data rows in view carry points; anything else would address no point.
  if (row < 1 || row > lastEditorRow_ || point < 0 || point >= std::min(rowCount_, MAX_CALIB_POINTS))
    return CalibWarning::None;
  table.points[point].liters = ParseCellValue(litersText);
  table.points[point].data = ParseCellValue(dataText);
  // A data value of 5000 is stored as it is and DataAboveLimit is returned.
  return table.points[point].data > kMaxLevelData ? CalibWarning::DataAboveLimit : CalibWarning::None;
}

CalibWarning CalibrationTableModel::OnAddRow(CalibTable& table) noexcept {
  CalibWarning warning = CalibWarning::None;
  // At 30 rows the count goes to 31 and back to 30, and the warning is returned; a new row keeps
  // whatever values its slot already holds.
  if (++rowCount_ > MAX_CALIB_POINTS) {
    rowCount_ = MAX_CALIB_POINTS;
    warning = CalibWarning::TooManyRows;
  }
  // Moves the view so the new last row comes in; the offset may go past the maximum until
  // ShowScrollBar clamps it.
  if (rowCount_ > lastEditorRow_) ++scrollOffset_;  // ShowScrollBar clamps it
  table.pointCount = static_cast<std::uint8_t>(rowCount_);
  return warning;
}

void CalibrationTableModel::OnDeleteRow(CalibTable& table) noexcept {
  if (rowCount_ <= 0) return;
  --rowCount_;
  table.pointCount = static_cast<std::uint8_t>(rowCount_);
  if (scrollOffset_ > 0) --scrollOffset_;
  // rowCount_ is now the index of the removed point, so this clears that slot.
  table.points[rowCount_] = CalibPoint{0, 0};
}

void CalibrationTableModel::OnTableScroll(ScrollCode code, int thumbPosition) noexcept {
  int change = 0;
  switch (code) {
    case ScrollCode::LineUp:
    case ScrollCode::PageUp:
    // Pages and Top/Bottom move by only one row, the same as a line step.
    case ScrollCode::Top: change = -1; break;
    case ScrollCode::LineDown:
    case ScrollCode::PageDown:
    case ScrollCode::Bottom: change = 1; break;
    // The offset moves to the thumb's position.
    case ScrollCode::ThumbTrack: change = thumbPosition - scrollOffset_; break;
    case ScrollCode::ThumbPosition:
    case ScrollCode::EndScroll:
    case ScrollCode::Other: break;
  }
  if (change == 0) return;
  // Keeps the offset between 0 and MaxScrollOffset.
  scrollOffset_ = std::clamp(scrollOffset_ + change, 0, MaxScrollOffset());
}

std::optional<TableCell> CalibrationTableModel::CellAt(int cellId) const noexcept {
  if (cellId < IDC_CELL_FIRST || cellId > IDC_CELL_LAST) return std::nullopt;
  const int row = (cellId - IDC_CELL_FIRST) / 3;
  const int column = (cellId - IDC_CELL_FIRST) % 3;
  const int point = scrollOffset_ + row - 1;
  // Rejects the header row, the number column and rows with no point behind them.
  if (row < 1 || row > lastEditorRow_ || column == 0 || point < 0 || point >= std::min(rowCount_, MAX_CALIB_POINTS))
    return std::nullopt;
  return TableCell{point, static_cast<CellColumn>(column)};
}

std::optional<TableCell> CalibrationTableModel::NextCell(TableCell from, bool backwards) const noexcept {
  const int points = std::min(rowCount_, MAX_CALIB_POINTS);
  if (from.point < 0 || from.point >= points) return std::nullopt;
  if (!backwards) {
    if (from.point + 1 < points) return TableCell{from.point + 1, from.column};
    // With 5 points, the liters cell of point 4 goes on to the data cell of point 0.
    if (from.column == CellColumn::Liters) return TableCell{0, CellColumn::Data};
    return std::nullopt;
  }
  if (from.point > 0) return TableCell{from.point - 1, from.column};
  // The data cell of point 0 goes back to the liters cell of the last point.
  if (from.column == CellColumn::Data) return TableCell{points - 1, CellColumn::Liters};
  return std::nullopt;
}

std::optional<TableCell> CalibrationTableModel::Neighbour(TableCell from, CellMove move) const noexcept {
  const int points = std::min(rowCount_, MAX_CALIB_POINTS);
  if (from.point < 0 || from.point >= points) return std::nullopt;
  switch (move) {
    case CellMove::Up:
      if (from.point > 0) return TableCell{from.point - 1, from.column};
      return std::nullopt;
    case CellMove::Down:
      if (from.point + 1 < points) return TableCell{from.point + 1, from.column};
      return std::nullopt;
    case CellMove::Left:
      if (from.column == CellColumn::Data) return TableCell{from.point, CellColumn::Liters};
      return std::nullopt;
    case CellMove::Right:
      if (from.column == CellColumn::Liters) return TableCell{from.point, CellColumn::Data};
      return std::nullopt;
  }
  return std::nullopt;
}

int CalibrationTableModel::Reveal(TableCell cell) noexcept {
  if (cell.point < scrollOffset_) scrollOffset_ = cell.point;
  else if (cell.point >= scrollOffset_ + lastEditorRow_) scrollOffset_ = cell.point - lastEditorRow_ + 1;
  scrollOffset_ = std::clamp(scrollOffset_, 0, MaxScrollOffset());
  const int row = cell.point - scrollOffset_ + 1;
  // Row 19 in the data column gives 100 + 57 + 2 = 159.
  return IDC_CELL_FIRST + 3 * row + static_cast<int>(cell.column);
}

ScrollBarState CalibrationTableModel::ShowScrollBar() noexcept {
  ScrollBarState bar;
  // When all rows fit, the default hidden bar is returned and the offset is left as it is.
  if (rowCount_ <= lastEditorRow_) return bar;
  // With 26 rows and lastEditorRow 19, the offset is capped at 7; a page of 20 then ends at 26,
  // which is rangeMax.
  scrollOffset_ = std::min(scrollOffset_, rowCount_ - lastEditorRow_);
  bar.visible = true;
  bar.rangeMax = rowCount_;
  bar.page = lastEditorRow_ + 1;
  bar.position = scrollOffset_;
  return bar;
}

std::vector<EditorRowText> CalibrationTableModel::Rows(const CalibTable& table) const {
  // Holds one entry per data row; rows with no point stay hidden with empty texts.
  std::vector<EditorRowText> rows(static_cast<std::size_t>(lastEditorRow_));
  const int shown = std::min(rowCount_, MAX_CALIB_POINTS);
  for (int i = 1; i <= lastEditorRow_; ++i) {
    // n is the point number counted from 1, so its values come from points[n - 1].
    const int n = scrollOffset_ + i;
    if (n > shown) continue;
    EditorRowText& row = rows[static_cast<std::size_t>(i - 1)];
    row.visible = true;
    row.number = std::to_string(n);
    row.liters = std::to_string(table.points[n - 1].liters);
    row.data = std::to_string(table.points[n - 1].data);
  }
  return rows;
}

}  // namespace naru::pages

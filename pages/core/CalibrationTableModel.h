#pragma once
// The Calibration Table page without widgets: the pool of row editors over the table, the
// scrollbar, the edits of the user and the chart's curve. Every edit goes straight into the
// CalibTable it is given; the model keeps only the view (row count, scroll offset).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "link/Records.h"
#include "pages/core/CalibrationTablePageIds.h"

namespace naru::pages {

inline constexpr int MAX_CALIB_POINTS = kCalibPointsMax;
/// Row editors created at most; row 0 is the header.
inline constexpr int EDITOR_ROWS = 20;
// Every row editor has its three cell ids, and no id is left over.
static_assert(IDC_CELL_LAST == IDC_CELL_FIRST + 3 * EDITOR_ROWS - 1);
/// A data value above this is warned about (and kept).
inline constexpr unsigned kMaxLevelData = 4095;

/// Layout of the row editors in pixels of the page: row i starts 10 + 25 i below the top of the
/// group box and is 24 high; a row that would end below the group box is not created.
inline constexpr int kEditorRowHeight = 24;
[[nodiscard]] constexpr int EditorRowTop(int groupTop, int row) noexcept { return groupTop + 10 + 25 * row; }
/// The index of the last editor row that fits between the group box's top and bottom edges
/// (EDITOR_ROWS - 1 when all fit, 0 when only the header fits, -1 when not even that).
[[nodiscard]] int LastEditorRow(int groupTop, int groupBottom) noexcept;
struct CellSpan {
  int left;
  int right;
};
inline constexpr CellSpan kNumberCell{5, 35};
inline constexpr CellSpan kLitersCell{36, 96};
inline constexpr CellSpan kDataCell{97, 157};

/// A cell's text read as a signed decimal integer the way the C library's atoi does (leading
/// blanks, an optional sign, digits up to the first other character; no digits read as 0;
/// beyond the int range it saturates), then cut to its low 16 bits.
[[nodiscard]] std::uint16_t ParseCellValue(std::string_view text) noexcept;

/// The codes of a scroll event of the table's scrollbar.
enum class ScrollCode { LineUp, LineDown, PageUp, PageDown, Top, Bottom, ThumbTrack, ThumbPosition, EndScroll, Other };

/// The scrollbar in the terms of the page: a range of 0 to rowCount with a page of
/// lastEditorRow + 1, so that the last position is rowCount - lastEditorRow.
struct ScrollBarState {
  bool visible = false;
  int rangeMin = 0;
  int rangeMax = 0;
  int page = 0;
  int position = 0;
  friend bool operator==(const ScrollBarState&, const ScrollBarState&) = default;
};

/// What one data row of editors shows.
struct EditorRowText {
  bool visible = false;
  std::string number;
  std::string liters;
  std::string data;
  friend bool operator==(const EditorRowText&, const EditorRowText&) = default;
};

/// The chart's content: axis ranges and the points in table order.
struct ChartPlot {
  double xMin = 0;
  double xMax = 0;
  double yMin = 0;
  double yMax = 0;
  std::vector<std::pair<double, double>> points;  ///< (liters, data)
};

/// The chart for a table, or nothing when it has fewer than two points (the chart then keeps its
/// last curve). The maxima are widened by 1.1 and truncated; the minima are not. A count above
/// MAX_CALIB_POINTS is read as MAX_CALIB_POINTS.
[[nodiscard]] std::optional<ChartPlot> CalibrationChart(const CalibTable& table);
/// The same for any run of points (a capture longer than the table, too).
[[nodiscard]] std::optional<ChartPlot> PointsChart(std::span<const CalibPoint> points);

/// The two columns of a point that the user types into.
enum class CellColumn { Liters = 1, Data = 2 };
/// A cell of the table by the point it shows (counted from 0) and its column.
struct TableCell {
  int point = 0;
  CellColumn column = CellColumn::Liters;
  friend bool operator==(const TableCell&, const TableCell&) = default;
};

/// An arrow key's move between the cells of the table.
enum class CellMove { Up, Down, Left, Right };

/// What an edit asks the page to tell the user.
enum class CalibWarning {
  None,
  DataAboveLimit,  ///< "Data value must be less than 4095"
  TooManyRows,     ///< "Too much rowes in table calibration"
};

class CalibrationTableModel {
 public:
  /// `lastEditorRow` is fixed once the page's editors are laid out.
  explicit CalibrationTableModel(int lastEditorRow) noexcept;

  /// The page's activation: rowCount follows pointCount and the view goes to the top. A count
  /// above MAX_CALIB_POINTS is cut to MAX_CALIB_POINTS in the table too; returns the count that
  /// was cut, or nothing.
  std::optional<int> Reload(CalibTable& table) noexcept;
  /// OnOK: stores rowCount in pointCount.
  void Store(CalibTable& table) const noexcept;

  /// A liters or data cell (id 100..159) changed by the user: both cells of its row are stored
  /// into their point. Returns DataAboveLimit when the data stored is above 4095; the value stays.
  /// An id outside the data rows in view changes nothing.
  CalibWarning OnRowEdited(CalibTable& table, int cellId, std::string_view litersText,
                           std::string_view dataText) noexcept;
  /// Adds a point at the end (keeping the values that slot holds); TooManyRows when the table is
  /// already full, which leaves it at MAX_CALIB_POINTS.
  CalibWarning OnAddRow(CalibTable& table) noexcept;
  /// Removes the last point and clears its slot; nothing on an empty table.
  void OnDeleteRow(CalibTable& table) noexcept;
  /// A scrollbar event; the offset is clamped to the rows that can be shown.
  void OnTableScroll(ScrollCode code, int thumbPosition) noexcept;

  /// The point and column of an editable cell in view, or nothing for any other id.
  [[nodiscard]] std::optional<TableCell> CellAt(int cellId) const noexcept;
  /// Where Enter moves from `from`, as in a spreadsheet: down the same column; from the last
  /// point to the first point of the data column. Backwards (Shift+Enter) goes the other way.
  /// Nothing past the last data cell or before the first liters cell: the cursor stays.
  [[nodiscard]] std::optional<TableCell> NextCell(TableCell from, bool backwards) const noexcept;
  /// Where an arrow key moves from `from`: up and down a point in the same column, left and right
  /// to the other column of the same point. Nothing at the table's edge: the cursor stays.
  [[nodiscard]] std::optional<TableCell> Neighbour(TableCell from, CellMove move) const noexcept;
  /// Scrolls the view as little as needed to show `cell` on an editor row and returns that
  /// cell's id; ShowTableRows must run afterwards.
  int Reveal(TableCell cell) noexcept;

  /// The first step of showing the rows: keeps the offset within the rows when the scrollbar is
  /// needed, and says how the scrollbar looks.
  ScrollBarState ShowScrollBar() noexcept;
  /// The texts of the editor rows 1..lastEditorRow (element 0 stands for row 1).
  [[nodiscard]] std::vector<EditorRowText> Rows(const CalibTable& table) const;

  [[nodiscard]] int rowCount() const noexcept { return rowCount_; }
  [[nodiscard]] int scrollOffset() const noexcept { return scrollOffset_; }
  [[nodiscard]] int lastEditorRow() const noexcept { return lastEditorRow_; }
  /// The highest offset: max(0, rowCount - lastEditorRow).
  [[nodiscard]] int MaxScrollOffset() const noexcept;

 private:
  int rowCount_ = 0;
  int scrollOffset_ = 0;
  int lastEditorRow_;
};

}  // namespace naru::pages

#pragma once
// Control ids of the Calibration Table page (each control's objectName is its id).

namespace naru::pages {

enum CalibrationPageControl : int {
  IDC_ADD_ROW = 1001,
  IDC_DELETE_ROW = 1002,
  IDC_SAVE_TABLE = 1102,
  IDC_LOAD_TABLE = 1109,
  IDC_CURRENT_LEVEL = 1106,
  IDC_STABILITY = 1116,
  IDC_EDITOR_GROUP = 1110,
  IDC_TABLE_SCROLL = 1098,
  IDC_CALIB_CHART = 1113,
  // Capture, the capture's fields and its state, the table alone to and from the sensor, CSV.
  IDC_CAPTURE = 1120,
  IDC_UNDO_CAPTURE = 1121,
  IDC_CAPTURE_START = 1122,
  IDC_CAPTURE_STEP = 1123,
  IDC_CAPTURE_DIRECTION = 1124,
  IDC_CAPTURE_STATUS = 1125,
  IDC_READ_TABLE = 1126,
  IDC_WRITE_TABLE = 1127,
  IDC_IMPORT_CSV = 1128,
  IDC_EXPORT_CSV = 1129,
  IDC_CSV_SEPARATOR = 1130,  ///< the separator that Export CSV writes
};

/// The row editors' cells, three to a row and 20 rows (the header is row 0): row i has
/// IDC_CELL_FIRST + 3i (point number), the next id its liters and the one after its data.
inline constexpr int IDC_CELL_FIRST = 100;
inline constexpr int IDC_CELL_LAST = 159;

[[nodiscard]] constexpr int NumberCellId(int row) noexcept { return IDC_CELL_FIRST + 3 * row; }
[[nodiscard]] constexpr int LitersCellId(int row) noexcept { return NumberCellId(row) + 1; }
[[nodiscard]] constexpr int DataCellId(int row) noexcept { return NumberCellId(row) + 2; }

}  // namespace naru::pages

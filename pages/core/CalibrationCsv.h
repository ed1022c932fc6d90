#pragma once
// Calibration tables as CSV, the way spreadsheets write them: an optional header row, then one
// point per row, liters and data. The separator is found per file (comma, semicolon or tab), and
// with it the number format: a comma file takes a decimal point; a semicolon or tab file takes a
// decimal comma, and a point there groups thousands ("1.000" is a thousand), as spreadsheets on a
// comma-decimal computer write them. What fits neither reading is refused, never guessed at.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/Records.h"

namespace naru::pages {

inline constexpr const char* kCalibCsvExtension = ".csv";
/// A table of 30 points fits in well under 1 KB; a larger file is not a calibration table.
inline constexpr std::size_t kCalibCsvMaxBytes = 64 * 1024;

/// What a CSV file is read as: the sensor's table (at most 30 points), or a calibration capture
/// that is longer and is thinned to the table (at most kCapturePointsMax points).
enum class CalibCsvKind { SensorTable, Capture };
/// A capture of the most points, each row with decimals and spare cells, fits in well under this.
inline constexpr std::size_t kCaptureCsvMaxBytes = 1024 * 1024;

/// The separators a CSV table may use. A comma file writes plain whole numbers too, so every
/// separator gives a file that reads back the same.
enum class CsvSeparator { Comma, Semicolon, Tab };
[[nodiscard]] char SeparatorChar(CsvSeparator separator) noexcept;
/// "," ";" or "tab" (the tab character too), as naructl's --separator takes it.
[[nodiscard]] std::optional<CsvSeparator> SeparatorFromText(std::string_view text) noexcept;

/// The points of a CSV table in file order, or what is wrong with it.
struct CalibCsvResult {
  std::vector<CalibPoint> points;
  /// The line of the file that each point came from (1 is the first line).
  std::vector<std::size_t> lines;
  /// Empty on success; otherwise one sentence that names the line (and the column where one
  /// cell is at fault), e.g. `line 7, column 2: "12,x" is not a number`.
  std::string error;
  [[nodiscard]] bool ok() const noexcept { return error.empty(); }
};

/// Reads a CSV table from the bytes of a file.
/// - Text: UTF-8 with or without a byte order mark, or UTF-16 (LE or BE) with one; LF or CR LF
///   line ends; blank rows and rows of empty cells are skipped.
/// - Separator: the first row that is not empty decides. A tab or a semicolon outside quotes makes
///   it that character (both at once are refused); else a comma; a row without any is refused.
/// - Header: the first row is a header when none of its cells looks like a number (digits with
///   signs, points, commas); otherwise it is the first point. A header may say anything.
/// - Cells: blanks around them dropped; a cell in double quotes may hold the separator ("" is one
///   quote); empty cells at the end of a row ignored. A row holds liters and data, nothing more.
/// - Numbers: whole; a fraction of zeros is accepted ("60,0"). Liters 0 to 65535, data 0 to 4095
///   (the level reading's range); at most 30 points, or kCapturePointsMax for a capture. Points
///   keep their order, as the table page does.
[[nodiscard]] CalibCsvResult ParseCalibrationCsv(std::string_view bytes, CalibCsvKind kind = CalibCsvKind::SensorTable);

/// Points as CSV: "liters" SEP "data", then one "L" SEP "D" row per point, each line ending in
/// "\n". Whole numbers without grouping, so a spreadsheet opens the file as two columns whatever
/// its decimal mark, when the separator suits it (a semicolon for a comma-decimal computer).
[[nodiscard]] std::string FormatCalibrationPointsCsv(std::span<const CalibPoint> points,
                                                     CsvSeparator separator = CsvSeparator::Comma);
/// The table's points in use (at most 30) as FormatCalibrationPointsCsv writes them.
[[nodiscard]] std::string FormatCalibrationCsv(const CalibTable& table, CsvSeparator separator = CsvSeparator::Comma);

/// Makes `points` (at most 30; more are cut) the table's points in use: the count, the points,
/// and zeros in the slots after them, as "Delete the row" leaves them. The bytes the table does
/// not interpret keep their values.
void SetCalibrationPoints(CalibTable& table, std::span<const CalibPoint> points) noexcept;

/// Reads and parses the CSV file at `path`: only a regular file, opened without blocking, of at
/// most kCalibCsvMaxBytes (kCaptureCsvMaxBytes for a capture). A file that cannot be read gives
/// an error with the path and the system's reason.
[[nodiscard]] CalibCsvResult LoadCalibrationCsvFile(const std::string& path,
                                                    CalibCsvKind kind = CalibCsvKind::SensorTable);

/// True when `path` ends in ".csv" in any case of letters.
[[nodiscard]] bool IsCalibrationCsvPath(std::string_view path) noexcept;

}  // namespace naru::pages

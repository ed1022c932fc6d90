#pragma once
// Calibration tables as CSV, the way users exchange them with spreadsheets: a "liters,data"
// header and one point per row. Comma or semicolon separators (taken from the header); a value
// may carry a fraction of zeros ("60.0", or "60,0" in a semicolon file), as spreadsheets write
// whole numbers formatted with decimals. Output always uses commas and plain whole numbers.
#include <cstddef>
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

/// The points of a CSV table in file order, or what is wrong with it.
struct CalibCsvResult {
  std::vector<CalibPoint> points;
  /// Empty on success; otherwise one sentence that names the line (and the column where one
  /// cell is at fault), e.g. `line 7, column 2: "12,x" is not a number`.
  std::string error;
  [[nodiscard]] bool ok() const noexcept { return error.empty(); }
};

/// Reads a CSV table. Blank lines are skipped; a UTF-8 byte order mark and CR LF line ends are
/// accepted. Liters are whole numbers from 0 to 65535, data whole numbers from 0 to 4095 (the
/// level reading's range); at most 30 points, or kCapturePointsMax for a capture. Points keep
/// their order, as the table page does.
[[nodiscard]] CalibCsvResult ParseCalibrationCsv(std::string_view text, CalibCsvKind kind = CalibCsvKind::SensorTable);

/// The table's points in use (at most 30) as CSV: "liters,data" and one "L,D" row per point,
/// each line ending in "\n".
[[nodiscard]] std::string FormatCalibrationCsv(const CalibTable& table);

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

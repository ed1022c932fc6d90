#include "pages/core/CalibrationCsv.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "link/platform/RegularFile.h"
#include "pages/core/CalibrationTableModel.h"
#include "pages/core/TableThinning.h"

namespace naru::pages {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kQuotedCellMax = 32;  // longer cells are shortened in messages

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string Quoted(std::string_view cell) {
  if (cell.size() <= kQuotedCellMax) return "\"" + std::string(cell) + "\"";
  return "\"" + std::string(cell.substr(0, kQuotedCellMax)) + "...\"";
}

std::string LineText(std::size_t line) { return "line " + std::to_string(line); }
std::string CellText(std::size_t line, std::size_t column) {
  return LineText(line) + ", column " + std::to_string(column);
}

/// Splits one line into its cells. A cell in double quotes may hold the separator, and "" stands
/// for one quote inside it. Blanks around a cell are dropped.
std::optional<std::vector<std::string>> SplitCells(std::string_view line, char separator, std::size_t lineNumber,
                                                   std::string& error) {
  std::vector<std::string> cells;
  std::size_t i = 0;
  for (;;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::string cell;
    if (i < line.size() && line[i] == '"') {
      for (++i;; ++i) {
        if (i >= line.size()) {
          error = CellText(lineNumber, cells.size() + 1) + ": a quote is not closed";
          return std::nullopt;
        }
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            cell += '"';
            ++i;
            continue;
          }
          ++i;
          break;
        }
        cell += line[i];
      }
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      if (i < line.size() && line[i] != separator) {
        error = CellText(lineNumber, cells.size() + 1) + ": text follows the closing quote";
        return std::nullopt;
      }
    } else {
      const std::size_t end = std::min(line.find(separator, i), line.size());
      cell = std::string(Trim(line.substr(i, end - i)));
      i = end;
    }
    cells.push_back(std::move(cell));
    if (i >= line.size()) return cells;
    ++i;  // the separator
  }
}

/// What a column holds, for its messages.
struct Column {
  const char* name;  ///< "liters" or "data"
  unsigned max;
  const char* rangeText;
};
constexpr Column kLitersColumn{"liters", 65535, "liters run from 0 to 65535"};
constexpr Column kDataColumn{"data", kMaxLevelData, "data runs from 0 to 4095, the level reading's range"};

/// Reads a whole number from 0 to column.max: digits, then optionally a decimal mark and zeros.
std::optional<std::uint16_t> ParseValue(std::string_view cell, const Column& column, bool decimalComma,
                                        std::string& error) {
  if (cell.empty()) {
    error = std::string("the ") + column.name + " value is missing";
    return std::nullopt;
  }
  const bool negative = cell.front() == '-';
  const std::string_view number = negative ? cell.substr(1) : cell;
  std::size_t digits = 0;
  while (digits < number.size() && number[digits] >= '0' && number[digits] <= '9') ++digits;
  std::string_view fraction = number.substr(digits);
  const bool hasMark = !fraction.empty() && (fraction.front() == '.' || (decimalComma && fraction.front() == ','));
  if (hasMark) fraction.remove_prefix(1);
  const bool fractionDigitsOnly =
      std::all_of(fraction.begin(), fraction.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (digits == 0 || !fractionDigitsOnly || (hasMark && fraction.empty()) || (!hasMark && !fraction.empty())) {
    error = Quoted(cell) + " is not a number";
    return std::nullopt;
  }
  if (fraction.find_first_not_of('0') != std::string_view::npos) {
    error = Quoted(cell) + " is not a whole number";
    return std::nullopt;
  }
  const std::string_view whole = number.substr(0, digits);
  const std::size_t firstSignificant = std::min(whole.find_first_not_of('0'), whole.size());
  const std::string_view significant = whole.substr(firstSignificant);
  unsigned long value = 0;
  const bool tooLong = significant.size() > 9;  // beyond any column's range, and safe to add up below
  if (!tooLong)
    for (const char c : significant) value = value * 10 + static_cast<unsigned long>(c - '0');
  if (tooLong || value > column.max || (negative && value != 0)) {
    error = Quoted(cell) + " is out of range: " + column.rangeText;
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

bool IsBlank(std::string_view line) { return Trim(line).empty(); }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

/// The cells without the empty ones that a spreadsheet may leave at the end of a row.
void DropTrailingEmptyCells(std::vector<std::string>& cells) {
  while (cells.size() > 2 && cells.back().empty()) cells.pop_back();
}

}  // namespace

CalibCsvResult ParseCalibrationCsv(std::string_view text, CalibCsvKind kind) {
  const std::size_t maxPoints =
      kind == CalibCsvKind::Capture ? kCapturePointsMax : static_cast<std::size_t>(kCalibPointsMax);
  const std::string limitText = kind == CalibCsvKind::Capture
                                    ? "a capture is thinned from at most " + std::to_string(maxPoints)
                                    : "the sensor's table holds at most " + std::to_string(maxPoints);
  CalibCsvResult result;
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  std::optional<char> separator;  // known once the header is read
  std::size_t lineNumber = 0;
  auto fail = [&result](std::string error) {
    result.points.clear();
    result.error = std::move(error);
    return result;
  };
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    ++lineNumber;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (IsBlank(line)) continue;

    if (!separator) {
      separator = line.find(';') != std::string_view::npos ? ';' : ',';
      std::string error;
      auto cells = SplitCells(line, *separator, lineNumber, error);
      if (!cells) return fail(error);
      DropTrailingEmptyCells(*cells);
      if (cells->size() != 2 || !EqualsIgnoringCase((*cells)[0], "liters") || !EqualsIgnoringCase((*cells)[1], "data"))
        return fail(LineText(lineNumber) + ": the first line must be the header \"liters,data\" (or \"liters;data\")");
      continue;
    }

    std::string error;
    auto cells = SplitCells(line, *separator, lineNumber, error);
    if (!cells) return fail(error);
    DropTrailingEmptyCells(*cells);
    if (cells->size() > 2)
      return fail(CellText(lineNumber, 3) + ": a row holds two values, liters and data; found " + Quoted((*cells)[2]));
    if (result.points.size() == maxPoints)
      return fail(LineText(lineNumber) + ": more than " + std::to_string(maxPoints) + " points; " + limitText);
    cells->resize(2);  // a row of one cell: its data is reported missing
    const bool decimalComma = *separator == ';';
    CalibPoint point{};
    const Column* columns[] = {&kLitersColumn, &kDataColumn};
    std::uint16_t* targets[] = {&point.liters, &point.data};
    for (std::size_t c = 0; c < 2; ++c) {
      const auto value = ParseValue((*cells)[c], *columns[c], decimalComma, error);
      if (!value) return fail(CellText(lineNumber, c + 1) + ": " + error);
      *targets[c] = *value;
    }
    result.points.push_back(point);
  }
  if (!separator) return fail("the file is empty: it needs the header \"liters,data\" and one row per point");
  return result;
}

std::string FormatCalibrationCsv(const CalibTable& table) {
  std::string text = "liters,data\n";
  const int count = std::min<int>(table.pointCount, kCalibPointsMax);
  for (int i = 0; i < count; ++i)
    text += std::to_string(table.points[i].liters) + "," + std::to_string(table.points[i].data) + "\n";
  return text;
}

void SetCalibrationPoints(CalibTable& table, std::span<const CalibPoint> points) noexcept {
  const std::size_t count = std::min(points.size(), static_cast<std::size_t>(kCalibPointsMax));
  table.pointCount = static_cast<std::uint8_t>(count);
  for (std::size_t i = 0; i < static_cast<std::size_t>(kCalibPointsMax); ++i)
    table.points[i] = i < count ? points[i] : CalibPoint{};
}

CalibCsvResult LoadCalibrationCsvFile(const std::string& path, CalibCsvKind kind) {
  const std::size_t maxBytes = kind == CalibCsvKind::Capture ? kCaptureCsvMaxBytes : kCalibCsvMaxBytes;
  platform::FileError error;
  platform::RegularFile file = platform::RegularFile::Open(path, platform::FileAccess::Read, error, maxBytes);
  std::vector<std::uint8_t> bytes;
  if (file.IsOpen()) bytes = platform::ReadWhole(file, maxBytes, error);
  if (error) {
    CalibCsvResult result;
    result.error = path + ": " + error.Reason();
    return result;
  }
  CalibCsvResult result =
      ParseCalibrationCsv(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), kind);
  if (!result.ok()) result.error = path + ": " + result.error;
  return result;
}

bool IsCalibrationCsvPath(std::string_view path) noexcept {
  const std::string_view extension = kCalibCsvExtension;
  return path.size() >= extension.size() && EqualsIgnoringCase(path.substr(path.size() - extension.size()), extension);
}

}  // namespace naru::pages

#include "pages/core/CalibrationCsv.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "link/platform/RegularFile.h"
#include "pages/core/CalibrationTableModel.h"
#include "pages/core/TableThinning.h"

namespace naru::pages {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";
constexpr std::size_t kQuotedCellMax = 32;  // longer cells are shortened in messages

std::string Quoted(std::string_view cell) {
  if (cell.size() <= kQuotedCellMax) return "\"" + std::string(cell) + "\"";
  return "\"" + std::string(cell.substr(0, kQuotedCellMax)) + "...\"";
}

std::string LineText(std::size_t line) { return "line " + std::to_string(line); }
std::string CellText(std::size_t line, std::size_t column) {
  return LineText(line) + ", column " + std::to_string(column);
}

/// The line that the end of `text` lies on.
std::size_t LastLine(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

void AppendUtf8(std::string& out, std::uint32_t code) {
  const auto byte = [&out](std::uint32_t b) { out += static_cast<char>(static_cast<unsigned char>(b)); };
  if (code < 0x80) {
    byte(code);
  } else if (code < 0x800) {
    byte(0xC0 | (code >> 6));
    byte(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    byte(0xE0 | (code >> 12));
    byte(0x80 | ((code >> 6) & 0x3F));
    byte(0x80 | (code & 0x3F));
  } else {
    byte(0xF0 | (code >> 18));
    byte(0x80 | ((code >> 12) & 0x3F));
    byte(0x80 | ((code >> 6) & 0x3F));
    byte(0x80 | (code & 0x3F));
  }
}

/// UTF-16 (after its byte order mark) as UTF-8; nothing, with `error`, on half a code unit at the
/// end or a surrogate without its pair.
std::optional<std::string> Utf16ToUtf8(std::string_view bytes, bool bigEndian, std::string& error) {
  std::string out;
  out.reserve(bytes.size());
  const auto unit = [&bytes, bigEndian](std::size_t i) {
    const auto first = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
    const auto second = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1]));
    return bigEndian ? (first << 8) | second : (second << 8) | first;
  };
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    if (i + 1 >= bytes.size()) {
      error = LineText(LastLine(out)) + ": the file is UTF-16 by its byte order mark, but ends in half a character";
      return std::nullopt;
    }
    std::uint32_t code = unit(i);
    if (code >= 0xD800 && code <= 0xDBFF && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      error = LineText(LastLine(out)) + ": the file is UTF-16 by its byte order mark, but holds a broken character";
      return std::nullopt;
    }
    AppendUtf8(out, code);
  }
  return out;
}

/// The file's text as UTF-8: a UTF-8 byte order mark dropped, UTF-16 with its mark converted.
std::optional<std::string> DecodeText(std::string_view bytes, std::string& error) {
  std::optional<std::string> text;
  if (bytes.starts_with(kUtf8Mark)) text = std::string(bytes.substr(kUtf8Mark.size()));
  else if (bytes.starts_with(kUtf16LeMark)) text = Utf16ToUtf8(bytes.substr(kUtf16LeMark.size()), false, error);
  else if (bytes.starts_with(kUtf16BeMark)) text = Utf16ToUtf8(bytes.substr(kUtf16BeMark.size()), true, error);
  else text = std::string(bytes);
  if (!text) return text;
  // UTF-16 without its mark (or UTF-32) shows as zero bytes between the characters.
  if (const std::size_t zero = text->find('\0'); zero != std::string::npos) {
    error = LineText(LastLine(std::string_view(*text).substr(0, zero))) +
            ": the file holds a zero byte; it is not text, or UTF-16 without its byte order mark";
    return std::nullopt;
  }
  return text;
}

/// A row with nothing but blanks and separators: a blank line, or a spreadsheet's empty row.
bool IsEmptyRow(std::string_view line) { return line.find_first_not_of(" \t,;") == std::string_view::npos; }

/// The separator of the file, from its first row that is not empty: a tab or a semicolon outside
/// quotes, else a comma. Nothing, with `error`, for both a tab and a semicolon, or none at all.
std::optional<char> DetectSeparator(std::string_view line, std::size_t lineNumber, std::string& error) {
  bool quoted = false;
  bool comma = false;
  bool semicolon = false;
  bool tab = false;
  for (const char c : line) {
    if (c == '"') quoted = !quoted;  // "" inside quotes toggles twice
    else if (!quoted) {
      comma = comma || c == ',';
      semicolon = semicolon || c == ';';
      tab = tab || c == '\t';
    }
  }
  if (tab && semicolon) {
    error = LineText(lineNumber) +
            ": both tabs and semicolons stand between the cells; a table file separates them by one of them";
    return std::nullopt;
  }
  if (tab) return '\t';
  if (semicolon) return ';';
  if (comma) return ',';
  error = LineText(lineNumber) + ": no comma, semicolon or tab separates the cells; a row holds liters and data";
  return std::nullopt;
}

/// Splits one line into its cells. A cell in double quotes may hold the separator, and "" stands
/// for one quote inside it. Blanks around a cell are dropped (spaces, and tabs unless they
/// separate the cells).
std::optional<std::vector<std::string>> SplitCells(std::string_view line, char separator, std::size_t lineNumber,
                                                   std::string& error) {
  const auto blank = [separator](char c) { return c == ' ' || (c == '\t' && separator != '\t'); };
  std::vector<std::string> cells;
  std::size_t i = 0;
  for (;;) {
    while (i < line.size() && blank(line[i])) ++i;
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
      while (i < line.size() && blank(line[i])) ++i;
      if (i < line.size() && line[i] != separator) {
        error = CellText(lineNumber, cells.size() + 1) + ": text follows the closing quote";
        return std::nullopt;
      }
    } else {
      std::size_t end = std::min(line.find(separator, i), line.size());
      std::size_t last = end;
      while (last > i && blank(line[last - 1])) --last;
      cell = std::string(line.substr(i, last - i));
      i = end;
    }
    cells.push_back(std::move(cell));
    if (i >= line.size()) return cells;
    ++i;  // the separator
  }
}

/// The empty cells that a spreadsheet leaves at the end of a row are not cells of the table.
void DropTrailingEmptyCells(std::vector<std::string>& cells) {
  while (!cells.empty() && cells.back().empty()) cells.pop_back();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

/// Whether a cell could be meant as a number, well formed or not: digits, and no letter but an
/// exponent's. A header is a row without any such cell, so that a malformed first point is
/// refused instead of being skipped as a header.
bool LooksLikeNumber(std::string_view cell) {
  return std::any_of(cell.begin(), cell.end(), IsDigit) &&
         std::none_of(cell.begin(), cell.end(), [](char c) { return IsLetter(c) && c != 'e' && c != 'E'; });
}

/// How the numbers of a file are written, which follows from its separator.
struct NumberFormat {
  char decimalMark;
  char groupMark;  ///< 0: thousands are not grouped
  const char* separatorName;
};
constexpr NumberFormat kCommaFileNumbers{'.', 0, "commas"};
constexpr NumberFormat kSemicolonFileNumbers{',', '.', "semicolons"};
constexpr NumberFormat kTabFileNumbers{',', '.', "tabs"};

const NumberFormat& NumbersOf(char separator) {
  return separator == ',' ? kCommaFileNumbers : separator == ';' ? kSemicolonFileNumbers : kTabFileNumbers;
}

std::string NotANumber(std::string_view cell, const NumberFormat& format) {
  const std::string text = Quoted(cell) + " is not a number";
  if (format.groupMark == 0 && cell.find(',') != std::string_view::npos)
    return text + ": in a file separated by " + format.separatorName +
           " the decimal mark is a point, and thousands are not grouped";
  if (format.groupMark != 0 && cell.find('.') != std::string_view::npos)
    return text + ": in a file separated by " + format.separatorName +
           " the decimal mark is a comma, and a point groups thousands (1.000 is a thousand)";
  return text;
}

/// What a column holds, for its messages.
struct Column {
  const char* name;  ///< "liters" or "data"
  unsigned max;
  const char* rangeText;
};
constexpr Column kLitersColumn{"liters", 65535, "liters run from 0 to 65535"};
constexpr Column kDataColumn{"data", kMaxLevelData, "data runs from 0 to 4095, the level reading's range"};

std::size_t LeadingDigits(std::string_view s) {
  return static_cast<std::size_t>(std::find_if_not(s.begin(), s.end(), IsDigit) - s.begin());
}

/// Reads a whole number from 0 to column.max in the file's format: digits (in a file that groups
/// thousands, 1 to 3 digits and groups of 3 after the group mark), then optionally the decimal
/// mark and a fraction of zeros.
std::optional<std::uint16_t> ParseValue(std::string_view cell, const Column& column, const NumberFormat& format,
                                        std::string& error) {
  if (cell.empty()) {
    error = std::string("the ") + column.name + " value is missing";
    return std::nullopt;
  }
  std::string_view rest = cell;
  const bool negative = rest.starts_with('-');
  if (negative) rest.remove_prefix(1);
  std::size_t count = LeadingDigits(rest);
  bool wellFormed = count > 0;
  std::string whole(rest.substr(0, count));
  rest.remove_prefix(count);
  if (wellFormed && format.groupMark != 0 && rest.starts_with(format.groupMark)) {
    wellFormed = count <= 3;
    while (wellFormed && rest.starts_with(format.groupMark)) {
      rest.remove_prefix(1);
      count = LeadingDigits(rest);
      wellFormed = count == 3;
      whole += rest.substr(0, count);
      rest.remove_prefix(count);
    }
  }
  std::string_view fraction;
  if (wellFormed && rest.starts_with(format.decimalMark)) {
    rest.remove_prefix(1);
    count = LeadingDigits(rest);
    wellFormed = count > 0;
    fraction = rest.substr(0, count);
    rest.remove_prefix(count);
  }
  if (!wellFormed || !rest.empty()) {
    error = NotANumber(cell, format);
    return std::nullopt;
  }
  if (fraction.find_first_not_of('0') != std::string_view::npos) {
    error = Quoted(cell) + " is not a whole number";
    return std::nullopt;
  }
  const std::size_t firstSignificant = std::min(whole.find_first_not_of('0'), whole.size());
  const std::string_view significant = std::string_view(whole).substr(firstSignificant);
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

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

char SeparatorChar(CsvSeparator separator) noexcept {
  switch (separator) {
    case CsvSeparator::Semicolon: return ';';
    case CsvSeparator::Tab: return '\t';
    case CsvSeparator::Comma: break;
  }
  return ',';
}

std::optional<CsvSeparator> SeparatorFromText(std::string_view text) noexcept {
  if (text == ",") return CsvSeparator::Comma;
  if (text == ";") return CsvSeparator::Semicolon;
  if (text == "\t" || EqualsIgnoringCase(text, "tab")) return CsvSeparator::Tab;
  return std::nullopt;
}

CalibCsvResult ParseCalibrationCsv(std::string_view bytes, CalibCsvKind kind) {
  const std::size_t maxPoints =
      kind == CalibCsvKind::Capture ? kCapturePointsMax : static_cast<std::size_t>(kCalibPointsMax);
  const std::string limitText = kind == CalibCsvKind::Capture
                                    ? "a capture is thinned from at most " + std::to_string(maxPoints)
                                    : "the sensor's table holds at most " + std::to_string(maxPoints);
  CalibCsvResult result;
  auto fail = [&result](std::string error) {
    result.points.clear();
    result.lines.clear();
    result.error = std::move(error);
    return result;
  };
  std::string error;
  const std::optional<std::string> decoded = DecodeText(bytes, error);
  if (!decoded) return fail(error);
  std::string_view text = *decoded;

  std::optional<char> separator;  // known from the first row that is not empty
  bool firstRow = true;           // the row that may be a header
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    ++lineNumber;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (IsEmptyRow(line)) continue;
    if (!separator) {
      separator = DetectSeparator(line, lineNumber, error);
      if (!separator) return fail(error);
    }
    auto cells = SplitCells(line, *separator, lineNumber, error);
    if (!cells) return fail(error);
    DropTrailingEmptyCells(*cells);
    if (cells->empty()) continue;  // a row of empty quoted cells
    if (std::exchange(firstRow, false) && std::none_of(cells->begin(), cells->end(), LooksLikeNumber)) continue;

    if (cells->size() > 2)
      return fail(CellText(lineNumber, 3) + ": a row holds two values, liters and data; found " + Quoted((*cells)[2]));
    if (result.points.size() == maxPoints)
      return fail(LineText(lineNumber) + ": more than " + std::to_string(maxPoints) + " points; " + limitText);
    cells->resize(2);  // a row of one cell: its data is reported missing
    CalibPoint point{};
    const Column* columns[] = {&kLitersColumn, &kDataColumn};
    std::uint16_t* targets[] = {&point.liters, &point.data};
    for (std::size_t c = 0; c < 2; ++c) {
      const auto value = ParseValue((*cells)[c], *columns[c], NumbersOf(*separator), error);
      if (!value) return fail(CellText(lineNumber, c + 1) + ": " + error);
      *targets[c] = *value;
    }
    result.points.push_back(point);
    result.lines.push_back(lineNumber);
  }
  if (!separator) return fail("the file is empty: it needs one row per point, liters and data");
  return result;
}

std::string FormatCalibrationPointsCsv(std::span<const CalibPoint> points, CsvSeparator separator) {
  const char sep = SeparatorChar(separator);
  std::string text = std::string("liters") + sep + "data\n";
  for (const CalibPoint& p : points) text += std::to_string(p.liters) + sep + std::to_string(p.data) + "\n";
  return text;
}

std::string FormatCalibrationCsv(const CalibTable& table, CsvSeparator separator) {
  const auto count = static_cast<std::size_t>(std::min<int>(table.pointCount, kCalibPointsMax));
  return FormatCalibrationPointsCsv(std::span(table.points, count), separator);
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

// Calibration tables as CSV: what spreadsheets write is read, what is wrong is named by line and
// column, and a table written out reads back the same.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pages/core/CalibrationCsv.h"
#include "tests/support/TempDir.h"

namespace naru::pages {
namespace {

using Points = std::vector<std::pair<int, int>>;

// Flattens the parsed points into (liters, data) pairs so that a whole expectation compares with
// one vector equality. Order stays as parsed, and the line numbers are ignored here.
Points PointsOf(const CalibCsvResult& result) {
  Points points;
  for (const CalibPoint& p : result.points) points.emplace_back(p.liters, p.data);
  return points;
}

std::string Rows(int count) {
  std::string text = "liters,data\n";
  for (int i = 0; i < count; ++i) text += std::to_string(i * 10) + "," + std::to_string(i * 100) + "\n";
  return text;
}

/// A capture's rows: the data stays in the level reading's range up to 1023 rows.
std::string CaptureRows(int count) {
  // With 1000 rows the last row is 9990,3996, so a capture of that size fails only on its count,
  // never on a value out of range.
  std::string text = "liters,data\n";
  for (int i = 0; i < count; ++i) text += std::to_string(i * 10) + "," + std::to_string(i * 4) + "\n";
  return text;
}

/// `text` (ASCII) as UTF-16 with its byte order mark, as spreadsheets save "Unicode text".
std::string Utf16(std::string_view text, bool bigEndian) {
  // The mark FF FE means little endian and FE FF means big endian. Each ASCII byte gets a zero
  // byte before it (big endian) or after it (little endian), so "a" in little endian becomes FF FE
  // 61 00.
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char c : text) {
    if (bigEndian) bytes += '\0';
    bytes += c;
    if (!bigEndian) bytes += '\0';
  }
  return bytes;
}

// Every case here must parse without error, keep its rows in file order and turn each cell into a
// whole number. Headers, blank rows, quotes, marks and encodings must leave no trace in the
// points.
TEST(CalibrationCsv, ReadsWhatSpreadsheetsWrite) {
  const struct {
    const char* name;
    std::string text;
    Points points;
  } cases[] = {
      {"plain commas", "liters,data\n0,120\n60,3900\n", {{0, 120}, {60, 3900}}},
      {"semicolons, CR LF, no final line end", "liters;data\r\n0;120\r\n60;3900", {{0, 120}, {60, 3900}}},
      {"byte order mark, header in capitals, blanks", "\xEF\xBB\xBFLiters , DATA\n 5 ,\t7 \n", {{5, 7}}},
      {"decimal point with zeros", "liters,data\n60.0,3900.00\n", {{60, 3900}}},
      {"decimal comma in a semicolon file", "liters;data\n60,0;3900,0\n", {{60, 3900}}},
      {"quoted cells and header", "\"liters\",\"data\"\n\"12\",\"40\"\n", {{12, 40}}},
      {"blank lines anywhere", "\n\nliters,data\n\n1,2\n\n3,4\n\n", {{1, 2}, {3, 4}}},
      {"empty trailing cells of a spreadsheet", "liters,data,,\n1,2,,\n", {{1, 2}}},
      {"order kept, limits accepted", "liters,data\n65535,4095\n0,0\n007,0010\n", {{65535, 4095}, {0, 0}, {7, 10}}},
      {"header only: no points", "liters,data\n", {}},
      // A German spreadsheet: semicolons, decimal commas, points that group thousands.
      {"thousands grouped by points",
       "Liter;Daten\r\n0;310\r\n500;1020\r\n1.000;1750\r\n2.000;2850\r\n3.000;3900\r\n",
       {{0, 310}, {500, 1020}, {1000, 1750}, {2000, 2850}, {3000, 3900}}},
      {"grouped with a fraction of zeros, quoted", "liters;data\n\"65.535,00\";\"4.095\"\n", {{65535, 4095}}},
      {"any header", "Volume (gal),Reading\n1,2\n", {{1, 2}}},
      {"a header of other letters",
       "\xD0\x9B\xD0\xB8\xD1\x82\xD1\x80\xD1\x8B;\xD0\x94\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5\n1;2\n",
       {{1, 2}}},
      {"no header at all", "0;100\n10;200\n", {{0, 100}, {10, 200}}},
      {"tabs, decimal comma", "liters\tdata\n1\t2,0\n\t\n3.000\t4\n", {{1, 2}, {3000, 4}}},
      {"empty rows of a spreadsheet", "liters;data;\n;;\n1;2;\n\"\";\"\"\n3;4\n", {{1, 2}, {3, 4}}},
      {"UTF-16 LE, tabs (a spreadsheet's Unicode text)",
       Utf16("liters\tdata\r\n1.000\t2\r\n2.000\t3\r\n", false),
       {{1000, 2}, {2000, 3}}},
      {"UTF-16 BE, semicolons", Utf16("liters;data\n7;8\n", true), {{7, 8}}},
      {"a separator inside quotes does not count", "\"Volume; L\",Reading\n1.0,2\n", {{1, 2}}},
      {"minus zero", "liters,data\n-0,0\n", {{0, 0}}},
  };
  // SCOPED_TRACE tags any failure with the case's name, since all cases share these few
  // assertions.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CalibCsvResult result = ParseCalibrationCsv(c.text);
    // Streaming the error makes a failed case show the parser's own message.
    EXPECT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(PointsOf(result), c.points);
    // A parse yields one source line number for each point, so the two vectors must always match
    // in length.
    EXPECT_EQ(result.lines.size(), result.points.size());
  }
}

// Only a single comma, a single semicolon, a tab character or the word "tab" name a separator.
// Empty, doubled or other text gives nullopt.
TEST(CalibrationCsv, SeparatorsByName) {
  EXPECT_EQ(SeparatorFromText(","), CsvSeparator::Comma);
  EXPECT_EQ(SeparatorFromText(";"), CsvSeparator::Semicolon);
  EXPECT_EQ(SeparatorFromText("tab"), CsvSeparator::Tab);
  EXPECT_EQ(SeparatorFromText("\t"), CsvSeparator::Tab);
  EXPECT_EQ(SeparatorFromText(""), std::nullopt);
  EXPECT_EQ(SeparatorFromText(";;"), std::nullopt);
  EXPECT_EQ(SeparatorFromText("."), std::nullopt);
}

TEST(CalibrationCsv, EachPointKnowsItsLine) {
  const CalibCsvResult result = ParseCalibrationCsv("\nliters;data\n1;2\n;\n\n3;4\n");
  EXPECT_EQ(result.lines, (std::vector<std::size_t>{3, 6}));
}

// Errors compare as whole strings, so any change to a message's wording must change these cases
// too. Rows(30) expects no error: the 30-point limit is inclusive.
TEST(CalibrationCsv, NamesTheLineAndColumnOfWhatIsWrong) {
  // Shared tail for cells refused in semicolon files. A point there is taken only as a thousands
  // group of exactly three digits, so "60.0", ".500" and "1.000." all fall under it.
  const std::string semicolonMarks =
      " is not a number: in a file separated by semicolons the decimal mark is a comma, and a point groups "
      "thousands (1.000 is a thousand)";
  // Shared tail for comma files. A comma inside a quoted cell is neither a decimal mark nor a
  // grouping mark there.
  const std::string commaMarks =
      " is not a number: in a file separated by commas the decimal mark is a point, and thousands are not grouped";
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "the file is empty: it needs one row per point, liters and data"},
      {"\n \n;;\n", "the file is empty: it needs one row per point, liters and data"},
      {"liters\n", "line 1: no comma, semicolon or tab separates the cells; a row holds liters and data"},
      {"liters;data\tx\n",
       "line 1: both tabs and semicolons stand between the cells; a table file separates them by one of them"},
      {"liters,data,extra\n1,2,3\n", "line 2, column 3: a row holds two values, liters and data; found \"3\""},
      {"liters;data\n1;2\n\n3;4\n5;6\n7;8\n9;10\n12,x;5\n", "line 8, column 1: \"12,x\" is not a number"},
      {"liters;data\n1;12,x\n", "line 2, column 2: \"12,x\" is not a number"},
      {"liters,data\n\"12,5\",1\n", "line 2, column 1: \"12,5\"" + commaMarks},  // a decimal comma needs semicolons
      {"liters,data\n\"1,000\",1\n", "line 2, column 1: \"1,000\"" + commaMarks},
      {"liters,data\n12.5,1\n", "line 2, column 1: \"12.5\" is not a whole number"},
      {"liters;data\n12,5;1\n", "line 2, column 1: \"12,5\" is not a whole number"},
      {"liters;data\n1;2,001\n", "line 2, column 2: \"2,001\" is not a whole number"},
      // Points in a semicolon or tab file group thousands, or the cell is refused.
      {"liters;data\n60.0;3900\n", "line 2, column 1: \"60.0\"" + semicolonMarks},
      {"liters;data\n1.5;1\n", "line 2, column 1: \"1.5\"" + semicolonMarks},
      {"liters;data\n1.0000;1\n", "line 2, column 1: \"1.0000\"" + semicolonMarks},
      {"liters;data\n1000.000;1\n", "line 2, column 1: \"1000.000\"" + semicolonMarks},
      {"liters;data\n.500;1\n", "line 2, column 1: \".500\"" + semicolonMarks},
      {"liters;data\n1.000.;1\n", "line 2, column 1: \"1.000.\"" + semicolonMarks},
      {"liters\tdata\n1\t2.5\n",
       "line 2, column 2: \"2.5\" is not a number: in a file separated by tabs the decimal mark is a comma, and a "
       "point groups thousands (1.000 is a thousand)"},
      {"liters;data\n1.000.000;1\n", "line 2, column 1: \"1.000.000\" is out of range: liters run from 0 to 65535"},
      {"liters,data\n12.,1\n", "line 2, column 1: \"12.\" is not a number"},
      {"liters,data\n1e3,1\n", "line 2, column 1: \"1e3\" is not a number"},
      {"1e3,1\n", "line 1, column 1: \"1e3\" is not a number"},  // a number, if a strange one: not a header
      {"liters,data\n+5,1\n", "line 2, column 1: \"+5\" is not a number"},
      {"liters,data\n1 2,1\n", "line 2, column 1: \"1 2\" is not a number"},
      {"liters,data\n-1,1\n", "line 2, column 1: \"-1\" is out of range: liters run from 0 to 65535"},
      {"liters,data\n65536,1\n", "line 2, column 1: \"65536\" is out of range: liters run from 0 to 65535"},
      {"liters,data\n99999999999999999999,1\n",
       "line 2, column 1: \"99999999999999999999\" is out of range: liters run from 0 to 65535"},
      {"liters,data\n1,4096\n",
       "line 2, column 2: \"4096\" is out of range: data runs from 0 to 4095, the level reading's range"},
      {"liters,data\n1\n", "line 2, column 2: the data value is missing"},
      {"liters,data\n,1\n", "line 2, column 1: the liters value is missing"},
      {"liters\tdata\n\t5\n", "line 2, column 1: the liters value is missing"},  // a tab is no blank there
      {"liters,data\n1,2,3\n", "line 2, column 3: a row holds two values, liters and data; found \"3\""},
      {"liters,data\n\"1,2\n", "line 2, column 1: a quote is not closed"},
      {"liters,data\n\"1\"x,2\n", "line 2, column 1: text follows the closing quote"},
      // A second header is no header: only the first row may be one.
      {"liters,data\nL,raw\n", "line 2, column 1: \"L\" is not a number"},
      {"Tank 1,5\n", "line 1, column 1: \"Tank 1\" is not a number"},
      // A row of another separator than the first row's is refused, never read otherwise.
      {"liters,data\n0;120\n", "line 2, column 1: \"0;120\" is not a number"},
      {"liters;data\n0,120\n", "line 2, column 1: \"0,120\" is not a whole number"},
      {"liters,data\n" + std::string(40, '7') + "x,1\n",
       "line 2, column 1: \"" + std::string(32, '7') + "...\" is not a number"},
      // Text that is not UTF-8 or UTF-16 with its mark.
      {Utf16("liters;data\n1;2\n", false).substr(2),
       "line 1: the file holds a zero byte; it is not text, or UTF-16 "
       "without its byte order mark"},
      {Utf16("liters;data\n1;2\n", false) + "x",
       "line 3: the file is UTF-16 by its byte order mark, but ends in half a character"},
      {std::string("\xFF\xFE"
                   "1\0;\0\x00\xD8",
                   8),
       "line 1: the file is UTF-16 by its byte order mark, but holds a broken "
       "character"},
      {Rows(30), ""},
      {Rows(31), "line 32: more than 30 points; the sensor's table holds at most 30"},
  };
  // On any error the result must hold no points and no lines, so a caller never acts on half a
  // table.
  for (const auto& c : cases) {
    // Only the first 60 characters go into the trace, which keeps the long cases readable.
    SCOPED_TRACE(c.text.substr(0, 60));
    const CalibCsvResult result = ParseCalibrationCsv(c.text);
    EXPECT_EQ(result.error, c.error);
    if (!c.error.empty()) {
      EXPECT_TRUE(result.points.empty());
      EXPECT_TRUE(result.lines.empty());
    }
  }
}

// The header is not a number, so it is taken as a header and skipped. The test checks that
// decoding a surrogate pair in UTF-16 does not break the rows after it.
TEST(CalibrationCsv, UnicodeTextBeyondAsciiIsCarriedThroughToTheHeader) {
  // "Füllmenge;Wert" in UTF-16 LE, with a character beyond the basic plane (a surrogate pair).
  const std::string bytes = std::string(
      "\xFF\xFE"
      "F\0\xFC\0l\0;\0\x3D\xD8\x00\xDE\n\0"
      "1\0;\0"
      "2\0",
      22);
  // The byte count of 22 is given explicitly because the embedded zero bytes would cut a C string
  // short. The count is 2 for the mark, 14 for the header with its line end, 4 for "1;" and 2 for
  // "2".
  const CalibCsvResult result = ParseCalibrationCsv(bytes);
  EXPECT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(PointsOf(result), (Points{{1, 2}}));
}

TEST(CalibrationCsv, TableWrittenOutReadsBackTheSame) {
  // Value initialisation zeroes every slot and field. Only the slots set below carry values.
  CalibTable table{};
  table.pointCount = 3;
  table.points[0] = {100, 4000};
  table.points[1] = {0, 100};
  table.points[2] = {65535, 4095};
  // Slot 3 holds data, but pointCount is 3, so the writer must stop before it.
  table.points[3] = {9, 9};  // beyond the count: not a point
  const std::string text = FormatCalibrationCsv(table);
  // The writer keeps slot order, not sorted order, and always starts with the header
  // "liters,data".
  EXPECT_EQ(text, "liters,data\n100,4000\n0,100\n65535,4095\n");
  EXPECT_EQ(PointsOf(ParseCalibrationCsv(text)), (Points{{100, 4000}, {0, 100}, {65535, 4095}}));
  // For a spreadsheet that takes semicolons between cells (a comma-decimal computer): two columns.
  const std::string semicolons = FormatCalibrationCsv(table, CsvSeparator::Semicolon);
  // Only the separator changes. The values are whole numbers, so no decimal mark ever appears that
  // could clash with a semicolon file's comma.
  EXPECT_EQ(semicolons, "liters;data\n100;4000\n0;100\n65535;4095\n");
  EXPECT_EQ(PointsOf(ParseCalibrationCsv(semicolons)), (Points{{100, 4000}, {0, 100}, {65535, 4095}}));
  EXPECT_EQ(PointsOf(ParseCalibrationCsv(FormatCalibrationCsv(table, CsvSeparator::Tab))),
            (Points{{100, 4000}, {0, 100}, {65535, 4095}}));

  // The writer clamps the count to the 30 slots of the array. Exactly 30 rows then stay within the
  // reader's inclusive limit, so the file still reads back.
  table.pointCount = 200;  // a count the sensor should never hold: only the 30 slots are written
  EXPECT_EQ(ParseCalibrationCsv(FormatCalibrationCsv(table)).points.size(), 30u);
}

TEST(CalibrationCsv, SettingThePointsClearsTheSlotsAfterThemAndKeepsTheUninterpretedBytes) {
  CalibTable table{};
  // These nonzero markers show that SetCalibrationPoints changes only pointCount and the point
  // slots.
  table.reserved0 = 0xA1;
  table.reserved2[0] = 0xB2;
  table.reserved2[1] = 0xC3;
  table.pointCount = 30;
  // Filling every slot with all ones lets the test see that slots past the new count are zeroed,
  // not left as they were.
  for (CalibPoint& p : table.points) p = {0xFFFF, 0xFFFF};
  const CalibPoint points[] = {{1, 2}, {3, 4}};
  SetCalibrationPoints(table, points);
  EXPECT_EQ(table.pointCount, 2);
  EXPECT_EQ(table.points[1].liters, 3);
  EXPECT_EQ(table.points[1].data, 4);
  // The OR of the two fields is zero only when both are zero.
  for (int i = 2; i < kCalibPointsMax; ++i) EXPECT_EQ(table.points[i].liters | table.points[i].data, 0) << i;
  EXPECT_EQ(table.reserved0, 0xA1);
  EXPECT_EQ(table.reserved2[0], 0xB2);
  EXPECT_EQ(table.reserved2[1], 0xC3);
}

TEST(CalibrationCsv, FilesAreReadOnlyWhenTheyAreSmallRegularFiles) {
  test::TempDir dir;
  // The upper-case extension must still count as a CSV path.
  const std::string good = dir.path() + "/table.CSV";
  std::ofstream(good) << "liters;data\n0;5\n";
  const CalibCsvResult read = LoadCalibrationCsvFile(good);
  EXPECT_TRUE(read.ok()) << read.error;
  EXPECT_EQ(PointsOf(read), (Points{{0, 5}}));
  EXPECT_TRUE(IsCalibrationCsvPath(good));
  EXPECT_FALSE(IsCalibrationCsvPath(dir.path() + "/table.kctf"));

  const std::string bad = dir.path() + "/bad.csv";
  std::ofstream(bad) << "liters,data\n1,x\n";
  // Errors from a file are its path, a colon and a space, then the parser's message.
  EXPECT_EQ(LoadCalibrationCsvFile(bad).error, bad + ": line 2, column 2: \"x\" is not a number");

  const std::string large = dir.path() + "/large.csv";
  // The header plus kCalibCsvMaxBytes line ends exceeds the byte limit by the header's length. The
  // content would otherwise parse, with the blank lines skipped, so only the size check can refuse
  // it.
  std::ofstream(large) << "liters,data\n" << std::string(kCalibCsvMaxBytes, '\n');
  EXPECT_NE(LoadCalibrationCsvFile(large).error.find("larger than"), std::string::npos);

#ifndef _WIN32
  // A FIFO would block a plain open until a writer comes; it is refused at once.
  const std::string fifo = dir.path() + "/fifo.csv";
  // Mode 0600 makes a FIFO that only the owner reads and writes. No writer ever opens it, so a
  // blocking open would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_NE(LoadCalibrationCsvFile(fifo).error.find("FIFO"), std::string::npos);
#endif
  // The message for a missing file carries the system's error text, here the ENOENT wording.
  EXPECT_NE(LoadCalibrationCsvFile(dir.path() + "/missing.csv").error.find("No such file"), std::string::npos);
}

// Capture data is not limited to the sensor's 30-row table. It allows up to 1000 points, which are
// later thinned to fit.
TEST(CalibrationCsv, ACaptureMayBeLongerThanTheSensorsTable) {
  const struct {
    std::string text;
    std::size_t points;
    std::string error;
  } cases[] = {
      {CaptureRows(31), 31, ""},
      {CaptureRows(1000), 1000, ""},
      {CaptureRows(1001), 0, "line 1002: more than 1000 points; a capture is thinned from at most 1000"},
      {"liters,data\n0,1\n2\n", 0, "line 3, column 2: the data value is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    // CalibCsvKind::Capture raises only the count limit. Cell checks stay as for a table, as the
    // case with a missing data value shows.
    const CalibCsvResult result = ParseCalibrationCsv(c.text, CalibCsvKind::Capture);
    EXPECT_EQ(result.error, c.error);
    // Errors still leave no points, so the expected count is 0 for both refused cases.
    EXPECT_EQ(result.points.size(), c.points);
  }

  // A capture file may be larger than a table file; the sensor-table reader still refuses it.
  test::TempDir dir;
  const std::string path = dir.path() + "/capture.csv";
  // 900 rows padded with blank lines past kCalibCsvMaxBytes. Blank lines hold no points, so the
  // capture reader returns 900 of them.
  std::ofstream(path) << CaptureRows(900) << std::string(kCalibCsvMaxBytes, '\n');
  EXPECT_EQ(LoadCalibrationCsvFile(path, CalibCsvKind::Capture).points.size(), 900u);
  // The same file under the default table kind fails on its size before any row is read.
  EXPECT_NE(LoadCalibrationCsvFile(path).error.find("larger than"), std::string::npos);
}

}  // namespace
}  // namespace naru::pages

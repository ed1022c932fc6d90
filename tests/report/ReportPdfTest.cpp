// The report's pages, read back with poppler's pdftotext and pdfinfo: every part of the content
// is there as text, long content goes on over further pages, and the pages are counted right.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>

#include "report/ReportPdf.h"
#include "report/core/ReportContent.h"
#include "tests/report/PdfText.h"
#include "tests/support/TempDir.h"

namespace naru::report {
namespace {

class ReportPdfTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (QGuiApplication::instance() != nullptr) return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("TZ", "UTC", 1);  // the report's date is local time
    ::tzset();
    static int argc = 1;
    static char name[] = "naru_report_pdf_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication application(argc, argv);  // for the whole run, ended at exit
  }

  /// A sensor with a full table, as a form would show it.
  static ReportContent Content(std::string note) {
    ReportSources sources;
    sources.records.params.device.serialId = 0x1A2B3C4D;
    sources.records.params.fwVersion = {2, 1, 8};
    SetFieldText(sources.records.hwVersion, "HW-2.1");
    SetFieldText(sources.records.bootVersion, "BL-1.0");
    sources.records.sensorType = 2;
    CalibTable& table = sources.records.params.calib;
    table.pointCount = kCalibPointsMax;
    for (int i = 0; i < kCalibPointsMax; ++i)
      table.points[i] = {static_cast<std::uint16_t>(i * 35), static_cast<std::uint16_t>(i * i * 4 + 7 * i)};
    sources.form.filterTime = "42";
    sources.form.prefix = "Ấp-ÀÉ";
    sources.form.baudIndex = 4;
    sources.port = "COM3 at 19200 bit/s";
    sources.time = 1797577440;
    sources.user = {"tech", "Trần Văn An"};
    sources.note = std::move(note);
    return BuildReportContent(sources);
  }

  /// Writes `content` and reads it back; `pages` is what the writer counted.
  test::PdfText WriteAndRead(const ReportContent& content, int& pages) {
    const std::string path = dir_ / "report.pdf";
    std::string error;
    EXPECT_TRUE(WriteReportPdf(path, content, pages, error)) << error;
    test::PdfText pdf = test::ReadPdf(path);
    EXPECT_TRUE(pdf.ok) << "pdftotext or pdfinfo could not read " << path;
    return pdf;
  }

  test::TempDir dir_{"naru-report"};
};

TEST_F(ReportPdfTest, EveryPartIsTextAndALongNoteGoesOnOverFurtherPages) {
  std::string note;
  for (int i = 1; i <= 150; ++i) note += "Line " + std::to_string(i) + " of the note: probe cut to 700 mm.\n";
  const std::string longWord(400, 'W');  // wider than the page: broken anywhere, never cut off
  note += "End " + longWord + " end.";
  const ReportContent content = Content(note);
  int pages = 0;
  const test::PdfText pdf = WriteAndRead(content, pages);

  EXPECT_EQ(pdf.pages, pages);
  EXPECT_GE(pages, 4);  // 150 note lines alone fill more than two pages
  EXPECT_TRUE(pdf.LineHas({"Installation report"}));
  for (const ReportRow& row : content.identity)
    EXPECT_TRUE(pdf.HasRow({row.label, row.value})) << row.label << " " << row.value;
  for (const ReportRow& row : content.settings)
    EXPECT_TRUE(pdf.HasRow({row.label, row.value, row.unit})) << row.label << " " << row.ValueWithUnit();
  EXPECT_TRUE(pdf.HasRow({"Filter time (s)", "42", "s"}));
  for (int i = 0; i < kCalibPointsMax; ++i) {
    const CalibPoint& p = content.table[std::size_t(i)];
    EXPECT_TRUE(pdf.HasCells({std::to_string(i + 1), std::to_string(p.liters), std::to_string(p.data)}))
        << "row " << i + 1;
  }
  EXPECT_TRUE(pdf.HasRow({"Date", "2026-12-18 07:04 +0000"}));
  EXPECT_TRUE(pdf.HasRow({"Computer user", "Trần Văn An (tech)"}));
  for (int i = 1; i <= 150; ++i)
    EXPECT_TRUE(pdf.LineHas({"Line " + std::to_string(i) + " of the note: probe cut to 700 mm."})) << i;
  std::string joined;  // the long word's pieces, line after line
  for (const std::string& line : pdf.lines) joined += line;
  EXPECT_NE(joined.find("End" + longWord + " end."), std::string::npos) << "the long word lost characters";
  for (int page = 1; page <= pages; ++page)
    EXPECT_TRUE(pdf.LineHas({"Page " + std::to_string(page) + " of " + std::to_string(pages)})) << page;
}

TEST_F(ReportPdfTest, VietnameseAndOtherTextBeyondLatin1Survives) {
  const std::string note = "Bồn số 2: đã hiệu chuẩn, mức ổn định. Ủy quyền — “OK” ₫ €";
  int pages = 0;
  const test::PdfText pdf = WriteAndRead(Content(note), pages);
  EXPECT_TRUE(pdf.LineHas({note})) << pdf.All();
  EXPECT_TRUE(pdf.HasRow({"Prefix", "Ấp-ÀÉ"}));
}

TEST_F(ReportPdfTest, TypicalReportPageCount) {
  int pages = 0;
  const test::PdfText pdf = WriteAndRead(Content("Installed on truck 51C-123.45, tank 1 (200 l)."), pages);
  EXPECT_EQ(pdf.pages, pages);
  EXPECT_TRUE(pdf.LineHas({"Technician's note"}));
  EXPECT_TRUE(pdf.LineHas({"Installed on truck 51C-123.45, tank 1 (200 l)."}));
  std::cout << "A typical report (30-point table, a short note) has " << pages << " pages\n";
  RecordProperty("typicalPages", pages);
}

TEST_F(ReportPdfTest, AFileThatCannotBeWrittenIsReportedAndNothingIsLeft) {
  int pages = 0;
  std::string error;
  EXPECT_FALSE(WriteReportPdf(dir_ / "missing/report.pdf", Content(""), pages, error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
  EXPECT_FALSE(WriteReportPdf(dir_.path(), Content(""), pages, error));  // a folder
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace naru::report

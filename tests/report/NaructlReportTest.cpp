// naructl report against the simulated sensor, run as a script would run it. A naructl built
// without Qt knows the command and refuses it.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "settings/FormSettings.h"
#include "tests/cli/NaructlFixture.h"
#include "tests/report/PdfText.h"

namespace naru::test {
namespace {

using NaructlReport = Naructl;

#if NARU_REPORT_BUILT

void FullTable(RecordData& r) {
  r.params.fwVersion = {2, 1, 8};
  r.params.calib.pointCount = kCalibPointsMax;
  for (int i = 0; i < kCalibPointsMax; ++i)
    r.params.calib.points[i] = {static_cast<std::uint16_t>(10 * i), static_cast<std::uint16_t>(130 * i + 5)};
}

TEST_F(NaructlReport, ReportsTheSensorsIdentitySettingsTableAndNote) {
  // The sensor answers on COM2 at 9600 bit/s, as the expected output line shows, and FullTable
  // sets its records.
  StartSensor(2, 9600, FullTable);
  const std::string path = dir_ / "install.pdf";
  const ToolRun run = RunTool({"report", path, "--note", "Tank 3 — đã lắp đặt\nsecond line", "--port", "COM2"});
  ASSERT_TRUE(run.ended);
  // The first error line is printed only when there is one, since front() on an empty vector is
  // undefined.
  ASSERT_EQ(run.exitCode, 0) << (run.err.empty() ? "" : run.err.front());
  ASSERT_EQ(run.out.size(), 1u);
  EXPECT_TRUE(run.err.empty()) << run.err.front();  // Qt's notices stay off standard error
  // The page count must be at least one digit; "pages?" accepts both "page" and "pages".
  EXPECT_TRUE(std::regex_match(run.out.front(),
                               std::regex("Wrote the installation report of the sensor 1A2B3C4D on COM2 at 9600 bit/s "
                                          "to .*install.pdf \\([0-9]+ pages?\\)")))
      << run.out.front();

  const PdfText pdf = ReadPdf(path);
  ASSERT_TRUE(pdf.ok);
  EXPECT_TRUE(pdf.HasRow({"Serial ID", "1A2B3C4D"}));
  EXPECT_TRUE(pdf.HasRow({"Firmware version", "2.1.8 (Dec 01 2026 10:20:30)"}));
  EXPECT_TRUE(pdf.HasRow({"Hardware version", "HW-2.1"}));
  EXPECT_TRUE(pdf.HasRow({"Port", "COM2 at 9600 bit/s"}));
  // The settings as the window's form shows those of the simulated sensor.
  EXPECT_TRUE(pdf.HasRow({"Level min (1.0 ... 8.0V)", "0.5", "V"}));
  EXPECT_TRUE(pdf.HasRow({"Filter time (s)", "10", "s"}));
  EXPECT_TRUE(pdf.HasRow({"Actual length (mm)", "700", "mm"}));
  EXPECT_TRUE(pdf.HasRow({"Baud rate", "9600", "bit/s"}));
  // HasCells, not HasRow, because a line of the table can show two points side by side.
  for (int i = 0; i < kCalibPointsMax; ++i)
    EXPECT_TRUE(pdf.HasCells({std::to_string(i + 1), std::to_string(10 * i), std::to_string(130 * i + 5)}))
        << "row " << i + 1;
  EXPECT_TRUE(pdf.LineHas({"Tank 3 — đã lắp đặt"}));
  EXPECT_TRUE(pdf.LineHas({"second line"}));
  // Only the shape of the date is checked (local time with its offset), because it is the time of
  // the run.
  EXPECT_TRUE(pdf.LineMatches(".*Date\\s+20[0-9]{2}-[01][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9] [+-][0-9]{4}\\s*"));
  EXPECT_TRUE(pdf.LineHas({"Computer user"}));
  // The footer's total is compared with pdfinfo's page count.
  EXPECT_TRUE(pdf.LineHas({"Page 1 of " + std::to_string(pdf.pages)}));
}

TEST_F(NaructlReport, JsonAndThePortsItWillNotTake) {
  // No --port is given, so the tool has to find the sensor itself; the JSON must name COM1.
  StartSensor(1, 19200);
  const std::string path = dir_ / "r.pdf";
  const FlatObject json = OnlyObject(RunTool({"report", path, "--json"}));
  EXPECT_EQ(json.at("file").text, path);
  EXPECT_EQ(json.at("serialId").text, "1A2B3C4D");
  EXPECT_EQ(json.at("port").text, "COM1");
  // The page count the tool reports must equal the one pdfinfo reads from the file.
  EXPECT_EQ(json.at("pages").text, std::to_string(ReadPdf(path).pages));

  ExpectOneLineError(RunTool({"report", path, "--port", "COM0"}), 2);
  ExpectOneLineError(RunTool({"report", path, "--port", "COM1", "--ports", "COM1"}), 2);
  // No sensor answers on COM7 within a zero timeout: exit code 3, and no file is left behind.
  const ToolRun none = RunTool({"report", dir_ / "none.pdf", "--port", "COM7", "--timeout-ms", "0"});
  EXPECT_EQ(none.exitCode, 3);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "none.pdf"));
  // A folder is not replaced by a report.
  const ToolRun folder = RunTool({"report", dir_.path()});
  // Exit code 1, and the path is still a folder.
  EXPECT_EQ(folder.exitCode, 1);
  EXPECT_TRUE(std::filesystem::is_directory(dir_.path()));
}

#else

// A build without the report still knows the command and refuses it with this exact line and exit
// code 2.
TEST_F(NaructlReport, ACoreBuildSaysItHasNoReport) {
  const ToolRun run = RunTool({"report", dir_ / "r.pdf"});
  ExpectOneLineError(run, 2);
  EXPECT_EQ(run.err.front(), "naructl: report: this naructl was built without the report");
}

#endif

}  // namespace
}  // namespace naru::test

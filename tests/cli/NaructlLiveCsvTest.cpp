// naructl live --csv: every reading recorded as the window records it, against a simulated sensor
// that falls silent and answers again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "link/Codes.h"
#include "link/Records.h"
#include "pages/core/ReadingRecorder.h"
#include "tests/cli/NaructlFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"

namespace naru::test {
namespace {

using namespace std::chrono_literals;

std::string Status(const std::string& line) {
  const auto first = line.find(',');
  return line.substr(first + 1, line.find(',', first + 1) - first - 1);
}

TEST_F(Naructl, LiveCsvRecordsEveryReadingAtOnceAndMarksTheGapOfASilentSensor) {
  // An A/F sensor that reports no voltage: the file has the voltage the window shows.
  StartSensor(3, 19200, [](RecordData& r) {
    r.working.level = 2048;
    r.working.volumeTenths = 1234;
    r.working.voltageOutMv = 0;
    r.sensorType = SENSOR_TYPE_AF;
    r.params.output.voltMinMv = 1000;
    r.params.output.voltMaxMv = 8000;
  });
  const std::string csv = dir_ / "run.csv";
  ChildProcess child(Command({"live", "--csv", csv, "--count", "4", "--interval-ms", "100"}),
                     {"HOME=" + dir_.path(), "XDG_DATA_HOME=" + dir_.path()});
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.ReadUntil([&] { return ChildProcess::Lines(child.out).size() >= 2; }, 30s)) << child.err;
  // The tool runs on; what it printed is in the file already.
  const auto early = test::ReadLines(csv);
  ASSERT_GE(early.size(), 3u);
  EXPECT_EQ(early[0], std::string(pages::kRecordingHeader) + pages::kSensorColumns);
  EXPECT_NE(early[1].find(",ok,2048,123.4,"), std::string::npos) << early[1];
  EXPECT_NE(early[1].find(",4500,"), std::string::npos) << early[1];

  // Three unanswered readings in a row: the sensor is lost, found again on its port, and read on.
  sensor().InjectFault(sim::MakeFault(sim::FaultKind::Silence, FMT_GET_WORKING_PARAMETERS, 3));
  ASSERT_TRUE(child.Wait(60s)) << child.err;
  EXPECT_EQ(child.exitCode(), 0) << child.err;
  EXPECT_NE(child.err.find("lost the sensor"), std::string::npos) << child.err;

  const auto lines = test::ReadLines(csv);
  char serial[9];
  std::snprintf(serial, sizeof serial, "%08X", sensor().Records().params.device.serialId);
  std::vector<std::string> statuses;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    statuses.push_back(Status(lines[i]));
    EXPECT_EQ(std::count(lines[i].begin(), lines[i].end(), ','), 10) << lines[i];
    EXPECT_TRUE(lines[i].ends_with(std::string(",COM3,") + serial)) << "each line names its sensor: " << lines[i];
  }
  const auto lost = std::find(statuses.begin(), statuses.end(), "sensor lost");
  ASSERT_NE(lost, statuses.end()) << lines.size();
  ASSERT_NE(lost + 1, statuses.end());
  EXPECT_EQ(*(lost + 1), "sensor back");
  EXPECT_GE(lost - statuses.begin(), 2);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "ok"), 4);
  EXPECT_EQ(statuses.back(), "ok");
  EXPECT_EQ(statuses.size(), 6u);
}

TEST_F(Naructl, LiveCsvMarksAnotherSensorsReturnWithItsPortAndSerial) {
  StartSensor(3, 19200, [](RecordData& r) { r.params.device.serialId = 0x11111111; });
  const std::string csv = dir_ / "run.csv";
  ChildProcess child(Command({"live", "--csv", csv, "--count", "3", "--interval-ms", "50"}),
                     {"HOME=" + dir_.path(), "XDG_DATA_HOME=" + dir_.path()});
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.ReadUntil([&] { return ChildProcess::Lines(child.out).size() >= 1; }, 30s)) << child.err;
  sensor().Stop();
  ASSERT_TRUE(child.ReadUntil([&] { return !child.err.empty(); }, 30s));
  StartSensor(6, 9600, [](RecordData& r) { r.params.device.serialId = 0x22222222; });
  ASSERT_TRUE(child.Wait(60s)) << child.err;
  EXPECT_EQ(child.exitCode(), 0) << child.err;

  std::vector<std::string> marks;  // status, port and serial of the lines that are no reading
  std::size_t fromSecond = 0;
  for (const std::string& line : test::ReadLines(csv)) {
    if (line.ends_with(",COM6,22222222") && Status(line) == "ok") ++fromSecond;
    if (Status(line) != "ok" && Status(line) != "status")
      marks.push_back(Status(line) + line.substr(line.size() - std::string(",COMn,12345678").size()));
  }
  EXPECT_EQ(marks, (std::vector<std::string>{"sensor lost,COM3,11111111", "other sensor back,COM6,22222222"}));
  EXPECT_GE(fromSecond, 1u);
}

TEST_F(Naructl, LiveCsvThatCannotBeMadeFailsBeforeAnySearch) {
  // No sensor at all: the file's problem is said at once, not after the search.
  ExpectOneLineError(RunTool({"live", "--csv", dir_ / "missing/run.csv"}), 1);
  ExpectOneLineError(RunTool({"live", "--csv", dir_.path()}), 1);
}

}  // namespace
}  // namespace naru::test

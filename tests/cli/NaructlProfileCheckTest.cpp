// naructl write-config checks the file before anything else: a file that is not a profile the
// window's form accepts is refused, naming the first setting at fault, before the password is
// asked or the sensor is looked for; a profile the sensor itself gave is written.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "link/Codes.h"
#include "link/Records.h"
#include "sim/SimSensor.h"
#include "tests/cli/NaructlFixture.h"

namespace naru {
namespace {

using test::Naructl;
using test::ToolRun;

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string BlockBytes(const ParameterBlock& block) {
  return std::string(reinterpret_cast<const char*>(&block), sizeof block);
}

std::size_t WritesReceived(const sim::SimSensor& sensor) {
  std::size_t writes = 0;
  for (const sim::LoggedFrame& frame : sensor.FrameLog()) writes += frame.fmt == FMT_AUTHORIZE;
  return writes;
}

/// A calibration table in CSV made as long as a profile: the size alone does not give it away.
std::string CsvOfProfileSize() {
  std::string csv = "liters,data\n";
  for (int i = 0; csv.size() < sizeof(ParameterBlock); ++i)
    csv += std::to_string(i * 10) + "," + std::to_string(i * 130) + "\n";
  return csv.substr(0, sizeof(ParameterBlock));
}

class NaructlProfileCheck : public Naructl {};

TEST_F(NaructlProfileCheck, AFileThatIsNotAnAcceptableProfileIsRefusedBeforeThePasswordAndSendsNothing) {
  StartSensor(3, 19200);
  const ParameterBlock sensorProfile = sensor().Records().params;
  const auto edited = [&sensorProfile](auto edit) {
    ParameterBlock block = sensorProfile;
    edit(block);
    return BlockBytes(block);
  };
  const struct {
    const char* name;
    std::string content;  ///< the file's bytes; no file at all when null below
    bool exists;
    int exitCode;
    std::string error;  ///< after "naructl: FILE"
  } cases[] = {
      {"a calibration CSV passed by mistake", "liters,data\n0,0\n14,1000\n29,2000\n44,3000\n60,4095\n", true, 2,
       " is refused, nothing was sent: it holds 48 bytes, not the 272 of a configuration file"},
      {"a calibration CSV as long as a profile", CsvOfProfileSize(), true, 2,
       " is refused, nothing was sent: outputType is code 56: Choose one of \"Analog\", \"Freq\"."},
      {"a 100-byte file", BlockBytes(sensorProfile).substr(0, 100), true, 2,
       " is refused, nothing was sent: it holds 100 bytes, not the 272 of a configuration file"},
      {"an empty file", "", true, 2,
       " is refused, nothing was sent: it holds 0 bytes, not the 272 of a configuration file"},
      {"a profile with a tail", BlockBytes(sensorProfile) + "\n", true, 2,
       " is refused, nothing was sent: it holds 273 bytes, not the 272 of a configuration file"},
      {"a filter time out of range", edited([](ParameterBlock& b) { b.transmission.filterTime = 0; }), true, 2,
       " is refused, nothing was sent: filterTime is 0: Enter an integer between 1 and 255."},
      {"an actual length out of range", edited([](ParameterBlock& b) { b.output.actualLength = 65535; }), true, 2,
       " is refused, nothing was sent: actualLength is 6553: Enter an integer between 100 and 6000."},
      {"a line speed the sensor cannot take", edited([](ParameterBlock& b) { b.device.sensorBaudRate = 57600; }), true,
       2,
       " is refused, nothing was sent: baudRate is 57600 bit/s: Choose one of \"2400\", \"4800\", \"9600\", "
       "\"14400\", \"19200\", \"38400\", \"115200\"."},
      {"a table longer than the sensor's", edited([](ParameterBlock& b) { b.calib.pointCount = 31; }), true, 2,
       " is refused, nothing was sent: calibration table counts 31 points: it holds at most 30."},
      {"no such file", "", false, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir_.path() + "/profile.kcfg";
    std::filesystem::remove(file);
    if (c.exists) WriteFile(file, c.content);
    sensor().ClearLog();
    // No password anywhere: had it been asked for first, the exit status would be 5.
    const ToolRun run = RunTool({"write-config", file, "--password-stdin"}, {"NARU_PASSWORD"});
    ExpectOneLineError(run, c.exitCode);
    if (c.exists) EXPECT_EQ(run.err.front(), "naructl: " + file + c.error);
    else
      EXPECT_EQ(run.err.front(), "naructl: cannot read the configuration file " + file + ": No such file or directory");
    EXPECT_TRUE(sensor().FrameLog().empty()) << "the sensor was looked for";
  }
  const ParameterBlock after = sensor().Records().params;
  EXPECT_EQ(std::memcmp(&after, &sensorProfile, sizeof after), 0);
}

TEST_F(NaructlProfileCheck, AProfileReadFromAFactoryFreshSensorIsWritten) {
  for (const std::uint32_t baud : {9600u, 115200u}) {
    SCOPED_TRACE(baud);
    sensors_.clear();
    StartSensor(3, baud);
    const std::string file = dir_.path() + "/fresh.kcfg";
    const ToolRun read = RunTool({"read-config", file});
    ASSERT_EQ(read.exitCode, 0) << (read.err.empty() ? "" : read.err.front());
    sensor().ClearLog();
    const ToolRun run = RunTool({"write-config", file}, {"NARU_PASSWORD=00000000"});
    EXPECT_EQ(run.exitCode, 0) << (run.err.empty() ? "" : run.err.front());
    EXPECT_EQ(WritesReceived(sensor()), 10u);  // one authorization per saved group
  }
}

}  // namespace
}  // namespace naru

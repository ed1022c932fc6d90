// naructl run as a script would run it, against a simulated sensor on a pseudo-terminal that
// this test process publishes in its own NARU_PORT_DIR.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "link/Codes.h"
#include "link/Records.h"
#include "link/SerialPort.h"
#include "sim/SimSensor.h"
#include "tests/cli/FlatJson.h"
#include "tests/cli/NaructlFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/TempDir.h"
#include "tests/support/UnprivilegedScope.h"

namespace naru {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::FlatObject;
using test::Naructl;
using test::ParseFlatObject;
using test::ToolRun;

/// naructl's own last line on standard error. With NARU_TRACE=- the trace shares the stream, and
/// a thread that winds down may still trace ("File.cpp:12 [3] text") after naructl's last word.
std::string LastOwnLine(const std::string& err) {
  const auto lines = ChildProcess::Lines(err);
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if (it->rfind("naructl:", 0) == 0) return *it;
  return {};
}

TEST_F(Naructl, ScanTellsThePortSpeedAndTypeOfTheSensor) {
  const struct {
    int port;
    std::uint32_t baud;
    std::uint8_t type;
    const char* typeName;
  } cases[] = {
      {3, 19200, SENSOR_TYPE_RS232, "RS232"},
      {12, 14400, SENSOR_TYPE_AF, "A/F"},
      {1, 115200, 7, "7"},  // a type without a name is still a sensor; its code stands in
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("COM" + std::to_string(c.port) + " at " + std::to_string(c.baud));
    sensors_.clear();
    StartSensor(c.port, c.baud, [&](RecordData& r) { r.sensorType = c.type; });
    const ToolRun run = RunTool({"scan", "--json"});
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.err.empty());
    const FlatObject json = OnlyObject(run);
    EXPECT_EQ(json.at("port").text, "COM" + std::to_string(c.port));
    EXPECT_TRUE(json.at("port").isString);
    EXPECT_EQ(json.at("baudRate").text, std::to_string(c.baud));
    EXPECT_FALSE(json.at("baudRate").isString);
    EXPECT_EQ(json.at("sensorType").text, c.typeName);
    EXPECT_EQ(json.at("sensorTypeCode").text, std::to_string(c.type));
  }
}

TEST_F(Naructl, ScanFindsTheLowerNumberedOfTwoSensorsAndSaysSoInPlainText) {
  StartSensor(5, 9600);
  StartSensor(2, 38400);
  const ToolRun run = RunTool({"scan"});
  EXPECT_EQ(run.exitCode, 0);
  ASSERT_EQ(run.out.size(), 1u);
  EXPECT_NE(run.out.front().find("COM2"), std::string::npos) << run.out.front();
  EXPECT_NE(run.out.front().find("38400"), std::string::npos) << run.out.front();
}

TEST_F(Naructl, InfoShowsTheIdentityWithTextFieldsEscaped) {
  // A full 12-byte field has no terminator; quotes, backslashes, control and 8-bit bytes must
  // survive the trip into JSON and back.
  const std::string hw(
      "H\"W\\1\x01\xe9"
      "abcdef",
      12);
  StartSensor(4, 19200, [&](RecordData& r) {
    r.params.device.serialId = 0x00AB12CD;
    r.params.fwVersion = {2, 10, 7};
    std::memcpy(r.hwVersion, hw.data(), sizeof r.hwVersion);
    SetFieldText(r.bootVersion, "BL-1.4");
  });
  const ToolRun run = RunTool({"info", "--json"});
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.err.empty());
  // Every byte outside printable ASCII travels as an escape, whatever the reader's encoding.
  for (const std::string& line : run.out)
    for (const char c : line)
      EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F);
  const FlatObject json = OnlyObject(run);
  EXPECT_EQ(json.at("serialId").text, "00AB12CD");
  EXPECT_EQ(json.at("firmwareVersion").text, "2.10.7");
  EXPECT_EQ(json.at("hwVersion").text, hw);
  EXPECT_EQ(json.at("bootVersion").text, "BL-1.4");

  // The plain form never hands the odd bytes to the terminal.
  const ToolRun plain = RunTool({"info"});
  EXPECT_EQ(plain.exitCode, 0);
  std::string all;
  for (const std::string& line : plain.out) all += line;
  EXPECT_NE(all.find("00AB12CD"), std::string::npos);
  for (const char c : all) EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F);
}

TEST_F(Naructl, LivePrintsTheSensorsReadingsCountTimes) {
  const struct {
    std::uint8_t errorCode;
    const char* errorText;
  } cases[] = {{130, "ERROR: OSC is out of range,possible short circuit in measuring probe tubes"}, {5, ""}, {0, ""}};
  StartSensor(2, 9600);
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.errorCode));
    sensor().EditRecords([&](RecordData& r) {
      r.working.level = 2048;
      r.working.volumeTenths = 1234;
      r.working.heightTenths = 65535;
      r.working.voltageOutMv = 4500;
      r.working.temperature = 0xFFF6;  // read unsigned, as the sensor's window shows it
      r.working.oscFrequency = 4000000000u;
      r.working.errorCode = c.errorCode;
    });
    const ToolRun run = RunTool({"live", "--json", "--count", "2", "--interval-ms", "0"});
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.err.empty());
    ASSERT_EQ(run.out.size(), 2u);
    for (const std::string& line : run.out) {
      const auto json = ParseFlatObject(line);
      ASSERT_TRUE(json.has_value()) << line;
      EXPECT_EQ(json->at("level").text, "2048");
      EXPECT_DOUBLE_EQ(std::stod(json->at("volumeLiters").text), 123.4);
      EXPECT_DOUBLE_EQ(std::stod(json->at("heightMm").text), 6553.5);
      EXPECT_FALSE(json->at("heightMm").isString);
      EXPECT_EQ(json->at("voltageMv").text, "4500");
      EXPECT_EQ(json->at("temperature").text, "65526");
      EXPECT_EQ(json->at("oscFrequency").text, "4000000000");
      EXPECT_EQ(json->at("errorCode").text, std::to_string(c.errorCode));
      EXPECT_EQ(json->at("errorText").text, c.errorText);
    }
  }
  // Each reading is a fresh exchange, not a copy of the last one.
  std::size_t reads = 0;
  for (const auto& frame : sensor().FrameLog()) reads += frame.fmt == FMT_GET_WORKING_PARAMETERS && frame.answered;
  EXPECT_EQ(reads, 6u);
}

TEST_F(Naructl, ReadConfigWritesTheSensorsSettingsBlock) {
  StartSensor(6, 19200, [](RecordData& r) {
    SetFieldText(r.params.password, "pw123456");
    r.params.device.serialId = 0x01020304;
    r.params.calib.pointCount = 3;
    r.params.calib.points[2] = {500, 4095};
    SetFieldText(r.params.prefix, "<<");
    SetFieldText(r.params.postfix, ">>");
    r.params.output.voltMaxMv = 8000;
    SetFieldText(r.params.fwDate, "Jan 02 2024");
    // Not read by the load, so not in the file.
    SetFieldText(r.params.newPassword, "secret99");
    r.params.reserved271 = 0x5A;
  });
  const std::string file = dir_.path() + "/sensor.kcfg";
  const ToolRun run = RunTool({"read-config", file, "--json"});
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.err.empty());
  const FlatObject json = OnlyObject(run);
  EXPECT_EQ(json.at("file").text, file);
  EXPECT_EQ(json.at("bytes").text, "272");

  std::ifstream in(file, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), sizeof(ParameterBlock));
  const ParameterBlock expected = sensor().Records().params;
  const auto* want = reinterpret_cast<const unsigned char*>(&expected);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const bool loaded = !(i >= offsetof(ParameterBlock, newPassword) && i < offsetof(ParameterBlock, device)) &&
                        i != offsetof(ParameterBlock, reserved271);
    EXPECT_EQ(static_cast<unsigned char>(bytes[i]), loaded ? want[i] : 0) << "byte " << i;
  }
  // Nothing else is left in the folder: no temporary file.
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
    files += entry.path().filename().string().rfind("COM", 0) != 0;
  EXPECT_EQ(files, 1u);
}

TEST_F(Naructl, NoSensorIsOneLineOnStandardErrorAndExitStatus3) {
  const ToolRun run = RunTool({"info", "--json", "--timeout-ms", "300"});
  ExpectOneLineError(run, 3);
}

TEST_F(Naructl, NoSensorNamesThePortsTheUserCanFixWithTheFix) {
  test::PtyPeer denied(dir_.path(), "COM2");  // like /dev/ttyUSB0 for a user outside its group
  test::PtyPeer held(dir_.path(), "COM4");    // another program has it open
  ASSERT_TRUE(denied.ok() && held.ok());
  std::filesystem::create_symlink("/dev/naru-no-such-adapter", dir_.path() + "/COM3");  // unplugged: silent
  ASSERT_EQ(::chmod(denied.slavePath().c_str(), 0), 0);
  ASSERT_EQ(::chmod(held.slavePath().c_str(), 0666), 0);
  CSerialPort otherProgram;
  ASSERT_EQ(otherProgram.Open("COM4"), 1);
  test::UnprivilegedScope::GiveToOrdinaryUser(dir_.path());
  {
    const test::UnprivilegedScope user;
    if (const std::string why = user.CannotActAsOrdinaryUser(denied.slavePath()); !why.empty()) GTEST_SKIP() << why;
  }

  // naructl runs as an ordinary user, as a technician would start it.
  const auto command = test::UnprivilegedScope::AsOrdinaryUser(Command({"scan", "--timeout-ms", "0"}), dir_.path());
  ChildProcess child(command.argv, command.env);
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.Wait(60s));
  EXPECT_EQ(child.exitCode(), 3);
  EXPECT_EQ(child.out, "");
  const std::vector<std::string> err = ChildProcess::Lines(child.err);
  ASSERT_EQ(err.size(), 3u) << child.err;
  EXPECT_TRUE(err[0].starts_with("naructl: no sensor answered")) << err[0];
  EXPECT_EQ(err[1], "naructl: COM2 (" + denied.slavePath() +
                        ") is there, but you do not have permission to open it. Add your user to the dialout "
                        "group (sudo usermod -aG dialout $USER), then log out and log in again.");
  EXPECT_EQ(err[2], "naructl: COM4 (" + held.slavePath() +
                        ") is busy: another program is using it. Close that program so that the sensor can be "
                        "looked for on this port.");
}

TEST_F(Naructl, AFailedOperationIsOneLineOnStandardErrorAndExitStatus1) {
  StartSensor(3, 19200);
  // Three silent answers to one step fail the operation (it is tried three times).
  sensor().InjectFault(sim::MakeFault(sim::FaultKind::Silence, FMT_GET_FW_DATE, 3));
  // With --json the sensor still gets its line, with the same keys as on many ports.
  ExpectOneLineError(RunTool({"info", "--json"}), 1,
                     R"({"port":"COM3","serial":"1A2B3C4D","result":"failed","error":"Init data failed)");

  // A lost answer of the live readings must not print old readings as if they were new; one
  // alone is noise, not a lost sensor, so the readings go on.
  sensor().ClearFaults();
  sensor().EditRecords([](RecordData& r) { r.working.level = 1111; });
  sensor().InjectFault(sim::MakeFault(sim::FaultKind::BadChecksum, FMT_GET_WORKING_PARAMETERS, 1));
  const ToolRun live = RunTool({"live", "--json", "--count", "2", "--interval-ms", "0"});
  EXPECT_EQ(live.exitCode, 0);
  EXPECT_TRUE(live.err.empty()) << live.err.front();
  ASSERT_EQ(live.out.size(), 2u);
  for (const std::string& line : live.out)
    EXPECT_EQ(ParseFlatObject(line).value_or(FlatObject{})["level"].text, "1111");
}

// naructl live: a sensor that goes away (its line hangs up: at once, without three missed
// readings) is reported on standard error, every port is searched, and the readings go on from
// the sensor that answers next; the run still ends with status 0.
TEST_F(Naructl, LiveReportsALostSensorAndGoesOnWhenOneAnswersAgain) {
  StartSensor(3, 19200, [](RecordData& r) { r.working.level = 1000; });
  ChildProcess child(Command({"live", "--json", "--count", "4", "--interval-ms", "100"}));
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.ReadUntil([&] { return ChildProcess::Lines(child.out).size() >= 2; }, 30s)) << child.err;
  sensor().Stop();
  ASSERT_TRUE(child.ReadUntil([&] { return !child.err.empty(); }, 30s));
  EXPECT_EQ(ChildProcess::Lines(child.err).front(),
            "naructl: lost the sensor: COM3 is gone (its adapter was unplugged); searching every port (Ctrl-C ends)");
  StartSensor(6, 9600, [](RecordData& r) {
    r.working.level = 2000;
    r.params.device.serialId = 0x0BADCAFE;
  });
  ASSERT_TRUE(child.Wait(60s)) << child.err;
  EXPECT_EQ(child.exitCode(), 0);
  // Four readings, and between them the loss and another sensor's return, each line naming its
  // sensor.
  std::vector<std::string> seen;
  for (const std::string& line : ChildProcess::Lines(child.out)) {
    FlatObject object = ParseFlatObject(line).value_or(FlatObject{});
    seen.push_back(object["event"].text + " " + object["port"].text + " " + object["serial"].text +
                   (object.count("level") != 0 ? " " + object["level"].text : ""));
  }
  const std::string first = "COM3 " + [this] {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", sensor().Records().params.device.serialId);
    return std::string(text);
  }();
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[0], "reading " + first + " 1000");
  EXPECT_EQ(seen[1], "reading " + first + " 1000");
  EXPECT_EQ(seen[2], "lost " + first);
  EXPECT_EQ(seen[3], "other sensor back COM6 0BADCAFE");
  EXPECT_EQ(seen[4], "reading COM6 0BADCAFE 2000");
  EXPECT_EQ(seen[5], "reading COM6 0BADCAFE 2000");
  const auto err = ChildProcess::Lines(child.err);
  ASSERT_EQ(err.size(), 2u);
  EXPECT_EQ(err[1], "naructl: the sensor answers again on COM6 at 9600 bit/s: another sensor, serial ID 0BADCAFE");
}

TEST_F(Naructl, AFailedReadConfigLeavesTheOldFileAsItWas) {
  StartSensor(3, 19200);
  const std::string file = dir_.path() + "/keep.kcfg";
  {
    std::ofstream out(file, std::ios::binary);
    out << "the previous configuration";
  }
  sensor().InjectFault(sim::MakeFault(sim::FaultKind::Silence, FMT_GET_CALIB_TABLE, 3));
  ExpectOneLineError(RunTool({"read-config", file}), 1);
  std::ifstream in(file, std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "the previous configuration");

  // A folder that does not exist: the load succeeds, the write cannot, and says so.
  sensor().ClearFaults();
  ExpectOneLineError(RunTool({"read-config", dir_.path() + "/missing/x.kcfg"}), 1);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/missing"));
}

TEST_F(Naructl, WrongUsageIsOneLineOnStandardErrorAndExitStatus2) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"scan", "extra"},
      {"read-config"},
      {"live", "--count", "0"},
      {"live", "--count", "many"},
      {"live", "--interval-ms", "-5"},
      {"info", "--bogus"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.empty() ? std::string("(none)") : args.front() + " ...");
    ExpectOneLineError(RunTool(args), 2);
  }
}

TEST_F(Naructl, HelpListsEveryCommand) {
  const ToolRun run = RunTool({"--help"});
  EXPECT_EQ(run.exitCode, 0);
  std::string all;
  for (const std::string& line : run.out) all += line + "\n";
  for (const char* name : {"scan", "info", "live", "read-config", "--json", "--timeout-ms"})
    EXPECT_NE(all.find(name), std::string::npos) << name;
}

TEST_F(Naructl, AnInterruptEndsLiveCleanlyWithoutWaitingForTheNextPeriod) {
  StartSensor(1, 19200);
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    // A period of a minute: only a prompt reaction to the signal ends it within the deadline.
    ChildProcess child(Command({"live", "--json", "--interval-ms", "60000"}));
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.ReadUntil([&] { return child.out.find('\n') != std::string::npos; }, 30s)) << child.err;
    child.Signal(signal);
    ASSERT_TRUE(child.Wait(20s)) << "still running after the signal";
    EXPECT_TRUE(child.exitedNormally());
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_EQ(ChildProcess::Lines(child.out).size(), 1u);
    EXPECT_EQ(child.err, "");
  }
}

TEST_F(Naructl, AnInterruptDuringTheSearchEndsItWithStatus130) {
  // No sensor and a long search; the trace on standard error shows when the search runs.
  ChildProcess child(Command({"scan", "--timeout-ms", "600000"}), {"NARU_TRACE=-"});
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.ReadUntil([&] { return child.err.find("Invalid Handle Value") != std::string::npos; }, 30s));
  child.Signal(SIGINT);
  ASSERT_TRUE(child.Wait(20s)) << "still searching after the signal";
  EXPECT_EQ(child.exitCode(), 130);
  EXPECT_TRUE(child.out.empty());
  EXPECT_EQ(LastOwnLine(child.err), "naructl: interrupted") << child.err;
}

TEST_F(Naructl, AnInterruptDuringAnOperationStopsItsRemainingSteps) {
  StartSensor(2, 19200);
  // The calibration table never comes: unstopped, the load would try it three times (about 2 s
  // each) and then fail.
  sensor().InjectFault(sim::MakeFault(sim::FaultKind::Silence, FMT_GET_CALIB_TABLE, 1000));
  const std::string file = dir_.path() + "/never.kcfg";
  ChildProcess child(Command({"read-config", file}), {"NARU_TRACE=-"});
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.ReadUntil([&] { return child.err.find("fmt:38 is failured 1") != std::string::npos; }, 30s))
      << child.err;
  child.Signal(SIGINT);
  ASSERT_TRUE(child.Wait(20s)) << "still loading after the signal";
  EXPECT_EQ(child.exitCode(), 130);
  EXPECT_EQ(LastOwnLine(child.err), "naructl: interrupted") << child.err;
  EXPECT_FALSE(std::filesystem::exists(file));

  // At most the attempt under way when the signal came follows the first; nothing after it.
  std::size_t calibReads = 0;
  std::size_t laterReads = 0;
  for (const auto& frame : sensor().FrameLog()) {
    calibReads += frame.fmt == FMT_GET_CALIB_TABLE;
    laterReads += frame.fmt == FMT_GET_PASSWORD || frame.fmt == FMT_GET_PREFIX_POSTFIX;
  }
  EXPECT_GE(calibReads, 1u);
  EXPECT_LE(calibReads, 2u);
  EXPECT_EQ(laterReads, 0u);
}

}  // namespace
}  // namespace naru

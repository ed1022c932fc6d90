// naructl on many sensors at once (--ports, --all-ports): simulated sensors on several
// pseudo-terminals, the tool as a child process, one JSON line per sensor and a summary.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "link/Codes.h"
#include "link/Records.h"
#include "tests/cli/NaructlFixture.h"
#include "tests/support/Files.h"
#include "tests/support/PtyPeer.h"

namespace naru {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::FlatObject;
using test::ParseFlatObject;
using test::ToolRun;

/// The sensors' lines by port, and the summary line, of a run on many ports.
struct ManyPortsOutput {
  std::map<std::string, FlatObject> byPort;
  FlatObject summary;
  bool wellFormed = true;  ///< every line one flat object, one line per port, the summary last
};

ManyPortsOutput ReadManyPortsOutput(const std::vector<std::string>& lines) {
  ManyPortsOutput output;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto object = ParseFlatObject(lines[i]);
    if (!object) {
      ADD_FAILURE() << "not a JSON object: " << lines[i];
      output.wellFormed = false;
      continue;
    }
    if (object->count("summary") != 0) {
      output.wellFormed = output.wellFormed && i + 1 == lines.size();
      output.summary = *object;
      continue;
    }
    output.wellFormed = output.byPort.emplace(object->at("port").text, *object).second && output.wellFormed;
  }
  output.wellFormed = output.wellFormed && !output.summary.empty();
  return output;
}

/// The output of a run on many ports that should have succeeded everywhere, with nothing on
/// standard error.
ManyPortsOutput ReadSuccessfulRun(const ToolRun& run) {
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.err.empty()) << run.err.front();
  ManyPortsOutput output = ReadManyPortsOutput(run.out);
  EXPECT_TRUE(output.wellFormed);
  return output;
}

class NaructlPorts : public test::Naructl {
 protected:
  /// A sensor with its own serial ID, so that each line can be told apart.
  void StartNumberedSensor(int port, std::uint32_t baud) {
    StartSensor(port, baud,
                [port](RecordData& r) { r.params.device.serialId = 0x5E000000u + static_cast<std::uint32_t>(port); });
  }
  static std::string SerialOf(int port) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", 0x5E000000u + static_cast<unsigned>(port));
    return text;
  }
};

TEST_F(NaructlPorts, EachSensorHasALineOfItsOwnAndTheSummaryCountsThem) {
  StartNumberedSensor(2, 19200);
  StartNumberedSensor(5, 9600);
  StartNumberedSensor(7, 14400);
  // --ports names them; --all-ports finds them among the ports present: COM4 is there but
  // silent, COM9 leads to an unplugged adapter and is no port at all.
  test::PtyPeer silent(dir_.path(), "COM4");
  ASSERT_TRUE(silent.ok());
  std::filesystem::create_symlink("/dev/naru-unplugged-adapter", dir_.path() + "/COM9");
  const struct {
    std::vector<std::string> args;
    const char* ports;
  } cases[] = {
      {{"info", "--ports", "COM2,COM5,COM7"}, "3"},
      {{"info", "--all-ports", "--timeout-ms", "0"}, "4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const ManyPortsOutput output = ReadSuccessfulRun(RunTool(c.args));
    ASSERT_EQ(output.byPort.size(), 3u);
    for (const int port : {2, 5, 7}) {
      const FlatObject& line = output.byPort.at("COM" + std::to_string(port));
      EXPECT_EQ(line.at("serial").text, SerialOf(port));
      EXPECT_EQ(line.at("result").text, "ok");
      EXPECT_EQ(line.at("error").text, "");
      EXPECT_EQ(line.at("serialId").text, SerialOf(port));  // the command's own keys follow
      EXPECT_EQ(line.at("firmwareVersion").text, "1.2.3") << "the simulated sensor's version";
    }
    const FlatObject& summary = output.summary;
    EXPECT_EQ(summary.at("ports").text, c.ports);
    EXPECT_EQ(summary.at("sensors").text, "3");
    EXPECT_EQ(summary.at("ok").text, "3");
    EXPECT_EQ(summary.at("failed").text, "0");
    EXPECT_EQ(summary.at("interrupted").text, "false");
    EXPECT_EQ(summary.at("exitCode").text, "0");
    EXPECT_FALSE(summary.at("wallMs").isString);
  }
}

TEST_F(NaructlPorts, AFailingSensorFailsAloneAndTheExitStatusSaysSo) {
  for (const int port : {1, 2, 3}) StartNumberedSensor(port, 19200);
  const struct {
    const char* ports;
    int exitCode;
    std::map<std::string, std::string> results;
  } cases[] = {
      // COM2's sensor does not answer one step of the identity: its three tries fail.
      {"COM1-COM3", 1, {{"COM1", "ok"}, {"COM2", "failed"}, {"COM3", "ok"}}},
      // A port of the range without a sensor has its line but is no failure: COM2's is the status.
      {"COM1-COM4", 1, {{"COM1", "ok"}, {"COM2", "failed"}, {"COM3", "ok"}, {"COM4", "no-sensor"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ports);
    sensors_[1]->ClearFaults();
    sensors_[1]->InjectFault(sim::MakeFault(sim::FaultKind::Silence, FMT_GET_FW_DATE, 3));
    const ToolRun run = RunTool({"info", "--ports", c.ports, "--timeout-ms", "200"});
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, c.exitCode);
    const ManyPortsOutput output = ReadManyPortsOutput(run.out);
    EXPECT_TRUE(output.wellFormed);
    ASSERT_EQ(output.byPort.size(), c.results.size());
    for (const auto& [port, result] : c.results) {
      const FlatObject& line = output.byPort.at(port);
      EXPECT_EQ(line.at("result").text, result) << port;
      EXPECT_EQ(line.at("error").text.empty(), result == "ok") << port << ": " << line.at("error").text;
    }
    EXPECT_EQ(output.byPort.at("COM2").at("serial").text, SerialOf(2)) << "known before the work failed";
    EXPECT_NE(output.byPort.at("COM2").at("error").text.find("Init data failed: the sensor on COM2"),
              std::string::npos);
    if (c.results.count("COM4") != 0) {
      EXPECT_NE(output.byPort.at("COM4").at("error").text.find("no sensor on COM4: the port's device does not exist"),
                std::string::npos);
    }
    EXPECT_EQ(output.summary.at("sensors").text, "3") << "sensors, not ports";
    EXPECT_EQ(output.summary.at("failed").text, "1");
    EXPECT_EQ(output.summary.at("noSensor").text, c.results.count("COM4") != 0 ? "1" : "0");
    EXPECT_EQ(output.summary.at("exitCode").text, std::to_string(c.exitCode));
    // The failures travel on their lines, not on standard error, which all ports share.
    EXPECT_TRUE(run.err.empty()) << run.err.front();
  }
}

TEST_F(NaructlPorts, ReadConfigSavesEachSensorToAFileOfItsOwn) {
  for (const int port : {3, 4}) StartNumberedSensor(port, 38400);
  const ToolRun run = RunTool({"read-config", dir_.path() + "/{port}-{serial}.kcfg", "--ports", "COM3-COM4"});
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.exitCode, 0);
  const ManyPortsOutput output = ReadManyPortsOutput(run.out);
  ASSERT_EQ(output.byPort.size(), 2u);
  for (const int port : {3, 4}) {
    const std::string file = dir_.path() + "/COM" + std::to_string(port) + "-" + SerialOf(port) + ".kcfg";
    EXPECT_EQ(output.byPort.at("COM" + std::to_string(port)).at("file").text, file);
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), sizeof(ParameterBlock)) << file;
    ParameterBlock block{};
    std::memcpy(&block, bytes.data(), sizeof block);
    EXPECT_EQ(block.device.serialId, 0x5E000000u + static_cast<unsigned>(port)) << "each file holds its own sensor";
    // The settings hold the sensor's password: the file is the user's alone.
    EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0600)) << file;
  }

  // One name for every sensor would leave only the last one's settings: refused before any work.
  const ToolRun same = RunTool({"read-config", dir_.path() + "/all.kcfg", "--ports", "COM3-COM4"});
  ExpectOneLineError(same, 2);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/all.kcfg"));
}

TEST_F(NaructlPorts, TwoSensorsWithOneSerialAndFileNamedBySerialAloneSaveNothing) {
  // Two factory-fresh sensors give the same serial ID.
  for (const int port : {21, 22})
    StartSensor(port, 19200, [](RecordData& r) { r.params.device.serialId = 0x0000ABCDu; });
  const std::string kept = dir_.path() + "/0000ABCD.kcfg";
  const std::string keptTable = dir_.path() + "/0000ABCD.csv";
  test::WriteAll(kept, "a profile saved earlier");
  test::WriteAll(keptTable, "a table saved earlier");
  const struct {
    std::vector<std::string> args;
    std::string file;
  } cases[] = {
      {{"read-config", dir_.path() + "/{serial}.kcfg"}, kept},
      {{"table", "get", dir_.path() + "/{serial}.csv"}, keptTable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--ports", "COM21,COM22"});
    const ToolRun run = RunTool(args);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 2);
    const ManyPortsOutput output = ReadManyPortsOutput(run.out);
    EXPECT_TRUE(output.wellFormed);
    ASSERT_EQ(output.byPort.size(), 2u);
    for (const auto& [port, line] : output.byPort) {
      EXPECT_EQ(line.at("result").text, "usage") << port;
      EXPECT_NE(
          line.at("error").text.find("the sensors on COM21 and COM22 would be saved to the same file '" + c.file + "'"),
          std::string::npos)
          << line.at("error").text;
      EXPECT_EQ(line.count("file"), 0u) << port << ": no file is reported saved";
    }
    EXPECT_EQ(output.summary.at("ok").text, "0");
    EXPECT_EQ(test::ReadAll(c.file).substr(0, 2), "a ") << "the file saved earlier is untouched";
  }
  // Nothing else was written beside them.
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
    files += entry.path().filename().string().rfind("COM", 0) != 0;
  EXPECT_EQ(files, 2u);

  // With {port} as well, each sensor has its file.
  const ManyPortsOutput both =
      ReadSuccessfulRun(RunTool({"read-config", dir_.path() + "/{serial}-{port}.kcfg", "--ports", "COM21,COM22"}));
  EXPECT_EQ(both.summary.at("ok").text, "2");
  for (const char* port : {"COM21", "COM22"})
    EXPECT_TRUE(std::filesystem::exists(dir_.path() + "/0000ABCD-" + port + ".kcfg")) << port;
}

TEST_F(NaructlPorts, SettingsAndHistoryCommandsPutEachSensorOnItsLine) {
  for (const int port : {3, 6})
    StartSensor(port, 19200, [port](RecordData& r) {
      r.params.device.serialId = 0x5E000000u + static_cast<std::uint32_t>(port);
      SetFieldText(r.params.password, "pw123456");
    });
  const std::string tableFile = dir_.path() + "/{port}.csv";
  const struct {
    std::vector<std::string> args;
    std::map<std::string, std::string> keys;  ///< of each sensor's line; "{port}" stands for its port
  } cases[] = {
      {{"history"}, {{"entries", "3"}, {"minCalibFreq", "12000"}}},  // before set adds its own entries
      {{"get", "filterTime", "baudRate"}, {{"filterTime", "10"}, {"baudRate", "19200"}}},
      {{"set", "filterTime=42"}, {{"filterTime", "42"}, {"verified", "true"}, {"command", "set"}}},
      {{"get", "filterTime"}, {{"filterTime", "42"}}},  // what set wrote, on each sensor
      {{"table", "get", tableFile}, {{"file", dir_.path() + "/{port}.csv"}, {"points", "5"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--ports", "COM3,COM6"});
    const ManyPortsOutput output = ReadSuccessfulRun(RunTool(args, {"NARU_PASSWORD=pw123456"}));
    ASSERT_EQ(output.byPort.size(), 2u);
    for (const int port : {3, 6}) {
      const std::string name = "COM" + std::to_string(port);
      const FlatObject& line = output.byPort.at(name);
      EXPECT_EQ(line.at("serial").text, SerialOf(port));
      EXPECT_EQ(line.at("result").text, "ok");
      for (auto [key, value] : c.keys) {
        if (const std::size_t at = value.find("{port}"); at != std::string::npos) value.replace(at, 6, name);
        ASSERT_EQ(line.count(key), 1u) << name << " lacks " << key;
        EXPECT_EQ(line.at(key).text, value) << name << " " << key;
      }
      if (c.args.front() == "history") {
        // The entries travel on the sensor's line, the last stored first.
        const std::string& history = line.at("history").text;
        EXPECT_TRUE(history.starts_with("[{\"number\":3,")) << history;
        EXPECT_NE(history.find("\"code\":39,\"value\":0}]"), std::string::npos) << history;
      }
    }
    EXPECT_EQ(output.summary.at("sensors").text, "2");
    EXPECT_EQ(output.summary.at("ok").text, "2");
    EXPECT_EQ(output.summary.at("exitCode").text, "0");
  }
  for (const auto& sensor : sensors_) EXPECT_EQ(+sensor->Records().params.transmission.filterTime, 42);
  EXPECT_TRUE(std::filesystem::exists(dir_.path() + "/COM3.csv"));
  EXPECT_TRUE(std::filesystem::exists(dir_.path() + "/COM6.csv"));
  // One table file for both sensors would keep only the last one's: refused before any work.
  ExpectOneLineError(RunTool({"table", "get", dir_.path() + "/one.csv", "--ports", "COM3,COM6"}), 2);
}

TEST_F(NaructlPorts, CommandsThatFollowOneSensorRefuseManyPorts) {
  StartSensor(1, 19200);
  const std::vector<std::string> cases[] = {
      {"live", "--ports", "COM1", "--count", "1"},  {"live", "--all-ports", "--count", "1"},
      {"firmware", "image.hex", "--ports", "COM1"}, {"firmware", "--recover", "image.hex", "--all-ports"},
      {"scan", "--ports", "COM1", "--all-ports"},   {"scan", "--ports", "COM3-COM1"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.front() + " " + args[1] + " " + args[2]);
    ExpectOneLineError(RunTool(args), 2);
  }
  EXPECT_TRUE(sensor().FrameLog().empty()) << "nothing was sent to the sensor";
}

TEST_F(NaructlPorts, CtrlCStopsEveryPortAndTheSummarySaysSo) {
  // The calibration table never comes: unstopped, each load would try it three times (about 2 s
  // each) and fail.
  for (const int port : {1, 2, 3}) {
    StartNumberedSensor(port, 19200);
    sensors_.back()->InjectFault(sim::MakeFault(sim::FaultKind::Silence, FMT_GET_CALIB_TABLE, 1000));
  }
  ChildProcess child(Command({"read-config", dir_.path() + "/{port}.kcfg", "--ports", "COM1-COM3"}), {"NARU_TRACE=-"});
  ASSERT_TRUE(child.started());
  // Every port is waiting for its table.
  ASSERT_TRUE(child.ReadUntil(
      [&] {
        std::size_t waiting = 0;
        for (std::size_t at = 0; (at = child.err.find("fmt:38 is failured 1", at)) != std::string::npos; ++at)
          ++waiting;
        return waiting >= 3;
      },
      30s))
      << child.err;
  child.Signal(SIGINT);
  ASSERT_TRUE(child.Wait(20s)) << "still loading after the signal";
  EXPECT_TRUE(child.exitedNormally());
  EXPECT_EQ(child.exitCode(), 130);

  std::vector<std::string> lines;
  for (const std::string& line : ChildProcess::Lines(child.out)) lines.push_back(line);
  const ManyPortsOutput output = ReadManyPortsOutput(lines);
  EXPECT_TRUE(output.wellFormed);
  ASSERT_EQ(output.byPort.size(), 3u);
  for (const auto& [port, line] : output.byPort) {
    EXPECT_EQ(line.at("result").text, "interrupted") << port;
    EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/" + port + ".kcfg")) << port;
  }
  EXPECT_EQ(output.summary.at("interrupted").text, "true");
  EXPECT_EQ(output.summary.at("exitCode").text, "130");
  // Each port stopped after the attempt under way; no later step was asked for.
  for (const auto& sensor : sensors_) {
    std::size_t calibReads = 0;
    std::size_t laterReads = 0;
    for (const auto& frame : sensor->FrameLog()) {
      calibReads += frame.fmt == FMT_GET_CALIB_TABLE;
      laterReads += frame.fmt == FMT_GET_PASSWORD || frame.fmt == FMT_GET_PREFIX_POSTFIX;
    }
    EXPECT_GE(calibReads, 1u);
    EXPECT_LE(calibReads, 2u);
    EXPECT_EQ(laterReads, 0u);
  }
}

TEST_F(NaructlPorts, WriteConfigServesEverySensorAndEachPasswordIsCheckedOnItsOwn) {
  for (const int port : {2, 5, 7})
    StartSensor(port, 19200, [port](RecordData& r) {
      r.params.device.serialId = 0x5E000000u + static_cast<std::uint32_t>(port);
      SetFieldText(r.params.password, port == 5 ? "other" : "pw123456");
    });
  ParameterBlock profile = sensors_.front()->Records().params;
  profile.transmission.filterTime = 99;
  const std::string file = dir_.path() + "/batch.kcfg";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(&profile), sizeof profile);

  ChildProcess child(Command({"write-config", file, "--ports", "COM2,COM5,COM7"}),
                     {"NARU_PASSWORD=pw123456", "HOME=" + dir_.path(), "XDG_DATA_HOME=" + dir_.path()});
  ASSERT_TRUE(child.Wait(std::chrono::seconds(60)));
  EXPECT_EQ(child.exitCode(), 5) << "the most specific problem of a sensor wins";
  const ManyPortsOutput output = ReadManyPortsOutput(ChildProcess::Lines(child.out));
  EXPECT_TRUE(output.wellFormed);
  ASSERT_EQ(output.byPort.size(), 3u);
  for (const int port : {2, 7}) {
    const FlatObject& line = output.byPort.at("COM" + std::to_string(port));
    EXPECT_EQ(line.at("result").text, "ok");
    EXPECT_EQ(line.at("verified").text, "true");
    EXPECT_EQ(line.at("serial").text, SerialOf(port));
  }
  const FlatObject& refused = output.byPort.at("COM5");
  EXPECT_EQ(refused.at("result").text, "refused");
  EXPECT_NE(refused.at("error").text.find("nothing was written"), std::string::npos);
  // Each sensor keeps its own identity and password; only the two that matched took the profile.
  for (std::size_t i = 0; i < sensors_.size(); ++i) {
    const ParameterBlock now = sensors_[i]->Records().params;
    EXPECT_EQ(+now.transmission.filterTime, i == 1 ? 10 : 99) << "sensor " << i;
    EXPECT_EQ(now.device.serialId, 0x5E000000u + static_cast<std::uint32_t>(i == 0 ? 2 : i == 1 ? 5 : 7));
  }
}

}  // namespace
}  // namespace naru

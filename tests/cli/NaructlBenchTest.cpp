// naructl on a bench of several simulated sensors, as an operator and a script use it: a write
// never goes to a sensor that was not meant, every command gives one line per sensor with the
// same keys in every mode, a range of ports with empty ones succeeds, --yes only where a command
// asks, and progress only on a terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "link/Codes.h"
#include "link/Records.h"
#include "tests/cli/NaructlFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/PtyPeer.h"

namespace naru {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::FlatObject;
using test::ParseFlatObject;
using test::ToolRun;

const std::vector<std::string> kPassword = {"NARU_PASSWORD=pw123456"};

class NaructlBench : public test::Naructl {
 protected:
  /// Sensors on COM2, COM5 and COM7, each with a serial ID of its own (the simulated sensor's
  /// password is the one above).
  void SetUp() override {
    for (const int port : kPorts)
      StartSensor(port, port == 5 ? 9600 : 19200, [port](RecordData& r) {
        r.params.device.serialId = 0x5E000000u + static_cast<std::uint32_t>(port);
        r.params.transmission.filterTime = 10;
        SetFieldText(r.params.password, "pw123456");
      });
  }
  static std::string SerialOf(int port) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", 0x5E000000u + static_cast<unsigned>(port));
    return text;
  }
  /// The filter time each sensor holds, in the order of kPorts.
  std::vector<int> FilterTimes() const {
    std::vector<int> times;
    for (const auto& sensor : sensors_) times.push_back(sensor->Records().params.transmission.filterTime);
    return times;
  }
  static std::vector<std::string> KeysOf(const std::string& line) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : ParseFlatObject(line).value_or(FlatObject{})) keys.push_back(key);
    return keys;
  }
  /// The line of `port` among the lines of a run on many ports.
  static std::string LineOf(const ToolRun& run, const std::string& port) {
    for (const std::string& line : run.out)
      if (line.find("\"port\":\"" + port + "\"") != std::string::npos && line.find("\"summary\"") == std::string::npos)
        return line;
    return {};
  }

  static constexpr int kPorts[] = {2, 5, 7};
};

TEST_F(NaructlBench, AWriteWithoutANamedPortNeverGoesToASensorThatWasNotMeant) {
  // Several sensors answer: nothing is written, and they are listed.
  const ToolRun refused = RunTool({"set", "filterTime=33", "--json"}, kPassword);
  ExpectOneLineError(refused, 2);
  for (const int port : kPorts)
    EXPECT_NE(refused.err.front().find("COM" + std::to_string(port) + " (serial ID " + SerialOf(port) + ")"),
              std::string::npos)
        << refused.err.front();
  EXPECT_NE(refused.err.front().find("--port"), std::string::npos);
  EXPECT_EQ(FilterTimes(), (std::vector<int>{10, 10, 10}));

  // --port, in any case: that sensor alone, with the line a batch gives it.
  const ToolRun one = RunTool({"set", "filterTime=44", "--json", "--port", "com5"}, kPassword);
  EXPECT_EQ(one.exitCode, 0) << (one.err.empty() ? "" : one.err.front());
  EXPECT_EQ(FilterTimes(), (std::vector<int>{10, 44, 10}));
  const FlatObject line = ParseFlatObject(one.out.at(0)).value_or(FlatObject{});
  EXPECT_EQ(line.at("port").text, "COM5");
  EXPECT_EQ(line.at("serial").text, SerialOf(5));
  EXPECT_EQ(line.at("result").text, "ok");

  // --first: the first that answers, in scan order.
  const ToolRun first = RunTool({"set", "filterTime=55", "--first"}, kPassword);
  EXPECT_EQ(first.exitCode, 0);
  EXPECT_EQ(FilterTimes(), (std::vector<int>{55, 44, 10}));

  // One sensor left on the bench: no option needed.
  sensors_[0]->Stop();
  sensors_[1]->Stop();
  const ToolRun alone = RunTool({"set", "filterTime=66"}, kPassword);
  EXPECT_EQ(alone.exitCode, 0);
  EXPECT_EQ(sensors_[2]->Records().params.transmission.filterTime, 66);
}

TEST_F(NaructlBench, EveryCommandGivesTheSameKeysOnOneSensorAndOnMany) {
  const std::string file = dir_.path() + "/settings.kcfg";
  const std::vector<std::vector<std::string>> commands = {
      {"scan"}, {"info"}, {"get"}, {"get", "baudRate"}, {"history"}, {"set", "filterTime=12"}, {"read-config", file},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command.front() + (command.size() > 1 ? " " + command[1] : ""));
    std::vector<std::string> single = command;
    single.insert(single.end(), {"--json", "--port", "COM5"});
    std::vector<std::string> many = command;
    // One named port in --ports is one sensor: read-config needs no {serial} in its file name.
    many.insert(many.end(), {"--json", "--ports", "COM5"});
    const ToolRun a = RunTool(single, kPassword);
    const ToolRun b = RunTool(many, kPassword);
    ASSERT_EQ(a.exitCode, 0) << (a.err.empty() ? "" : a.err.front());
    ASSERT_EQ(b.exitCode, 0) << (b.err.empty() ? "" : b.err.front());
    ASSERT_FALSE(a.out.empty());
    const std::vector<std::string> keys = KeysOf(a.out.front());
    EXPECT_EQ(keys, KeysOf(LineOf(b, "COM5")));
    for (const char* key : {"port", "serial", "result", "error"})
      EXPECT_EQ(std::count(keys.begin(), keys.end(), key), 1) << key;
    const FlatObject line = ParseFlatObject(a.out.front()).value_or(FlatObject{});
    EXPECT_EQ(line.at("serial").text, SerialOf(5));
    // A line speed is a number in every command that gives it.
    if (line.count("baudRate") != 0) {
      EXPECT_FALSE(line.at("baudRate").isString);
      EXPECT_EQ(line.at("baudRate").text, "9600");
    }
  }
}

TEST_F(NaructlBench, APortRangeWithEmptyPortsCountsTheSensorsAndSucceeds) {
  for (const char* ports : {"COM1-COM8", "com1-com8"}) {
    SCOPED_TRACE(ports);
    const ToolRun run = RunTool({"info", "--ports", ports, "--timeout-ms", "100"});
    EXPECT_EQ(run.exitCode, 0) << "eight ports, three sensors that succeed";
    EXPECT_TRUE(run.err.empty()) << run.err.front();
    ASSERT_EQ(run.out.size(), 9u);
    const FlatObject summary = ParseFlatObject(run.out.back()).value_or(FlatObject{});
    EXPECT_EQ(summary.at("ports").text, "8");
    EXPECT_EQ(summary.at("sensors").text, "3");
    EXPECT_EQ(summary.at("noSensor").text, "5");
    EXPECT_EQ(summary.at("ok").text, "3");
    EXPECT_EQ(summary.at("failed").text, "0");
    EXPECT_EQ(summary.at("exitCode").text, "0");
    const FlatObject empty = ParseFlatObject(LineOf(run, "COM4")).value_or(FlatObject{});
    EXPECT_EQ(empty.at("result").text, "no-sensor");
  }
  // No sensor at all on the named ports: status 3.
  const ToolRun none = RunTool({"info", "--ports", "COM10-COM11", "--timeout-ms", "0"});
  EXPECT_EQ(none.exitCode, 3);
}

TEST_F(NaructlBench, EmptyPortsOfARangeAreNotWaitedFor) {
  // COM1 leads to an unplugged adapter, COM3 opens but nobody answers on it, COM4 has no entry.
  std::filesystem::create_symlink("/dev/naru-unplugged-adapter", dir_.path() + "/COM1");
  test::PtyPeer silent(dir_.path(), "COM3");
  ASSERT_TRUE(silent.ok());
  // Ten minutes to look for a sensor: a port that waited them would outlast the run's deadline.
  const ToolRun run = RunTool({"info", "--ports", "COM1-COM5", "--timeout-ms", "600000"});
  ASSERT_TRUE(run.ended) << "the empty ports were waited for";
  EXPECT_EQ(run.exitCode, 0);
  const FlatObject summary = ParseFlatObject(run.out.back()).value_or(FlatObject{});
  EXPECT_EQ(summary.at("sensors").text, "2");
  EXPECT_EQ(summary.at("noSensor").text, "3");
  const struct {
    const char* port;
    const char* error;
  } empty[] = {
      {"COM1",
       "no sensor on COM1: the port's device does not exist (ports are looked up in NARU_PORT_DIR when it is set)"},
      {"COM3", "no sensor answered on COM3 at any line speed"},
      {"COM4",
       "no sensor on COM4: the port's device does not exist (ports are looked up in NARU_PORT_DIR when it is set)"},
  };
  for (const auto& e : empty) {
    const FlatObject line = ParseFlatObject(LineOf(run, e.port)).value_or(FlatObject{});
    EXPECT_EQ(line.at("result").text, "no-sensor") << e.port;
    EXPECT_EQ(line.at("error").text, e.error);
  }
  for (const char* port : {"COM2", "COM5"})
    EXPECT_EQ(ParseFlatObject(LineOf(run, port)).value_or(FlatObject{}).at("result").text, "ok") << port;

  // One sensor named alone is looked for as long as --timeout-ms says: it may be plugged in yet.
  const ToolRun one = RunTool({"info", "--port", "COM4", "--timeout-ms", "300"});
  ExpectOneLineError(one, 3);
  EXPECT_NE(one.err.front().find("no sensor answered on COM4 within 300 ms"), std::string::npos) << one.err.front();
}

TEST_F(NaructlBench, YesBelongsToTheCommandsThatAskAndDecliningIsStatus2) {
  const std::string file = dir_.path() + "/p.kcfg";
  const std::vector<std::string> refused[] = {
      {"set", "filterTime=20", "--yes", "--port", "COM2"},
      {"write-config", file, "--yes", "--port", "COM2"},
      {"table", "set", dir_.path() + "/t.csv", "--yes", "--port", "COM2"},
      {"password", "change", "--yes", "--port", "COM2"},
  };
  for (const auto& args : refused) {
    SCOPED_TRACE(args.front());
    ExpectOneLineError(RunTool(args, kPassword), 2);
  }
  EXPECT_TRUE(sensors_[0]->FrameLog().empty()) << "nothing was sent to the sensor";

  // On a terminal, a question answered "n" is status 2, and nothing reaches the sensor. `script`
  // gives naructl a terminal; the answer goes through it.
  ChildProcess asked({"/usr/bin/script", "-qec", std::string(NARUCTL_PATH) + " defaults --port COM2", "/dev/null"},
                     {"NARU_PASSWORD=pw123456", "HOME=" + dir_.path(), "XDG_DATA_HOME=" + dir_.path()},
                     ChildProcess::Input::Pipe);
  ASSERT_TRUE(asked.started());
  ASSERT_TRUE(asked.ReadUntil([&] { return asked.out.find("[y/N]") != std::string::npos; }, 30s)) << asked.out;
  asked.WriteLine("n");
  ASSERT_TRUE(asked.Wait(30s));
  EXPECT_EQ(asked.exitCode(), 2) << asked.out;
  EXPECT_NE(asked.out.find("not confirmed: nothing was written"), std::string::npos) << asked.out;
  EXPECT_TRUE(sensors_[0]->FrameLog().empty());
}

TEST_F(NaructlBench, ProgressIsShownOnATerminalAndNeverInAPipe) {
  const std::string out = dir_.path() + "/out.json";
  // Standard error on a terminal, standard output to a file.
  ChildProcess run(
      {"/usr/bin/script", "-qec",
       std::string(NARUCTL_PATH) + " set filterTime=21 --json --ports COM2,COM5,COM7 >" + out, "/dev/null"},
      {"NARU_PASSWORD=pw123456", "HOME=" + dir_.path(), "XDG_DATA_HOME=" + dir_.path()});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.Wait(60s));
  EXPECT_EQ(run.exitCode(), 0) << run.out;
  for (const int port : kPorts) {
    const std::string name = "COM" + std::to_string(port);
    EXPECT_NE(run.out.find("naructl: " + name + " (" + SerialOf(port) + "): ok ("), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("naructl: " + name + ": writing group 1 of "), std::string::npos) << run.out;
  }
  EXPECT_NE(run.out.find("3 of 3 ports done"), std::string::npos) << run.out;
  // The results alone in the file.
  const auto lines = test::ReadLines(out);
  ASSERT_EQ(lines.size(), 4u);
  for (const std::string& line : lines) EXPECT_TRUE(ParseFlatObject(line).has_value()) << line;
  EXPECT_EQ(FilterTimes(), (std::vector<int>{21, 21, 21}));

  // A sensor that stops answering the write: the run names the one it still waits for.
  sensors_[2]->InjectFault(sim::MakeFault(sim::FaultKind::Silence, FMT_SET_TRANSMISSION_MODE, 1000));
  ChildProcess slow(
      {"/usr/bin/script", "-qec",
       std::string(NARUCTL_PATH) + " set filterTime=23 --json --ports COM2,COM5,COM7 >" + out, "/dev/null"},
      {"NARU_PASSWORD=pw123456", "HOME=" + dir_.path(), "XDG_DATA_HOME=" + dir_.path()});
  ASSERT_TRUE(slow.started());
  ASSERT_TRUE(slow.ReadUntil([&] { return slow.out.find("waiting for COM7 (5E000007)") != std::string::npos; }, 60s))
      << slow.out;
  ASSERT_TRUE(slow.Wait(60s));
  sensors_[2]->ClearFaults();

  // The same run in a pipe: no progress at all.
  const ToolRun piped = RunTool({"set", "filterTime=22", "--json", "--ports", "COM2,COM5,COM7"}, kPassword);
  EXPECT_EQ(piped.exitCode, 0);
  EXPECT_TRUE(piped.err.empty()) << piped.err.front();
}

}  // namespace
}  // namespace naru

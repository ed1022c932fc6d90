// What naructl says a write left on the sensor, checked against the simulated sensor's own
// memory: a write cut at a group in each way a line can fail, two settings of which the second
// gets no answer, and interrupts (Ctrl-C, a hang-up, a closed output) during one write and a
// batch. The JSON line, the exit status and the job log entry must all tell the same truth.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "joblog/JobDatabase.h"
#include "link/Codes.h"
#include "link/Records.h"
#include "settings/ProfileGroups.h"
#include "tests/cli/NaructlFixture.h"

namespace naru {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::FlatObject;
using test::ParseFlatObject;
using test::ParseObjectArray;
using test::ToolRun;

constexpr const char* kPassword = "pw-1";
const std::vector<std::string> kPasswordEnv = {"NARU_PASSWORD=pw-1"};

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

/// Each change's state by its name ("filterTime" -> "written").
using States = std::map<std::string, std::string>;

/// The sensor's settings before each write.
void Site(RecordData& r) {
  SetFieldText(r.params.password, kPassword);
  r.params.device.address = 1;
  r.params.transmission.filterTime = 10;
  r.params.transmission.messageInterval = 1;
  r.params.transmission.transmissionMode = 1;
  SetFieldText(r.params.prefix, "PRE>");
}

/// The profile that every write-config here writes: four changes in four groups, in the order
/// a save sends them (network address, filter time, transmission mode, prefix and postfix).
void ChangeProfile(ParameterBlock& block) {
  block.device.address = 42;
  block.transmission.filterTime = 99;
  block.transmission.transmissionMode = 3;
  SetFieldText(block.prefix, "xRE>");
}

/// Where each change of ChangeProfile stands in the simulated sensor's memory.
States HeldStates(const ParameterBlock& now) {
  const auto state = [](bool isNew, bool isOld) { return isNew ? "written" : isOld ? "not written" : "corrupted"; };
  return {
      {"address", state(now.device.address == 42, now.device.address == 1)},
      {"filterTime", state(now.transmission.filterTime == 99, now.transmission.filterTime == 10)},
      {"transmissionMode", state(now.transmission.transmissionMode == 3, now.transmission.transmissionMode == 1)},
      {"prefix", state(FieldText(now.prefix) == "xRE>", FieldText(now.prefix) == "PRE>")},
  };
}

/// The result a write must report for these states.
std::string ResultFor(const States& states) {
  std::size_t written = 0;
  std::size_t unknown = 0;
  for (const auto& [name, state] : states) {
    written += state == "written";
    unknown += state == "unknown";
  }
  if (written == states.size()) return "ok";
  return written == 0 && unknown == 0 ? "failed" : "partly written";
}

int ExitCodeFor(const std::string& result) {
  return result == "ok" ? 0 : result == "failed" ? 1 : result == "partly written" ? 6 : -1;
}

/// The "changes" of a result line as name -> state.
States ChangeStates(const FlatObject& line) {
  States states;
  const auto it = line.find("changes");
  if (it == line.end()) return states;
  const auto rows = ParseObjectArray(it->second.text);
  EXPECT_TRUE(rows.has_value()) << it->second.text;
  for (const FlatObject& row : rows.value_or(std::vector<FlatObject>{}))
    states[row.at("name").text] = row.at("state").text;
  return states;
}

States ChangeStates(const joblog::Job& job) {
  States states;
  for (const joblog::Change& change : job.changes) states[change.name] = change.state;
  return states;
}

/// True once `sensor` has received a request of `fmt`.
bool Received(const sim::SimSensor& sensor, std::uint8_t fmt) {
  for (const sim::LoggedFrame& frame : sensor.FrameLog())
    if (frame.fmt == fmt) return true;
  return false;
}

std::size_t CountReceived(const sim::SimSensor& sensor, std::uint8_t fmt) {
  std::size_t count = 0;
  for (const sim::LoggedFrame& frame : sensor.FrameLog()) count += frame.fmt == fmt;
  return count;
}

/// Waits until process `pid` has no signal pending any more (it has taken the last one sent);
/// false when it stays pending for a minute.
bool WaitUntilNoSignalPending(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    bool pending = false;
    for (std::string line; std::getline(status, line);)
      if (line.starts_with("ShdPnd:") || line.starts_with("SigPnd:"))
        pending = pending || line.find_first_not_of("0\t ", 7) != std::string::npos;
    if (!pending) return true;
    std::this_thread::yield();
  }
  return false;
}

class NaructlAccount : public test::Naructl {
 protected:
  void StartSite(int port) {
    StartSensor(port, 19200, [port](RecordData& r) {
      Site(r);
      r.params.device.serialId = 0xA0000000u + static_cast<std::uint32_t>(port);
    });
  }

  /// The profile file for `sensor`: its own settings with ChangeProfile's changes.
  std::string ProfileFile(const sim::SimSensor& sensor) const {
    ParameterBlock block = sensor.Records().params;
    ChangeProfile(block);
    const std::string path = dir_.path() + "/profile.kcfg";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(&block), sizeof block);
    return path;
  }

  std::vector<std::string> Env() const {
    std::vector<std::string> env = kPasswordEnv;
    env.push_back("HOME=" + dir_.path());
    env.push_back("XDG_DATA_HOME=" + dir_.path());
    return env;
  }

  std::vector<joblog::Job> LoggedJobs() const {
    std::string error;
    std::vector<joblog::Job> jobs;
    auto db = joblog::JobDatabase::Open(dir_.path() + "/naru/jobs.sqlite", false, error);
    if (db == nullptr || !db->Query({}, jobs, error)) ADD_FAILURE() << error;
    return jobs;
  }

  /// The logged job of the sensor with that serial (the last one), or an empty job.
  joblog::Job LoggedJobOf(const std::string& serial) const {
    joblog::Job found;
    for (const joblog::Job& job : LoggedJobs())
      if (job.serial == serial) found = job;
    EXPECT_FALSE(found.result.empty()) << "no job logged for " << serial;
    return found;
  }

  /// The line's result and changes agree with each other, with the sensor's memory (`expected`)
  /// and with the job log.
  void ExpectTold(const FlatObject& line, const States& expected, const std::string& serial) const {
    EXPECT_EQ(line.at("serial").text, serial);
    EXPECT_EQ(line.at("command").text, "write-config");
    EXPECT_EQ(ChangeStates(line), expected);
    EXPECT_EQ(line.at("result").text, ResultFor(expected));
    const joblog::Job job = LoggedJobOf(serial);
    EXPECT_EQ(job.operation, "save profile");
    EXPECT_EQ(job.result, line.at("result").text);
    EXPECT_EQ(ChangeStates(job), expected);
  }
};

TEST_F(NaructlAccount, AWriteCutAtAnyGroupTellsEachSettingsTrueState) {
  StartSite(3);
  enum class Cut { Silent, Refused, AnswerCut, SensorGone };
  const struct {
    const char* name;
    Cut cut;
    std::uint8_t fmt;
  } cases[] = {
      {"silent at the first change", Cut::Silent, FMT_SET_ADDRESS},
      {"silent in the middle", Cut::Silent, FMT_SET_TRANSMISSION_MODE},
      {"silent at the last change", Cut::Silent, FMT_SET_PREFIX_POSTFIX},
      {"refused at the first change", Cut::Refused, FMT_SET_ADDRESS},
      {"refused in the middle", Cut::Refused, FMT_SET_TRANSMISSION_MODE},
      {"refused at the last change", Cut::Refused, FMT_SET_PREFIX_POSTFIX},
      {"answer cut at the first change", Cut::AnswerCut, FMT_SET_ADDRESS},
      {"answer cut in the middle", Cut::AnswerCut, FMT_SET_TRANSMISSION_MODE},
      {"answer cut at the last change", Cut::AnswerCut, FMT_SET_PREFIX_POSTFIX},
      {"gone at the first change", Cut::SensorGone, FMT_SET_ADDRESS},
      {"gone in the middle", Cut::SensorGone, FMT_SET_TRANSMISSION_MODE},
      {"gone at the last change", Cut::SensorGone, FMT_SET_PREFIX_POSTFIX},
  };
  const std::map<std::uint8_t, std::string> settingOf = {{FMT_SET_ADDRESS, "address"},
                                                         {FMT_SET_TRANSMISSION_MODE, "transmissionMode"},
                                                         {FMT_SET_PREFIX_POSTFIX, "prefix"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sensor().ClearFaults();
    sensor().EditRecords(Site);
    const std::string file = ProfileFile(sensor());
    sensor().ClearLog();
    switch (c.cut) {
      case Cut::Silent:
      case Cut::SensorGone: sensor().InjectFault(sim::MakeFault(sim::FaultKind::Silence, c.fmt, 1000)); break;
      case Cut::Refused: sensor().InjectFault(sim::MakeFault(sim::FaultKind::Refuse, c.fmt, 1000)); break;
      case Cut::AnswerCut: sensor().InjectFault(sim::MakeFault(sim::FaultKind::Truncate, c.fmt, 1000)); break;
    }
    // The sensor goes away when the group's write reaches it (and gets no answer).
    std::thread remover;
    if (c.cut == Cut::SensorGone)
      remover = std::thread([&] {
        for (std::size_t seen = 0; sensor().WaitForFrames(seen + 1, 60s); ++seen)
          if (Received(sensor(), c.fmt)) return sensor().Stop();
      });
    const ToolRun run = RunTool({"write-config", file, "--json"}, kPasswordEnv);
    if (remover.joinable()) remover.join();

    States expected = HeldStates(sensor().Records().params);
    // Nothing can be read back from a sensor that is gone: the group in flight stays unknown.
    if (c.cut == Cut::SensorGone) {
      EXPECT_EQ(expected.at(settingOf.at(c.fmt)), "not written") << "the silent write was not stored";
      expected[settingOf.at(c.fmt)] = "unknown";
    }
    for (const auto& [name, state] : expected) EXPECT_NE(state, "corrupted") << name;
    ASSERT_TRUE(run.ended);
    const FlatObject line = OnlyObject(run);
    ASSERT_FALSE(line.empty());
    ExpectTold(line, expected, "A0000003");
    EXPECT_EQ(run.exitCode, ExitCodeFor(line.at("result").text)) << Joined(run.err);
    const std::string& error = line.at("error").text;
    const std::string group = settings::GroupName(c.fmt);
    switch (c.cut) {
      case Cut::Silent:
        EXPECT_NE(error.find("no valid answer to the write of " + group), std::string::npos) << error;
        break;
      case Cut::Refused:
        EXPECT_NE(error.find("refused by the sensor: " + group + " (status 1)"), std::string::npos) << error;
        EXPECT_EQ(error.find("did not answer"), std::string::npos) << error;
        break;
      case Cut::AnswerCut:
        // Performed, its answer cut: the read back finds it written.
        EXPECT_EQ(expected.at(settingOf.at(c.fmt)), "written");
        break;
      case Cut::SensorGone:
        EXPECT_NE(error.find("stay unknown"), std::string::npos) << error;
        EXPECT_NE(line.at("account").text.find("Unknown (sent, but no answer came"), std::string::npos);
        ASSERT_TRUE(sensor().Start());
        break;
    }
  }
}

TEST_F(NaructlAccount, SetWithTwoSettingsAndNoAnswerToTheSecondSaysWhichAreOnTheSensor) {
  StartSite(2);
  const struct {
    const char* name;
    sim::FaultKind fault;
    int exitCode;
    const char* result;
    const char* messageInterval;
  } cases[] = {
      // The sensor does not hear the second write: only the first is on it.
      {"not heard", sim::FaultKind::Silence, 6, "partly written", "not written"},
      // The sensor takes the second write and its answer is lost: both are on it.
      {"answer lost", sim::FaultKind::Truncate, 0, "ok", "written"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sensor().ClearFaults();
    sensor().EditRecords(Site);
    sensor().InjectFault(sim::MakeFault(c.fault, FMT_SET_MESSAGE_INTERVAL, 1000));
    const ToolRun run = RunTool({"set", "filterTime=30", "messageInterval=7", "--json"}, kPasswordEnv);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, c.exitCode) << Joined(run.err);
    const ParameterBlock now = sensor().Records().params;
    EXPECT_EQ(+now.transmission.filterTime, 30);
    EXPECT_EQ(+now.transmission.messageInterval, std::string(c.messageInterval) == "written" ? 7 : 1);
    const FlatObject line = OnlyObject(run);
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.at("result").text, c.result);
    const States expected = {{"filterTime", "written"}, {"messageInterval", c.messageInterval}};
    EXPECT_EQ(ChangeStates(line), expected);
    const joblog::Job job = LoggedJobOf("A0000002");
    EXPECT_EQ(job.result, c.result);
    EXPECT_EQ(ChangeStates(job), expected);
  }
}

TEST_F(NaructlAccount, CtrlCOnAWriteStopsAfterTheExchangeReadsBackAndLogs) {
  StartSite(2);
  const struct {
    const char* name;
    int signals;
    const char* transmissionMode;  ///< the state of the group in flight
  } cases[] = {
      {"once: what the sensor holds is read back", 1, "not written"},
      {"twice: no read back, the group in flight stays unknown", 2, "unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sensor().ClearFaults();
    sensor().EditRecords(Site);
    const std::string file = ProfileFile(sensor());
    sensor().ClearLog();
    // The transmission mode's write is never answered: the save waits there.
    sensor().InjectFault(sim::MakeFault(sim::FaultKind::Silence, FMT_SET_TRANSMISSION_MODE, 1000));
    ChildProcess child(Command({"write-config", file, "--json"}), Env());
    ASSERT_TRUE(child.started());
    for (std::size_t seen = 0; !Received(sensor(), FMT_SET_TRANSMISSION_MODE); ++seen)
      ASSERT_TRUE(sensor().WaitForFrames(seen + 1, 60s));
    for (int i = 0; i < c.signals; ++i) {
      // Two signals sent at once would merge into one: each is sent once the last was taken.
      ASSERT_TRUE(WaitUntilNoSignalPending(child.pid()));
      child.Signal(SIGINT);
    }
    ASSERT_TRUE(child.Wait(60s)) << "still writing after the signal";
    EXPECT_EQ(child.exitCode(), 130) << child.err;
    // Stopped after the exchange in progress: no later group was sent.
    EXPECT_LE(CountReceived(sensor(), FMT_SET_TRANSMISSION_MODE), 2u);
    EXPECT_FALSE(Received(sensor(), FMT_SET_PREFIX_POSTFIX));

    States expected = HeldStates(sensor().Records().params);
    EXPECT_EQ(expected.at("transmissionMode"), "not written");
    expected["transmissionMode"] = c.transmissionMode;
    const auto lines = ChildProcess::Lines(child.out);
    ASSERT_EQ(lines.size(), 1u) << child.out;
    const FlatObject line = ParseFlatObject(lines.front()).value_or(FlatObject{});
    ExpectTold(line, expected, "A0000002");
    EXPECT_NE(line.at("error").text.find("stopped on request"), std::string::npos) << line.at("error").text;
  }
}

TEST_F(NaructlAccount, AHangUpOrAClosedOutputDuringABatchLeavesEverySensorLoggedWithItsStates) {
  const std::vector<int> ports = {1, 2, 3};
  for (const int port : ports) {
    StartSite(port);
    sensors_.back()->InjectFault(sim::MakeFault(sim::FaultKind::Silence, FMT_SET_TRANSMISSION_MODE, 1000));
  }
  const std::string file = ProfileFile(sensor());  // the same profile for all, changed alike
  const struct {
    const char* name;
    bool closeOutput;  ///< else SIGHUP
  } cases[] = {{"hang-up", false}, {"closed output", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& sensor : sensors_) {
      sensor->EditRecords(Site);
      sensor->ClearLog();
    }
    std::vector<std::string> env = Env();
    env.push_back("NARU_TRACE=-");  // writes to standard error at every exchange
    ChildProcess child(Command({"write-config", file, "--ports", "COM1-COM3", "--json"}), env);
    ASSERT_TRUE(child.started());
    // Every sensor is waiting for the answer to its transmission mode.
    ASSERT_TRUE(child.ReadUntil(
        [&] {
          for (const auto& sensor : sensors_)
            if (!Received(*sensor, FMT_SET_TRANSMISSION_MODE)) return false;
          return true;
        },
        60s));
    if (c.closeOutput) child.CloseOutput();
    else child.Signal(SIGHUP);
    ASSERT_TRUE(child.Wait(60s)) << "still writing after the " << c.name;
    EXPECT_TRUE(child.exitedNormally()) << "ended by a signal";
    EXPECT_EQ(child.exitCode(), 130);

    std::map<std::string, FlatObject> byPort;
    for (const std::string& text : ChildProcess::Lines(child.out)) {
      const auto object = ParseFlatObject(text);
      ASSERT_TRUE(object.has_value()) << text;
      if (object->count("port") != 0) byPort[object->at("port").text] = *object;
    }
    if (!c.closeOutput) {
      EXPECT_EQ(byPort.size(), ports.size());
    }
    for (std::size_t i = 0; i < ports.size(); ++i) {
      char serial[16];
      std::snprintf(serial, sizeof serial, "A000000%d", ports[i]);
      SCOPED_TRACE(serial);
      const States expected = HeldStates(sensors_[i]->Records().params);
      EXPECT_EQ(ResultFor(expected), "partly written");
      // Each line says its own result and states; the log holds them whether printed or not.
      if (!c.closeOutput) {
        const FlatObject& line = byPort["COM" + std::to_string(ports[i])];
        ASSERT_FALSE(line.empty());
        ExpectTold(line, expected, serial);
      }
      const joblog::Job job = LoggedJobOf(serial);
      EXPECT_EQ(job.result, "partly written");
      EXPECT_EQ(ChangeStates(job), expected);
    }
  }
}

TEST_F(NaructlAccount, AWrongPasswordAndARefusedAuthorizationAreLoggedAsRefusedWithoutChanges) {
  StartSite(4);
  const std::string file = ProfileFile(sensor());
  // Ours: the password does not match the one read from the sensor; nothing is sent.
  const ToolRun wrong = RunTool({"write-config", file, "--json"}, {"NARU_PASSWORD=other"});
  EXPECT_EQ(wrong.exitCode, 5);
  const FlatObject wrongLine = OnlyObject(wrong);
  ASSERT_FALSE(wrongLine.empty());
  EXPECT_EQ(wrongLine.at("result").text, "refused");
  EXPECT_EQ(wrongLine.at("changes").text, "[]");
  // The sensor's: it will not authorize the write.
  sensor().InjectFault(sim::MakeFault(sim::FaultKind::Refuse, FMT_AUTHORIZE, 1000));
  const ToolRun refused = RunTool({"write-config", file, "--json"}, kPasswordEnv);
  EXPECT_EQ(refused.exitCode, 5) << Joined(refused.err);
  const FlatObject refusedLine = OnlyObject(refused);
  ASSERT_FALSE(refusedLine.empty());
  EXPECT_EQ(refusedLine.at("result").text, "refused");
  EXPECT_NE(refusedLine.at("error").text.find("refused by the sensor: the password (status 1)"), std::string::npos)
      << refusedLine.at("error").text;
  const auto jobs = LoggedJobs();
  ASSERT_EQ(jobs.size(), 2u);
  for (const joblog::Job& job : jobs) {
    EXPECT_EQ(job.result, "refused");
    EXPECT_TRUE(job.changes.empty());
    EXPECT_FALSE(job.error.empty());
  }
  EXPECT_EQ(HeldStates(sensor().Records().params).at("address"), "not written");
}

}  // namespace
}  // namespace naru

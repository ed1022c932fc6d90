// The writing commands of naructl run as a script would run them, against a simulated sensor on a
// pseudo-terminal: the password and where it comes from, the write, the read back and its
// mismatch, and the confirmation.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "joblog/JobDatabase.h"
#include "link/Codes.h"
#include "link/Records.h"
#include "sim/SensorModel.h"
#include "sim/SimSensor.h"
#include "tests/cli/FlatJson.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace naru {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::ParseFlatObject;

// The password the simulated sensor is given in SetUp. The tests feed it through standard input
// (sometimes as the literal "pw123456") or through NARU_PASSWORD, and several check that it never
// appears in output, errors or the job log.
constexpr const char* kSensorPassword = "pw123456";

// Outcome of one naructl run. ended is false when the process never started or did not finish
// within the wait, and exitCode keeps -1 only when it could not be started.
struct ToolRun {
  bool ended = false;
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Each test gets a fresh port folder, a fresh home folder and a started simulated sensor with a
// known password and serial, so tests share nothing.
class NaructlWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::SimOptions options;
    // naructl finds the sensor through this folder, given to it as NARU_PORT_DIR. Port number 3 is
    // why results report "COM3", and 19200 is the starting line speed that one test moves to 9600.
    options.portDir = dir_.path();
    options.portNumber = 3;
    options.baudRate = 19200;
    sensor_ = std::make_unique<sim::SimSensor>(options);
    // The serial 0x00C0FFEE is what the JSON result, the done message and the job log print as
    // "00C0FFEE".
    sensor_->EditRecords([](RecordData& r) {
      SetFieldText(r.params.password, kSensorPassword);
      r.params.device.serialId = 0x00C0FFEE;
    });
    std::string error;
    // A failed start aborts the test here, so no test body runs against a sensor that is not
    // there.
    ASSERT_TRUE(sensor_->Start(&error)) << error;
  }

  /// Runs naructl with `input` on its standard input, NARU_PASSWORD as given (none when null) and
  /// a home folder where nothing is remembered.
  ToolRun Run(std::vector<std::string> args, const std::string& input = "", const char* envPassword = nullptr) {
    // The file is rewritten on every call, so an empty input leaves an empty file; the "standard
    // input empty" case depends on this.
    const std::string stdinPath = dir_.path() + "/stdin";
    std::ofstream(stdinPath, std::ios::binary) << input;
    // Callers pass only the arguments; the program path goes in front as the first argument.
    args.insert(args.begin(), NARUCTL_PATH);
    // HOME and XDG_DATA_HOME both point at home_, so the job log lands at home_/naru/jobs.sqlite,
    // where LoggedJobs opens it.
    std::vector<std::string> env = {"HOME=" + home_.path(), "XDG_DATA_HOME=" + home_.path(),
                                    "NARU_PORT_DIR=" + dir_.path()};
    env.push_back(envPassword != nullptr ? std::string("NARU_PASSWORD=") + envPassword : "NARU_PASSWORD");
    ChildProcess child(args, env, stdinPath);
    ToolRun run;
    if (!child.started()) return run;
    // The bounded wait lets a hung naructl fail the test through ended instead of blocking the
    // suite.
    run.ended = child.Wait(60s);
    run.exitCode = child.exitCode();
    run.out = child.out;
    run.err = child.err;
    return run;
  }

  /// Write requests (authorizations included) that reached the sensor.
  std::size_t WritesReceived() const {
    std::size_t writes = 0;
    // The bool adds 0 or 1 per frame. Authorization frames count as writes, so a refused password
    // must not even have tried to authorize.
    for (const auto& frame : sensor_->FrameLog()) writes += !sim::SensorModel::IsRead(frame.fmt);
    return writes;
  }

  /// A configuration file: the sensor's settings with other values in every saved group, and a
  /// password and identity of another sensor, which must not be written.
  std::string ProfileFile() {
    // Starting from the sensor's own block leaves the other fields equal, so only the values set
    // below differ.
    ParameterBlock block = sensor_->Records().params;
    block.output.voltMaxMv = 7000;
    block.device.address = 42;
    block.transmission.filterTime = 99;
    block.calib.pointCount = 2;
    block.calib.points[0] = {0, 100};
    block.calib.points[1] = {800, 3900};
    block.transmission.messageInterval = 7;
    block.transmission.transmissionMode = 3;
    SetFieldText(block.prefix, "<<");
    SetFieldText(block.postfix, ">>");
    block.device.autocalib = 1;
    // The password and serial differ from the sensor's, so a test can tell whether either was
    // written.
    SetFieldText(block.password, "otherpw");
    block.device.serialId = 0x11111111;
    const std::string path = dir_.path() + "/site.kcfg";
    // The profile file holds the raw bytes of the ParameterBlock, sizeof block bytes in memory
    // layout.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(&block), sizeof block);
    // Keeping the block lets a test change one field and rewrite the same file, as the line-speed
    // test does.
    written_ = block;
    return path;
  }

  /// The jobs in the job log of the home folder, oldest first.
  std::vector<joblog::Job> LoggedJobs() const {
    std::string error;
    std::vector<joblog::Job> jobs;
    auto db = joblog::JobDatabase::Open(home_.path() + "/naru/jobs.sqlite", false, error);
    // On a failed open or query the failure is recorded and the list comes back as gathered so
    // far, so a size check after it fails as well.
    if (db == nullptr || !db->Query({}, jobs, error)) ADD_FAILURE() << error;
    return jobs;
  }

  test::TempDir dir_;
  test::TempDir home_;
  std::unique_ptr<sim::SimSensor> sensor_;
  ParameterBlock written_{};
};

TEST_F(NaructlWrite, WriteConfigWritesTheSavedGroupsWithTheSensorsOwnPasswordAndVerifies) {
  const std::string file = ProfileFile();
  // The password line ends with a newline. --json makes the first line of stdout a flat JSON
  // object.
  const ToolRun run = Run({"write-config", file, "--password-stdin", "--json"}, std::string(kSensorPassword) + "\n");
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // Only the first line is parsed; with no newline, find gives npos and substr keeps the whole
  // output.
  const auto json = ParseFlatObject(run.out.substr(0, run.out.find('\n')));
  ASSERT_TRUE(json.has_value()) << run.out;
  EXPECT_EQ(json->at("result").text, "ok");
  EXPECT_EQ(json->at("verified").text, "true");
  EXPECT_EQ(json->at("serial").text, "00C0FFEE");
  EXPECT_EQ(json->at("port").text, "COM3");
  EXPECT_EQ(json->at("command").text, "write-config");
  EXPECT_EQ(json->at("error").text, "");

  const ParameterBlock now = sensor_->Records().params;
  // Unary plus promotes narrow field types to int, so gtest prints numbers rather than characters.
  EXPECT_EQ(+now.output.voltMaxMv, 7000);
  EXPECT_EQ(+now.device.address, 42);
  EXPECT_EQ(+now.transmission.filterTime, 99);
  EXPECT_EQ(+now.calib.pointCount, 2);
  EXPECT_EQ(+now.calib.points[1].data, 3900);
  EXPECT_EQ(+now.transmission.messageInterval, 7);
  EXPECT_EQ(FieldText(now.prefix), "<<");
  EXPECT_EQ(+now.device.autocalib, 1);
  // Not part of a profile write: the sensor keeps its own.
  EXPECT_EQ(FieldText(now.password), kSensorPassword);
  EXPECT_EQ(+now.device.serialId, 0x00C0FFEEu);
  // Every write was authorized with the sensor's password.
  for (const auto& frame : sensor_->FrameLog())
    if (!sim::SensorModel::IsRead(frame.fmt) && frame.fmt != FMT_AUTHORIZE) {
      EXPECT_TRUE(frame.authorized) << int(frame.fmt);
    }
}

TEST_F(NaructlWrite, AProfileWithAnotherLineSpeedIsReadBackAtTheNewSpeed) {
  const std::string file = ProfileFile();
  // The profile now asks for 9600 while the sensor still runs at 19200.
  written_.device.sensorBaudRate = 9600;
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(&written_), sizeof written_);
  const ToolRun run = Run({"write-config", file}, "", kSensorPassword);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("read back and compared"), std::string::npos) << run.out;
  EXPECT_EQ(sensor_->LineSpeed(), 9600u);
  // The read back reached the sensor at its new speed.
  const auto log = sensor_->FrameLog();
  ASSERT_FALSE(log.empty());
  // The last frame is a read of the prefix and postfix, logged at 9600 and answered, so the read
  // back came after the speed switch. In the --no-verify run below, the speed set is the last
  // frame instead.
  EXPECT_EQ(log.back().fmt, FMT_GET_PREFIX_POSTFIX);
  EXPECT_EQ(log.back().lineSpeed, 9600u);
  EXPECT_TRUE(log.back().answered);
}

TEST_F(NaructlWrite, PasswordSourcesAndTheirRefusals) {
  // Accepted sources exit 0 and every refusal exits 5. "none anywhere" puts the password on
  // standard input without --password-stdin, so it is not taken. "pw1234" and "pw1234567" show
  // that a prefix or an extension of the password is refused.
  const struct {
    const char* name;
    std::vector<std::string> extraArgs;
    std::string input;
    const char* envPassword;
    int exitCode;
  } cases[] = {
      {"standard input", {"--password-stdin"}, "pw123456\n", nullptr, 0},
      {"standard input, CRLF and no newline at the end", {"--password-stdin"}, "pw123456\r", nullptr, 0},
      {"environment", {}, "", kSensorPassword, 0},
      {"standard input wins over the environment", {"--password-stdin"}, "pw123456\n", "wrong", 0},
      {"wrong on standard input", {"--password-stdin"}, "PW123456\n", nullptr, 5},
      {"a prefix of the password", {"--password-stdin"}, "pw1234\n", nullptr, 5},
      {"wrong in the environment", {}, "", "pw1234567", 5},
      {"standard input empty", {"--password-stdin"}, "", nullptr, 5},
      {"none anywhere", {}, "pw123456\n", nullptr, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the log per case makes WritesReceived count only this run. ProfileFile rewrites the
    // file each time.
    sensor_->ClearLog();
    std::vector<std::string> args = {"write-config", ProfileFile()};
    args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
    const ToolRun run = Run(args, c.input, c.envPassword);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    if (c.exitCode == 0) continue;
    EXPECT_EQ(WritesReceived(), 0u) << "a write reached the sensor";
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("naructl: ")) << run.err;
    // No password, the sensor's or the one tried, in what the user sees.
    for (const char* secret : {kSensorPassword, "PW123456", "pw1234"})
      EXPECT_EQ(run.err.find(secret), std::string::npos) << run.err;
  }
}

TEST_F(NaructlWrite, APasswordArgumentIsRefusedWithoutRepeatingIt) {
  // Three spellings of a password argument (joined with =, as a separate value, and --pw=). Each
  // must fail as a usage error (2), point to --password-stdin, mention the process list and not
  // echo the value.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"write-config", "x.kcfg", "--password=Secret7"},
                                               std::vector<std::string>{"factory-reset", "--password", "Secret7"},
                                               std::vector<std::string>{"password", "change", "--pw=Secret7"}}) {
    SCOPED_TRACE(args.front());
    const ToolRun run = Run(args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err.find("Secret7"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--password-stdin"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("process list"), std::string::npos) << run.err;
  }
  // Checked once after all three runs: no frame of any kind reached the sensor.
  EXPECT_TRUE(sensor_->FrameLog().empty());
}

TEST_F(NaructlWrite, AWriteTheSensorAcknowledgesButLosesIsAMismatchUnlessNotVerified) {
  const std::string file = ProfileFile();
  // The filter time and the calibration table are acknowledged and then forgotten.
  sensor_->InjectFault(sim::MakeFault(sim::FaultKind::Ignore, FMT_SET_FILTER_TIME));
  sensor_->InjectFault(sim::MakeFault(sim::FaultKind::Ignore, FMT_SET_CALIB_TABLE));
  const ToolRun run = Run({"write-config", file, "--password-stdin"}, "pw123456\n");
  ASSERT_TRUE(run.ended);
  // Exit 4 marks a read-back mismatch, apart from 5 for a refused password and 2 for a usage
  // error.
  EXPECT_EQ(run.exitCode, 4);
  // The sensor acknowledged every group: the account says so, the read back says otherwise.
  EXPECT_TRUE(run.out.starts_with("Written: ")) << run.out;
  EXPECT_NE(run.err.find("differs in: filter time and calibration table\n"), std::string::npos) << run.err;

  // filterTime is set to 10 so that after an unverified run where the write is ignored again, 10
  // (not the profile's 99) shows the loss went unnoticed.
  sensor_->EditRecords([](RecordData& r) { r.params.transmission.filterTime = 10; });
  sensor_->InjectFault(sim::MakeFault(sim::FaultKind::Ignore, FMT_SET_FILTER_TIME));
  sensor_->ClearLog();
  // With --no-verify, the run exits 0 and reports verified false although the write was lost.
  const ToolRun unverified = Run({"write-config", file, "--password-stdin", "--no-verify", "--json"}, "pw123456\n");
  EXPECT_EQ(unverified.exitCode, 0) << unverified.err;
  EXPECT_NE(unverified.out.find("\"verified\":false"), std::string::npos) << unverified.out;
  EXPECT_EQ(+sensor_->Records().params.transmission.filterTime, 10);
  // Nothing is read after the last write.
  const auto log = sensor_->FrameLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().fmt, FMT_SET_BAUD_RATE);

  // Both writes are in the job log: the first as a mismatch naming what differs, the second as
  // done; each with what it changed, and no password among the values.
  const auto jobs = LoggedJobs();
  // Both runs used the same home folder, so both jobs are in one log; oldest first puts the
  // mismatch at index 0.
  ASSERT_EQ(jobs.size(), 2U);
  EXPECT_EQ(jobs[0].result, "mismatch");
  EXPECT_EQ(jobs[0].error, "read back differs in: filter time and calibration table");
  EXPECT_EQ(jobs[1].result, "ok");
  for (const auto& job : jobs) {
    EXPECT_EQ(job.program, "naructl");
    EXPECT_EQ(job.operation, "save profile");
    EXPECT_EQ(job.serial, "00C0FFEE");
    EXPECT_EQ(job.port, "COM3");
    // Both jobs record filterTime with the profile's 99, including the first run, where the sensor
    // dropped it. Old values must not contain the sensor's password, and new values must not
    // contain the profile's.
    const auto filter = std::find_if(job.changes.begin(), job.changes.end(),
                                     [](const joblog::Change& c) { return c.name == "filterTime"; });
    ASSERT_NE(filter, job.changes.end());
    EXPECT_EQ(filter->newValue, "99");
    for (const auto& change : job.changes) {
      EXPECT_EQ(change.oldValue.find("pw123456"), std::string::npos);
      EXPECT_EQ(change.newValue.find("otherpw"), std::string::npos);
    }
  }
}

TEST_F(NaructlWrite, ConfirmedCommandsNeedYesWithoutATerminalAndThenDoWhatTheWindowDoes) {
  // Standard input is a file here, not a terminal, so each command must refuse without --yes.
  // check then inspects the records left after the confirmed run.
  const struct {
    std::vector<std::string> args;
    std::function<void(const RecordData&)> check;
  } cases[] = {
      {{"calibrate", "empty"},
       [](const RecordData& r) { EXPECT_EQ(+r.params.device.maxCalibFreq, +r.working.oscFrequency); }},
      {{"calibrate", "full"},
       [](const RecordData& r) { EXPECT_EQ(+r.params.device.minCalibFreq, +r.working.oscFrequency); }},
      {{"factory-reset"}, [](const RecordData& r) { EXPECT_EQ(+r.params.transmission.filterTime, 10); }},
      {{"defaults"},
       [](const RecordData& r) {
         EXPECT_EQ(FieldText(r.params.prefix), "AAA");
         EXPECT_EQ(+r.params.output.actualLength, 10000);
         EXPECT_EQ(+r.params.transmission.transmissionMode, 1);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
    // Values that none of the commands leave behind are reset before every case, so each check
    // sees this command's effect and not the previous case's.
    sensor_->EditRecords([](RecordData& r) {
      r.params.transmission.filterTime = 200;
      r.params.device.maxCalibFreq = 1;
      r.params.device.minCalibFreq = 2;
      SetFieldText(r.params.prefix, "old");
    });
    sensor_->ClearLog();
    const ToolRun refused = Run(c.args, "", kSensorPassword);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("add --yes"), std::string::npos) << refused.err;
    // An empty log means not even a read was sent before the refusal.
    EXPECT_TRUE(sensor_->FrameLog().empty()) << "the sensor was asked before the confirmation";

    std::vector<std::string> confirmed = c.args;
    confirmed.push_back("--yes");
    const ToolRun run = Run(confirmed, "", kSensorPassword);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(" is done: sensor 00C0FFEE on COM3"), std::string::npos) << run.out;
    c.check(sensor_->Records());
  }
}

TEST_F(NaructlWrite, ACalibrationTheSensorDoesNotKeepIsAMismatch) {
  // The full-level command is acknowledged and then dropped, so the read back exits 4, and the
  // message goes on to say what the sensor keeps.
  sensor_->InjectFault(sim::MakeFault(sim::FaultKind::Ignore, FMT_SET_FULL));
  const ToolRun run = Run({"calibrate", "full", "--yes"}, "", kSensorPassword);
  EXPECT_EQ(run.exitCode, 4);
  EXPECT_NE(run.err.find("differs in: full level (the sensor keeps"), std::string::npos) << run.err;
}

TEST_F(NaructlWrite, PasswordChangeTakesTheNewPasswordFromTheNextLineAndVerifiesIt) {
  // Line one is the current password and line two the new one, written in UTF-8. The two-byte
  // sequence is stored as the single code-page byte 0xE9.
  const ToolRun run = Run({"password", "change", "--password-stdin"}, "pw123456\nn\xc3\xa9w-pw\n");
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(FieldText(sensor_->Records().params.password), std::string("n\xe9w-pw"));  // in the code page
  // Only the ASCII tail is searched, so an echo in either encoding would be found.
  EXPECT_EQ(run.out.find("w-pw"), std::string::npos);

  // The window's rules for a new password; nothing reaches the sensor when one is broken.
  const struct {
    const char* name;
    std::string input;
    int exitCode;
  } refusals[] = {
      {"longer than 8 characters", "n\xc3\xa9w-pw\n123456789\n", 2},
      {"beyond the code page", "n\xc3\xa9w-pw\nabc\xe2\x82\xac\n", 2},
      {"no new password", "n\xc3\xa9w-pw\n", 2},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.name);
    sensor_->ClearLog();
    const ToolRun refused = Run({"password", "change", "--password-stdin"}, r.input);
    EXPECT_EQ(refused.exitCode, r.exitCode) << refused.err;
    EXPECT_TRUE(sensor_->FrameLog().empty());
    EXPECT_EQ(refused.err.find("123456789"), std::string::npos);
  }

  // From the environment, the new password is the first line.
  const ToolRun fromEnvironment = Run({"password", "change"}, "pw123456\n", "n\xc3\xa9w-pw");
  EXPECT_EQ(fromEnvironment.exitCode, 0) << fromEnvironment.err;
  EXPECT_EQ(FieldText(sensor_->Records().params.password), kSensorPassword);

  sensor_->InjectFault(sim::MakeFault(sim::FaultKind::Ignore, FMT_SET_NEW_PASSWORD));
  // The sensor acknowledges the new password and drops it. The mismatch exits 4 without echoing
  // the new password, and the old one stays in place.
  const ToolRun lost = Run({"password", "change"}, "zq7-x\n", kSensorPassword);
  EXPECT_EQ(lost.exitCode, 4);
  EXPECT_NE(lost.err.find("differs in: password"), std::string::npos) << lost.err;
  EXPECT_EQ(lost.err.find("zq7-x"), std::string::npos);
  EXPECT_EQ(FieldText(sensor_->Records().params.password), kSensorPassword);
}

TEST_F(NaructlWrite, PasswordChangeRefusesAnEmptyNewPasswordUnlessAskedFor) {
  // A script whose variable is unset sends an empty line: nothing reaches the sensor.
  const ToolRun refused = Run({"password", "change", "--password-stdin"}, std::string(kSensorPassword) + "\n\n");
  EXPECT_EQ(refused.exitCode, 2) << refused.err;
  EXPECT_NE(refused.err.find("the new password is empty; give --allow-empty"), std::string::npos) << refused.err;
  EXPECT_TRUE(sensor_->FrameLog().empty());
  EXPECT_EQ(FieldText(sensor_->Records().params.password), kSensorPassword);

  // Asked for on purpose, the sensor is left without a password.
  const ToolRun allowed =
      Run({"password", "change", "--password-stdin", "--allow-empty"}, std::string(kSensorPassword) + "\n\n");
  EXPECT_EQ(allowed.exitCode, 0) << allowed.err;
  // With --allow-empty the same input clears the sensor's password field.
  EXPECT_EQ(FieldText(sensor_->Records().params.password), "");
}

}  // namespace
}  // namespace naru

// naructl firmware run as a child process against the simulated sensor.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>

#include "firmware/core/UpgradeWorker.h"
#include "joblog/JobDatabase.h"
#include "link/Codes.h"
#include "sim/SimSensor.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FirmwareTestSupport.h"
#include "tests/support/TempDir.h"

namespace naru {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each test gets a simulated sensor on port 1 at 9600 bit/s and a five-line firmware file, then
// runs naructl as a child process whose settings come only from the environment that the test
// passes in.
class NaructlFirmwareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim = std::make_unique<sim::SimSensor>(sim::SimOptions{ports.path(), 1, 9600});
    std::string error;
    ASSERT_TRUE(sim->Start(&error)) << error;
    // The extended address line sets the base 0x08000000, so the three bytes at offset 0x2800 land
    // at 0x08002800, the address the tests read back; the end record and the check line follow,
    // giving the "5 lines" that the run reports.
    test::WriteFirmwareFile(file, {test::ExtendedAddressLine(0x08000000), test::HexLine(0, 0x2800, {7, 7, 7}),
                                   test::HexLine(0, 0x2C00, {1, 0, 3, 3}), ":00000001FF", test::TestCheckLine()});
  }
  /// Starts naructl with a private home (no settings file) and `env` on top.
  test::ChildProcess& Start(const std::vector<std::string>& args, std::vector<std::string> env) {
    // The first argument is the built naructl binary; the caller's arguments follow it.
    std::vector<std::string> argv{NARUCTL_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    // NARU_PORT_DIR points naructl at the simulator's ports, and the home and XDG folders at the
    // private directory, so the job log ends up at home/naru/jobs.sqlite.
    env.push_back("NARU_PORT_DIR=" + ports.path());
    env.push_back("HOME=" + home.path());
    env.push_back("XDG_CONFIG_HOME=" + home.path());
    env.push_back("XDG_DATA_HOME=" + home.path());  // the job log
    // Assigning child destroys the previous ChildProcess; child always holds the latest run, which
    // the unreadable-paths test reads after its loop.
    child = std::make_unique<test::ChildProcess>(argv, env);
    return *child;
  }
  /// Runs naructl to its end, as Start does.
  test::ChildProcess& Run(const std::vector<std::string>& args, std::vector<std::string> env) {
    test::ChildProcess& run = Start(args, std::move(env));
    // A timeout is recorded as a failure, but the process is still returned so that the caller's
    // checks also report.
    EXPECT_TRUE(run.Wait(std::chrono::seconds(60))) << "still running";
    return run;
  }
  std::vector<std::string> Settings(const std::string& checkLine = test::TestCheckLine()) const {
    // A check line other than the file's makes naructl refuse the file as invalid, as the job-log
    // and failure tests use.
    return {"NARU_FW_PASSPHRASE=" + test::kTestPassPhrase, "NARU_FW_CHECKLINE=" + checkLine};
  }

  test::TempDir ports;
  test::TempDir home;
  std::string file = home.File("new.hex");
  // Held by pointer so that the signal test can replace it with a fresh sensor.
  std::unique_ptr<sim::SimSensor> sim;
  std::unique_ptr<test::ChildProcess> child;
};

TEST_F(NaructlFirmwareTest, UpdatesTheSensorAndLogsLikeTheDialog) {
  auto& run = Run({"firmware", file}, Settings());
  ASSERT_EQ(run.exitCode(), 0) << run.err;
  // The expected texts are matched as substrings and are copied exactly as naructl prints them,
  // spelling and trailing blanks included; any change on either side breaks the match.
  for (const char* expected :
       {"Firmware path: ", "Firmware size: 5 lines \n", "Validating firmware ... \n",
        "Firmware is valid - version: 1.0.3, Sensor Type: RS485\n", "Reseting the device ... DONE \n",
        "Programming... \n", "...\n", " Upgrade firmware sucessfully! \n", "Sensor running again on COM1 at 9600"})
    EXPECT_NE(run.out.find(expected), std::string::npos) << expected << " in:\n" << run.out;
  // Flash at 0x08002800 holds the three bytes, and the sensor is out of its bootloader, running
  // its application again.
  EXPECT_EQ(sim->Bootloader().ReadFlash(0x08002800, 3), (Bytes{7, 7, 7}));
  EXPECT_FALSE(sim->InBootloader());
}

TEST_F(NaructlFirmwareTest, EveryRunIsInTheJobLogWithTheVersionItReplaced) {
  // Taken before any run, so the job log's old version can be checked against what the sensor
  // reported.
  const RecordData before = sim->Records();
  ASSERT_EQ(Run({"firmware", file}, Settings()).exitCode(), 0);
  // The same file with a check line of 'C's must fail with exit status 1.
  ASSERT_EQ(Run({"firmware", file}, Settings(std::string(64, 'C'))).exitCode(), 1);

  std::string error;
  std::vector<joblog::Job> jobs;
  auto db = joblog::JobDatabase::Open(home.File("naru/jobs.sqlite"), false, error);
  ASSERT_NE(db, nullptr) << error;
  ASSERT_TRUE(db->Query({}, jobs, error)) << error;
  // Jobs come back in run order: index 0 is the successful run, index 1 the refused one.
  ASSERT_EQ(jobs.size(), 2u);
  const FirmwareVersion& old = before.params.fwVersion;
  const std::string oldVersion =
      std::to_string(old.major) + "." + std::to_string(old.minor) + "." + std::to_string(old.patch);
  EXPECT_EQ(jobs[0].program, "naructl");
  EXPECT_EQ(jobs[0].operation, "firmware update");
  EXPECT_EQ(jobs[0].serial, joblog::SerialText(before.params.device.serialId));
  EXPECT_EQ(jobs[0].port, "COM1");
  EXPECT_EQ(jobs[0].result, "ok");
  // The one change recorded takes the firmware version from the sensor's old version to the
  // image's 1.0.3.
  EXPECT_EQ(jobs[0].changes, (std::vector<joblog::Change>{{"Firmware", "version", oldVersion, "1.0.3"}}));
  // The file that fails its check is refused before the sensor is touched; the attempt is logged.
  EXPECT_EQ(jobs[1].result, "failed");
  EXPECT_EQ(jobs[1].error, UpgradeResultText(UPGRADE_INVALID_FIRMWARE));
  // The refused run touched no sensor, so it records no change.
  EXPECT_TRUE(jobs[1].changes.empty());
}

TEST_F(NaructlFirmwareTest, SeveralSensorsAndNoneNamedIsRefusedBeforeAnythingIsSent) {
  // Distinct serial IDs let the refusal message name each sensor.
  sim->EditRecords([](RecordData& r) { r.params.device.serialId = 0x5E000001; });
  // A second sensor on port 2 at 19200 bit/s, shown by naructl as COM2.
  sim::SimSensor second(sim::SimOptions{ports.path(), 2, 19200});
  second.EditRecords([](RecordData& r) { r.params.device.serialId = 0x5E000002; });
  std::string error;
  ASSERT_TRUE(second.Start(&error)) << error;
  const auto updated = [](sim::SimSensor& sensor) {
    return sensor.Bootloader().ReadFlash(0x08002800, 3) == Bytes{7, 7, 7};
  };
  // Any FMT_ENTER_BOOTLOADER frame in the sensor's log means naructl asked it to switch to its
  // bootloader.
  const auto switched = [](sim::SimSensor& sensor) {
    for (const auto& frame : sensor.FrameLog())
      if (frame.fmt == FMT_ENTER_BOOTLOADER) return true;
    return false;
  };
  // Plain and --json runs must both exit with 2 and write nothing to stdout.
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json);
    auto& run =
        Run(json ? std::vector<std::string>{"firmware", "--json", file} : std::vector<std::string>{"firmware", file},
            Settings());
    EXPECT_EQ(run.exitCode(), 2);
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_NE(run.err.find("naructl: 2 sensors answered: COM1 (serial ID 5E000001), COM2 (serial ID 5E000002); "
                           "nothing was written. Name the sensor with --port COMn, or add --first"),
              std::string::npos)
        << run.err;
  }
  // After both refusals, neither sensor got the switch command, entered its bootloader or had its
  // flash changed.
  for (sim::SimSensor* sensor : {sim.get(), &second}) {
    EXPECT_FALSE(switched(*sensor));
    EXPECT_FALSE(sensor->InBootloader());
    EXPECT_FALSE(updated(*sensor));
  }

  // The named sensor alone is updated, whichever port it is on; --first takes the first.
  auto& named = Run({"firmware", file, "--port", "com2"}, Settings());
  // The lower-case "com2" is accepted as the port name.
  ASSERT_EQ(named.exitCode(), 0) << named.err;
  EXPECT_NE(named.out.find("Sensor running again on COM2 at 19200"), std::string::npos) << named.out;
  EXPECT_TRUE(updated(second));
  // The sensor on COM1 was neither switched nor flashed by the named run.
  EXPECT_FALSE(switched(*sim));
  EXPECT_FALSE(updated(*sim));
  // With both sensors present, --first updates the one on COM1.
  auto& first = Run({"firmware", file, "--first"}, Settings());
  ASSERT_EQ(first.exitCode(), 0) << first.err;
  EXPECT_NE(first.out.find("Sensor running again on COM1 at 9600"), std::string::npos) << first.out;
  EXPECT_TRUE(updated(*sim));
}

TEST_F(NaructlFirmwareTest, JsonResult) {
  auto& run = Run({"firmware", "--json", file}, Settings());
  ASSERT_EQ(run.exitCode(), 0) << run.err;
  // The whole output is compared; the serial is that of the unedited simulated sensor, and
  // sensorFoundAgain reports that it answered after the update.
  EXPECT_EQ(run.out,
            "{\"port\":\"COM1\",\"serial\":\"1A2B3C4D\",\"result\":\"UPGRADE_SUCCESS\",\"error\":\"\","
            "\"imageVersion\":\"1.0.3\",\"imageSensorType\":\"RS485\",\"sensorFoundAgain\":\"yes\"}\n");
}

// Four failures, each with exit status 1; usage errors use 2 instead.
TEST_F(NaructlFirmwareTest, EveryFailureHasAClearMessageAndExitOne) {
  {
    // Empty values count as unset: no pass phrase is configured.
    auto& run = Run({"firmware", file}, {"NARU_FW_PASSPHRASE=", "NARU_FW_CHECKLINE="});
    EXPECT_EQ(run.exitCode(), 1);
    EXPECT_NE(run.err.find("No firmware pass phrase is configured"), std::string::npos) << run.err;
    // An empty frame log shows the settings are checked before any port is used.
    EXPECT_TRUE(sim->FrameLog().empty()) << "the sensor is not even looked for";
  }
  {
    auto& run = Run({"firmware", file}, Settings(std::string(64, 'C')));
    EXPECT_EQ(run.exitCode(), 1);
    EXPECT_NE(run.out.find("Invalid firmware \n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Failed to upgrade firmware! \n"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("(UPGRADE_INVALID_FIRMWARE)"), std::string::npos) << run.err;
  }
  {
    // A file that does not exist ends as UPGRADE_OPEN_FAILED.
    auto& run = Run({"firmware", home.File("missing.hex")}, Settings());
    EXPECT_EQ(run.exitCode(), 1);
    EXPECT_NE(
        run.err.find("naructl: firmware update failed: the firmware file could not be opened (UPGRADE_OPEN_FAILED)"),
        std::string::npos)
        << run.err;
  }
  {
    // The simulated bootloader answers the erase with a NACK, which ends as UPGRADE_FLASH_FAILED.
    sim->Bootloader().InjectFault({sim::BootStage::Erase, sim::BootFaultKind::Nack});
    auto& run = Run({"firmware", file}, Settings());
    EXPECT_EQ(run.exitCode(), 1);
    EXPECT_NE(run.err.find("(UPGRADE_FLASH_FAILED)"), std::string::npos) << run.err;
  }
  // None of the four runs reached a Go counted by the simulated bootloader.
  EXPECT_EQ(sim->Bootloader().GoCount(), 0);
}

TEST_F(NaructlFirmwareTest, PathsThatCannotBeReadEndTheRunWithAReason) {
  const std::string fifo = home.File("pipe.hex");
  // The expected message shows that naructl refuses the FIFO as not a regular file instead of
  // blocking in the open.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // nobody writes to it: an open that waits hangs
  struct Case {
    std::string path;
    std::string reason;
    const char* result;
  };
  // The first three fail when the file is opened; only /proc/self/mem opens and then fails to
  // read, ending as UPGRADE_READ_FAILED.
  const Case cases[] = {
      {"/tmp", "Is a directory", "(UPGRADE_OPEN_FAILED)"},
      {fifo, "is a FIFO, not a regular file", "(UPGRADE_OPEN_FAILED)"},
      {"/dev/zero", "is a device, not a regular file", "(UPGRADE_OPEN_FAILED)"},
      // A regular file whose every read fails: offset 0 of the process's memory is never mapped.
      {"/proc/self/mem", "Input/output error after 0 bytes", "(UPGRADE_READ_FAILED)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto& run = Run({"firmware", c.path}, Settings());
    // exitedNormally means naructl ended on its own, not by a signal.
    EXPECT_TRUE(run.exitedNormally());
    EXPECT_EQ(run.exitCode(), 1);
    EXPECT_NE(run.err.find("naructl: " + c.path + ": " + c.reason + "\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.result), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("Failed to upgrade firmware! \n"), std::string::npos) << run.out;
  }
  // child holds the last case, /proc/self/mem, so this stdout line comes from that run.
  EXPECT_NE(child->out.find("Could not read the firmware file: Input/output error \n"), std::string::npos)
      << child->out;
  // An empty bootloader log shows that no case reached the sensor.
  EXPECT_TRUE(sim->Bootloader().Log().empty());
  EXPECT_FALSE(sim->InBootloader());
}

TEST_F(NaructlFirmwareTest, SigintAndSigtermEndARunningUpdateWithStatus130) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    // A fresh sensor each time; its bootloader never acknowledges a block, so unstopped the run
    // would retry the first record for minutes.
    sim.reset();
    // The old simulator is destroyed before the new one on the same port is created and started,
    // so a fault injected in an earlier pass does not carry over.
    sim = std::make_unique<sim::SimSensor>(sim::SimOptions{ports.path(), 1, 9600});
    std::string error;
    ASSERT_TRUE(sim->Start(&error)) << error;
    // Writes get no answer, so the run is still busy when the signal arrives.
    sim->Bootloader().InjectFault({sim::BootStage::Write, sim::BootFaultKind::Silence, -1, 1000});
    // Start rather than Run, because the test must signal the process while it runs.
    auto& run = Start({"firmware", file}, Settings());
    // Waiting for "Programming..." makes the signal arrive during the block writes, not before the
    // sensor is switched.
    ASSERT_TRUE(
        run.ReadUntil([&] { return run.out.find("Programming... \n") != std::string::npos; }, std::chrono::seconds(30)))
        << run.out << run.err;
    run.Signal(signal);
    ASSERT_TRUE(run.Wait(std::chrono::seconds(20))) << "still running after the signal";
    EXPECT_TRUE(run.exitedNormally());
    // SIGINT and SIGTERM both end the run with exit status 130 instead of killing the process.
    EXPECT_EQ(run.exitCode(), 130);
    // Stopped at the next command boundary: the sensor is left in its bootloader, and said so.
    EXPECT_NE(run.err.find("naructl: the firmware update was stopped\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("is left in its bootloader"), std::string::npos) << run.err;
  }
}

/// 96 records of 16 bytes from 0x08002800 in `path`; returns the image.
Bytes WriteLargerFirmware(const std::string& path) { return test::WriteImageFirmwareFile(path, 96, {1, 0, 3, 3}, 5); }

TEST_F(NaructlFirmwareTest, TerminatedMidWriteThenRecovered) {
  const Bytes image = WriteLargerFirmware(file);
  // A power cut is injected during the writes; the test waits until it has happened before sending
  // SIGTERM.
  sim->InjectPowerLoss(30, std::chrono::minutes(10));
  auto& update = Start({"firmware", file}, Settings());
  ASSERT_TRUE(sim->WaitForPowerLoss(std::chrono::seconds(60)));
  // Without the stop it would try the cut block for minutes.
  update.Signal(SIGTERM);
  ASSERT_TRUE(update.Wait(std::chrono::seconds(30)));
  EXPECT_EQ(update.exitCode(), 130) << update.err;
  EXPECT_NE(update.out.find("Update stopped by the user \n"), std::string::npos) << update.out;
  EXPECT_NE(update.err.find("naructl: the firmware update was stopped\n"), std::string::npos) << update.err;
  EXPECT_NE(update.err.find("naructl: the sensor on COM1 is left in its bootloader and does not run its application "
                            "until it is programmed again; recover it with: naructl firmware --recover " +
                            file + " --port COM1\n"),
            std::string::npos)
      << update.err;
  // The flash differs from the image: the update was cut off partway.
  EXPECT_NE(sim->Bootloader().ReadFlash(0x08002800, image.size()), image);

  // Once its power is back, the sensor starts in its bootloader, which recovery needs.
  sim->RestorePower();
  ASSERT_TRUE(sim->InBootloader());
  // Cleared so that the frame check below sees only the recovery's traffic.
  sim->ClearLog();
  auto& recover = Run({"firmware", "--recover", file, "--port", "COM1"}, Settings());
  ASSERT_EQ(recover.exitCode(), 0) << recover.err;
  for (const char* expected :
       {"Looking for a sensor in its bootloader on COM1\n", "Found a sensor in its bootloader on COM1 \n",
        "Programming... \n", " Upgrade firmware sucessfully! \n", "Sensor running again on COM1 at 9600"})
    EXPECT_NE(recover.out.find(expected), std::string::npos) << expected << " in:\n" << recover.out;
  // Recovery finds the sensor already in its bootloader, so it neither resets it nor sends
  // FMT_ENTER_BOOTLOADER.
  EXPECT_EQ(recover.out.find("Reseting the device"), std::string::npos);
  for (const auto& frame : sim->FrameLog()) EXPECT_NE(frame.fmt, FMT_ENTER_BOOTLOADER);
  EXPECT_EQ(sim->Bootloader().ReadFlash(0x08002800, image.size()), image);
  EXPECT_FALSE(sim->InBootloader());

  // The log says where the stop left the sensor, and names it again for the recovery, whose
  // bootloader cannot tell its serial number.
  std::string error;
  std::vector<joblog::Job> jobs;
  auto db = joblog::JobDatabase::OpenReadOnly(home.File("naru/jobs.sqlite"), error);
  ASSERT_TRUE(db && db->Query({}, jobs, error)) << error;
  // Two jobs: the stopped update first, then the recovery.
  ASSERT_EQ(jobs.size(), 2u);
  const std::string serial = joblog::SerialText(sim->Records().params.device.serialId);
  EXPECT_EQ(jobs[0].operation, "firmware update");
  EXPECT_EQ(jobs[0].result, "stopped");
  EXPECT_EQ(jobs[0].error, "the update was stopped before it was complete; the sensor is left in its bootloader");
  EXPECT_EQ(jobs[0].serial, serial);
  EXPECT_EQ(jobs[1].operation, "firmware recovery");
  EXPECT_EQ(jobs[1].result, "ok");
  EXPECT_EQ(jobs[1].port, "COM1");
  EXPECT_EQ(jobs[1].serial, serial);
}

// The adapter is pulled out while the blocks are written: naructl and its job log say that the
// sensor was lost, with its serial number, as the window does.
TEST_F(NaructlFirmwareTest, APulledCableIsALostSensor) {
  (void)WriteLargerFirmware(file);
  // Read before the simulator stops, because the check at the end compares the job log with it.
  const std::string serial = joblog::SerialText(sim->Records().params.device.serialId);
  sim->InjectPowerLoss(30, std::chrono::minutes(10));
  auto& update = Start({"firmware", file}, Settings());
  ASSERT_TRUE(sim->WaitForPowerLoss(std::chrono::seconds(60)));
  sim->Stop();  // the pseudo-terminal goes: what naructl sees of a pulled USB adapter
  // Losing the port must end the run on its own, with no signal sent.
  ASSERT_TRUE(update.Wait(std::chrono::seconds(60))) << "still running";
  EXPECT_EQ(update.exitCode(), 1) << update.err;
  EXPECT_NE(update.err.find("naructl: firmware update failed: the sensor stopped answering during the update (was "
                            "its cable pulled or its power cut?) (UPGRADE_SENSOR_LOST)\n"),
            std::string::npos)
      << update.err;
  // The message also warns that the sensor is left in its bootloader.
  EXPECT_NE(update.err.find("is left in its bootloader"), std::string::npos) << update.err;

  std::string error;
  std::vector<joblog::Job> jobs;
  auto db = joblog::JobDatabase::OpenReadOnly(home.File("naru/jobs.sqlite"), error);
  ASSERT_TRUE(db && db->Query({}, jobs, error)) << error;
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].operation, "firmware update");
  // A pulled cable is logged as "lost sensor", not as "failed" or "stopped".
  EXPECT_EQ(jobs[0].result, "lost sensor");
  EXPECT_EQ(jobs[0].serial, serial);
  EXPECT_EQ(jobs[0].port, "COM1");
}

TEST_F(NaructlFirmwareTest, RecoverRefusesAHealthySensorAndBadArguments) {
  {
    // Recovery on a sensor that runs its application fails with exit status 1 and an empty serial,
    // since no bootloader answered.
    auto& run = Run({"firmware", "--json", "--recover", file, "--port", "COM1"}, Settings());
    EXPECT_EQ(run.exitCode(), 1);
    EXPECT_EQ(run.out,
              "{\"port\":\"COM1\",\"serial\":\"\",\"result\":\"UPGRADE_NO_BOOTLOADER\",\"error\":\"no sensor "
              "waiting in its bootloader answered (a port whose sensor runs its application is left alone)\","
              "\"imageVersion\":\"1.0.3\",\"imageSensorType\":\"RS485\",\"sensorInBootloader\":\"no\"}\n");
    EXPECT_NE(run.err.find("(a port whose sensor runs its application is left alone)"), std::string::npos) << run.err;
    // Sums the bytes of every frame the simulator logged at 115200 bit/s.
    std::size_t frameBytes = 0;
    for (const auto& frame : sim->FrameLog())
      if (frame.lineSpeed == 115200) frameBytes += frame.bytes.size();
    // The simulator received no bytes at that speed beyond whole logged frames, so nothing else
    // was sent to the healthy sensor's bootloader.
    EXPECT_EQ(sim->BytesReceivedAt(115200), frameBytes) << "nothing but the application's read at 115200 bit/s";
    EXPECT_FALSE(sim->InBootloader());
  }
  const struct {
    std::vector<std::string> args;
    const char* message;
  } bad[] = {
      {{"firmware"}, "give either FILE or --recover FILE"},
      {{"firmware", file, "--recover", file}, "give either FILE or --recover FILE"},
      {{"firmware", "--recover", file, "--first"}, "--first belongs to an update"},
      {{"firmware", "--recover", file, "--port", "/dev/ttyS0"},
       "--port wants a port name COM1..COM255, not '/dev/ttyS0'"},
      {{"firmware", "--recover", file, "--port", "COM256"}, "--port wants a port name"},
  };
  // Cleared so that the empty-log check after the loop covers these runs only.
  sim->ClearLog();
  for (const auto& c : bad) {
    auto& run = Run(c.args, Settings());
    // Argument errors give exit status 2, apart from the exit status 1 used for failed updates.
    EXPECT_EQ(run.exitCode(), 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // Every bad argument list is refused before naructl sends anything on a port.
  EXPECT_TRUE(sim->FrameLog().empty());
  EXPECT_EQ(sim->BytesReceivedAt(115200), 0u);
}

}  // namespace
}  // namespace naru

// An update stopped by the user or cut by a power loss, and the recovery of a sensor left in its
// bootloader, against simulated sensors on pseudo-terminals.
#include <gtest/gtest.h>

#include "FirmwareRecorder.h"
#include "SimFirmwareFixture.h"
#include "firmware/core/FirmwareDialogLog.h"
#include "firmware/core/UpgradeWorker.h"
#include "joblog/JobDatabase.h"
#include "joblog/RecoveredSensor.h"
#include "joblog/SensorJobs.h"
#include "link/Codes.h"
#include "link/SimulatedClock.h"
#include "sim/SimCommands.h"
#include "tests/support/FirmwareTestSupport.h"
#include "tests/support/ShortTimeLimits.h"

namespace naru {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Event = test::FirmwareRecorder::Event;
using namespace std::chrono_literals;

constexpr std::size_t kRecords = 120;
constexpr std::int64_t kLines = kRecords + 3;  // with the address record, the end record and the check line

/// 16-byte records from 0x08002800 (the info block {2, 0, 5, RS485} at 0x08002C00), the end
/// record and the check line; returns the image.
Bytes WriteImageFile(const std::string& path) { return test::WriteImageFirmwareFile(path, kRecords, {2, 0, 5, 3}, 11); }

/// True when nothing holds the port any more: a port of our own opens it.
bool PortFree(const std::string& name) {
  CSerialPort other;
  return other.Open(name) == 1;
}

bool SwitchRequested(const sim::SimSensor& sensor) {
  for (const auto& frame : sensor.FrameLog())
    if (frame.fmt == FMT_ENTER_BOOTLOADER) return true;
  return false;
}

class RecoveryTest : public test::SimFirmwareFixture {
 public:
  UpgradeFwParam Param(bool recover, std::string port = {}) {
    UpgradeFwParam param{recorder, file, ERASE_MODE_PAGES, settings};
    param.recover = recover;
    param.recoveryPort = std::move(port);
    return param;
  }
  /// The final notification of a run started with StartUpgrade.
  Event RunEnd() {
    EXPECT_TRUE(recorder->WaitFor(FWU_FAILED, 60s) || recorder->WaitFor(FWU_SUCCEEDED, 1s));
    updater.WaitUntilIdle();
    const auto milestones = recorder->Milestones();
    return milestones.empty() ? Event{} : milestones.back();
  }

  test::TempDir files;
  std::string file = files.File("firmware.hex");
  Bytes image = WriteImageFile(file);
  FirmwareImageInfoStore info;
  CFirmwareUpdater updater{link, info};
  FirmwareSettings settings{test::kTestPassPhrase, test::TestCheckLine()};
  std::shared_ptr<test::FirmwareRecorder> recorder = std::make_shared<test::FirmwareRecorder>();
};

TEST_F(RecoveryTest, PowerLossMidWriteThenRecoveryLeavesTheWholeImage) {
  // The power fails on the 41st block and stays off until the test restores it.
  ASSERT_TRUE(sim::RunCommand(*sim, "fault powerloss 40 600000").ok);
  ASSERT_TRUE(updater.StartUpgrade(std::make_unique<UpgradeFwParam>(Param(false))));
  ASSERT_TRUE(sim->WaitForPowerLoss(60s));
  // The host goes on trying the cut block until it is told to stop.
  updater.RequestStop();
  EXPECT_EQ(RunEnd(), (Event{FWU_FAILED, UPGRADE_STOPPED}));
  EXPECT_EQ(recorder->LinesDone().back(), 41) << "the address record and 40 blocks";
  EXPECT_TRUE(trace.Has("Update stopped by the user \r\n"));
  EXPECT_TRUE(PortFree("COM1"));

  // Half of the cut block reached the flash; nothing after it.
  EXPECT_EQ(sim->Bootloader().ReadFlash(APPLICATION_START_ADDRESS, 40 * 16 + 8),
            Bytes(image.begin(), image.begin() + 648));
  EXPECT_EQ(sim->Bootloader().ReadFlash(APPLICATION_START_ADDRESS + 648, 8), Bytes(8, 0xFF));

  // Power back: the sensor waits in its bootloader, and a discovery no longer finds it.
  ASSERT_TRUE(sim::RunCommand(*sim, "power on").ok);
  EXPECT_FALSE(sim->PoweredOff());
  EXPECT_TRUE(sim->InBootloader());
  {
    SensorLink other;
    EXPECT_EQ(other.sensor.ScanPorts(), 0);
  }

  // The recovery finds it without the switch request and writes the whole image.
  sim->ClearLog();
  recorder = std::make_shared<test::FirmwareRecorder>();
  ASSERT_EQ(updater.UpgradeFirmware(Param(true)), UPGRADE_SUCCESS);
  EXPECT_EQ(recorder->Milestones(), (std::vector<Event>{{FWU_LINE_COUNT, kLines},
                                                        {FWU_BOOTLOADER_FOUND, 1},
                                                        {FWU_READY_TO_PROGRAM, 1},
                                                        {FWU_SUCCEEDED, kLines - 2}}));
  EXPECT_FALSE(SwitchRequested(*sim));
  EXPECT_EQ(sim->Bootloader().ReadFlash(APPLICATION_START_ADDRESS, image.size()), image);
  // It runs its application again: a discovery finds it.
  EXPECT_TRUE(SimInBootloader(false));
  ASSERT_EQ(link.sensor.ScanPorts(), 1);
  EXPECT_EQ(link.sensor.portName(), "COM1");
  EXPECT_EQ(link.sensor.baudRate(), 19200u);
}

TEST_F(RecoveryTest, StopAtEachBoundaryEndsTheRunWithItsOwnResult) {
  const struct {
    const char* name;
    std::uint32_t stopOn;  ///< the notification whose handler asks for the stop
    std::int64_t stopValue;
    bool switched;  ///< the sensor had gone to its bootloader
    std::vector<std::int64_t> linesDone;
  } cases[] = {
      {"after the validation", FWU_LINE_COUNT, -1, false, {}},
      {"in the pause after the switch", FWU_READY_TO_PROGRAM, -1, true, {}},
      {"between records", FWU_LINE_DONE, 3, true, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a sensor that runs its application.
    sim->Stop();
    ASSERT_TRUE(sim->Start());
    link.bootloaderEntered.store(0);
    ASSERT_EQ(link.sensor.ScanPorts(), 1);
    sim->ClearLog();
    sim->Bootloader().ClearLog();
    recorder = std::make_shared<test::FirmwareRecorder>();
    recorder->hook = [&](std::uint32_t what, std::int64_t value) {
      if (what == c.stopOn && (c.stopValue < 0 || value == c.stopValue)) updater.RequestStop();
    };
    ASSERT_TRUE(updater.StartUpgrade(std::make_unique<UpgradeFwParam>(Param(false))));
    EXPECT_EQ(RunEnd(), (Event{FWU_FAILED, UPGRADE_STOPPED}));
    EXPECT_EQ(recorder->LinesDone(), c.linesDone);
    EXPECT_EQ(sim->InBootloader(), c.switched);
    EXPECT_EQ(SwitchRequested(*sim), c.switched);
    EXPECT_EQ(sim->Bootloader().GoCount(), 0);
    if (c.switched) {
      // Stopped in the pause: not even the erase went out.
      if (c.linesDone.empty()) {
        EXPECT_TRUE(sim->Bootloader().Log().empty());
      }
      EXPECT_FALSE(link.sensor.IsOpen());
      EXPECT_TRUE(PortFree("COM1"));
    } else {
      // Untouched: the connection to the running sensor stays as it was.
      EXPECT_TRUE(link.sensor.IsOpen());
      EXPECT_EQ(link.bootloaderEntered.load(), 0);
    }
  }
  // A stop asked for while no run goes on does not reach the next run.
  updater.RequestStop();
  sim->Stop();
  ASSERT_TRUE(sim->Start());
  link.bootloaderEntered.store(0);
  ASSERT_EQ(link.sensor.ScanPorts(), 1);
  recorder = std::make_shared<test::FirmwareRecorder>();
  EXPECT_EQ(updater.UpgradeFirmware(Param(false)), UPGRADE_SUCCESS);
}

// The sensor goes away at each stage of an update: at the switch, the erase and the go (a power
// loss during a write is PowerLossMidWriteThenRecoveryLeavesTheWholeImage). No row reports success
// for work that did not complete, every run ends within its time limits, and afterwards the sensor
// is either found again by a scan (it never left its application) or the log offers the recovery,
// which then leaves the whole image in flash.
TEST_F(RecoveryTest, TheSensorVanishingAtEachStageEndsInAFindableOrRecoverableSensor) {
  // Each row waits out a silent sensor and most pause for the bootloader's start: simulated time
  // and the short limits of the tests.
  updater.SetClock(std::make_shared<SimulatedClock>());
  link.sensor.SetTimeLimits(test::kShortTimeLimits);
  const struct {
    const char* name;
    std::function<void(sim::SimSensor&)> cut;
    std::uint8_t result;
    bool leftInBootloader;
  } cases[] = {
      {"at the switch request",
       [](sim::SimSensor& s) { s.InjectFault(sim::MakeFault(sim::FaultKind::Silence, FMT_ENTER_BOOTLOADER, 1 << 30)); },
       UPGRADE_INIT_FW_MODE_FAILED, false},
      {"at the erase",
       [](sim::SimSensor& s) {
         s.Bootloader().InjectFault({sim::BootStage::Command, sim::BootFaultKind::Silence, 0x43, 1 << 30});
       },
       UPGRADE_SENSOR_LOST, true},
      {"at the go",
       [](sim::SimSensor& s) {
         s.Bootloader().InjectFault({sim::BootStage::Command, sim::BootFaultKind::Silence, 0x21, 1 << 30});
       },
       UPGRADE_SENSOR_LOST, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim->Stop();
    ASSERT_TRUE(sim->Start());
    sim->Bootloader().ClearFaults();
    link.bootloaderEntered.store(0);
    ASSERT_EQ(link.sensor.ScanPorts(), 1);
    recorder = std::make_shared<test::FirmwareRecorder>();
    c.cut(*sim);
    ASSERT_TRUE(updater.StartUpgrade(std::make_unique<UpgradeFwParam>(Param(false))));
    const Event end = RunEnd();
    const bool succeeded = c.result == UPGRADE_SUCCESS;
    EXPECT_EQ(end.first, succeeded ? FWU_SUCCEEDED : FWU_FAILED);
    if (!succeeded) {
      EXPECT_EQ(end.second, c.result);
    }
    // What the dialog's log makes of the run.
    FirmwareDialogLog log([] { return std::string(); });
    for (const auto& e : recorder->Events()) (void)log.OnFirmwareUpdate(e.first, e.second, info.Get());
    if (!succeeded) (void)log.OnFirmwareUpdate(FWU_FAILED, c.result, info.Get());
    EXPECT_EQ(log.text().find("Upgrade firmware sucessfully") != std::string::npos, succeeded) << log.text();
    EXPECT_EQ(sim->InBootloader(), c.leftInBootloader);
    EXPECT_EQ(log.text().find("The sensor is left in its bootloader") != std::string::npos, c.leftInBootloader)
        << log.text();
    sim->ClearFaults();
    sim->Bootloader().ClearFaults();
    if (c.leftInBootloader) {
      recorder = std::make_shared<test::FirmwareRecorder>();
      EXPECT_EQ(updater.UpgradeFirmware(Param(true, "COM1")), UPGRADE_SUCCESS);
    }
    if (c.leftInBootloader || succeeded) {
      EXPECT_EQ(sim->Bootloader().ReadFlash(0x08002800, image.size()), image);
    }
    link.sensor.ClosePort();
    EXPECT_EQ(link.sensor.ScanPorts(), 1) << "the sensor runs its application and is found again";
  }
}

// The cable is pulled while the blocks are written (the simulated sensor goes away with its
// pseudo-terminal): the run says it lost the sensor, not that the flash refused, and its entry
// names the sensor. The recovery of that sensor, once it is back in its bootloader, is logged
// with the same serial number, which the log holds and its bootloader cannot tell.
TEST_F(RecoveryTest, ACablePulledMidWriteIsALostSensorThatTheRecoveryNames) {
  std::vector<FirmwareRunReport> reports;  // told on the running thread: this one
  updater.SetRunEndedListener([&reports](const FirmwareRunReport& r) { reports.push_back(r); });
  // The sensor's identity as the window read it before the update.
  const std::uint32_t serialId = sim->Records().params.device.serialId;
  link.records.Edit([serialId](RecordData& d) { d.params.device.serialId = serialId; });
  const std::string serial = joblog::SerialText(serialId);
  recorder->hook = [this](std::uint32_t what, std::int64_t line) {
    if (what == FWU_LINE_DONE && line == 5) sim->Stop();
  };
  EXPECT_EQ(updater.UpgradeFirmware(Param(false)), UPGRADE_SENSOR_LOST);
  EXPECT_EQ(recorder->LinesDone().back(), 5) << "no line handled after the cut";
  EXPECT_EQ(trace.Count("The sensor stopped answering \r\n"), 1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].leftInBootloader);

  test::TempDir logDir;
  const std::string logPath = logDir.File("jobs.sqlite");
  std::string error;
  auto db = joblog::JobDatabase::Open(logPath, true, error);
  ASSERT_TRUE(db) << error;
  joblog::Job update = joblog::FirmwareJob(reports[0], "naru-configurator");
  EXPECT_EQ(update.result, joblog::kResultLost);
  EXPECT_EQ(update.serial, serial);
  EXPECT_EQ(update.port, "COM1");
  EXPECT_NE(update.error.find("stopped answering"), std::string::npos) << update.error;
  ASSERT_TRUE(db->Insert(update, error)) << error;

  // The cable is back; the sensor, whose application is half erased, waits in its bootloader.
  recorder->hook = nullptr;
  ASSERT_TRUE(sim->Start());
  ASSERT_EQ(link.sensor.ScanPorts(), 1);
  EnterBootloader();
  ASSERT_EQ(updater.UpgradeFirmware(Param(true, "COM1")), UPGRADE_SUCCESS);
  EXPECT_EQ(sim->Bootloader().ReadFlash(0x08002800, image.size()), image);
  ASSERT_EQ(reports.size(), 2u);
  joblog::Job recovery = joblog::FirmwareJob(reports[1], "naru-configurator");
  EXPECT_EQ(recovery.serial, "") << "the bootloader does not tell";
  joblog::NameRecoveredSensor(recovery, logPath);
  EXPECT_EQ(recovery.operation, joblog::kOpFirmwareRecovery);
  EXPECT_EQ(recovery.result, joblog::kResultOk);
  EXPECT_EQ(recovery.serial, serial);
}

TEST_F(RecoveryTest, StopEndsRetriesAtASilentSensor) {
  ASSERT_TRUE(sim::RunCommand(*sim, "fault powerloss 0").ok) << "the first block, silent for 5 s";
  ASSERT_TRUE(updater.StartUpgrade(std::make_unique<UpgradeFwParam>(Param(false))));
  ASSERT_TRUE(sim->WaitForPowerLoss(60s));
  updater.RequestStop();
  EXPECT_EQ(RunEnd(), (Event{FWU_FAILED, UPGRADE_STOPPED}));
  EXPECT_TRUE(sim->PoweredOff()) << "the run ended while the sensor was still silent";
  EXPECT_LT(updater.LastRunStats().writeCalls, std::size_t{WRITE_ATTEMPTS});
  EXPECT_TRUE(PortFree("COM1"));
}

TEST_F(RecoveryTest, PowerLossCommandsRefuseBadForms) {
  for (const char* bad : {"fault powerloss", "fault powerloss -1", "fault powerloss x", "fault powerloss 3 4000000",
                          "fault powerloss 1 2 3", "power off"})
    EXPECT_FALSE(sim::RunCommand(*sim, bad).ok) << bad;
  EXPECT_EQ(sim::RunCommand(*sim, "power on").message, "the power is on");
  // "clear" disarms a power loss: the update then runs through.
  ASSERT_TRUE(sim::RunCommand(*sim, "fault powerloss 0").ok);
  ASSERT_TRUE(sim::RunCommand(*sim, "clear").ok);
  EXPECT_EQ(updater.UpgradeFirmware(Param(false)), UPGRADE_SUCCESS);
  EXPECT_FALSE(sim->PoweredOff());
}

/// A healthy sensor on COM1 and one left in its bootloader on COM2.
class RecoveryPortsTest : public ::testing::Test {
 protected:
  void StartSensors(std::uint32_t healthySpeed) {
    bricked = std::make_unique<sim::SimSensor>(sim::SimOptions{dir.path(), 2, 9600});
    ASSERT_TRUE(bricked->Start());
    {
      // An update that got no further than the switch, before the healthy sensor was plugged in.
      SensorLink switcher;
      // Scanned again if a slow machine missed it, as the program's discovery would.
      int found = 0;
      for (int scan = 0; scan < 5 && found == 0; ++scan) found = switcher.sensor.ScanPorts();
      ASSERT_EQ(found, 1);
      ASSERT_EQ(switcher.sensor.InitFwMode(switcher.bootloaderEntered), 1);
    }
    healthy = std::make_unique<sim::SimSensor>(sim::SimOptions{dir.path(), 1, healthySpeed});
    ASSERT_TRUE(healthy->Start());
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!bricked->InBootloader() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(bricked->InBootloader());
    bricked->Bootloader().ClearLog();
  }
  /// Bytes the healthy sensor received at 115200 bit/s that were not application frames.
  std::size_t OtherBytesAt115200() const {
    std::size_t frames = 0;
    for (const auto& frame : healthy->FrameLog())
      if (frame.lineSpeed == 115200) frames += frame.bytes.size();
    return healthy->BytesReceivedAt(115200) - frames;
  }

  test::TempDir dir;
  test::PortDirScope scope{dir.path()};
  std::unique_ptr<sim::SimSensor> bricked;
  std::unique_ptr<sim::SimSensor> healthy;
};

TEST_F(RecoveryPortsTest, ASensorThatAnswersNormallyIsLeftAlone) {
  const struct {
    std::uint32_t healthySpeed;
    std::string port;
    UpgradeResult result;
  } cases[] = {
      {19200, "", UPGRADE_SUCCESS},
      {115200, "", UPGRADE_SUCCESS},
      {19200, "COM1", UPGRADE_NO_BOOTLOADER},
      {115200, "COM1", UPGRADE_NO_BOOTLOADER},
  };
  test::TempDir files;
  const std::string file = files.File("firmware.hex");
  const Bytes image = WriteImageFile(file);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.healthySpeed) + " bit/s, port '" + c.port + "'");
    ASSERT_NO_FATAL_FAILURE(StartSensors(c.healthySpeed));
    SensorLink link;
    FirmwareImageInfoStore info;
    CFirmwareUpdater updater(link, info);
    UpgradeFwParam param{nullptr, file, ERASE_MODE_PAGES, {test::kTestPassPhrase, test::TestCheckLine()}};
    param.recover = true;
    param.recoveryPort = c.port;
    EXPECT_EQ(updater.UpgradeFirmware(param), c.result);

    // The healthy sensor heard the application's read and nothing else at 115200 bit/s.
    EXPECT_FALSE(healthy->FrameLog().empty());
    EXPECT_EQ(OtherBytesAt115200(), 0u);
    EXPECT_FALSE(healthy->InBootloader());
    EXPECT_FALSE(SwitchRequested(*healthy));
    if (c.result == UPGRADE_SUCCESS) {
      EXPECT_EQ(link.sensor.portName(), "COM2");
      EXPECT_EQ(bricked->Bootloader().ReadFlash(APPLICATION_START_ADDRESS, image.size()), image);
      // It leaves its bootloader right after its answer to Go has gone out.
      const auto deadline = std::chrono::steady_clock::now() + 10s;
      while (bricked->InBootloader() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
      EXPECT_FALSE(bricked->InBootloader());
    } else {
      EXPECT_TRUE(bricked->Bootloader().Log().empty()) << "only the chosen port is looked at";
      EXPECT_FALSE(link.sensor.IsOpen());
    }
    healthy.reset();
    bricked.reset();
  }
}

}  // namespace
}  // namespace naru

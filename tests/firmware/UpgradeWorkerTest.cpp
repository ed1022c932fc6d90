// Whole update runs against the simulated sensor: the image in flash, every failure row, retries,
// one run at a time.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "FirmwareRecorder.h"
#include "SimFirmwareFixture.h"
#include "firmware/core/FirmwarePacker.h"
#include "firmware/core/LineCodec.h"
#include "firmware/core/UpgradeWorker.h"
#include "link/Codes.h"
#include "link/SimulatedClock.h"
#include "tests/support/FirmwareTestSupport.h"
#include "tests/support/ShortTimeLimits.h"

namespace naru {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Event = test::FirmwareRecorder::Event;
using sim::BootFault;
using sim::BootFaultKind;
using sim::BootStage;
using test::HexLine;
using test::TestCheckLine;

class UpgradeTest : public test::SimFirmwareFixture {
 public:  // the case tables below reach into the fixture
  UpgradeResult Upgrade(const std::string& path, int eraseMode = ERASE_MODE_PAGES) {
    return updater.UpgradeFirmware(path, eraseMode, recorder, settings);
  }
  /// Runs the thread body, which adds FWU_FAILED for a failed run.
  void UpgradeOnThreadBody(const std::string& path) {
    updater.UpgradeFwThread(
        std::make_unique<UpgradeFwParam>(UpgradeFwParam{recorder, path, ERASE_MODE_PAGES, settings}));
  }
  std::string SmallFirmware(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> lines = {test::ExtendedAddressLine(0x08000000), HexLine(0, 0x2800, {1, 2, 3, 4, 5}),
                                      HexLine(0, 0x2C00, {1, 0, 3, 2})};
    lines.insert(lines.end(), extra.begin(), extra.end());
    lines.push_back(":00000001FF");
    lines.push_back(TestCheckLine());
    test::WriteFirmwareFile(file, lines);
    return file;
  }
  bool SensorUntouched() const {
    return sim->FrameLog().empty() && sim->Bootloader().Log().empty() && !sim->InBootloader() &&
           link.bootloaderEntered.load() == 0;
  }

  test::TempDir files;
  std::string file = files.File("firmware.hex");
  FirmwareImageInfoStore info;
  CFirmwareUpdater updater{link, info};
  FirmwareSettings settings{test::kTestPassPhrase, TestCheckLine()};
  std::shared_ptr<test::FirmwareRecorder> recorder = std::make_shared<test::FirmwareRecorder>();
};

TEST_F(UpgradeTest, ImageWrittenThroughTheSensorEndsUpInItsFlash) {
  // 56 KiB from 0x08002800 (two type 04 records, as objcopy writes them), the info block at
  // 0x08002C00, the check line at the end.
  const Bytes image = test::MakeImage(0xE000, {2, 7, 1, 2}, 42);
  const std::string hex = test::ObjcopyIntelHex(files, image, APPLICATION_START_ADDRESS);
  ASSERT_FALSE(hex.empty());
  std::string error;
  const auto packed = PackFirmware(hex, test::kTestPassPhrase, TestCheckLine(), &error);
  ASSERT_TRUE(packed) << error;
  test::WriteAll(file, *packed);
  sim->Bootloader().FillFlash(APPLICATION_START_ADDRESS, Bytes(0xE000, 0x00));  // the old application

  ASSERT_EQ(Upgrade(file), UPGRADE_SUCCESS);

  EXPECT_EQ(sim->Bootloader().ReadFlash(APPLICATION_START_ADDRESS, image.size()), image);
  EXPECT_EQ(sim->Bootloader().ReadFlash(APPLICATION_START_ADDRESS + 0xE000, 16), Bytes(16, 0xFF));
  EXPECT_EQ(info.Get(), (FirmwareImageInfo{2, 7, 1, 2}));
  // objcopy: 04, 3584 data records, 04 in between, 05, 01; then the check line.
  const std::int64_t count = 2 + 0xE000 / 16 + 2 + 1;
  EXPECT_EQ(recorder->Milestones(),
            (std::vector<Event>{{FWU_LINE_COUNT, count}, {FWU_READY_TO_PROGRAM, 1}, {FWU_SUCCEEDED, count - 2}}));
  const auto done = recorder->LinesDone();
  ASSERT_EQ(done.size(), static_cast<std::size_t>(count - 2));
  for (std::size_t i = 0; i < done.size(); ++i) ASSERT_EQ(done[i], static_cast<std::int64_t>(i + 1));
  EXPECT_TRUE(trace.Has("Line: 0 :020000040800F2 \r\n"));
  EXPECT_EQ(sim->Bootloader().LastGoAddress(), APPLICATION_START_ADDRESS);
  EXPECT_EQ(link.bootloaderEntered.load(), 1);
  const auto stats = updater.LastRunStats();
  EXPECT_EQ(stats.recordsWritten, 0xE000u / 16);
  EXPECT_EQ(stats.decryptions, static_cast<std::size_t>(count)) << "each line decrypted once";

  // The sensor runs its application again and a new discovery finds it.
  EXPECT_TRUE(SimInBootloader(false));
  ASSERT_EQ(link.sensor.ScanPorts(), 1);
  EXPECT_EQ(link.sensor.portName(), "COM1");
  EXPECT_EQ(link.sensor.baudRate(), 19200u);
}

struct EarlyFailure {
  const char* name;
  std::function<std::string(UpgradeTest&)> makeFile;
  UpgradeResult result;
  std::vector<std::string> trace;
  bool lineCountSent;
};

TEST_F(UpgradeTest, FailuresBeforeTheSensorIsTouched) {
  const std::string open = "Thread upgrade FW, could not open file";
  const EarlyFailure cases[] = {
      {"missing file", [](UpgradeTest& t) { return t.files.File("missing.hex"); }, UPGRADE_OPEN_FAILED, {open}, false},
      {"empty path", [](UpgradeTest&) { return std::string(); }, UPGRADE_OPEN_FAILED, {open}, false},
      // Not regular files: each is refused at the open, none is waited on or read.
      {"folder", [](UpgradeTest& t) { return t.files.path(); }, UPGRADE_OPEN_FAILED, {open}, false},
      {"FIFO",
       [](UpgradeTest& t) {
         const std::string fifo = t.files.File("pipe.hex");
         EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
         return fifo;
       },
       UPGRADE_OPEN_FAILED,
       {open},
       false},
      {"device", [](UpgradeTest&) { return std::string("/dev/zero"); }, UPGRADE_OPEN_FAILED, {open}, false},
      {"larger than any firmware file",
       [](UpgradeTest& t) {
         test::WriteAll(t.file, "");
         std::filesystem::resize_file(t.file, CFirmwareFile::kMaxFileSize + 1);  // sparse: no disk used
         return t.file;
       },
       UPGRADE_OPEN_FAILED,
       {open},
       false},
      // A regular file whose every read fails (offset 0 of the process's memory is never mapped).
      {"read error",
       [](UpgradeTest&) { return std::string("/proc/self/mem"); },
       UPGRADE_READ_FAILED,
       {"Thread upgrade FW, could not read file: Input/output error after 0 bytes \r\n"},
       false},
      {"check line differs",
       [](UpgradeTest& t) {
         test::WriteFirmwareFile(t.file, {HexLine(0, 0x2800, {1}), ":00000001FF", FormCheckLine("another product")});
         return t.file;
       },
       UPGRADE_INVALID_FIRMWARE,
       {},
       false},
      {"other pass phrase",
       [](UpgradeTest& t) {
         test::WriteFirmwareFile(t.file, {HexLine(0, 0x2800, {1}), ":00000001FF"}, "another pass phrase");
         return t.file;
       },
       UPGRADE_INVALID_FIRMWARE,
       {"Firmware line 1 cannot be decoded \r\n"},
       false},
      {"record checksum",
       [](UpgradeTest& t) { return t.SmallFirmware({":0228000001020F"}); },
       UPGRADE_CHECKSUM_ERROR,
       {},
       true},
      {"check line early",
       [](UpgradeTest& t) { return t.SmallFirmware({TestCheckLine()}); },
       UPGRADE_NOT_A_RECORD,
       {},
       true},
      {"17 data bytes",
       [](UpgradeTest& t) { return t.SmallFirmware({HexLine(0, 0x2900, Bytes(17, 0x33))}); },
       UPGRADE_NOT_A_RECORD,
       {},
       true},
      {"no data record",
       [](UpgradeTest& t) {
         test::WriteFirmwareFile(t.file, {test::ExtendedAddressLine(0x08000000), ":00000001FF", TestCheckLine()});
         return t.file;
       },
       UPGRADE_INVALID_FIRMWARE,
       {"Firmware file holds no data record \r\n"},
       true},
  };
  for (const auto& c : cases) {
    recorder = std::make_shared<test::FirmwareRecorder>();
    const std::string path = c.makeFile(*this);
    trace.Clear();
    UpgradeOnThreadBody(path);
    std::vector<Event> expected;
    if (c.lineCountSent) expected.push_back({FWU_LINE_COUNT, 0});
    if (c.result == UPGRADE_READ_FAILED) expected.push_back({FWU_READ_ERROR, EIO});
    expected.push_back({FWU_FAILED, c.result});
    auto events = recorder->Events();
    if (c.lineCountSent && !events.empty()) events[0].second = 0;  // the count itself is not the point here
    EXPECT_EQ(events, expected) << c.name;
    EXPECT_EQ(TraceWithoutTransactions(), c.trace) << c.name;
    EXPECT_TRUE(SensorUntouched()) << c.name;
  }
}

struct LateFailure {
  const char* name;
  std::function<void(UpgradeTest&)> arrange;
  UpgradeResult result;
  std::string traceLine;
  std::vector<std::int64_t> linesDone;
};

TEST_F(UpgradeTest, FailuresFromTheBootloaderOn) {
  // Most rows pause for the bootloader's start, and the first waits out a silent write: simulated
  // time and the short limits of the tests.
  updater.SetClock(std::make_shared<SimulatedClock>());
  link.sensor.SetTimeLimits(test::kShortTimeLimits);
  const LateFailure cases[] = {
      {"application ignores the request",
       [](UpgradeTest& t) {
         sim::Fault silence;
         silence.kind = sim::FaultKind::Silence;
         silence.fmt = FMT_ENTER_BOOTLOADER;
         t.sim->InjectFault(silence);
       },
       UPGRADE_INIT_FW_MODE_FAILED,
       "ERROR: Init FW mode \r\n",
       {}},
      {"erase refused",
       [](UpgradeTest& t) {
         t.sim->Bootloader().InjectFault({BootStage::Erase, BootFaultKind::Nack});
       },
       UPGRADE_FLASH_FAILED,
       "Error: erase memory \r\n",
       {}},
      {"block refused 1000 times",
       [](UpgradeTest& t) {
         t.sim->Bootloader().InjectFault({BootStage::Write, BootFaultKind::Nack, -1, 1000});
       },
       UPGRADE_FLASH_FAILED,
       "Could not write to Flash \r\n",
       {1}},
      {"go refused",
       [](UpgradeTest& t) {
         t.sim->Bootloader().InjectFault({BootStage::Command, BootFaultKind::Nack, 0x21});
       },
       UPGRADE_GO_FAILED,
       "ERROR could not jump to application \r\n",
       {1, 2, 3}},
      {"file cut during the run",
       [](UpgradeTest& t) {
         t.recorder->hook = [&t](std::uint32_t what, std::int64_t) {
           if (what != FWU_READY_TO_PROGRAM) return;
           const std::string text = test::ReadAll(t.file);
           test::WriteAll(t.file, text.substr(0, text.find('\n') + 1));  // the first line only
         };
       },
       UPGRADE_FILE_TOO_SHORT,
       "",
       {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a sensor running its application.
    if (sim->InBootloader()) {
      link.sensor.Go(APPLICATION_START_ADDRESS);
      ASSERT_TRUE(SimInBootloader(false));
    }
    ASSERT_EQ(link.sensor.ScanPorts(), 1);
    recorder = std::make_shared<test::FirmwareRecorder>();
    sim->Bootloader().ClearFaults();
    SmallFirmware();
    c.arrange(*this);
    trace.Clear();
    UpgradeOnThreadBody(file);
    const auto milestones = recorder->Milestones();
    ASSERT_FALSE(milestones.empty());
    EXPECT_EQ(milestones.back(), (Event{FWU_FAILED, c.result}));
    EXPECT_EQ(recorder->LinesDone(), c.linesDone);
    if (!c.traceLine.empty()) {
      EXPECT_EQ(trace.Count(c.traceLine), 1);
    }
    EXPECT_FALSE(trace.Has("Upgrade sucessfully \r\n"));
  }
}

// The pause that lets the bootloader start runs on the updater's clock, and only when the run
// switched the sensor to its bootloader itself: a recovered bootloader is running already.
TEST_F(UpgradeTest, TheBootloaderStartPauseRunsOnTheUpdatersClock) {
  const auto clock = std::make_shared<SimulatedClock>();
  updater.SetClock(clock);
  SmallFirmware();
  auto start = clock->Now();
  ASSERT_EQ(Upgrade(file), UPGRADE_SUCCESS);
  EXPECT_EQ(clock->Now() - start, std::chrono::milliseconds(BOOTLOADER_START_PAUSE_MS));

  ASSERT_TRUE(SimInBootloader(false));
  ASSERT_EQ(link.sensor.ScanPorts(), 1);
  EnterBootloader();
  UpgradeFwParam recovery{recorder, file, ERASE_MODE_PAGES, settings};
  recovery.recover = true;
  recovery.recoveryPort = "COM1";
  start = clock->Now();
  ASSERT_EQ(updater.UpgradeFirmware(recovery), UPGRADE_SUCCESS);
  EXPECT_EQ(clock->Now(), start);
}

TEST_F(UpgradeTest, BlockRefusedTwiceThenAcceptedCompletes) {
  SmallFirmware();
  sim->Bootloader().InjectFault({BootStage::Write, BootFaultKind::Nack, -1, 2});
  // and the first three Write Memory commands refused at the command byte
  sim->Bootloader().InjectFault({BootStage::Command, BootFaultKind::Nack, 0x31, 3});
  ASSERT_EQ(Upgrade(file), UPGRADE_SUCCESS);
  EXPECT_EQ(updater.LastRunStats().recordsWritten, 2u);
  EXPECT_EQ(updater.LastRunStats().writeCalls, 2u + 5u);
  EXPECT_EQ(sim->Bootloader().ReadFlash(0x08002800, 5), (Bytes{1, 2, 3, 4, 5}));
  EXPECT_EQ(sim->Bootloader().ReadFlash(0x08002C00, 4), (Bytes{1, 0, 3, 2}));
  EXPECT_EQ(trace.Count("ERROR: wait ACK of write cmd \r\n"), 2);
  EXPECT_EQ(trace.Count("Could not receive ACK or NACK\r\n"), 3);
}

TEST_F(UpgradeTest, EraseRequestFollowsModeAndSensorFirmware) {
  const struct {
    int mode;
    std::uint8_t major;
    Bytes request;
  } cases[] = {
      {ERASE_MODE_PAGES, 1, {0x0B, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0xF4}},
      {ERASE_MODE_PAGES, 0, {0x13, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0xEC}},
      {ERASE_MODE_GLOBAL, 1, {0xFF, 0x00}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(link.sensor.ScanPorts(), 1);
    link.records.Edit([&](RecordData& d) { d.params.fwVersion.major = c.major; });
    sim->Bootloader().ClearLog();
    ASSERT_EQ(Upgrade(SmallFirmware(), c.mode), UPGRADE_SUCCESS);
    const auto log = sim->Bootloader().Log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0].host, (Bytes{0x43, 0xBC}));
    EXPECT_EQ(log[1].host, c.request);
  }
}

TEST_F(UpgradeTest, RunFiguresCountEveryBootloaderByteBothWays) {
  // The small image's dialogue, host and sensor bytes together, as the bootloader's worked bytes
  // lay it out: a command is 2 bytes and an acknowledgement; an address 4 bytes, a checksum and an
  // acknowledgement; a block its count byte, its data, a checksum and an acknowledgement.
  //   erase, 20 pages:  43 BC 79 | 13 00 .. 13 cs 79           3 + 22 + 1 = 26
  //   erase, global:    43 BC 79 | FF 00 79                    3 + 2 + 1  = 6
  //   write 5 bytes:    31 CE 79 | 00 28 00 08 cs 79 | 04 d*5 cs 79   3 + 6 + 8 = 17
  //   write 4 bytes:    the same with 4 data bytes                    3 + 6 + 7 = 16
  //   go:               21 DE 79 | 00 28 00 08 cs 79                  3 + 6     = 9
  const struct {
    int mode;
    std::size_t bytes;
  } cases[] = {{ERASE_MODE_PAGES, 26 + 17 + 16 + 9}, {ERASE_MODE_GLOBAL, 6 + 17 + 16 + 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(link.sensor.ScanPorts(), 1);
    ASSERT_EQ(Upgrade(SmallFirmware(), c.mode), UPGRADE_SUCCESS);
    EXPECT_EQ(updater.LastRunStats().bytesOnLine, c.bytes);
  }
}

TEST_F(UpgradeTest, OneRunAtATime) {
  SmallFirmware();
  std::mutex m;
  std::condition_variable cv;
  bool holding = false, release = false;
  recorder->hook = [&](std::uint32_t what, std::int64_t) {
    if (what != FWU_LINE_COUNT) return;
    std::unique_lock lock(m);
    holding = true;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
  };
  ASSERT_TRUE(updater.StartUpgrade(std::make_unique<UpgradeFwParam>(UpgradeFwParam{recorder, file, 0, settings})));
  ASSERT_TRUE(test::WaitUntil(m, cv, [&] { return holding; }));
  EXPECT_TRUE(updater.Running());
  auto second = std::make_shared<test::FirmwareRecorder>();
  EXPECT_FALSE(updater.StartUpgrade(std::make_unique<UpgradeFwParam>(UpgradeFwParam{second, file, 0, settings})));
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  ASSERT_TRUE(recorder->WaitFor(FWU_SUCCEEDED));
  updater.WaitUntilIdle();
  EXPECT_FALSE(updater.Running());
  EXPECT_TRUE(second->Events().empty());
  EXPECT_EQ(sim->Bootloader().GoCount(), 1);
  // Once the run has ended, the next one may start.
  ASSERT_TRUE(updater.StartUpgrade(
      std::make_unique<UpgradeFwParam>(UpgradeFwParam{second, files.File("missing.hex"), 0, settings})));
  ASSERT_TRUE(second->WaitFor(FWU_FAILED));
  EXPECT_EQ(second->Events(), (std::vector<Event>{{FWU_FAILED, UPGRADE_OPEN_FAILED}}));
}

TEST_F(UpgradeTest, DataRecordWithoutDataIsCountedButNotWritten) {
  // Its block would have to say "N = -1": the record has nothing to program.
  SmallFirmware({":00281000C8"});
  ASSERT_EQ(Upgrade(file), UPGRADE_SUCCESS);
  EXPECT_EQ(updater.LastRunStats().recordsWritten, 2u);
  EXPECT_EQ(recorder->LinesDone(), (std::vector<std::int64_t>{1, 2, 3, 4}));
  EXPECT_EQ(sim->Bootloader().ReadFlash(0x08002810, 1), Bytes{0xFF});
}

TEST_F(UpgradeTest, RunWithoutReceiverStillCompletes) {
  SmallFirmware();
  EXPECT_EQ(updater.UpgradeFirmware(file, ERASE_MODE_PAGES, nullptr, settings), UPGRADE_SUCCESS);
  EXPECT_EQ(sim->Bootloader().ReadFlash(0x08002800, 5), (Bytes{1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace naru

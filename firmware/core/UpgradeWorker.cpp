#include "firmware/core/UpgradeWorker.h"

#include <algorithm>
#include <charconv>
#include <cstddef>

#include "link/SensorLink.h"
#include "link/Trace.h"

namespace naru {
namespace {

// The last page of a page erase: 12 pages (0 to 11) for firmware 1.x.y, 20 for any other version.
constexpr std::uint8_t kLastPageOfFirmware1 = 11;
constexpr std::uint8_t kLastPageOfOthers = 19;

// The last two lines of a file (the end record and the check line, as a rule) are read by the
// validation alone and never programmed.
constexpr int kLinesNotProgrammed = 2;

// A Write Memory block: the count of data bytes less one, then the data bytes.
constexpr std::size_t kWriteBlockCountBytes = 1;
constexpr std::size_t kWriteBlockMax = kWriteBlockCountBytes + kHexRecordDataMax;

// Bootloader bytes on the line, both ways, for the run's figures.
constexpr std::size_t kAckBytes = 1;
constexpr std::size_t kChecksumBytes = 1;
constexpr std::size_t kCommandBytes = 2 + kAckBytes;  // the command byte and its complement
constexpr std::size_t kAddressBytes = 4 + kChecksumBytes + kAckBytes;
constexpr std::size_t kGlobalEraseBytes = 2;  // GLOBAL_ERASE and its complement

void Notify(const FirmwareReceiverHandle& window, std::uint8_t what, std::int64_t value) {
  if (window) window->OnFirmwareUpdate(what, value);
}

/// n of "COMn"; 0 for another name.
int PortNumber(const std::string& name) {
  int n = 0;
  if (name.rfind("COM", 0) != 0) return 0;
  const auto [end, error] = std::from_chars(name.data() + 3, name.data() + name.size(), n);
  return error == std::errc{} && end == name.data() + name.size() ? n : 0;
}

}  // namespace

std::vector<std::uint8_t> BuildEraseRequest(int eraseMode, std::uint8_t firmwareMajor) {
  if (eraseMode == ERASE_MODE_GLOBAL) return {GLOBAL_ERASE};
  const std::uint8_t last = firmwareMajor == 1 ? kLastPageOfFirmware1 : kLastPageOfOthers;
  std::vector<std::uint8_t> request{last};
  for (std::uint8_t page = 0; page <= last; ++page) request.push_back(page);
  return request;
}

CFirmwareUpdater::~CFirmwareUpdater() { WaitUntilIdle(); }

UpgradeResult CFirmwareUpdater::UpgradeFirmware(const std::string& path, int eraseMode,
                                                const FirmwareReceiverHandle& window,
                                                const FirmwareSettings& settings) {
  return UpgradeFirmware(UpgradeFwParam{window, path, eraseMode, settings});
}

UpgradeResult CFirmwareUpdater::UpgradeFirmware(const UpgradeFwParam& param) {
  std::lock_guard run(runMutex_);
  BeginStoppable(false);
  RunStats stats;
  FirmwareRunReport report = BeginReport(param);
  const auto start = std::chrono::steady_clock::now();
  const UpgradeResult result = Run(param, stats, report);
  stats.total = std::chrono::steady_clock::now() - start;
  EndStoppable();
  {
    std::lock_guard lock(statsMutex_);
    lastStats_ = stats;
  }
  report.result = result;
  if (runEnded_) runEnded_(report);
  return result;
}

FirmwareRunReport CFirmwareUpdater::BeginReport(const UpgradeFwParam& param) {
  FirmwareRunReport report;
  report.recover = param.recover;
  if (param.recover) return report;
  report.port = link_.sensor.portName();
  report.identityKnown = !report.port.empty();
  const RecordData records = link_.records.Snapshot();
  report.serial = records.params.device.serialId;
  report.versionBefore[0] = records.params.fwVersion.major;
  report.versionBefore[1] = records.params.fwVersion.minor;
  report.versionBefore[2] = records.params.fwVersion.patch;
  return report;
}

UpgradeResult CFirmwareUpdater::Run(const UpgradeFwParam& param, RunStats& stats, FirmwareRunReport& report) {
  const FirmwareReceiverHandle& window = param.window;
  CFirmwareFile file(param.settings.passPhrase, param.settings.expectedCheckLine, info_);
  file.SetDecodeOnce(decodeOnce_.load());
  struct Closer {
    CFirmwareFile& file;
    RunStats& stats;
    ~Closer() {
      file.Close();
      stats.decode = file.Stats().time;
      stats.decryptions = file.Stats().decryptions;
    }
  } closer{file, stats};
  CSensor& sensor = link_.sensor;
  bool inBootloader = false;
  // A stop ends the run here. A sensor already in its bootloader stays there, but the port is
  // given back, so that a program started anew (or the recovery) can reach it.
  const auto stopped = [&] {
    NARU_TRACE("Update stopped by the user \r\n");
    if (inBootloader) sensor.ClosePort();
    return UPGRADE_STOPPED;
  };

  // A bootloader command that failed without any reply from the sensor: it is gone from the line
  // (a pulled cable, its power cut), which says more than that its memory could not be written.
  const auto failedOrLost = [&](UpgradeResult failure) {
    if (!sensor.LastBootCommandUnanswered()) return failure;
    NARU_TRACE("The sensor stopped answering \r\n");
    return UPGRADE_SENSOR_LOST;
  };

  // A read error, in whichever reading: its own line in the receiver's log, then the result.
  const auto readFailed = [&] {
    stats.fileError = file.Error();
    Notify(window, FWU_READ_ERROR, file.Error().systemError);
    return UPGRADE_READ_FAILED;
  };

  if (!file.Open(param.path)) {
    stats.fileError = file.Error();
    NARU_TRACE("Thread upgrade FW, could not open file");
    return UPGRADE_OPEN_FAILED;
  }
  if (param.settings.passPhrase.empty()) {
    NARU_TRACE("No firmware pass phrase is configured \r\n");
    return UPGRADE_INVALID_FIRMWARE;
  }
  // The first reading decrypts and checks every line, so that a damaged or foreign file is refused
  // before anything goes to the sensor.
  std::uint16_t lineCount = 0;
  if (const UpgradeResult valid = file.Validate(lineCount); valid != UPGRADE_SUCCESS)
    return valid == UPGRADE_READ_FAILED ? readFailed() : valid;
  if (StopRequested()) return stopped();
  Notify(window, FWU_LINE_COUNT, lineCount);
  // The second reading parses every record, again before the sensor is touched, and picks up the
  // image's version and sensor type: the receiver logs them, and a recovery erases by them.
  const int lastLine = int{lineCount} - kLinesNotProgrammed;
  std::size_t dataRecords = 0;
  file.BeginReading();
  for (int line = 1; line <= lastLine; ++line) {
    if (StopRequested()) return stopped();
    HexRecord record;
    std::uint32_t address = 0;
    if (const UpgradeResult r = file.NextRecord(true, record, address); r != UPGRADE_SUCCESS)
      return r == UPGRADE_READ_FAILED ? readFailed() : r;
    if (record.recordType == HEX_RECORD_DATA && record.byteCount > 0) ++dataRecords;
  }
  // Erasing the sensor for an image with nothing in it would leave it without an application.
  if (dataRecords == 0) {
    NARU_TRACE("Firmware file holds no data record \r\n");
    return UPGRADE_INVALID_FIRMWARE;
  }
  report.imageKnown = true;
  report.image = info_.Get();

  // Nothing has gone to the sensor before this point.
  if (StopRequested()) return stopped();
  if (const UpgradeResult entered = EnterBootloader(param); entered != UPGRADE_SUCCESS) {
    return entered == UPGRADE_STOPPED ? stopped() : entered;
  }
  inBootloader = true;
  report.leftInBootloader = true;  // until Go has started the new application
  if (param.recover) report.port = sensor.portName();
  // The sensor needs a moment to start its bootloader; one found by the recovery runs already.
  Notify(window, FWU_READY_TO_PROGRAM, 1);
  if (!param.recover && !PauseUnlessStopped(BOOTLOADER_START_PAUSE_MS)) return stopped();
  // A recovered sensor's own version is unknown (its record may even hold another sensor's), so
  // the erased pages follow the version of the image that is going to run on it.
  if (StopRequested()) return stopped();
  const std::uint8_t major =
      param.recover ? info_.Get().major : link_.records.Edit([](RecordData& d) { return d.params.fwVersion.major; });
  const std::vector<std::uint8_t> erase = BuildEraseRequest(param.eraseMode, major);
  if (!sensor.EraseMemory(erase)) {
    NARU_TRACE("Error: erase memory \r\n");
    return failedOrLost(UPGRADE_FLASH_FAILED);
  }
  stats.bytesOnLine +=
      kCommandBytes + (erase[0] == GLOBAL_ERASE ? kGlobalEraseBytes : erase.size() + kChecksumBytes) + kAckBytes;

  // The writing pass. The reading takes the file whole first, so a read error ends the run before
  // any record of it is written.
  file.BeginReading();
  if (file.ReadFailed()) return readFailed();
  int handled = 0;
  for (int line = 1; line <= lastLine; ++line) {
    const auto text = file.ReadLine();
    if (!text) return UPGRADE_FILE_TOO_SHORT;
    const auto plain = file.DecodeLine(*text);
    if (!plain) {
      NARU_TRACEF("Firmware line %d cannot be decoded \r\n", line);
      return UPGRADE_INVALID_FIRMWARE;
    }
    NARU_TRACEF("Line: %d %s \r\n", handled, plain->c_str());
    ++handled;
    HexRecord record;
    if (const UpgradeResult r = CFirmwareFile::ParseRecord(*plain, record); r != UPGRADE_SUCCESS) return r;
    const std::uint32_t address = file.ApplyRecord(record, false);
    // A data record without data bytes has nothing to write (and no block to describe it).
    if (record.recordType == HEX_RECORD_DATA && record.byteCount > 0) {
      std::uint8_t block[kWriteBlockMax];
      block[0] = static_cast<std::uint8_t>(record.byteCount - 1);
      std::copy(record.data, record.data + record.byteCount, block + kWriteBlockCountBytes);
      const std::span<const std::uint8_t> blockBytes(block, kWriteBlockCountBytes + record.byteCount);
      bool written = false;
      for (int attempt = 0; attempt < WRITE_ATTEMPTS && !written; ++attempt) {
        if (StopRequested()) return stopped();
        ++stats.writeCalls;
        written = sensor.WriteMemory(address, blockBytes) != 0;
      }
      if (!written) {
        NARU_TRACE("Could not write to Flash \r\n");
        return failedOrLost(UPGRADE_FLASH_FAILED);
      }
      ++stats.recordsWritten;
      stats.bytesOnLine += kCommandBytes + kAddressBytes + blockBytes.size() + kChecksumBytes + kAckBytes;
    }
    Notify(window, FWU_LINE_DONE, handled);
  }
  if (StopRequested()) return stopped();
  if (!sensor.Go(APPLICATION_START_ADDRESS)) {
    NARU_TRACE("ERROR could not jump to application \r\n");
    return failedOrLost(UPGRADE_GO_FAILED);
  }
  stats.bytesOnLine += kCommandBytes + kAddressBytes;
  report.leftInBootloader = false;
  Notify(window, FWU_SUCCEEDED, handled);
  return UPGRADE_SUCCESS;
}

UpgradeResult CFirmwareUpdater::EnterBootloader(const UpgradeFwParam& param) {
  CSensor& sensor = link_.sensor;
  if (!param.recover) {
    if (!sensor.InitFwMode(link_.bootloaderEntered)) {
      NARU_TRACE("ERROR: Init FW mode \r\n");
      return UPGRADE_INIT_FW_MODE_FAILED;
    }
    return UPGRADE_SUCCESS;
  }
  // The search opens port after port on the one sensor object: the discovery of the main
  // window must not do the same meanwhile. The window starts it again when the run has ended.
  link_.StopInitThread();
  link_.WaitForOperations();
  if (!sensor.FindBootloader(param.recoveryPort, [this] { return StopRequested(); })) {
    if (StopRequested()) return UPGRADE_STOPPED;
    NARU_TRACE("ERROR: No sensor waits in its bootloader \r\n");
    return UPGRADE_NO_BOOTLOADER;
  }
  link_.bootloaderEntered.store(1);
  Notify(param.window, FWU_BOOTLOADER_FOUND, PortNumber(sensor.portName()));
  return UPGRADE_SUCCESS;
}

void CFirmwareUpdater::RequestStop() {
  {
    std::lock_guard lock(stopMutex_);
    if (stoppable_) stopRequested_ = true;
  }
  stopChanged_.notify_all();
}

bool CFirmwareUpdater::StopRequested() {
  {
    std::lock_guard lock(stopMutex_);
    if (stopRequested_) return true;
  }
  return stopCondition_ && stopCondition_();
}

void CFirmwareUpdater::SetClock(std::shared_ptr<Clock> clock) {
  std::lock_guard lock(stopMutex_);
  clock_ = clock ? std::move(clock) : SystemClock();
}

bool CFirmwareUpdater::PauseUnlessStopped(int ms) {
  // The further condition cannot wake the wait, so it is asked every few milliseconds.
  constexpr auto kSlice = std::chrono::milliseconds(20);
  std::unique_lock lock(stopMutex_);
  const std::shared_ptr<Clock> clock = clock_;
  const auto deadline = clock->Now() + std::chrono::milliseconds(ms);
  const auto stopped = [this] { return stopRequested_ || (stopCondition_ && stopCondition_()); };
  for (;;) {
    if (stopped()) return false;
    const auto now = clock->Now();
    if (now >= deadline) return true;
    (void)clock->WaitUntil(lock, stopChanged_, std::min(deadline, now + kSlice), stopped);
  }
}

void CFirmwareUpdater::BeginStoppable(bool clearRequest) {
  std::lock_guard lock(stopMutex_);
  stoppable_ = true;
  if (clearRequest) stopRequested_ = false;
}

void CFirmwareUpdater::EndStoppable() {
  std::lock_guard lock(stopMutex_);
  stoppable_ = false;
  stopRequested_ = false;
}

void CFirmwareUpdater::UpgradeFwThread(std::unique_ptr<UpgradeFwParam> param) {
  const UpgradeResult result = UpgradeFirmware(*param);
  if (result == UPGRADE_SUCCESS) NARU_TRACE("Upgrade sucessfully \r\n");
  else Notify(param->window, FWU_FAILED, result);
  param.reset();
}

bool CFirmwareUpdater::StartUpgrade(std::unique_ptr<UpgradeFwParam> param) {
  std::lock_guard lock(threadMutex_);
  bool idle = false;
  if (!running_.compare_exchange_strong(idle, true)) return false;
  if (worker_.joinable()) worker_.join();  // the previous run has ended; its thread is finishing
  BeginStoppable(true);                    // a stop requested from now on is meant for this run
  worker_ = std::thread([this, param = std::move(param)]() mutable {
    UpgradeFwThread(std::move(param));
    running_.store(false);
  });
  return true;
}

void CFirmwareUpdater::WaitUntilIdle() {
  std::lock_guard lock(threadMutex_);
  if (worker_.joinable()) worker_.join();
}

CFirmwareUpdater::RunStats CFirmwareUpdater::LastRunStats() const {
  std::lock_guard lock(statsMutex_);
  return lastStats_;
}

}  // namespace naru

#include "firmware/core/UpgradeWorker.h"

#include <algorithm>
#include <charconv>

#include "link/SensorLink.h"
#include "link/Trace.h"

namespace naru {
namespace {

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
  const std::uint8_t last = firmwareMajor == 1 ? 11 : 19;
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

  // A read error, in whichever reading: its own line in the receiver's log, then the result.
  const auto readFailed = [&] {
    stats.fileError = file.Error();
    Notify(window, FWU_READ_ERROR, file.Error().systemError);
    return UPGRADE_READ_FAILED;
  };

  // 1. Open.
  if (!file.Open(param.path)) {
    stats.fileError = file.Error();
    NARU_TRACE("Thread upgrade FW, could not open file");
    return UPGRADE_OPEN_FAILED;
  }
  if (param.settings.passPhrase.empty()) {
    NARU_TRACE("No firmware pass phrase is configured \r\n");
    return UPGRADE_INVALID_FIRMWARE;
  }
  // 2. First reading: validate and count.
  std::uint16_t lineCount = 0;
  if (const UpgradeResult valid = file.Validate(lineCount); valid != UPGRADE_SUCCESS)
    return valid == UPGRADE_READ_FAILED ? readFailed() : valid;
  if (StopRequested()) return stopped();
  // 3.
  Notify(window, FWU_LINE_COUNT, lineCount);
  // 4. Second reading: parse every record, pick up the info block.
  const int lastLine = int{lineCount} - 2;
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

  // 5. Nothing has gone to the sensor before this point.
  if (StopRequested()) return stopped();
  if (const UpgradeResult entered = EnterBootloader(param); entered != UPGRADE_SUCCESS) {
    return entered == UPGRADE_STOPPED ? stopped() : entered;
  }
  inBootloader = true;
  if (param.recover) report.port = sensor.portName();
  // 6, 7. A bootloader found by the recovery is running already and needs no time to start.
  Notify(window, FWU_READY_TO_PROGRAM, 1);
  if (!param.recover && !PauseUnlessStopped(BOOTLOADER_START_PAUSE_MS)) return stopped();
  // 8. Erase. A recovered sensor's own version is unknown (its record may even hold another
  // sensor's), so the pages follow the version of the image that is going to run on it.
  if (StopRequested()) return stopped();
  const std::uint8_t major = param.recover
                                 ? info_.Get().major
                                 : link_.records.Edit([](RecordData& d) { return d.params.fwVersion.major; });
  const std::vector<std::uint8_t> erase = BuildEraseRequest(param.eraseMode, major);
  if (!sensor.EraseMemory(erase)) {
    NARU_TRACE("Error: erase memory \r\n");
    return UPGRADE_FLASH_FAILED;
  }
  stats.bytesOnLine += 3 + (erase[0] == GLOBAL_ERASE ? 2 : erase.size() + 1) + 1;

  // 9. Writing pass. The reading takes the file whole first, so a read error ends the run before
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
      std::uint8_t block[17];
      block[0] = static_cast<std::uint8_t>(record.byteCount - 1);
      for (int i = 0; i < record.byteCount; ++i) block[1 + i] = record.data[i];
      const std::span<const std::uint8_t> blockBytes(block, std::size_t{record.byteCount} + 1u);
      bool written = false;
      for (int attempt = 0; attempt < WRITE_ATTEMPTS && !written; ++attempt) {
        if (StopRequested()) return stopped();
        ++stats.writeCalls;
        written = sensor.WriteMemory(address, blockBytes) != 0;
      }
      if (!written) {
        NARU_TRACE("Could not write to Flash \r\n");
        return UPGRADE_FLASH_FAILED;
      }
      ++stats.recordsWritten;
      stats.bytesOnLine += 3 + 6 + record.byteCount + 3u;
    }
    Notify(window, FWU_LINE_DONE, handled);
  }
  // 10. Start the new application.
  if (StopRequested()) return stopped();
  if (!sensor.Go(APPLICATION_START_ADDRESS)) {
    NARU_TRACE("ERROR could not jump to application \r\n");
    return UPGRADE_GO_FAILED;
  }
  stats.bytesOnLine += 3 + 6;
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

bool CFirmwareUpdater::PauseUnlessStopped(int ms) {
  // The further condition cannot wake the wait, so it is asked every few milliseconds.
  constexpr auto kSlice = std::chrono::milliseconds(20);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  std::unique_lock lock(stopMutex_);
  for (;;) {
    if (stopRequested_ || (stopCondition_ && stopCondition_())) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return true;
    stopChanged_.wait_until(lock, std::min(deadline, now + kSlice));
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
  if (result == UPGRADE_SUCCESS)
    NARU_TRACE("Upgrade sucessfully \r\n");
  else
    Notify(param->window, FWU_FAILED, result);
  param.reset();
}

bool CFirmwareUpdater::StartUpgrade(std::unique_ptr<UpgradeFwParam> param) {
  std::lock_guard lock(threadMutex_);
  bool idle = false;
  if (!running_.compare_exchange_strong(idle, true)) return false;
  if (worker_.joinable()) worker_.join();  // the previous run has ended; its thread is finishing
  BeginStoppable(true);  // a stop requested from now on is meant for this run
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

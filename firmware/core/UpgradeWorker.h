#pragma once
// The firmware update run: validate and parse the file, switch the sensor to its bootloader,
// erase, write every data record, start the new application. Reports to a receiver (the dialog
// or the command-line tool) with synchronous WM_FIRMWARE_UPDATE notifications.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "firmware/core/FirmwareFile.h"
#include "firmware/core/FirmwareSettings.h"
#include "firmware/core/UpgradeResult.h"
#include "link/Clock.h"

namespace naru {

class SensorLink;

/// The window message of the update run; the low byte of wParam says what happened.
inline constexpr unsigned WM_FIRMWARE_UPDATE = 0x8002;
enum : std::uint8_t {
  FWU_READY_TO_PROGRAM = 0,  ///< lParam 1: the sensor is in its bootloader, before the erase
  FWU_LINE_COUNT = 1,        ///< lParam: lines of the file, once it passed validation
  FWU_LINE_DONE = 2,         ///< lParam: lines handled so far in the writing pass, from 1
  FWU_SUCCEEDED = 3,         ///< lParam: lines handled in the writing pass
  FWU_FAILED = 4,            ///< lParam: the UpgradeResult
  FWU_READ_ERROR = 5,        ///< lParam: the system's error number; sent before FWU_FAILED with UPGRADE_READ_FAILED
  FWU_BOOTLOADER_FOUND = 6,  ///< lParam n: recovery found a sensor in its bootloader on COMn
};

enum : int { ERASE_MODE_PAGES = 0, ERASE_MODE_GLOBAL = 1 };
/// Write Memory calls per record before the run gives up.
inline constexpr int WRITE_ATTEMPTS = 1000;
/// The pause that gives the sensor time to start its bootloader.
inline constexpr int BOOTLOADER_START_PAUSE_MS = 500;

/// The receiver of the run's notifications. Called synchronously on the worker thread, which
/// waits until the call returns (a GUI receiver hands the call to its own thread and waits).
class IFirmwareUpdateReceiver {
 public:
  virtual ~IFirmwareUpdateReceiver() = default;
  virtual void OnFirmwareUpdate(std::uint32_t wParam, std::int64_t lParam) = 0;
};
/// Shared, so the worker never holds a dangling receiver; a receiver whose window is gone drops
/// the messages itself. May be empty: the run then reports to nobody.
using FirmwareReceiverHandle = std::shared_ptr<IFirmwareUpdateReceiver>;

/// What the worker thread is started with; the thread owns it.
struct UpgradeFwParam {
  FirmwareReceiverHandle window;
  std::string path;
  int eraseMode = ERASE_MODE_PAGES;
  FirmwareSettings settings;
  /// Recovery of a sensor that an interrupted update left in its bootloader: no switch request;
  /// the bootloader is looked for on `recoveryPort` (COMn), or on every port when it is empty,
  /// and ports that answer the application protocol are left alone.
  bool recover = false;
  std::string recoveryPort = {};
};

/// What one run did to which sensor, told to the run's listener when it ends (for the job log).
struct FirmwareRunReport {
  UpgradeResult result = UPGRADE_SUCCESS;
  bool recover = false;
  /// The sensor's port: where it answered before the run, or where the recovery found its
  /// bootloader. Empty when the run never reached a sensor.
  std::string port;
  /// The sensor's identity from before the run; unknown for a recovery, whose records may
  /// belong to another sensor.
  bool identityKnown = false;
  std::uint32_t serial = 0;
  std::uint8_t versionBefore[3] = {0, 0, 0};
  /// The run ended with the sensor in its bootloader, without a running application: it switched
  /// (or found) the sensor and did not start the new image.
  bool leftInBootloader = false;
  /// The image's info block, once the file has been read through.
  bool imageKnown = false;
  FirmwareImageInfo image;
};

/// The erase request for a mode: GLOBAL_ERASE alone, or N and the pages 0..N (N = 11 for
/// firmware 1.x.y in the sensor's parameter record, else 19).
[[nodiscard]] std::vector<std::uint8_t> BuildEraseRequest(int eraseMode, std::uint8_t firmwareMajor);

/// Runs firmware updates against one sensor link, never two at a time. The program makes one;
/// each test makes its own.
class CFirmwareUpdater {
 public:
  /// `link` and `info` must outlive the updater.
  CFirmwareUpdater(SensorLink& link, FirmwareImageInfoStore& info) : link_(link), info_(info) {}
  /// Waits for a run still going on.
  ~CFirmwareUpdater();
  CFirmwareUpdater(const CFirmwareUpdater&) = delete;
  CFirmwareUpdater& operator=(const CFirmwareUpdater&) = delete;

  /// The whole run on the calling thread. A second call while a run goes on waits for it.
  UpgradeResult UpgradeFirmware(const std::string& path, int eraseMode, const FirmwareReceiverHandle& window,
                                const FirmwareSettings& settings);
  /// The same, with every choice of UpgradeFwParam (recovery among them).
  UpgradeResult UpgradeFirmware(const UpgradeFwParam& param);
  /// The thread body: runs UpgradeFirmware and sends FWU_FAILED for any result but success.
  void UpgradeFwThread(std::unique_ptr<UpgradeFwParam> param);
  /// Starts UpgradeFwThread on a thread of its own. False (and nothing started) while a run
  /// started here has not ended.
  bool StartUpgrade(std::unique_ptr<UpgradeFwParam> param);
  /// True from StartUpgrade until its thread has sent its last notification.
  [[nodiscard]] bool Running() const noexcept { return running_.load(); }
  /// Waits until no run started here goes on.
  void WaitUntilIdle();

  /// Asks the run going on to stop at its next command boundary: before the switch to the
  /// bootloader, in the pause after it, before the erase, before every Write Memory attempt and
  /// before Go; so no attempt loop outlives it. The run ends with UPGRADE_STOPPED and, once the
  /// sensor was in its bootloader, closes the port. Ignored while no run goes on.
  void RequestStop();
  /// A further stop request, asked at the same points (naructl passes its Ctrl-C flag). Set it
  /// before any run starts.
  void SetStopCondition(std::function<bool()> condition) { stopCondition_ = std::move(condition); }
  /// The clock that the pause for the bootloader's start runs on (the steady clock unless set).
  void SetClock(std::shared_ptr<Clock> clock);

  /// Told on the running thread at the end of every run, whatever its result. Set it before
  /// any run starts; it must not wait for the run's receiver.
  void SetRunEndedListener(std::function<void(const FirmwareRunReport&)> listener) { runEnded_ = std::move(listener); }

  struct RunStats {
    std::chrono::nanoseconds total{};   ///< the whole UpgradeFirmware call
    std::chrono::nanoseconds decode{};  ///< spent decrypting lines
    std::size_t decryptions = 0;
    std::size_t recordsWritten = 0;
    std::size_t writeCalls = 0;     ///< WriteMemory calls, retries included
    std::size_t bytesOnLine = 0;    ///< bootloader bytes both ways for erase, writes and Go, if all succeeded
    platform::FileError fileError;  ///< why the file could not be opened or read, if it could not
  };
  /// Decrypts every line once per run (true, the default) or in every reading; false only to
  /// measure what the single decryption saves.
  void SetDecodeOnce(bool once) noexcept { decodeOnce_.store(once); }

  /// Figures of the last run that ended.
  [[nodiscard]] RunStats LastRunStats() const;

 private:
  UpgradeResult Run(const UpgradeFwParam& param, RunStats& stats, FirmwareRunReport& report);
  /// The sensor's identity before the run, for the report.
  [[nodiscard]] FirmwareRunReport BeginReport(const UpgradeFwParam& param);
  /// Puts the sensor in reach of its bootloader: the switch request, or the search of recovery.
  UpgradeResult EnterBootloader(const UpgradeFwParam& param);
  [[nodiscard]] bool StopRequested();
  /// Waits `ms` unless a stop is requested first; false when it was.
  bool PauseUnlessStopped(int ms);
  /// Marks the start and the end of a run for RequestStop.
  void BeginStoppable(bool clearRequest);
  void EndStoppable();

  SensorLink& link_;
  FirmwareImageInfoStore& info_;
  std::mutex runMutex_;  // held for a whole run
  std::atomic<bool> running_{false};
  std::atomic<bool> decodeOnce_{true};
  std::mutex stopMutex_;
  std::condition_variable stopChanged_;
  bool stopRequested_ = false;
  bool stoppable_ = false;  // a run has started (or StartUpgrade is starting one)
  std::function<bool()> stopCondition_;
  std::shared_ptr<Clock> clock_ = SystemClock();  // under stopMutex_
  std::function<void(const FirmwareRunReport&)> runEnded_;
  std::mutex threadMutex_;
  std::thread worker_;
  mutable std::mutex statsMutex_;
  RunStats lastStats_;
};

}  // namespace naru

#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link/Clock.h"
#include "link/Operations.h"
#include "link/Records.h"
#include "link/Sensor.h"
#include "link/platform/SerialEvents.h"
#include "link/platform/SerialInventory.h"

namespace naru {

/// What the program holds once: the records, the sensor, the bootloader flag, the discovery
/// thread and the operation threads. The program makes one; each test makes its own.
class SensorLink {
 public:
  SensorLink() = default;
  /// Stops InitThread, closes the port so that running operations fail fast, and waits for every
  /// thread of this link to end.
  ~SensorLink();
  SensorLink(const SensorLink&) = delete;
  SensorLink& operator=(const SensorLink&) = delete;

  SensorRecords records;
  CSensor sensor{records};
  /// Set when the firmware update has switched the sensor to its bootloader; stops the refresh.
  std::atomic<int> bootloaderEntered{0};

  /// One fmt code in one direction through FmtTable. 1 on success, 0 on failure.
  int Protocol_Request_Data(std::uint8_t fmt, std::uint8_t direction);
  /// One write code through FmtTable, with the sensor's answer told apart: taken, refused (its
  /// status in `status`), no valid answer, or not sent because this sensor does not take it.
  WriteAnswer Protocol_Request_Write(std::uint8_t fmt, std::uint8_t* status = nullptr);
  /// Runs one operation to its end on the calling thread, notifying the receiver. A writing
  /// operation tells the receiver its account (OnWriteOutcome) before its final notification.
  int Protocol_FmtHelper(std::unique_ptr<OperationRequest> request);

  /// Asks every writing operation of this link to stop after the exchange in progress: the
  /// groups not yet sent stay not written, and the operation ends failed with `stopped` set in
  /// its account. Holds until ClearStop(), so that a write that starts later stops at once too;
  /// reads go on, so that what the sensor holds can still be read back.
  void RequestStop() noexcept { stopWrites_.store(true); }
  void ClearStop() noexcept { stopWrites_.store(false); }
  [[nodiscard]] bool StopRequested() const noexcept { return stopWrites_.load(); }
  /// Starts an operation thread; the caller does not wait for it.
  void StartOperation(ReceiverHandle window, std::uint8_t op);

  /// Starts the discovery-and-refresh thread (stopping one that still runs first).
  void StartInitThread(ReceiverHandle window);
  /// Asks InitThread to end and waits until it has.
  void StopInitThread();
  /// The body of InitThread; returns when `stop` is set or the bootloader was entered.
  void InitThread(const ReceiverHandle& window, const std::atomic<bool>& stop);

  /// Waits until no operation thread of this link runs.
  void WaitForOperations();
  /// The number of operation threads running now.
  [[nodiscard]] int RunningOperations() const;
  /// Refreshes of the live readings that failed since the last one that succeeded, not counting
  /// one ended by its device going away (that sensor is lost through the gone port).
  [[nodiscard]] int FailedRefreshes() const { return failedRefreshes_.load(); }
  /// Whether the readings in the records are fresh: false after a failed refresh of the live
  /// readings (one ended by a removed device included) until one succeeds; true before any.
  [[nodiscard]] bool LastRefreshFresh() const { return lastRefreshFresh_.load(); }

  /// News of a serial device added or removed (from a SerialEventWatch), from any thread. The
  /// removal of the device that the sensor's port is open on makes the sensor lost at once: the
  /// port is closed and InitThread searches again. An added device is scanned first, at once,
  /// and before it any present port whose adapter (by serial number, else by USB socket) is the
  /// one the sensor was lost on.
  void OnSerialEvent(const SerialEvent& event);
  /// The events of one drained batch, taken in together: the ports they add are ranked as one.
  void OnSerialEvents(const std::vector<SerialEvent>& events);

  /// The clock that the pauses between scans and refreshes run on (the steady clock unless set).
  /// May be set at any time; a pause in progress ends on the clock it started on.
  void SetClock(std::shared_ptr<Clock> clock);

  /// Pauses between scans and refreshes, on the link's clock. They are the sensor's own pacing:
  /// a test that must not wait for them hands in simulated time, never shorter pauses.
  static constexpr int kRescanDelayMs = 200;
  static constexpr int kRefreshPeriodMs = 2000;
  /// Refreshes that fail in a row before the sensor counts as lost. One failure may be noise on
  /// the line; three (about 6 s) is a cable pulled or the power gone.
  static constexpr int kLostAfterFailedRefreshes = 3;

 private:
  bool SleepUnlessStopped(int ms, const std::atomic<bool>& stop);
  /// SleepUnlessStopped that also ends early (returning true) when `wake` says so, checked under
  /// initMutex_ whenever the thread is woken.
  bool SleepUnless(int ms, const std::atomic<bool>& stop, const std::function<bool()>& wake);
  /// Wakes InitThread from a pause so that it looks at the port and the news again.
  void WakeInitThread();
  /// The ports to scan before all others: those of devices added since the last pass and of
  /// present adapters that are the one the sensor was lost on (matching first). Clears the news.
  std::vector<int> PortsToScanFirst();
  /// Remembers the device and adapter of the port the sensor was found on.
  void RememberFoundAdapter();
  static void Notify(const ReceiverHandle& window, std::uint8_t op, std::uint8_t phase);
  /// Scans until a sensor answers; false when stopped first. Tells the window each change of the
  /// ports it cannot use (`told`: what it was told last).
  bool Discover(const ReceiverHandle& window, const std::atomic<bool>& stop, PortProblems& told);
  /// Refreshes every kRefreshPeriodMs until the sensor is lost (true) or the thread must end.
  bool RefreshUntilLost(const ReceiverHandle& window, const std::atomic<bool>& stop);

  std::atomic<bool> stopWrites_{false};
  mutable std::mutex threadsMutex_;
  std::condition_variable threadsDone_;
  int running_ = 0;
  /// Refresh operations that failed since the last one that succeeded.
  std::atomic<int> failedRefreshes_{0};
  std::atomic<bool> lastRefreshFresh_{true};

  std::mutex initMutex_;  // also guards clock_
  std::condition_variable initWake_;
  std::shared_ptr<Clock> clock_ = SystemClock();
  std::atomic<bool> initStop_{false};
  std::thread initThread_;

  // Under initMutex_: the device node and adapter of the port the sensor was found on, the
  // adapter it was lost on (kept until a sensor is found again), and the devices added since.
  std::string foundDevice_;
  SerialDeviceInfo foundAdapter_;
  std::optional<SerialDeviceInfo> lostAdapter_;
  std::vector<SerialEvent> added_;
  std::atomic<bool> addedNews_{false};  // added_ is not empty (read without the mutex)
  std::uint32_t lostSpeed_ = 0;         // the line speed the lost sensor answered at
  bool lostRecently_ = false;           // the first pass after a loss looks for the adapter among the ports
};

}  // namespace naru

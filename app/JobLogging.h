#pragma once
// The window's writes in the job log: each save, table write, password change, calibration,
// factory reset and firmware run becomes one entry with the values it changed and where each
// stands on the sensor (written, not written, unknown). Appending never waits for the database,
// so the window thread never does either.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "joblog/Job.h"
#include "link/Records.h"
#include "link/WriteOutcome.h"

namespace naru {
class CFirmwareUpdater;
class SensorLink;
namespace joblog {
class JobLog;
}
}  // namespace naru

namespace naru::app {

/// The program name in the window's entries.
inline constexpr const char* kWindowProgramName = "naru-configurator";

/// A write between its start and its account: what it sends and what the sensor held before.
struct RunningWrite {
  std::uint8_t op = 0;
  /// The records as the write sends them (the window stores the form before starting it).
  RecordData sent{};
  /// The sensor's settings before the write, as last read or written; none when not known (not
  /// read yet, or read from another sensor).
  std::optional<ParameterBlock> before;
};

class JobLogging {
 public:
  /// Logs into `log`, or nowhere when it is null. `link` must outlive this object.
  JobLogging(joblog::JobLog* log, SensorLink& link) : log_(log), link_(link) {}

  /// Called with every operation notification of the window, on the window thread: a load
  /// remembers what the sensor holds, a write's start what it sends.
  void OnOperation(std::uint8_t op, std::uint8_t phase);
  /// A write that the window runs itself (the table alone, kTableWriteOp) begins sending `sent`.
  void Begin(std::uint8_t op, const RecordData& sent);
  /// The write `op` has ended: its record, taken out of the running ones; none when it never
  /// began (a notification that came without a start).
  [[nodiscard]] std::optional<RunningWrite> Take(std::uint8_t op);
  /// True while a write has begun and not been taken.
  [[nodiscard]] bool AnyRunning() const { return !running_.empty(); }

  /// Logs the write with its account: the settings it changed from `write.before`, each with its
  /// state; its result from the account ("mismatch" when `differing`, the groups read back
  /// otherwise than written, is not empty). `note` goes to the entry's error. A refused password
  /// is logged with no changes. Then follows what the sensor holds now (Holds).
  void LogWrite(std::string_view operation, const RunningWrite& write, const WriteOutcome& outcome,
                const std::vector<std::string>& differing, const std::string& note,
                const std::optional<RecordData>& readBack);
  /// Logs every write still running with each change unknown and result "stopped": the window
  /// closes before they ended.
  void Abandon(const std::string& note);

  /// The sensor of `serialId` holds `table` now (read, or written and read back alone), so that
  /// the next save lists the table's points it changes from this one, not from an older table.
  void TableOnSensor(std::uint32_t serialId, const CalibTable& table);
  /// What the window takes the sensor to hold now; none before a load or after a factory reset.
  [[nodiscard]] const std::optional<ParameterBlock>& onSensor() const { return onSensor_; }

  /// Logs a job that the window built itself, and tells the listener as for the others. Nothing
  /// happens without a log.
  void Append(joblog::Job job);
  /// Told, on the window thread, each job appended, with its ticket (JobLog::WaitFor).
  void SetAppendedListener(std::function<void(std::uint64_t ticket)> listener) { appended_ = std::move(listener); }
  /// Told each job as it is logged, also without a log.
  void SetLoggedObserver(std::function<void(const joblog::Job& job)> observer) { logged_ = std::move(observer); }
  [[nodiscard]] joblog::JobLog* log() const { return log_; }

 private:
  /// After a write: the sensor holds what was read back, else each written group as sent; an
  /// unknown group keeps what it held (it may hold either), a factory reset forgets everything.
  void Holds(const RunningWrite& write, const WriteOutcome& outcome, const std::optional<RecordData>& readBack);

  joblog::JobLog* log_;
  SensorLink& link_;
  /// The settings as last read from or written to the sensor: what a save changes them from.
  std::optional<ParameterBlock> onSensor_;
  std::deque<RunningWrite> running_;
  std::function<void(std::uint64_t)> appended_;
  std::function<void(const joblog::Job&)> logged_;
};

/// The log's name of an operation of the window that writes: the link's, or "save calibration
/// table" for kTableWriteOp; empty for one that only reads.
[[nodiscard]] std::string_view WindowOperationName(std::uint8_t op);

/// Logs every run of the window's firmware updater into `log`; both must outlive the runs.
void LogFirmwareRuns(CFirmwareUpdater& updater, joblog::JobLog& log);

}  // namespace naru::app

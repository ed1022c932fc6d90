#pragma once
// The window's writes in the job log: each save, password change, calibration, factory reset
// and firmware run becomes one entry with the values it changed. Appending never waits for the
// database, so the window thread never does either.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "joblog/Job.h"
#include "link/Records.h"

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

class JobLogging {
 public:
  /// Logs into `log`, or nowhere when it is null. `link` must outlive this object.
  JobLogging(joblog::JobLog* log, SensorLink& link) : log_(log), link_(link) {}

  /// Called with every operation notification of the window, on the window thread.
  void OnOperation(std::uint8_t op, std::uint8_t phase);
  /// The sensor of `serialId` holds `table` now (read, or written and read back alone), so that
  /// the next save lists the table's points it changes from this one, not from an older table.
  void TableOnSensor(std::uint32_t serialId, const CalibTable& table);
  /// Logs a job that the window ran outside the operations (a table written alone), and tells the
  /// listener as for the others. Nothing happens without a log.
  void Append(joblog::Job job);
  /// Told, on the window thread, each job appended, with its ticket (JobLog::WaitFor).
  void SetAppendedListener(std::function<void(std::uint64_t ticket)> listener) { appended_ = std::move(listener); }
  [[nodiscard]] joblog::JobLog* log() const { return log_; }

 private:
  /// A write between its start and its end.
  struct Running {
    std::uint8_t op;
    joblog::Job job;
    ParameterBlock written;
  };

  void Started(std::uint8_t op);
  void Ended(std::uint8_t op, bool succeeded);

  joblog::JobLog* log_;
  SensorLink& link_;
  /// The settings as last read from or written to the sensor: what a save changes them from.
  std::optional<ParameterBlock> onSensor_;
  std::deque<Running> running_;
  std::function<void(std::uint64_t)> appended_;
};

/// Logs every run of the window's firmware updater into `log`; both must outlive the runs.
void LogFirmwareRuns(CFirmwareUpdater& updater, joblog::JobLog& log);

}  // namespace naru::app
